// A module's profile at 9600 baud against the simulator: reading its whole
// configuration (three block reads) and applying offsets and input types with
// each value read back (forty requests), as a ratio of the floor that the line
// sets. Per request the floor is the request and its answer on the line with
// the simulator's turnaround (see RequestFloor), then the channel's first poll
// tick after the answer is complete, which is when the engine takes it and
// sends the next; the ticks are the ones measured during the run.

#include "benchclock.h"
#include "ccomm.h"
#include "modulelink.h"
#include "configurationreader.h"
#include "configurationwriter.h"
#include "devicereply.h"
#include "polltickrecorder.h"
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
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;
using namespace DeviceFunctions;
using std::chrono::milliseconds;

constexpr long Baud = 9600;
constexpr int Port = 1;
constexpr std::int32_t Station = 1;
constexpr int DefaultRuns = 20;
constexpr int WarmUpRuns = 1;
constexpr int SingleRegisterRuns = 5;
constexpr double RatioGoal = 1.3;
constexpr auto OperationLimit = 60s;
// The line is quiet before each run; the pause then steps through the poll
// phase, so that the runs start on every part of the 50 ms poll period.
constexpr auto QuietBeforeRun = 20ms;
// 17 and 50 share no factor, so with a 50 ms period the offsets 0, 17, 34, 1, 18 and so on take 50
// different values before one repeats.
constexpr int PhaseStepMs = 17;

// Every request of functions 03 and 06 is 8 bytes; so is a write's answer,
// its echo. A read's answer: station, function, byte count, two bytes a
// register, CRC.
constexpr int RequestBytes = 8;
constexpr int WriteAnswerBytes = 8;
constexpr int ReadAnswerOverhead = 5;
constexpr int BytesPerRegister = 2;

// The sizes of one request and its answer, which are all that the floor needs to know about an
// exchange.
struct Exchange
{
    int RequestBytes;
    int AnswerBytes;
};

// A read of one register is answered with 5 + 2 = 7 bytes, one of ten registers with 5 + 20 = 25.
int readAnswerBytes(FunctionId read)
{
    return ReadAnswerOverhead + BytesPerRegister * Function(read).Count;
}

// The floor is worked out from this list, so it must name the same blocks as ConfigurationReader
// requests; a block missing here would make the floor too low and the ratio too high.
std::vector<Exchange> readExchanges()
{
    std::vector<Exchange> exchanges;
    for (FunctionId block : {FunctionId::ReadSettingsBlock, FunctionId::ReadInputTypeBlock, FunctionId::ReadOffsetBlock})
        exchanges.push_back({RequestBytes, readAnswerBytes(block)});
    return exchanges;
}

std::vector<Exchange> applyExchanges(ConfigurationWriter::Groups groups)
{
    std::vector<Exchange> exchanges;
    // Each field costs two exchanges, a write and then its read-back, so twenty fields make forty.
    // The read-back of an input type is given the same length as that of an offset.
    for (std::size_t k = 0; k < ConfigurationWriter::FieldsOf(groups).size(); ++k) {
        exchanges.push_back({RequestBytes, WriteAnswerBytes});
        exchanges.push_back({RequestBytes, readAnswerBytes(FunctionId::ReadOffset)});
    }
    return exchanges;
}

// Two configurations that differ in every offset and input type, applied in
// turn so that every write changes the module.
ModuleConfiguration configuration(int variant)
{
    constexpr std::array<std::int32_t, 2> TypeCodes{16, 0};
    constexpr std::array<std::int32_t, 2> OffsetBase{-50, 40};
    ModuleConfiguration c;
    for (int channel = 1; channel <= ModuleConfiguration::ChannelCount; ++channel) {
        c.Set({ConfigurationField::Kind::InputType, channel}, TypeCodes[static_cast<std::size_t>(variant)]);
        c.Set({ConfigurationField::Kind::Offset, channel}, OffsetBase[static_cast<std::size_t>(variant)] + channel);
    }
    return c;
}

// The module link, as the window holds it.
class Line
{
public:
    Line() { link.ListPorts(); }

    // The link has to be declared before the two members below: they are initialised from it in
    // order of declaration, and they point into it for as long as the line lives.
    ModuleLink link;
    QTimer &poll = *link.PollTimer();
    RequestEngine *const engine = link.Engine();
};

void pause(milliseconds span)
{
    QEventLoop loop;
    // A precise timer is asked for because a coarse one may be off by some percent, which would
    // blur the millisecond steps in phase. The event loop runs during the pause, so poll ticks go
    // on being recorded.
    QTimer::singleShot(span, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The instant an operation started by `start` says it has finished; none
// when it has not within the limit.
template <typename Operation, typename Signal>
std::optional<BenchClock::Instant> finishedAt(Operation &operation, Signal finishedSignal,
                                              const std::function<void()> &start)
{
    std::optional<BenchClock::Instant> finished;
    QEventLoop loop;
    // The loop is the context of the connection, so the connection ends with this call and an
    // operation used for many runs does not collect old handlers. The handler's references to
    // locals also cannot outlive them.
    QObject::connect(&operation, finishedSignal, &loop, [&] {
        finished = BenchClock::Now();
        loop.quit();
    });
    QTimer::singleShot(OperationLimit, &loop, &QEventLoop::quit);
    start();
    // An operation that finishes within start() has already called quit, which has no effect on a
    // loop not yet running; entering the loop then would wait for the whole limit.
    if (!finished)
        loop.exec();
    return finished;
}

// A successful run adds one value to each of the four samples, so their counts stay equal; a
// failed run adds to Failed alone.
struct Figures
{
    SampleStats Total;
    SampleStats Floor;
    SampleStats Ratio;
    SampleStats Over;
    int Failed = 0;
};

// The floor of a run started at `start`: each request's answer complete on
// the line, then the first poll tick from there.
std::optional<BenchClock::Instant> floorEnd(BenchClock::Instant start, const std::vector<Exchange> &exchanges,
                                            const PollTickRecorder &ticks, milliseconds poll)
{
    // The time t is when the next request can go out. With ticks at 10, 60 and 110 ms and an
    // answer complete at 37 ms, t moves to 60, and the next exchange is counted from there.
    BenchClock::Instant t = start;
    for (const Exchange &exchange : exchanges) {
        const RequestFloor floor(Baud, exchange.RequestBytes, exchange.AnswerBytes, poll, milliseconds{0});
        const auto tick = ticks.FirstFrom(t + floor.AnswerComplete());
        // The recorded ticks may end before the floor does; without the tick there is no floor to
        // compare with, so the run gets none.
        if (!tick)
            return std::nullopt;
        t = *tick;
    }
    return t;
}

// Adds up the answer times without the waits for poll ticks, so the sum is the same for every run
// and needs no recorded ticks.
std::chrono::microseconds lineOnly(const std::vector<Exchange> &exchanges, milliseconds poll)
{
    std::chrono::microseconds sum{0};
    for (const Exchange &exchange : exchanges)
        sum += RequestFloor(Baud, exchange.RequestBytes, exchange.AnswerBytes, poll, milliseconds{0}).AnswerComplete();
    return sum;
}

QString ms(double value, int decimals = 1)
{
    return ResultRow::Number(value, decimals);
}

void measure(Figures &figures, int index, BenchClock::Instant start, std::optional<BenchClock::Instant> end, bool whole,
             const std::vector<Exchange> &exchanges, const PollTickRecorder &ticks, milliseconds poll)
{
    // The floor is computed after the run, when the ticks that it walks through have been
    // recorded.
    const auto floor = end ? floorEnd(start, exchanges, ticks, poll) : std::nullopt;
    if (!end || !floor || !whole) {
        ++figures.Failed;
        // One cause is named even if several apply: the missing end first, then missing values,
        // then missing ticks.
        ResultRow::Note(QStringLiteral("  #%1 failed: %2").arg(index, 2).arg(!end ? QStringLiteral("no end in time")
                                                                            : !whole ? QStringLiteral("not every value")
                                                                                     : QStringLiteral("ticks short")));
        return;
    }
    // A run of 330 ms over a floor of 300 ms gives a ratio of 1.1 and 30 ms over the floor.
    const double total = BenchClock::Ms(*end - start);
    const double floorMs = BenchClock::Ms(*floor - start);
    figures.Total.Add(total);
    figures.Floor.Add(floorMs);
    figures.Ratio.Add(total / floorMs);
    figures.Over.Add(total - floorMs);
    ResultRow::Note(QStringLiteral("  #%1 %2 ms, floor %3 ms, ratio %4, over the floor %5 ms")
                        .arg(index, 2)
                        .arg(ms(total, 2), ms(floorMs, 2), ms(total / floorMs, 3), ms(total - floorMs, 2)));
}

void report(const QString &figure, const Figures &f)
{
    // One failed run fails the row however good the median is, and so does having no measured run
    // at all; emptiness is checked before the median is compared.
    const bool met = f.Failed == 0 && !f.Ratio.Empty() && f.Ratio.Median() <= RatioGoal;
    ResultRow{QStringLiteral("%1 @ %2 baud, time / floor (median / max of %3)").arg(figure).arg(Baud).arg(f.Ratio.Count()),
              QStringLiteral("%1 / %2 (%3 ms, floor %4 ms)")
                  .arg(ms(f.Ratio.Median(), 3), ms(f.Ratio.Max(), 3), ms(f.Total.Median()), ms(f.Floor.Median())),
              QStringLiteral("median <= %1").arg(ms(RatioGoal)), met}
        .Print();
    ResultRow::Note(QStringLiteral("%1: time median %2 ms (min %3, max %4); floor median %5 ms; over the floor median "
                                   "%6 ms; %7 failed")
                        .arg(figure)
                        .arg(ms(f.Total.Median(), 2), ms(f.Total.Min(), 2), ms(f.Total.Max(), 2),
                             ms(f.Floor.Median(), 2), ms(f.Over.Median(), 2))
                        .arg(f.Failed));
}

void noteFloor(const QString &figure, const std::vector<Exchange> &exchanges, milliseconds poll)
{
    ResultRow::Note(QStringLiteral("%1: %2 requests; request and answer on the line with the simulator's frame end "
                                   "and turnaround, %3 ms in all; then, per request, the first poll tick after its "
                                   "answer is complete")
                        .arg(figure)
                        .arg(exchanges.size())
                        .arg(ms(BenchClock::Ms(lineOnly(exchanges, poll)), 3)));
    // Only the first and last exchange are broken down, so the list must not be empty. For
    // applying, these are a write with its echo and a read-back.
    for (const Exchange &exchange : {exchanges.front(), exchanges.back()}) {
        const RequestFloor floor(Baud, exchange.RequestBytes, exchange.AnswerBytes, poll, milliseconds{0});
        ResultRow::Note(QStringLiteral("  %1-byte answer: request on the line %2 ms, frame end %3 ms, turnaround %4 ms, "
                                       "answer handed over %5 ms: complete %6 ms after the request is written")
                            .arg(exchange.AnswerBytes)
                            .arg(ms(BenchClock::Ms(floor.RequestOnLine()), 3), ms(BenchClock::Ms(floor.FrameEnd()), 3),
                                 ms(BenchClock::Ms(RequestFloor::Turnaround()), 3),
                                 ms(BenchClock::Ms(floor.AnswerHandedOver()), 3),
                                 ms(BenchClock::Ms(floor.AnswerComplete()), 3)));
    }
}

bool everyValue(const ModuleConfiguration &c)
{
    // One absent field is enough to make the run count as failed, since a partial read takes less
    // time than the floor assumes.
    for (const ConfigurationField &field : ConfigurationField::All()) {
        if (!c.At(field).Present())
            return false;
    }
    return true;
}

bool everyConfirmed(const std::vector<FieldWriteResult> &results)
{
    for (const FieldWriteResult &result : results) {
        if (!result.Confirmed())
            return false;
    }
    // The loop finds nothing wrong in an empty list, but a writer without results has confirmed
    // nothing.
    return !results.empty();
}

int runCount(const QStringList &arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--runs"));
    // "--runs 5" gives 5. A missing or unreadable number becomes 0 here, and like zero or a
    // negative number it falls back to the default of 20.
    const int count = at >= 0 ? arguments.value(at + 1).toInt() : DefaultRuns;
    return count > 0 ? count : DefaultRuns;
}

milliseconds phasePause(int index, milliseconds poll)
{
    // With a 50 ms period, index 3 gives 51 % 50 = 1 and so a pause of 21 ms. The period must not
    // be zero, as it is the divisor.
    return QuietBeforeRun + milliseconds((index * PhaseStepMs) % poll.count());
}

Figures readRuns(Line &line, const PollTickRecorder &ticks, int count, int firstIndex)
{
    const milliseconds poll(line.poll.interval());
    const std::vector<Exchange> exchanges = readExchanges();
    Figures figures;
    ConfigurationReader reader(line.engine);
    for (int i = 0; i < count; ++i) {
        // The index goes on from firstIndex, so the measured runs continue the phase steps where
        // the warm-up stopped instead of repeating its phase.
        pause(phasePause(firstIndex + i, poll));
        // The clock is read after the pause and before the start, so the time includes sending the
        // first request but not the quiet time.
        const BenchClock::Instant start = BenchClock::Now();
        const auto end = finishedAt(reader, &ConfigurationReader::Finished, [&] { reader.Start(Station); });
        measure(figures, firstIndex + i, start, end, everyValue(reader.Configuration()), exchanges, ticks, poll);
    }
    return figures;
}

// The same values one register at a time, as a module that does not read
// blocks is read: for comparison only.
void noteSingleRegisterReads(Line &line, int count)
{
    std::vector<DeviceRequest> requests;
    for (const ConfigurationField &field : ConfigurationField::All())
        requests.push_back(field.ReadRequest(Station));
    SampleStats times;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        pause(phasePause(i, milliseconds(line.poll.interval())));
        const BenchClock::Instant start = BenchClock::Now();
        // The engine never answers from within Submit: connecting after it
        // misses nothing.
        const std::unique_ptr<DeviceReply> reply(line.engine->Submit(requests));
        // Nothing is left to start, as the requests were submitted above; the empty function only
        // fits the helper. The reply is owned by this pass of the loop and deleted at its end,
        // also when the pass is cut short.
        const auto end = finishedAt(*reply, &DeviceReply::Finished, [] {});
        const auto &outcomes = reply->Outcomes();
        // A missing end is tested first; otherwise every single outcome has to be good. A run that
        // fails this is counted but leaves no time behind, so the median covers complete runs
        // only.
        const bool whole = end && std::all_of(outcomes.begin(), outcomes.end(), [](const RequestOutcome &o) {
            return o.Ok();
        });
        if (!whole) {
            ++failed;
            continue;
        }
        times.Add(BenchClock::Ms(*end - start));
    }
    ResultRow::Note(QStringLiteral("The same %1 values one register at a time (%1 requests): median %2 ms (min %3, max "
                                   "%4) of %5; %6 failed")
                        .arg(requests.size())
                        .arg(ms(times.Median(), 2), ms(times.Min(), 2), ms(times.Max(), 2))
                        .arg(times.Count())
                        .arg(failed));
}

Figures applyRuns(Line &line, const PollTickRecorder &ticks, int count, int firstIndex)
{
    const milliseconds poll(line.poll.interval());
    const ConfigurationWriter::Groups groups{ConfigurationWriter::Group::InputTypes, ConfigurationWriter::Group::Offsets};
    const std::vector<Exchange> exchanges = applyExchanges(groups);
    Figures figures;
    ConfigurationWriter writer(line.engine);
    for (int i = 0; i < count; ++i) {
        pause(phasePause(firstIndex + i, poll));
        // The parity goes by the overall index: the warm-up run 0 applies variant 0, so measured
        // run 1 starts with variant 1 and already changes every value.
        const ModuleConfiguration profile = configuration((firstIndex + i) % 2);
        const BenchClock::Instant start = BenchClock::Now();
        const auto end =
            finishedAt(writer, &ConfigurationWriter::Finished, [&] { writer.Start(Station, profile, groups); });
        measure(figures, firstIndex + i, start, end, everyConfirmed(writer.Results()), exchanges, ticks, poll);
    }
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = runCount(QCoreApplication::arguments());

    SimulatorInstance simulator({QStringLiteral("--baud"), QString::number(Baud)});
    QString error;
    if (!simulator.Start(error)) {
        ResultRow::Note(error);
        return 1;
    }
    // This has to be set before the Line is built, because its constructor lists the ports.
    qputenv("HTX7520_PORTS", simulator.Device().toLocal8Bit());
    Line line;
    // The recorder is attached before the port is opened, so that no tick of a run can come before
    // it listens.
    PollTickRecorder ticks(&line.poll);
    if (!line.link.Open({Port, Baud, 0, 0})) {
        ResultRow::Note(QStringLiteral("COM%1 at %2 baud did not open").arg(Port).arg(Baud));
        return 1;
    }
    const milliseconds poll(line.poll.interval());
    const ConfigurationWriter::Groups groups{ConfigurationWriter::Group::InputTypes, ConfigurationWriter::Group::Offsets};
    const QString readFigure = QStringLiteral("Profile read, 3 block reads");
    const QString applyFigure = QStringLiteral("Profile apply with read-back, offsets and input types");
    noteFloor(readFigure, readExchanges(), poll);
    noteFloor(applyFigure, applyExchanges(groups), poll);

    ResultRow::Note(readFigure + QStringLiteral(": warm-up"));
    // The figures of the warm-up are dropped; its runs still print their notes, and they use up
    // index 0, so the measured runs start at index 1.
    readRuns(line, ticks, WarmUpRuns, 0);
    ResultRow::Note(readFigure + QStringLiteral(": measured"));
    report(readFigure, readRuns(line, ticks, count, WarmUpRuns));
    noteSingleRegisterReads(line, SingleRegisterRuns);
    ResultRow::Note(applyFigure + QStringLiteral(": warm-up"));
    applyRuns(line, ticks, WarmUpRuns, 0);
    ResultRow::Note(applyFigure + QStringLiteral(": measured"));
    report(applyFigure, applyRuns(line, ticks, count, WarmUpRuns));
    line.link.Close();
    return 0;
}
