// A ten-channel single-point calibration at 9600 baud against the simulator
// with settled readings (htx7520-sim --steady, no noise): the run's time from
// Start to Finished over the floor the line sets for its samples and its
// writes, and the as-left error of every channel.
//
// Before each run every channel is given an offset of its own (signs both
// ways, up to 1.0 °C), so that every run writes ten offsets; the references
// are the channels' true temperatures, read with the offsets at 0.
//
// The floor chains the run's sample and write requests (see RequestFloor):
// each request and its answer on the line with the simulator's frame end and
// turnaround, then the channel's first poll tick after the answer is
// complete, which is when the engine takes it and the next request may go.
// The ticks are the ones measured during the run. What the run asks besides
// (the module's identity and offsets before the as-found readings, the
// hardware number as each settling starts) is outside the floor: it is the
// procedure's cost, counted against it.

#include "benchclock.h"
#include "calibrationrun.h"
#include "devicefunctions.h"
#include "devicereply.h"
#include "modulelink.h"
#include "polltickrecorder.h"
#include "readingssample.h"
#include "requestengine.h"
#include "requestfloor.h"
#include "resultrow.h"
#include "samplestats.h"
#include "simulatorinstance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;
using namespace DeviceFunctions;
using std::chrono::milliseconds;

constexpr long Baud = 9600;
constexpr int Port = 1;
constexpr std::int32_t Station = 1;
constexpr int DefaultRuns = 5;
constexpr double RatioGoal = 1.2;
constexpr double ErrorGoal = 0.1;
constexpr auto RunLimit = 120s;
constexpr int Channels = ReadingsSample::ChannelCount;

// Functions 03 and 06: 8-byte requests; a write's answer is its echo; a
// read's answer is station, function, byte count, two bytes a register, CRC.
constexpr int RequestBytes = 8;
constexpr int WriteAnswerBytes = 8;
constexpr int ReadAnswerOverhead = 5;
constexpr int BytesPerRegister = 2;

struct Exchange
{
    int AnswerBytes;
};

int readAnswerBytes(FunctionId read)
{
    return ReadAnswerOverhead + BytesPerRegister * Function(read).Count;
}

// What the floor counts: two settlings of N samples (all channels, then the
// cold junction) and ten writes, each read back.
std::vector<Exchange> flooredExchanges(int samples)
{
    std::vector<Exchange> exchanges;
    const auto settle = [&] {
        for (int k = 0; k < samples; ++k) {
            exchanges.push_back({readAnswerBytes(FunctionId::ReadAllChannels)});
            exchanges.push_back({readAnswerBytes(FunctionId::ReadColdJunction)});
        }
    };
    settle();
    for (int channel = 0; channel < Channels; ++channel) {
        exchanges.push_back({WriteAnswerBytes});
        exchanges.push_back({readAnswerBytes(FunctionId::ReadOffset)});
    }
    settle();
    return exchanges;
}

// The floor as a span: from the first tick of the run, each request waits
// for its answer on the line and then for the next tick.
std::optional<std::chrono::microseconds> chainedFloor(BenchClock::Instant start, const std::vector<Exchange> &exchanges,
                                                      const PollTickRecorder &ticks, milliseconds poll)
{
    const auto first = ticks.FirstFrom(start);
    if (!first)
        return std::nullopt;
    BenchClock::Instant t = *first;
    for (const Exchange &exchange : exchanges) {
        const RequestFloor floor(Baud, RequestBytes, exchange.AnswerBytes, poll, milliseconds{0});
        const auto tick = ticks.FirstFrom(t + floor.AnswerComplete());
        if (!tick)
            return std::nullopt;
        t = *tick;
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(t - *first);
}

std::chrono::microseconds lineOnly(const std::vector<Exchange> &exchanges, milliseconds poll)
{
    std::chrono::microseconds sum{0};
    for (const Exchange &exchange : exchanges)
        sum += RequestFloor(Baud, RequestBytes, exchange.AnswerBytes, poll, milliseconds{0}).AnswerComplete();
    return sum;
}

class Line
{
public:
    Line() { link.ListPorts(); }

    ModuleLink link;
    QTimer &poll = *link.PollTimer();
    RequestEngine *const engine = link.Engine();

    std::vector<RequestOutcome> Run(std::vector<DeviceRequest> requests)
    {
        const std::unique_ptr<DeviceReply> reply(engine->Submit(std::move(requests)));
        QEventLoop loop;
        QObject::connect(reply.get(), &DeviceReply::Finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(RunLimit, &loop, &QEventLoop::quit);
        if (!reply->IsFinished())
            loop.exec();
        return reply->Outcomes();
    }

    bool SetOffsets(const std::function<std::int32_t(int channel)> &tenths)
    {
        std::vector<DeviceRequest> writes;
        for (int channel = 1; channel <= Channels; ++channel)
            writes.push_back({FunctionId::WriteOffsetAtStation, Station, channel - 1, tenths(channel)});
        const auto outcomes = Run(writes);
        return std::all_of(outcomes.begin(), outcomes.end(), [](const RequestOutcome &o) { return o.Ok(); });
    }
};

// The channels' true temperatures: their readings with every offset at 0.
std::optional<std::vector<double>> trueTemperatures(Line &line)
{
    if (!line.SetOffsets([](int) { return 0; }))
        return std::nullopt;
    const auto outcomes = line.Run({{FunctionId::ReadAllChannels, Station}});
    if (!outcomes.front().Ok())
        return std::nullopt;
    std::vector<double> temperatures;
    for (const auto &reading : outcomes.front().Value.Readings) {
        if (!reading || reading->OpenSensor())
            return std::nullopt;
        temperatures.push_back(reading->Tenths / 10.0);
    }
    return temperatures;
}

std::int32_t offsetBefore(int run, int channel)
{
    const int sign = (run + channel) % 2 ? 1 : -1;
    return sign * channel;
}

QString number(double value, int decimals = 2)
{
    return ResultRow::Number(value, decimals);
}

int runCount(const QStringList &arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--runs"));
    const int count = at >= 0 ? arguments.value(at + 1).toInt() : DefaultRuns;
    return count > 0 ? count : DefaultRuns;
}

struct Figures
{
    SampleStats Total;
    SampleStats Floor;
    SampleStats Ratio;
    SampleStats LineRatio;
    double WorstError = 0;
    int Failed = 0;
};

void calibrate(Line &line, const PollTickRecorder &ticks, const CalibrationSettings &settings, int run,
               Figures &figures)
{
    const milliseconds poll(line.poll.interval());
    if (!line.SetOffsets([run](int channel) { return offsetBefore(run, channel); })) {
        ++figures.Failed;
        return;
    }
    CalibrationRun calibration(line.engine);
    QObject::connect(&calibration, &CalibrationRun::ConfirmationRequested, &calibration,
                     [&] { calibration.Confirm(true); });
    // Where the time goes: the instant each stage begins.
    QStringList stages;
    const BenchClock::Instant begun = BenchClock::Now();
    QObject::connect(&calibration, &CalibrationRun::StageChanged, &calibration, [&](CalibrationRun::Stage stage) {
        stages << QStringLiteral("%1@%2").arg(static_cast<int>(stage)).arg(number(BenchClock::Ms(BenchClock::Now() - begun), 0));
    });
    std::optional<BenchClock::Instant> end;
    QEventLoop loop;
    QObject::connect(&calibration, &CalibrationRun::Finished, &loop, [&] {
        end = BenchClock::Now();
        loop.quit();
    });
    QTimer::singleShot(RunLimit, &loop, &QEventLoop::quit);
    const BenchClock::Instant start = BenchClock::Now();
    calibration.Start(settings);
    if (!end)
        loop.exec();
    const CalibrationRun::Outcome &outcome = calibration.Current();
    const auto floor = end ? chainedFloor(start, flooredExchanges(settings.Samples), ticks, poll) : std::nullopt;
    if (!end || !floor || !outcome.AllPassed() || outcome.WrittenChannels().size() != Channels) {
        ++figures.Failed;
        ResultRow::Note(QStringLiteral("  #%1 failed: %2").arg(run).arg(!end ? QStringLiteral("no end in time")
                                                                           : !floor ? QStringLiteral("ticks short")
                                                                                    : QStringLiteral("not every channel passed and written")));
        return;
    }
    const double total = BenchClock::Ms(*end - start);
    const double floorMs = BenchClock::Ms(*floor);
    const double lineMs = BenchClock::Ms(lineOnly(flooredExchanges(settings.Samples), poll));
    double worst = 0;
    for (const CalibrationChannel &channel : outcome.Channels)
        worst = std::max(worst, std::abs(*channel.AsLeftError()));
    figures.Total.Add(total);
    figures.Floor.Add(floorMs);
    figures.Ratio.Add(total / floorMs);
    figures.LineRatio.Add(total / lineMs);
    figures.WorstError = std::max(figures.WorstError, worst);
    ResultRow::Note(QStringLiteral("  #%1 %2 ms, floor %3 ms (ratio %4), bare line %5 ms (ratio %6), worst as-left "
                                   "error %7 °C")
                        .arg(run)
                        .arg(number(total, 1), number(floorMs, 1), number(total / floorMs, 3), number(lineMs, 1),
                             number(total / lineMs, 3), number(worst)));
    ResultRow::Note(QStringLiteral("     stages (1 identity, 2 as found, 3 asked, 4 writing, 5 as left, 0 end) at ms: %1")
                        .arg(stages.join(u' ')));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = runCount(QCoreApplication::arguments());
    SimulatorInstance simulator({QStringLiteral("--baud"), QString::number(Baud), QStringLiteral("--steady")});
    QString error;
    if (!simulator.Start(error)) {
        ResultRow::Note(error);
        return 1;
    }
    qputenv("HTX7520_PORTS", simulator.Device().toLocal8Bit());
    Line line;
    PollTickRecorder ticks(&line.poll);
    if (!line.link.Open({Port, Baud, 0, 0})) {
        ResultRow::Note(QStringLiteral("COM%1 at %2 baud did not open").arg(Port).arg(Baud));
        return 1;
    }
    const auto temperatures = trueTemperatures(line);
    if (!temperatures) {
        ResultRow::Note(QStringLiteral("the channels' true temperatures could not be read"));
        return 1;
    }
    CalibrationSettings settings;
    settings.Station = Station;
    for (int channel = 1; channel <= Channels; ++channel)
        settings.Points.push_back({channel, temperatures->at(static_cast<std::size_t>(channel - 1))});
    ResultRow::Note(QStringLiteral("Calibration: %1 samples a settling, band %2 °C; floor: %3 requests")
                        .arg(settings.Samples)
                        .arg(number(settings.Band))
                        .arg(flooredExchanges(settings.Samples).size()));
    Figures figures;
    for (int run = 0; run < count; ++run)
        calibrate(line, ticks, settings, run, figures);
    const bool met = figures.Failed == 0 && !figures.Ratio.Empty() && figures.Ratio.Median() <= RatioGoal;
    ResultRow{QStringLiteral("Calibration, 10 channels @ %1 baud, settled: time / floor of samples and writes "
                             "(median / max of %2)")
                  .arg(Baud)
                  .arg(figures.Ratio.Count()),
              QStringLiteral("%1 / %2 (%3 ms, floor %4 ms; bare line %5)")
                  .arg(number(figures.Ratio.Median(), 3), number(figures.Ratio.Max(), 3), number(figures.Total.Median(), 0),
                       number(figures.Floor.Median(), 0), number(figures.LineRatio.Median(), 3)),
              QStringLiteral("median <= %1").arg(number(RatioGoal, 1)), met}
        .Print();
    ResultRow{QStringLiteral("Calibration, 10 channels, no noise: worst as-left error of %1 runs").arg(figures.Ratio.Count()),
              QStringLiteral("%1 °C").arg(number(figures.WorstError)), QStringLiteral("<= %1 °C").arg(number(ErrorGoal, 1)),
              figures.Failed == 0 && figures.WorstError <= ErrorGoal + 1e-9}
        .Print();
    line.link.Close();
    return 0;
}
