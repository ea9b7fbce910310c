// Continuous readings: a ReadingsSampler at its shortest interval, through a
// channel and a request engine built as the window builds them, on the real
// serial layer against htx7520-sim at 9600 and at 115200 baud. The samples a
// second it achieves over a measured span, against the samples a second that
// the line and the channel's timing rules allow at that interval: one over
// the larger of the interval and each sample's floor (see SampleFloor).

#include "benchclock.h"
#include "ccomm.h"
#include "modulelink.h"
#include "pcomm.h"
#include "portmap.h"
#include "readingsprobe.h"
#include "readingssampler.h"
#include "requestengine.h"
#include "requestfloor.h"
#include "resultrow.h"
#include "samplefloor.h"
#include "samplestats.h"
#include "simulatorinstance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace {

using namespace std::chrono_literals;
using BenchClock::Instant;
using BenchClock::Ms;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds DefaultSpan{30};
// The hardware number first, then samples long enough for every timer and
// cache of the path to have run.
constexpr seconds WarmUp{2};
// Longer than any sample can take, so that one starts after the span.
constexpr seconds RunOn{1};
constexpr milliseconds Interval = ReadingsSampler::ShortestInterval;
constexpr std::int32_t Station = 1;
// OpenComm's list positions: one stop bit, no parity.
constexpr std::int32_t OneStopBit = 0;
constexpr std::int32_t NoParity = 0;

constexpr double RatioGoal = 0.9;
constexpr double MsPerSecond = 1000.0;
// A sample that keeps the line this much longer or shorter than allowed is
// noted on its own.
constexpr double NotableLossMs = 2.0;
// The phases of this many samples in a row are noted, to show how the phase
// moves from one sample to the next.
constexpr int PhaseTraceLength = 40;

// Request: station, 03, register (2), count (2), CRC (2).
constexpr int RequestBytes = 8;
// Answers: station, 03, byte count, two bytes per register, CRC (2).
constexpr int ChannelsAnswerBytes = 3 + 2 * 10 + 2;
constexpr int ColdJunctionAnswerBytes = 3 + 2 + 2;

QString ms(double value, int decimals = 1)
{
    return ResultRow::Number(value, decimals);
}

// A sample's share of the line were it written at a tick's start.
std::chrono::microseconds allowedAtBestPhase(const SampleFloor &floor)
{
    return std::max<std::chrono::microseconds>(Interval, floor.AtBestPhase());
}

// The module link and the sampler as the window holds them.
struct Rig
{
    ModuleLink Link;
    ReadingsSampler Sampler;

    Rig()
        : Sampler(Link.Engine())
    {
        Sampler.SetStation(Station);
        Sampler.SetInterval(Interval);
        // A poller keeps its frames out of the monitor.
        Sampler.SetFramesLogged(false);
    }
};

// Where a sample's time went, in ms. Allowed = max(interval, floor); what the
// sample kept over that is split into the sample ending after its floor and
// the next sample starting after the later of the interval's end and this
// sample's end.
struct Breakdown
{
    int Samples = 0;
    int Failed = 0;
    int NoFloor = 0;
    double SpanMs = 0;
    double AllowedMs = 0;
    double EndedLateMs = 0;
    double StartedLateMs = 0;
    // Allowed beyond what the best phase would allow: the phase of the
    // samples' requests to the poll ticks.
    double PhaseCostMs = 0;
    SampleStats Kept;
    SampleStats Floor;
    // The channels' request after the start of the tick before it.
    SampleStats Phase;
    // The first samples' phases in order, "+" after those that ran over the
    // interval.
    QStringList PhaseTrace;
    int FloorOverInterval = 0;
    // Answers taken a tick or more after the floor's tick, and what the
    // floor's tick found of them.
    int LateFirst = 0;
    int LateFirstPartial = 0;
    int LateSecond = 0;
    int LateSecondPartial = 0;
    double LateFirstMs = 0;
    double LateSecondMs = 0;
    // Answers taken a tick before the floor's: a check on the floor, which
    // nothing may beat.
    int EarlyFirst = 0;
    int EarlySecond = 0;
    double EarlyMs = 0;
    // The sample ended after the interval: the next starts at its end.
    int Overdue = 0;
    SampleStats EndInTick;
    SampleStats SecondWriteInTick;
    // Before the interval's end: the interval timer against its due time,
    // and its end to the next request written.
    SampleStats IntervalLate;
    SampleStats FromInterval;
    SampleStats FromOverdueEnd;
};

class RateRun
{
public:
    RateRun(const ReadingsProbe &probe, const SampleFloor &floor)
        : m_probe(probe)
        , m_floor(floor)
    {
    }

    // The samples that start in [from, from + span), the span ending at the
    // start of the first sample after it; false when the run did not reach.
    bool Analyse(Instant from, milliseconds span)
    {
        const auto &samples = m_probe.Samples();
        const auto starting = [&](Instant t) {
            return std::find_if(samples.begin(), samples.end(), [t](const auto &s) { return s.Start >= t; });
        };
        const auto first = starting(from);
        if (first == samples.end())
            return false;
        const auto end = starting(first->Start + span);
        if (end == samples.end())
            return false;
        m_b.SpanMs = Ms(end->Start - first->Start);
        for (auto it = first; it != end; ++it)
            Take(static_cast<std::size_t>(it - samples.begin()), *it, (it + 1)->Start);
        return true;
    }

    const Breakdown &Result() const { return m_b; }

private:
    void Take(std::size_t index, const ReadingsProbe::Trace &s, Instant next)
    {
        ++m_b.Samples;
        const double kept = Ms(next - s.Start);
        m_b.Kept.Add(kept);
        const auto &ticks = m_probe.Ticks();
        const auto floor = m_floor.Of(s.Start, ticks);
        if (!s.Ok || !s.End || !s.SecondWrite || !floor) {
            m_b.Failed += s.Ok ? 0 : 1;
            m_b.NoFloor += floor ? 0 : 1;
            m_b.AllowedMs += kept;
            ResultRow::Note(QStringLiteral("  #%1 %2").arg(index).arg(s.Ok ? QStringLiteral("no floor: the ticks end")
                                                                            : QStringLiteral("FAILED")));
            return;
        }
        const Instant intervalDue = s.Start + Interval;
        const Instant allowedEnd = std::max(intervalDue, floor->End);
        m_b.AllowedMs += Ms(allowedEnd - s.Start);
        m_b.PhaseCostMs += Ms(allowedEnd - s.Start) - Ms(allowedAtBestPhase(m_floor));
        m_b.Floor.Add(Ms(floor->End - s.Start));
        m_b.FloorOverInterval += floor->End > intervalDue ? 1 : 0;
        const std::size_t before = m_probe.TickAt(s.Start).value_or(0);
        m_b.Phase.Add(Ms(s.Start - ticks[before].Start));

        const Instant ended = std::max(intervalDue, *s.End);
        m_b.EndedLateMs += Ms(ended - allowedEnd);
        m_b.StartedLateMs += Ms(next - ended);
        const Ticks taken = TakenTicks(s, *floor);
        const bool overdue = *s.End > intervalDue;
        m_b.Overdue += overdue ? 1 : 0;
        if (m_b.PhaseTrace.size() < PhaseTraceLength)
            m_b.PhaseTrace << ms(Ms(s.Start - ticks[before].Start)) + (overdue ? QStringLiteral("+") : QString());
        TakeNextStart(s, next, overdue);
        const double lost = Ms(next - allowedEnd);
        if (std::abs(lost) > NotableLossMs)
            NoteSample(index, s, next, *floor, taken);
    }

    // How the next sample came to start: at this one's end when it ran over
    // the interval, else at the interval timer.
    void TakeNextStart(const ReadingsProbe::Trace &s, Instant next, bool overdue)
    {
        if (overdue) {
            m_b.FromOverdueEnd.Add(Ms(next - *s.End));
        } else if (const auto intervalEnd = m_probe.IntervalEndAfter(s.Start)) {
            m_b.IntervalLate.Add(Ms(*intervalEnd - (s.Start + Interval)));
            m_b.FromInterval.Add(Ms(next - *intervalEnd));
        }
    }

    struct Ticks
    {
        std::size_t First = 0;
        std::size_t Second = 0;
        // The tick that would take the cold junction's answer, given the
        // tick that really took the channels'.
        std::size_t SecondDue = 0;
    };

    Ticks TakenTicks(const ReadingsProbe::Trace &s, const SampleFloor::Floor &floor)
    {
        const auto &ticks = m_probe.Ticks();
        const auto &left = m_probe.LeftInBuffer();
        Ticks t;
        t.First = m_probe.TickAt(*s.SecondWrite).value_or(floor.First);
        t.Second = m_probe.TickAt(*s.End).value_or(floor.Second);
        t.SecondDue = m_floor.SecondTaking(t.First, ticks).value_or(t.Second);
        m_b.SecondWriteInTick.Add(Ms(*s.SecondWrite - ticks[t.First].Start));
        m_b.EndInTick.Add(Ms(*s.End - ticks[t.Second].Start));
        if (t.First > floor.First) {
            ++m_b.LateFirst;
            m_b.LateFirstPartial += left[floor.First] > 0 ? 1 : 0;
            m_b.LateFirstMs += Ms(ticks[t.First].Start - ticks[floor.First].Start);
        }
        if (t.First < floor.First) {
            ++m_b.EarlyFirst;
            m_b.EarlyMs += Ms(ticks[floor.First].Start - ticks[t.First].Start);
        }
        if (t.Second < t.SecondDue) {
            ++m_b.EarlySecond;
            m_b.EarlyMs += Ms(ticks[t.SecondDue].Start - ticks[t.Second].Start);
        }
        if (t.Second > t.SecondDue) {
            ++m_b.LateSecond;
            m_b.LateSecondPartial += left[t.SecondDue] > 0 ? 1 : 0;
            m_b.LateSecondMs += Ms(ticks[t.Second].Start - ticks[t.SecondDue].Start);
        }
        return t;
    }

    void NoteSample(std::size_t index, const ReadingsProbe::Trace &s, Instant next, const SampleFloor::Floor &floor,
                    const Ticks &taken) const
    {
        const auto &ticks = m_probe.Ticks();
        const auto &left = m_probe.LeftInBuffer();
        const Instant intervalDue = s.Start + Interval;
        const std::size_t before = m_probe.TickAt(s.Start).value_or(0);
        const auto intervalEnd = m_probe.IntervalEndAfter(s.Start);
        ResultRow::Note(
            QStringLiteral("  #%1 written %2 ms after a tick; kept the line %3 ms, allowed %4 (floor %5); channels' "
                           "answer taken %6 ticks after the floor's (%7 bytes in at the floor's tick), cold "
                           "junction's %8 ticks late; sample end %9 ms from the interval's due end; interval "
                           "timer %10 ms late; next written %11 ms after the later of the two")
                .arg(index)
                .arg(ms(Ms(s.Start - ticks[before].Start), 2), ms(Ms(next - s.Start), 2),
                     ms(Ms(std::max(intervalDue, floor.End) - s.Start), 2), ms(Ms(floor.End - s.Start), 2))
                .arg(static_cast<long long>(taken.First) - static_cast<long long>(floor.First))
                .arg(left[floor.First])
                .arg(static_cast<long long>(taken.Second) - static_cast<long long>(taken.SecondDue))
                .arg(ms(Ms(*s.End - intervalDue), 2),
                     intervalEnd ? ms(Ms(*intervalEnd - intervalDue), 2) : QStringLiteral("n/a"),
                     ms(Ms(next - std::max(intervalDue, *s.End)), 2)));
    }

    const ReadingsProbe &m_probe;
    const SampleFloor &m_floor;
    Breakdown m_b;
};

void noteFloor(long baud, const SampleFloor &floor)
{
    const auto msOf = [](auto d) { return ms(Ms(d), 3); };
    const RequestFloor &c = floor.Channels();
    const RequestFloor &j = floor.ColdJunction();
    ResultRow::Note(QStringLiteral("%1 baud: character %2 us; each request %3 ms on the line, frame end %4 ms after "
                                   "it is written, turnaround %5 ms; channels' answer (%6 bytes) %7 ms on the line, "
                                   "complete %8 ms after its request at the earliest (%9 with the pacer's steps); "
                                   "cold junction's (%10 bytes) %11 ms, complete %12 ms after its request (%13). "
                                   "With ticks exactly %14 ms apart and the channels' request written at a tick's "
                                   "start a sample keeps the line %15 ms; written more than %16 ms after a tick, a "
                                   "tick longer")
                        .arg(baud)
                        .arg(c.CharacterTime().count())
                        .arg(msOf(c.RequestOnLine()), msOf(c.FrameEnd()), msOf(RequestFloor::Turnaround()))
                        .arg(ChannelsAnswerBytes)
                        .arg(msOf(c.AnswerOnLine()), msOf(SampleFloor::AnswerComplete(c)), msOf(c.AnswerComplete()))
                        .arg(ColdJunctionAnswerBytes)
                        .arg(msOf(j.AnswerOnLine()), msOf(SampleFloor::AnswerComplete(j)), msOf(j.AnswerComplete()))
                        .arg(c.Poll().count())
                        .arg(msOf(floor.AtBestPhase()), msOf(floor.PhaseMargin())));
}

void report(long baud, milliseconds span, const SampleFloor &floor, const Breakdown &b)
{
    const double achieved = b.Samples / (b.SpanMs / MsPerSecond);
    const double allowed = b.Samples / (b.AllowedMs / MsPerSecond);
    const double ratio = b.AllowedMs / b.SpanMs;
    ResultRow{QStringLiteral("Continuous readings @ %1 baud, interval %2 s, %3 s: achieved / allowed samples/s")
                  .arg(baud)
                  .arg(ms(static_cast<double>(Interval.count()) / MsPerSecond))
                  .arg(std::chrono::duration_cast<seconds>(span).count()),
              QStringLiteral("%1 / %2 (%3)").arg(ms(achieved, 2), ms(allowed, 2), ms(ratio, 3)),
              QStringLiteral("ratio >= %1").arg(ms(RatioGoal)), b.Failed == 0 && ratio >= RatioGoal}
        .Print();
    ResultRow::Note(QStringLiteral("readings @ %1: %2 samples in %3 ms (%4 failed, %5 without a floor): achieved "
                                   "%6/s; allowed %7/s (the samples' allowed times add up to %8 ms); ratio %9")
                        .arg(baud)
                        .arg(b.Samples)
                        .arg(ms(b.SpanMs, 1))
                        .arg(b.Failed)
                        .arg(b.NoFloor)
                        .arg(ms(achieved, 3), ms(allowed, 3), ms(b.AllowedMs, 1), ms(ratio, 4)));
    ResultRow::Note(QStringLiteral("  kept the line: median %1 ms (min %2, max %3); floor median %4 ms (min %5, max "
                                   "%6); %7 samples with a floor over the interval; channels' request written "
                                   "median %8 ms after its tick (min %9, max %10)")
                        .arg(ms(b.Kept.Median(), 2), ms(b.Kept.Min(), 2), ms(b.Kept.Max(), 2), ms(b.Floor.Median(), 2),
                             ms(b.Floor.Min(), 2), ms(b.Floor.Max(), 2))
                        .arg(b.FloorOverInterval)
                        .arg(ms(b.Phase.Median(), 2), ms(b.Phase.Min(), 2), ms(b.Phase.Max(), 2)));
    const double bestMs = Ms(allowedAtBestPhase(floor));
    ResultRow::Note(QStringLiteral("  at the best phase (every sample written at a tick's start, ticks exactly one "
                                   "poll apart) the line would allow %1/s: the samples' phases to the poll ticks "
                                   "take %2 ms of the allowed %3 ms; achieved / best %4")
                        .arg(ms(MsPerSecond / bestMs, 3), ms(b.PhaseCostMs, 1), ms(b.AllowedMs, 1),
                             ms(b.Samples * bestMs / b.SpanMs, 4)));
    ResultRow::Note(QStringLiteral("  the first %1 samples' channels' requests, ms after their tick (+: the sample "
                                   "ran over the interval, the next starts when it ends): %2")
                        .arg(b.PhaseTrace.size())
                        .arg(b.PhaseTrace.join(u' ')));
    ResultRow::Note(QStringLiteral("  time over the allowed: %1 ms, of it %2 ms samples ending after their floor "
                                   "and %3 ms the next starting after the later of the interval's end and the "
                                   "sample's end")
                        .arg(ms(b.SpanMs - b.AllowedMs, 1), ms(b.EndedLateMs, 1), ms(b.StartedLateMs, 1)));
    ResultRow::Note(QStringLiteral("  answers taken a tick or more after the floor's: channels' %1 (%2 ms; at the "
                                   "floor's tick %3 of them partly in), cold junction's %4 (%5 ms; %6 partly in); "
                                   "cold junction's request written median %7 ms into the tick that took the "
                                   "channels' answer; sample ended median %8 ms into its tick; a tick before the "
                                   "floor's (never, were the floor a floor): channels' %9, cold junction's %10 "
                                   "(%11 ms)")
                        .arg(b.LateFirst)
                        .arg(ms(b.LateFirstMs, 1))
                        .arg(b.LateFirstPartial)
                        .arg(b.LateSecond)
                        .arg(ms(b.LateSecondMs, 1))
                        .arg(b.LateSecondPartial)
                        .arg(ms(b.SecondWriteInTick.Median(), 3), ms(b.EndInTick.Median(), 3))
                        .arg(b.EarlyFirst)
                        .arg(b.EarlySecond)
                        .arg(ms(b.EarlyMs, 1)));
    ResultRow::Note(QStringLiteral("  %1 samples ended after the interval, the next written median %2 ms after "
                                   "(max %3); before the interval's end %4: the interval timer median %5 ms after "
                                   "its due end (min %6, max %7), the next written median %8 ms after it (max %9)")
                        .arg(b.Overdue)
                        .arg(ms(b.FromOverdueEnd.Median(), 3), ms(b.FromOverdueEnd.Max(), 3))
                        .arg(b.IntervalLate.Count())
                        .arg(ms(b.IntervalLate.Median(), 3), ms(b.IntervalLate.Min(), 3), ms(b.IntervalLate.Max(), 3),
                             ms(b.FromInterval.Median(), 3), ms(b.FromInterval.Max(), 3)));
}

void noteTicks(const std::vector<PollTick> &ticks)
{
    SampleStats spacing;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        spacing.Add(Ms(ticks[i].Start - ticks[i - 1].Start));
    ResultRow::Note(QStringLiteral("  poll ticks: %1, spaced median %2 ms (min %3, max %4, mean %5)")
                        .arg(ticks.size())
                        .arg(ms(spacing.Median(), 3), ms(spacing.Min(), 3), ms(spacing.Max(), 3),
                             ms(spacing.Mean(), 3)));
}

void runFor(milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool measure(int port, long baud, milliseconds span)
{
    Rig rig;
    if (!rig.Link.Open({port, static_cast<std::int32_t>(baud), OneStopBit, NoParity})) {
        ResultRow::Note(QStringLiteral("COM%1 at %2 baud did not open").arg(port).arg(baud));
        return false;
    }
    auto *interval = rig.Sampler.findChild<QTimer *>(QStringLiteral("readingsInterval"));
    if (!interval) {
        ResultRow::Note(QStringLiteral("the sampler has no interval timer to watch"));
        return false;
    }
    ReadingsProbe probe(*rig.Link.Comm(), *rig.Link.PollTimer(), *interval, rig.Sampler);
    QObject::connect(&rig.Sampler, &ReadingsSampler::Stopped, &probe,
                     [](RequestError reason) { ResultRow::Note(QStringLiteral("  readings stopped: ") + RequestErrorText(reason)); });
    const SampleFloor floor(
        RequestFloor(baud, RequestBytes, ChannelsAnswerBytes, cComm::PollInterval, ModuleLink::ResponseDelay),
        RequestFloor(baud, RequestBytes, ColdJunctionAnswerBytes, cComm::PollInterval, ModuleLink::ResponseDelay));
    noteFloor(baud, floor);

    const Instant begun = BenchClock::Now();
    rig.Sampler.Start();
    runFor(WarmUp + span + RunOn);
    rig.Sampler.Stop();
    rig.Link.Close();

    RateRun run(probe, floor);
    if (!run.Analyse(begun + WarmUp, span)) {
        ResultRow::Note(QStringLiteral("%1 baud: %2 samples, too few to span %3 ms")
                            .arg(baud)
                            .arg(probe.Samples().size())
                            .arg(span.count()));
        return false;
    }
    report(baud, span, floor, run.Result());
    noteTicks(probe.Ticks());
    return true;
}

milliseconds spanOf(const QStringList &arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--seconds"));
    const double s = at >= 0 ? arguments.value(at + 1).toDouble() : 0.0;
    if (s <= 0)
        return DefaultSpan;
    return milliseconds(static_cast<long long>(s * MsPerSecond));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const milliseconds span = spanOf(QCoreApplication::arguments());

    const long rates[] = {9600, 115200};
    SimulatorInstance slow({QStringLiteral("--baud"), QString::number(rates[0])});
    SimulatorInstance fast({QStringLiteral("--baud"), QString::number(rates[1])});
    QString error;
    if (!slow.Start(error) || !fast.Start(error)) {
        ResultRow::Note(error);
        return 1;
    }
    // Port 1 and port 2 of the serial layer.
    qputenv(PortMap::EnvVar, (slow.Device() + u',' + fast.Device()).toLocal8Bit());
    PComm::RefreshPortMap();
    bool ok = true;
    for (int port = 1; port <= 2; ++port)
        ok = measure(port, rates[port - 1], span) && ok;
    return ok ? 0 : 1;
}
