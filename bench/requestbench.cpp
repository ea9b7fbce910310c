// Request overhead: from the click on "CH1读取" or "读取全部" to the value in
// its field, minus the floor that the line, the module simulator and the
// channel's timing rules set (see RequestFloor). Also the peak resident
// memory of the tool over the whole session of reads.

#include "benchclock.h"
#include "ccomm.h"
#include "frmmain.h"
#include "processusage.h"
#include "requestfloor.h"
#include "requestprobe.h"
#include "resultrow.h"
#include "samplestats.h"
#include "simulatorinstance.h"
#include "toolwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr int DefaultRequests = 25;
// These reads are noted but kept out of the statistics; they still count as reads in the memory
// row.
constexpr int WarmUpRequests = 2;
constexpr auto AnswerLimit = 3s;
// The line is quiet before each click; the pause then steps through the poll
// phase, so that the clicks fall on every part of the 50 ms poll period.
constexpr auto QuietBeforeClick = 20ms;
// 17 shares no factor with 50, so the extra pauses run 0, 17, 34, 1, 18, 35, 2 ms and so on, and
// repeat only after 50 requests.
constexpr int PhaseStepMs = 17;

// Compared with the median overhead, not with the maximum.
constexpr double OverheadGoalMs = 5.0;
constexpr double MemoryGoalMb = 40.0;
constexpr double KbPerMb = 1024.0;
constexpr int LargestMappingsShown = 12;

// Request: station, 03, register (2), count (2), CRC (2).
constexpr int RequestBytes = 8;
// Answers: station, 03, byte count, two bytes per register, CRC (2).
constexpr int SingleAnswerBytes = 3 + 2 + 2;
// 25 bytes, against 7 for a single channel, so the answer takes longer on the line and needs a
// floor of its own.
constexpr int AllAnswerBytes = 3 + 2 * 10 + 2;

// One way of asking for values: the button to click, the field to watch and the answer size that
// its floor is computed from.
struct Kind
{
    QString Name;
    QAbstractButton *Button;
    // The field that shows the value; for all ten channels the last one.
    QLineEdit *Field;
    int AnswerBytes;
};

// Results of one Run, in ms. A failed request adds to Failed alone, so the statistics cover the
// successful ones. EndInTick and ValueLate may hold fewer samples than the others, because they
// also need a recorded end of answer.
struct Measurement
{
    SampleStats Overhead;
    SampleStats Total;
    SampleStats Floor;
    // Where the overhead comes from: the click handler up to the written
    // request (it writes early on; the rest is the monitor entry), the end of
    // answer after the start of its tick, the value after the response delay.
    SampleStats Handler;
    SampleStats EndInTick;
    SampleStats ValueLate;
    int Failed = 0;
    // The answer was found a tick later than the floor's tick.
    int LateCatch = 0;
    // The answer ended on the second tick after its last bytes.
    int SecondTickEnd = 0;
};

// Goes through ResultRow::Number, so a value that is not a number prints as "n/a".
QString ms(double value, int decimals = 1)
{
    return ResultRow::Number(value, decimals);
}

// Takes a series of requests of one kind and sets each against its floor. It holds references
// only, so the probe, the kind and the floor must outlive it.
class Session
{
public:
    Session(RequestProbe &probe, const Kind &kind, const RequestFloor &floor)
        : m_probe(probe)
        , m_kind(kind)
        , m_floor(floor)
    {
    }

    Measurement Run(int count)
    {
        Measurement m;
        for (int i = 0; i < count; ++i) {
            // The remainder keeps the extra pause below one poll period; Poll must therefore not
            // be zero.
            ToolWindow::Pause(QuietBeforeClick + milliseconds((i * PhaseStepMs) % m_floor.Poll().count()));
            Sample(i, m);
        }
        return m;
    }

private:
    // Sends one request and adds its times to m. Everything is measured from the click, and the
    // floor is worked out afterwards from the ticks that the probe saw meanwhile.
    void Sample(int index, Measurement &m)
    {
        using BenchClock::Ms;
        // The outcome's Value has a meaning only when Shown is set, so a request that ran into the
        // limit gets no floor. One whose ticks do not reach the end of the answer gets none
        // either, and both count as failed.
        const RequestProbe::Outcome o = m_probe.Request(m_kind.Button, m_kind.Field, AnswerLimit);
        const auto floor = o.Shown ? m_floor.Of(o.Click, m_probe.Ticks()) : std::nullopt;
        if (!floor) {
            ++m.Failed;
            ResultRow::Note(QStringLiteral("  #%1 no value within the limit").arg(index, 2));
            return;
        }
        const std::vector<PollTick> &ticks = m_probe.Ticks();
        // These refer into the probe's vector, which grows while events run, so the event loop
        // must not be entered before their last use below.
        const PollTick &catching = ticks[floor->Catching];
        const PollTick &ending = ticks[floor->Ending];
        const auto found = m_probe.LastFindingTick(o.Click, o.Value);
        const auto end = m_probe.EndOfAnswer(o.Click);
        m.Total.Add(Ms(o.Value - o.Click));
        m.Floor.Add(Ms(floor->Value - o.Click));
        // Click to value is the floor plus this overhead: a value after 190 ms with a floor of 187
        // ms gives 3 ms.
        m.Overhead.Add(Ms(o.Value - floor->Value));
        m.Handler.Add(Ms(o.Clicked - o.Click));
        // Counts a last finding tick other than the predicted one. When no tick was seen to find
        // bytes, nothing is counted here and the note says "none".
        m.LateCatch += found && *found != catching.Start ? 1 : 0;
        // The gap is judged on a counter of whole milliseconds, so two slightly long poll periods
        // can already exceed 100 ms; with ideal 50 ms ticks the difference is 3.
        m.SecondTickEnd += floor->Ending - floor->Catching == 2 ? 1 : 0;
        if (end) {
            m.EndInTick.Add(Ms(*end - ending.Start));
            // With a delay of 20 ms, an end at 150 ms and a value at 172 ms give 2 ms here.
            m.ValueLate.Add(Ms(o.Value - *end - m_floor.ResponseDelay()));
        }
        // The index fills %1 first; the nine strings of the second arg call then fill %2 to %10 in
        // one go, so their order must follow the text.
        ResultRow::Note(QStringLiteral("  #%1 click to value %2 ms, floor %3, overhead %4 | handler %5; answer "
                                       "complete %6 ms before its tick; found there: %7; ended %8 ticks later, "
                                       "%9 ms into that tick; value %10 ms after the delay")
                            .arg(index, 2)
                            .arg(ms(Ms(o.Value - o.Click), 2), ms(Ms(floor->Value - o.Click), 2),
                                 ms(Ms(o.Value - floor->Value), 2), ms(Ms(o.Clicked - o.Click), 2),
                                 ms(Ms(catching.Start - (o.Click + m_floor.AnswerComplete())), 2),
                                 found ? (*found == catching.Start ? QStringLiteral("yes") : QStringLiteral("NO"))
                                       : QStringLiteral("none"),
                                 QString::number(floor->Ending - floor->Catching),
                                 end ? ms(Ms(*end - ending.Start), 2) : QStringLiteral("n/a"),
                                 end ? ms(Ms(o.Value - *end - m_floor.ResponseDelay()), 2) : QStringLiteral("n/a")));
    }

    RequestProbe &m_probe;
    const Kind &m_kind;
    const RequestFloor &m_floor;
};

// Logs the parts the floor is made of before the samples are taken, so that the figures in the log
// can be checked by hand.
void noteFloor(const Kind &kind, long baud, const RequestFloor &floor)
{
    // Takes any duration, since the parts come in microseconds and the conversion to ms is left to
    // BenchClock.
    const auto msOf = [](auto d) { return ms(BenchClock::Ms(d), 3); };
    ResultRow::Note(QStringLiteral("%1 at %2 baud: character %3 us; request on the line %4 ms, frame end %5 ms "
                                   "after it arrives (request + max(3.5 characters, 5 ms), whole ms); turnaround "
                                   "%6 ms; answer of %7 bytes on the line %8 ms, handed over after %9 ms; answer "
                                   "complete %10 ms after the click; then the first tick after that, the first "
                                   "tick more than 100 ms on the counter later (ideally the %11rd), and %12 ms")
                        .arg(kind.Name)
                        .arg(baud)
                        .arg(floor.CharacterTime().count())
                        .arg(msOf(floor.RequestOnLine()), msOf(floor.FrameEnd()), msOf(RequestFloor::Turnaround()),
                             QString::number(kind.AnswerBytes), msOf(floor.AnswerOnLine()),
                             msOf(floor.AnswerHandedOver()), msOf(floor.AnswerComplete()))
                        .arg(floor.QuietTicks())
                        .arg(floor.ResponseDelay().count()));
}

void report(const Kind &kind, long baud, const Measurement &m)
{
    // A single failed request misses the goal however good the median is, and so does a series
    // without any sample.
    const bool met = m.Failed == 0 && m.Overhead.Count() > 0 && m.Overhead.Median() <= OverheadGoalMs;
    ResultRow{QStringLiteral("Request overhead %1 @ %2 baud (median / max of %3)")
                  .arg(kind.Name)
                  .arg(baud)
                  .arg(m.Overhead.Count()),
              QStringLiteral("%1 / %2 ms").arg(ms(m.Overhead.Median()), ms(m.Overhead.Max())),
              QStringLiteral("median <= %1 ms").arg(ms(OverheadGoalMs, 0)), met}
        .Print();
    ResultRow::Note(QStringLiteral("%1 @ %2: click to value median %3 ms (min %4, max %5); floor median %6 ms; "
                                   "overhead median %7 ms (min %8, max %9); %10 found a tick late; %11 ended on "
                                   "the second tick; %12 failed")
                        .arg(kind.Name)
                        .arg(baud)
                        .arg(ms(m.Total.Median(), 2), ms(m.Total.Min(), 2), ms(m.Total.Max(), 2),
                             ms(m.Floor.Median(), 2), ms(m.Overhead.Median(), 2), ms(m.Overhead.Min(), 2),
                             ms(m.Overhead.Max(), 2))
                        .arg(m.LateCatch)
                        .arg(m.SecondTickEnd)
                        .arg(m.Failed));
    ResultRow::Note(QStringLiteral("%1 @ %2: medians: click handler %3 ms; end of answer %4 ms into its tick; "
                                   "value %5 ms after the response delay")
                        .arg(kind.Name)
                        .arg(baud)
                        .arg(ms(m.Handler.Median(), 2), ms(m.EndInTick.Median(), 3), ms(m.ValueLate.Median(), 2)));
}

// Reads the number after "--requests". A missing, unreadable, zero or negative number falls back
// to the default: QList::value gives an empty string past the end, and toInt turns that and other
// non-numbers into 0.
int requestCount(const QStringList &arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--requests"));
    const int count = at >= 0 ? arguments.value(at + 1).toInt() : DefaultRequests;
    return count > 0 ? count : DefaultRequests;
}

// Summarises the poll ticks of the whole session. The probe's list runs on across both ports,
// warm-ups included, so the spacing also covers the pair of ticks on either side of the port
// change.
void noteTicks(const RequestProbe &probe)
{
    SampleStats durations;
    for (double d : probe.FindingTickDurations())
        durations.Add(d);
    SampleStats spacing;
    const std::vector<PollTick> &ticks = probe.Ticks();
    // Starts at 1 because a spacing needs a tick before it; with fewer than two ticks there is no
    // spacing at all.
    for (std::size_t i = 1; i < ticks.size(); ++i)
        spacing.Add(BenchClock::Ms(ticks[i].Start - ticks[i - 1].Start));
    ResultRow::Note(QStringLiteral("poll ticks: %1, spaced median %2 ms (min %3, max %4); those that found bytes "
                                   "took median %5 ms, max %6 ms")
                        .arg(ticks.size())
                        .arg(ms(spacing.Median(), 3), ms(spacing.Min(), 3), ms(spacing.Max(), 3),
                             ms(durations.Median(), 3), ms(durations.Max(), 3)));
}

// VmHWM is the kernel's high-water mark for the process, so one look at the end covers start-up
// and all reads before it.
void reportMemory(int reads)
{
    const double peakMb = static_cast<double>(ProcessUsage::StatusKb("VmHWM")) / KbPerMb;
    // A peak of 0 is no measurement and must not pass as one under the goal, hence the test for
    // more than 0.
    ResultRow{QStringLiteral("Peak resident memory (VmHWM), session of %1 reads").arg(reads),
              QStringLiteral("%1 MB").arg(ms(peakMb)), QStringLiteral("<= %1 MB").arg(ms(MemoryGoalMb, 0)),
              peakMb > 0 && peakMb <= MemoryGoalMb}
        .Print();
    // The kernel's VmRSS is the sum of the three parts, which tells heap and other anonymous
    // memory from mapped files.
    ResultRow::Note(QStringLiteral("memory now: VmRSS %1 kB = RssAnon %2 + RssFile %3 + RssShmem %4; VmHWM %5 kB")
                        .arg(ProcessUsage::StatusKb("VmRSS"))
                        .arg(ProcessUsage::StatusKb("RssAnon"))
                        .arg(ProcessUsage::StatusKb("RssFile"))
                        .arg(ProcessUsage::StatusKb("RssShmem"))
                        .arg(ProcessUsage::StatusKb("VmHWM")));
    for (const QString &mapping : ProcessUsage::LargestMappings(LargestMappingsShown))
        ResultRow::Note(QStringLiteral("  resident: ") + mapping);
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // platform set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = requestCount(QCoreApplication::arguments());

    // Indexed by port - 1 below, so this order must match the order of the devices in
    // HTX7520_PORTS.
    const long rates[] = {9600, 115200};
    SimulatorInstance slow({QStringLiteral("--baud"), QString::number(rates[0])});
    SimulatorInstance fast({QStringLiteral("--baud"), QString::number(rates[1])});
    QString error;
    // The second simulator is not started when the first fails, so error holds the message of the
    // one that failed.
    if (!slow.Start(error) || !fast.Start(error)) {
        ResultRow::Note(error);
        return 1;
    }
    // The tool lists these first: COM1 and COM2.
    qputenv("HTX7520_PORTS", (slow.Device() + u',' + fast.Device()).toLocal8Bit());

    // Created after the port list is in the environment, so that the list is there whenever the
    // tool first looks.
    ToolWindow tool;
    frmMain &w = tool.Window();
    // Needs the finished window: its handlers must be connected after the window's own to run
    // after them.
    RequestProbe probe(w);
    const Kind kinds[] = {{QStringLiteral("CH1读取"), w.ChannelButtons[0], w.PT_T[0], SingleAnswerBytes},
                          {QStringLiteral("读取全部"), w.Command45, w.PT_T[9], AllAnswerBytes}};
    // Both times are read from the window's own timers, so the floor follows the tool when its
    // intervals change.
    const milliseconds poll(w.timerPCComm->interval());
    const milliseconds delay(w.Timer1->interval());
    int reads = 0;
    for (int port = 1; port <= 2; ++port) {
        const long baud = rates[port - 1];
        if (!tool.OpenPort(port, static_cast<int>(baud))) {
            ResultRow::Note(QStringLiteral("COM%1 at %2 baud did not open: %3")
                                .arg(port)
                                .arg(baud)
                                .arg(tool.Messages().join(u' ')));
            return 1;
        }
        for (const Kind &kind : kinds) {
            // Rebuilt for each pair of rate and kind, since both the character time and the answer
            // length enter into it.
            const RequestFloor floor(baud, RequestBytes, kind.AnswerBytes, poll, delay);
            noteFloor(kind, baud, floor);
            Session session(probe, kind, floor);
            ResultRow::Note(QStringLiteral("  warm-up:"));
            session.Run(WarmUpRequests);
            ResultRow::Note(QStringLiteral("  measured:"));
            report(kind, baud, session.Run(count));
            // With the default count this is 27 for each pair, 108 for the session. Failed
            // requests are included.
            reads += WarmUpRequests + count;
        }
        tool.ClosePort();
    }
    noteTicks(probe);
    reportMemory(reads);
    // A missed goal shows in the rows alone; the exit code is 1 only when a simulator or a port
    // could not be started or opened.
    return 0;
}
