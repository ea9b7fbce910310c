// Start-up to first answer of the command line: `htx7520-cli id` against the
// simulator at 115200, the whole process from spawn to exit, against what the
// same read costs anyway: its own floor on the line (request, the
// simulator's frame end and turnaround, answer; see RequestFloor) plus the
// time mbpoll, libmodbus's command-line master, takes for the same read in
// the same run. Runs alternate between the two so that a slow moment of the
// machine falls on both.

#include "benchclock.h"
#include "requestfloor.h"
#include "resultrow.h"
#include "samplestats.h"
#include "simulatorinstance.h"
#include "spawntime.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr int DefaultRuns = 20;
constexpr int WarmUpRuns = 2;
constexpr long Baud = 115200;
// Request: station, 03, register (2), count (2), CRC (2); answer: station,
// 03, byte count, one register (2), CRC (2).
constexpr int RequestBytes = 8;
constexpr int AnswerBytes = 3 + 2 + 2;
constexpr double RatioGoal = 1.2;
constexpr double MsPerUs = 1000.0;
const QString Station = QStringLiteral("1");
// The hardware number's register, as mbpoll counts from 0 with -0.
const QString HardwareNumberRegister = QStringLiteral("33");

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = RunsOption(DefaultRuns);

    SimulatorInstance simulator({QStringLiteral("--baud"), QString::number(Baud)});
    QString error;
    if (!simulator.Start(error)) {
        ResultRow::Note(QStringLiteral("clibench: %1").arg(error));
        return 1;
    }
    const QStringList cli{QStringLiteral(HTX_CLI_PATH), QStringLiteral("id"), QStringLiteral("--port"),
                          simulator.Device(), QStringLiteral("--baud"), QString::number(Baud),
                          QStringLiteral("--station"), Station};
    const QStringList mbpoll{QStringLiteral("mbpoll"), QStringLiteral("-m"), QStringLiteral("rtu"),
                             QStringLiteral("-a"), Station, QStringLiteral("-b"), QString::number(Baud),
                             QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-t"), QStringLiteral("4"),
                             QStringLiteral("-0"), QStringLiteral("-r"), HardwareNumberRegister,
                             QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-1"), simulator.Device()};

    const AlternatingRuns measured = RunAlternating(cli, mbpoll, runs, WarmUpRuns);
    const SampleStats &cliMs = measured.First;
    const SampleStats &mbpollMs = measured.Second;
    const int failed = measured.Failed;
    if (cliMs.Empty()) {
        ResultRow::Note(QStringLiteral("clibench: no run succeeded (is mbpoll installed?)"));
        return 1;
    }
    const RequestFloor floor(Baud, RequestBytes, AnswerBytes, RequestFloor::QuietGap, 0ms);
    const double floorMs = static_cast<double>(floor.AnswerComplete().count()) / MsPerUs;
    const double ratio = cliMs.Median() / (floorMs + mbpollMs.Median());

    ResultRow::Note(QStringLiteral("clibench: %1 runs each, %2 failed; htx7520-cli id median %3 ms (min %4, max %5); "
                                   "mbpoll median %6 ms (min %7, max %8); floor of the read on the line %9 ms")
                        .arg(cliMs.Count())
                        .arg(failed)
                        .arg(ResultRow::Number(cliMs.Median()), ResultRow::Number(cliMs.Min()),
                             ResultRow::Number(cliMs.Max()), ResultRow::Number(mbpollMs.Median()),
                             ResultRow::Number(mbpollMs.Min()), ResultRow::Number(mbpollMs.Max()),
                             ResultRow::Number(floorMs, 2)));
    ResultRow{QStringLiteral("htx7520-cli id at 115200, process time (ms, median)"), ResultRow::Number(cliMs.Median()),
              QString(), true}
        .Print();
    ResultRow{QStringLiteral("htx7520-cli id / (line floor + mbpoll)"), ResultRow::Number(ratio, 2),
              QStringLiteral("<= %1").arg(RatioGoal), ratio <= RatioGoal}
        .Print();
    return 0;
}
