// Idle cost: the tool with its port open to the module simulator, left alone
// for 30 s, as opening leaves it and again without a text cursor. CPU time and wake-ups of the whole process; the 50 ms poll alone
// accounts for 20 wake-ups a second, and nothing else should wake. Then the
// wake-ups are counted by source for another 10 s.

#include "benchclock.h"
#include "frmmain.h"
#include "processusage.h"
#include "resultrow.h"
#include "simulatorinstance.h"
#include "toolwindow.h"
#include "wakecounter.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto Settle = 2s;
constexpr auto DefaultSpan = 30s;
// The idle time is taken in stretches, each followed by one as long with a
// bare timer in place of the poll.
constexpr int Stretches = 3;
// Long enough to name every source that wakes at least once in 5 s.
constexpr auto CountingSpan = 10s;
constexpr double CpuGoalPercent = 0.2;
constexpr double PollWakeUps = 20.0;
// The end of the measurement is itself one timer; a stray wake-up or two in
// 30 s is no source of its own.
constexpr double WakeUpGoal = PollWakeUps * 1.01;
constexpr double PercentPerMsPerSecond = 0.1;

std::chrono::seconds span(const QStringList &arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--seconds"));
    const int seconds = at >= 0 ? arguments.value(at + 1).toInt() : 0;
    return seconds > 0 ? std::chrono::seconds(seconds) : DefaultSpan;
}

double seconds(BenchClock::Clock::duration d)
{
    return BenchClock::Ms(d) / 1000.0;
}

// What the process used over stretches of idling.
struct IdleUsage
{
    double Seconds = 0;
    double RunMs = 0;
    double CpuMs = 0;
    double UserMs = 0;
    double SystemMs = 0;
    long long Switches = 0;
    int Threads = 0;

    void Idle(std::chrono::milliseconds duration)
    {
        const ProcessUsage before = ProcessUsage::Take();
        const BenchClock::Instant start = BenchClock::Now();
        ToolWindow::Pause(duration);
        const ProcessUsage after = ProcessUsage::Take();
        Seconds += seconds(BenchClock::Now() - start);
        RunMs += BenchClock::Ms(after.RunTime - before.RunTime);
        CpuMs += BenchClock::Ms(after.CpuTime - before.CpuTime);
        UserMs += BenchClock::Ms(after.UserTime - before.UserTime);
        SystemMs += BenchClock::Ms(after.SystemTime - before.SystemTime);
        Switches += after.VoluntarySwitches - before.VoluntarySwitches;
        Threads = after.Threads;
    }

    double RunPercent() const { return RunMs / Seconds * PercentPerMsPerSecond; }
    double CpuPercent() const { return CpuMs / Seconds * PercentPerMsPerSecond; }
    double WakeUps() const { return static_cast<double>(Switches) / Seconds; }
    double UsPerWake() const { return Switches > 0 ? RunMs * 1000.0 / static_cast<double>(Switches) : 0; }

    QString Describe() const
    {
        return QStringLiteral("%1 s: run time %2 ms (%3 %), getrusage %4 ms = user %5 + system %6; %7 voluntary "
                              "switches (%8/s), %9 us of run time per wake-up")
            .arg(Seconds, 0, 'f', 3)
            .arg(RunMs, 0, 'f', 2)
            .arg(RunPercent(), 0, 'f', 3)
            .arg(CpuMs, 0, 'f', 2)
            .arg(UserMs, 0, 'f', 2)
            .arg(SystemMs, 0, 'f', 2)
            .arg(Switches)
            .arg(WakeUps(), 0, 'f', 2)
            .arg(UsPerWake(), 0, 'f', 1);
    }
};

// CPU and wake-ups with nothing of the benchmark attached to the window. In
// alternate stretches the tool's poll is replaced by a bare timer of the same
// interval that does nothing: what any program pays on this machine for 20
// wake-ups a second. The difference is the poll's own work.
void measureCost(QTimer &poll, std::chrono::milliseconds duration, const QString &window)
{
    QTimer bare;
    bare.setInterval(poll.interval());
    QObject::connect(&bare, &QTimer::timeout, [] {});
    IdleUsage tool;
    IdleUsage reference;
    // In milliseconds, so that a span of seconds not divisible by the
    // stretches is idled in full.
    const std::chrono::milliseconds stretch = duration / Stretches;
    for (int i = 0; i < Stretches; ++i) {
        tool.Idle(stretch);
        poll.stop();
        bare.start();
        reference.Idle(stretch);
        bare.stop();
        poll.start();
    }
    ResultRow{QStringLiteral("Idle CPU, port open, %1, %2 s (run time; bare 50 ms timer alone)")
                  .arg(window)
                  .arg(tool.Seconds, 0, 'f', 0),
              QStringLiteral("%1 % of one core (%2 %), %3 x")
                  .arg(ResultRow::Number(tool.RunPercent(), 3), ResultRow::Number(reference.RunPercent(), 3),
                       ResultRow::Number(reference.RunMs > 0 ? tool.RunMs / reference.RunMs : 0, 2)),
              QStringLiteral("<= %1 %").arg(CpuGoalPercent),
              std::max(tool.RunPercent(), tool.CpuPercent()) <= CpuGoalPercent}
        .Print();
    ResultRow{QStringLiteral("Idle wake-ups/s, port open (voluntary context switches; threads: %1)").arg(tool.Threads),
              ResultRow::Number(tool.WakeUps(), 2),
              QStringLiteral("<= %1 (the poll only)").arg(ResultRow::Number(WakeUpGoal, 1)), tool.WakeUps() <= WakeUpGoal}
        .Print();
    ResultRow::Note(QStringLiteral("tool idle (%1) over ").arg(window) + tool.Describe());
    ResultRow::Note(QStringLiteral("bare timer (%1) over ").arg(window) + reference.Describe());
}

// What wakes the thread, by receiver. A focused text field's cursor is the
// window's own (Qt blinks it twice a second while the window is active), not
// the line's.
void nameWakeSources(const QObject &pollTimer)
{
    const QString cursorName = QStringLiteral("QWidgetLineControl in QLineEdit");
    double cursor = 0;
    WakeCounter wakes;
    const BenchClock::Instant start = BenchClock::Now();
    ToolWindow::Pause(CountingSpan);
    const double elapsed = seconds(BenchClock::Now() - start);
    const QString pollName = QStringLiteral("QTimer %1").arg(pollTimer.objectName());
    double polls = 0;
    double others = 0;
    for (const auto &[receiver, count] : wakes.Counts()) {
        const double rate = static_cast<double>(count) / elapsed;
        // The pause's own single-shot timer ends the count.
        const bool own = receiver.startsWith(QStringLiteral("QSingleShotTimer")) && count == 1;
        if (receiver == pollName)
            polls += rate;
        else if (receiver == cursorName)
            cursor += rate;
        else if (!own)
            others += rate;
        ResultRow::Note(QStringLiteral("  wake source %1: %2 events, %3/s%4")
                            .arg(receiver)
                            .arg(count)
                            .arg(rate, 0, 'f', 2)
                            .arg(own ? QStringLiteral(" (the benchmark's own end)") : QString()));
    }
    ResultRow{QStringLiteral("Idle timer and notifier events/s over %1 s: poll / text cursor / anything else")
                  .arg(elapsed, 0, 'f', 0),
              QStringLiteral("%1 / %2 / %3")
                  .arg(ResultRow::Number(polls, 2), ResultRow::Number(cursor, 2), ResultRow::Number(others, 2)),
              QStringLiteral("%1 / any / 0").arg(ResultRow::Number(PollWakeUps, 0)), polls <= WakeUpGoal && others == 0}
        .Print();
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SimulatorInstance simulator({QStringLiteral("--baud"), QStringLiteral("9600")});
    QString error;
    if (!simulator.Start(error)) {
        ResultRow::Note(error);
        return 1;
    }
    qputenv("HTX7520_PORTS", simulator.Device().toLocal8Bit());
    ToolWindow tool;
    if (!tool.OpenPort(1, 9600)) {
        ResultRow::Note(QStringLiteral("COM1 did not open: %1").arg(tool.Messages().join(u' ')));
        return 1;
    }
    ToolWindow::Pause(Settle);

    // After 打开 the focus is in 地址, whose cursor blinks and is redrawn twice
    // a second in both stretches; the poll's own share shows without it.
    QTimer &poll = *tool.Window().timerPCComm;
    const auto duration = span(QCoreApplication::arguments());
    measureCost(poll, duration, QStringLiteral("as after opening"));
    QWidget *focused = QApplication::focusWidget();
    if (focused)
        focused->clearFocus();
    measureCost(poll, duration, QStringLiteral("no text cursor"));
    if (focused)
        focused->setFocus();
    nameWakeSources(poll);
    return 0;
}
