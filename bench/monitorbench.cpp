// Monitor growth: the time per AppendMonitor with 1,000, 10,000, 100,000 and
// 1,000,000 entries already in the traffic monitor, alone and with the layout
// and painting that the event loop does for it before the next entry; and the
// memory the monitor holds when it first holds 100,000 lines and as it goes on
// to 1,000,000 entries. The monitor keeps only its newest 100,000 lines, so
// neither may keep growing with the entries.
//
// Four real main windows are filled to the four sizes. The appends are then
// timed in rounds, one batch per window per round, so that whatever else the
// machine does falls on all four alike; the figure for each size is the
// median batch. A batch is timed on the thread's processor clock.

#include "benchclock.h"
#include "frmmain.h"
#include "processusage.h"
#include "resultrow.h"
#include "samplestats.h"
#include "toolwindow.h"

#include "monitorview.h"

#include <QApplication>
#include <QPushButton>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::array<long, 4> Sizes{1000, 10000, 100000, 1000000};
// The goal for the memory of a monitor that holds as many lines as it keeps.
constexpr double FullMemoryGoalMb = 15.0;
constexpr double BytesPerMb = 1024.0 * 1024.0;
// The cap of 100,000 lines is reached at 50,000 entries of two lines.
constexpr std::array<long, 5> MemoryCheckpoints{100000, 250000, 500000, 750000, 1000000};
constexpr int Rounds = 40;
constexpr int BatchSize = 50;
// A monitor more than this far past its size is cleared and filled again.
constexpr double SizeDrift = 1.1;
// Between batches of filling, the window lays out and paints, as between
// requests; that work is not part of an append.
constexpr long FillBatch = 1000;
constexpr long ProgressEvery = 250000;
constexpr double GrowthGoal = 1.5;
// Memory at 1,000,000 entries against 500,000: a leak of a few bytes an entry
// shows as more than this.
constexpr double BoundSlack = 1.05;
constexpr double KbPerMb = 1024.0;

// A request and its answer, as the request cycle logs them.
const QString Entries[] = {QStringLiteral("发送: \r\n01 03 00 28 00 01 04 02"),
                           QStringLiteral("接收: \r\n01 03 02 00 FA 38 07")};

struct Monitor
{
    frmMain *Window = nullptr;
    long Size = 0;
    long EntriesIn = 0;
    SampleStats CpuUs;
    SampleStats WallUs;
    SampleStats ShownCpuUs;

    void Append()
    {
        Window->AppendMonitor(Entries[EntriesIn++ % 2]);
    }

    void FillTo(long entries)
    {
        while (EntriesIn < entries) {
            Append();
            if (EntriesIn % FillBatch == 0)
                ToolWindow::Pause(0ms);
            if (EntriesIn % ProgressEvery == 0)
                ResultRow::Note(QStringLiteral("  filled %1 entries").arg(EntriesIn));
        }
    }

    void Refill()
    {
        ToolWindow::Click(Window->Command23);
        EntriesIn = 0;
        FillTo(Size);
    }

    void FillToLines(int lines)
    {
        while (Lines() < lines) {
            Append();
            if (EntriesIn % FillBatch == 0)
                ToolWindow::Pause(0ms);
        }
    }

    void TimeBatch()
    {
        const auto cpu = BenchClock::ThreadCpu();
        const BenchClock::Instant wall = BenchClock::Now();
        for (int i = 0; i < BatchSize; ++i)
            Append();
        CpuUs.Add(BenchClock::Us(BenchClock::ThreadCpu() - cpu) / BatchSize);
        WallUs.Add(BenchClock::Us(BenchClock::Now() - wall) / BatchSize);
        if (EntriesIn > Size * SizeDrift)
            Refill();
    }

    // As entries come in the running tool: each is laid out and painted
    // before the next, which a view may leave to the event loop.
    void TimeShownBatch()
    {
        ToolWindow::Pause(0ms);
        const auto cpu = BenchClock::ThreadCpu();
        for (int i = 0; i < BatchSize; ++i) {
            Append();
            QCoreApplication::processEvents();
        }
        ShownCpuUs.Add(BenchClock::Us(BenchClock::ThreadCpu() - cpu) / BatchSize);
        if (EntriesIn > Size * SizeDrift)
            Refill();
    }

    int Lines() const { return Window->txtMonitor->LineCount(); }
};

double anonMb()
{
    return static_cast<double>(ProcessUsage::StatusKb("RssAnon")) / KbPerMb;
}

// The largest monitor first, in a window of its own, for the memory it holds
// as it passes through the checkpoints.
void reportMemory(Monitor &largest)
{
    const double base = anonMb();
    const int fullLines = largest.Window->txtMonitor->MaximumLineCount();
    largest.FillToLines(fullLines);
    const double full = anonMb() - base;
    ResultRow::Note(QStringLiteral("monitor memory at %1 lines (%2 entries): +%3 MB")
                        .arg(largest.Lines())
                        .arg(largest.EntriesIn)
                        .arg(full, 0, 'f', 1));
    ResultRow{QStringLiteral("Monitor memory held at %1 lines (anonymous RSS growth)").arg(fullLines),
              QStringLiteral("%1 MB, %2 bytes a line")
                  .arg(ResultRow::Number(full), ResultRow::Number(full * BytesPerMb / fullLines, 0)),
              QStringLiteral("<= %1 MB").arg(FullMemoryGoalMb), full <= FullMemoryGoalMb}
        .Print();
    std::vector<std::pair<long, double>> held;
    for (long checkpoint : MemoryCheckpoints) {
        largest.FillTo(checkpoint);
        held.emplace_back(checkpoint, anonMb() - base);
        ResultRow::Note(QStringLiteral("monitor memory at %1 entries: +%2 MB, %3 lines")
                            .arg(checkpoint)
                            .arg(held.back().second, 0, 'f', 1)
                            .arg(largest.Lines()));
    }
    // Past the cap, memory may settle a little higher as the allocator's
    // free lists fill; it must not go on growing with the entries.
    const double atCap = held.front().second;
    const double midway = held[held.size() / 2].second;
    const double last = held.back().second;
    ResultRow{QStringLiteral("Monitor memory held at 1M entries (anonymous RSS growth)"),
              QStringLiteral("%1 MB, %2 lines (%3 MB at 100k, %4 MB at 500k)")
                  .arg(ResultRow::Number(last), QString::number(largest.Lines()), ResultRow::Number(atCap),
                       ResultRow::Number(midway)),
              QStringLiteral("flat from 500k on (cap 100,000 lines)"), last <= midway * BoundSlack}
        .Print();
}

void reportGrowth(const std::vector<Monitor> &monitors)
{
    QStringList medians;
    QStringList shownMedians;
    for (const Monitor &m : monitors) {
        medians << ResultRow::Number(m.CpuUs.Median(), 1);
        shownMedians << ResultRow::Number(m.ShownCpuUs.Median(), 1);
        ResultRow::Note(QStringLiteral("append at %1 entries (%2 lines): processor median %3 us (min %4, max %5); "
                                       "wall median %6 us; with layout and painting: processor median %7 us "
                                       "(min %8, max %9)")
                            .arg(m.Size)
                            .arg(m.Lines())
                            .arg(m.CpuUs.Median(), 0, 'f', 2)
                            .arg(m.CpuUs.Min(), 0, 'f', 2)
                            .arg(m.CpuUs.Max(), 0, 'f', 2)
                            .arg(m.WallUs.Median(), 0, 'f', 2)
                            .arg(m.ShownCpuUs.Median(), 0, 'f', 2)
                            .arg(m.ShownCpuUs.Min(), 0, 'f', 2)
                            .arg(m.ShownCpuUs.Max(), 0, 'f', 2));
    }
    const double growth = monitors.back().CpuUs.Median() / monitors.front().CpuUs.Median();
    ResultRow{QStringLiteral("Monitor append at 1k / 10k / 100k / 1M entries (median of %1 batches)").arg(Rounds),
              QStringLiteral("%1 us (last/first %2)").arg(medians.join(QStringLiteral(" / ")), ResultRow::Number(growth, 2)),
              QStringLiteral("last/first <= %1").arg(GrowthGoal), growth <= GrowthGoal}
        .Print();
    const double shownGrowth = monitors.back().ShownCpuUs.Median() / monitors.front().ShownCpuUs.Median();
    ResultRow{QStringLiteral("Monitor append, laid out and painted, at 1k / 10k / 100k / 1M entries (median of %1 "
                             "batches)")
                  .arg(Rounds),
              QStringLiteral("%1 us (last/first %2)")
                  .arg(shownMedians.join(QStringLiteral(" / ")), ResultRow::Number(shownGrowth, 2)),
              QStringLiteral("last/first <= %1").arg(GrowthGoal), shownGrowth <= GrowthGoal}
        .Print();
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ToolWindow tool;
    ToolWindow::Pause(200ms);

    std::vector<std::unique_ptr<frmMain>> others;
    std::vector<Monitor> monitors;
    for (long size : Sizes) {
        Monitor m;
        m.Size = size;
        if (size == Sizes.back()) {
            m.Window = &tool.Window();
        } else {
            others.push_back(std::make_unique<frmMain>());
            others.back()->show();
            m.Window = others.back().get();
        }
        monitors.push_back(m);
    }
    ToolWindow::Pause(200ms);
    reportMemory(monitors.back());
    for (Monitor &m : monitors)
        m.FillTo(m.Size);
    for (int round = 0; round < Rounds; ++round) {
        for (Monitor &m : monitors)
            m.TimeBatch();
        ToolWindow::Pause(0ms);
        for (Monitor &m : monitors)
            m.TimeShownBatch();
    }
    reportGrowth(monitors);
    return 0;
}
