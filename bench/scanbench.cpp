// Bus scan: BusScanner over stations 1 to 247 on the real serial layer (cComm
// and the request engine, no window) against htx7520-sim with one module on
// the line, at 9600 and at 115200 baud. The figure is the scan's time over
// the floor the line sets (see scanFloor).

#include "benchclock.h"
#include "busscanner.h"
#include "ccomm.h"
#include "linetiming.h"
#include "modulelink.h"
#include "modulelinesettings.h"
#include "moduleregisterbank.h"
#include "requestengine.h"
#include "resultrow.h"
#include "rtuline.h"
#include "samplestats.h"
#include "simulatorinstance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::duration<double, std::milli>;

constexpr std::array<long, 2> Rates{9600, 115200};
// The one module, at a station in the middle of the range.
constexpr std::int32_t PresentStation = 100;
constexpr int Port = 1;
constexpr auto ScanLimit = 10min;
constexpr double RatioGoal = 1.3;

// The scan's request: station, 03, register (2), count (2), CRC (2). Its
// longest answer: station, 03, byte count, one register, CRC (2); an
// exception answer is 5 bytes.
constexpr int RequestBytes = 8;
constexpr int AnswerBytes = 7;
// Start bit, eight data bits, one stop bit: the simulator's line, 8N1.
constexpr int BitsPerCharacter = 10;
constexpr double MsPerSecond = 1000.0;

struct ScanFloor
{
    Ms Character;
    Ms Silent;
    Ms Present;
    Ms Total;
};

// The floor of a scan of stations 1 to 247 with one module on the line, at
// the rate's exact character time (10 bits, not rounded):
// - a silent station: the request and the longest answer on the line, the
//   module's turnaround as the tool must allow it for a real module (the RTU
//   silence of 3.5 characters plus LineTiming::ProcessingAllowance, 100 ms),
//   and the RTU frame gap of 3.5 characters after the answer. Nothing shorter
//   can tell a silent station from a module that answers late but in time;
// - the present station: the request, the simulator's own turnaround (the
//   end of the frame after max(3.5 characters, 5 ms) and 5 ms), the answer
//   and the frame gap.
ScanFloor scanFloor(long baud)
{
    const Ms character{BitsPerCharacter * MsPerSecond / static_cast<double>(baud)};
    const Ms silence = character * RtuLine::FrameSilenceCharacters;
    const Ms onLine = character * (RequestBytes + AnswerBytes);
    ScanFloor floor;
    floor.Character = character;
    floor.Silent = onLine + silence + Ms(LineTiming::ProcessingAllowance) + silence;
    floor.Present = onLine + std::max<Ms>(silence, Ms(RtuLine::MinFrameSilence))
        + Ms(RtuLine::Turnaround) + silence;
    const int silentStations = BusScanner::LastStation - BusScanner::FirstStation;
    floor.Total = floor.Silent * silentStations + floor.Present;
    return floor;
}

QString sameAsFound(const BusScanResult &result)
{
    QStringList found;
    for (const BusStation &station : result.Found)
        found << QStringLiteral("%1:%2").arg(station.Station).arg(station.HardwareNumber);
    for (const RequestOutcome &odd : result.Odd)
        found << QStringLiteral("%1 odd (%2)").arg(odd.Request.Station).arg(odd.ErrorText());
    return found.join(QStringLiteral(", "));
}

bool scanAt(long baud)
{
    SimulatorInstance simulator({QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--address"),
                                 QString::number(PresentStation)});
    QString error;
    if (!simulator.Start(error)) {
        ResultRow::Note(error);
        return false;
    }
    qputenv("HTX7520_PORTS", simulator.Device().toLocal8Bit());
    ModuleLink link;
    link.ListPorts();
    if (!link.Open({Port, static_cast<std::int32_t>(baud), 0, 0})) {
        ResultRow::Note(QStringLiteral("cannot open %1").arg(simulator.Device()));
        return false;
    }
    RequestEngine &engine = *link.Engine();
    BusScanner scanner(&engine);

    // Each station's time runs from the announcement of the station to that
    // of the next: its request, its wait and the engine's turn to the next.
    std::vector<BenchClock::Instant> announced;
    QObject::connect(&scanner, &BusScanner::Progress, &scanner,
                     [&announced](std::int32_t, int) { announced.push_back(BenchClock::Now()); });
    QEventLoop loop;
    QObject::connect(&scanner, &BusScanner::Finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(ScanLimit, &loop, &QEventLoop::quit);
    const BenchClock::Instant start = BenchClock::Now();
    scanner.Start();
    loop.exec();
    const BenchClock::Instant end = BenchClock::Now();
    announced.push_back(end);

    const BusScanResult &result = scanner.Result();
    const bool right = !scanner.Running() && result.Ended == RequestError::None && result.Odd.empty()
        && result.Found == std::vector<BusStation>{{PresentStation, ModuleRegisterBank::DefaultHardwareNumber}};
    const ScanFloor floor = scanFloor(baud);
    const Ms took = end - start;
    const double ratio = took / floor.Total;
    ResultRow{QStringLiteral("Bus scan 1-247, one module @ %1 baud: time / floor (per silent station %2 ms)")
                  .arg(baud)
                  .arg(ResultRow::Number(floor.Silent.count(), 1)),
              QStringLiteral("%1 s / %2 s = %3%4")
                  .arg(ResultRow::Number(took.count() / MsPerSecond, 1), ResultRow::Number(floor.Total.count() / MsPerSecond, 1),
                       ResultRow::Number(ratio, 2), right ? QString() : QStringLiteral(" (wrong result)")),
              QStringLiteral("ratio <= %1").arg(RatioGoal),
              right && ratio <= RatioGoal}
        .Print();

    SampleStats silent;
    Ms present{0};
    for (std::size_t i = 0; i + 1 < announced.size(); ++i) {
        const Ms station = announced[i + 1] - announced[i];
        if (static_cast<std::int32_t>(i) + BusScanner::FirstStation == PresentStation)
            present = station;
        else
            silent.Add(station.count());
    }
    const auto wait = engine.AnswerWaitTime(RequestBytes, AnswerBytes);
    ResultRow::Note(QStringLiteral("scan at %1 baud: found %2; %3 s; character %4 ms; floor per silent station "
                                   "%5 ms, present station %6 ms, whole scan %7 s")
                        .arg(baud)
                        .arg(sameAsFound(result))
                        .arg(took.count() / MsPerSecond, 0, 'f', 2)
                        .arg(floor.Character.count(), 0, 'f', 3)
                        .arg(floor.Silent.count(), 0, 'f', 2)
                        .arg(floor.Present.count(), 0, 'f', 2)
                        .arg(floor.Total.count() / MsPerSecond, 0, 'f', 2));
    ResultRow::Note(QStringLiteral("  engine's wait for the request %1 ms; a silent station took median %2 ms, "
                                   "min %3, max %4 (%5 stations); the present station %6 ms")
                        .arg(wait.count())
                        .arg(silent.Median(), 0, 'f', 2)
                        .arg(silent.Min(), 0, 'f', 2)
                        .arg(silent.Max(), 0, 'f', 2)
                        .arg(silent.Count())
                        .arg(present.count(), 0, 'f', 2));
    link.Close();
    return right;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    bool allRight = true;
    for (long baud : Rates)
        allRight = scanAt(baud) && allRight;
    return allRight ? 0 : 1;
}
