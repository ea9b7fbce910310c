// Monitor growth: the time per AppendMonitor with 1,000, 10,000, 100,000 and
// 1,000,000 entries already in the traffic monitor, and the memory the
// monitor holds at 1,000,000. The monitor keeps only its newest 100,000
// lines, so neither may keep growing with the entries.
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

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::array<long, 4> Sizes{1000, 10000, 100000, 1000000};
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

    int Lines() const { return Window->txtMonitor->document()->blockCount(); }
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
    for (const Monitor &m : monitors) {
        medians << ResultRow::Number(m.CpuUs.Median(), 1);
        ResultRow::Note(QStringLiteral("append at %1 entries (%2 lines): processor median %3 us (min %4, max %5); "
                                       "wall median %6 us")
                            .arg(m.Size)
                            .arg(m.Lines())
                            .arg(m.CpuUs.Median(), 0, 'f', 2)
                            .arg(m.CpuUs.Min(), 0, 'f', 2)
                            .arg(m.CpuUs.Max(), 0, 'f', 2)
                            .arg(m.WallUs.Median(), 0, 'f', 2));
    }
    const double growth = monitors.back().CpuUs.Median() / monitors.front().CpuUs.Median();
    ResultRow{QStringLiteral("Monitor append at 1k / 10k / 100k / 1M entries (median of %1 batches)").arg(Rounds),
              QStringLiteral("%1 us (last/first %2)").arg(medians.join(QStringLiteral(" / ")), ResultRow::Number(growth, 2)),
              QStringLiteral("last/first <= %1").arg(GrowthGoal), growth <= GrowthGoal}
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
    }
    reportGrowth(monitors);
    return 0;
}
