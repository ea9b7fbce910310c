// The chart of the continuous readings: which library draws it, by measure.
//
// Redraw: 8 hours of 1 s samples of the ten channels and the cold junction
// (28,800 samples, 316,800 points), with the whole record visible and with
// the last 10 minutes visible, drawn into an offscreen pixmap at the window's
// chart size: the tool's ReadingsChart, QCustomPlot alone, and Qt Charts. Each
// redraw first moves the time axis by a second, as following a new sample
// does, so that no library can reuse the last drawing.
//
// Idle following: the ReadingsChart shown, with 8 hours behind it, fed one
// sample a second by a timer: the processor time of the whole process.
//
// Beyond the comparison: the redraws of a full ReadingsChart, 8 hours at the
// fastest interval; the record's redraws with a high and a low limit line on
// every trace and both markers set; and, on the full chart, the cursor
// readout: a mouse move over the chart until every trace's value at the
// cursor is text, as the window's table shows it (the tooltip and the
// cursor's buffered layer drawn).
//
// Memory: what the ReadingsChart holds at its cap of 288,000 samples, and
// half as many samples later. Taken first, while the heap is fresh.

#include "benchclock.h"
#include "chartcursor.h"
#include "chartlimits.h"
#include "chartsubjects.h"
#include "processusage.h"
#include "readingschart.h"
#include "readingsrecord.h"
#include "resultrow.h"
#include "samplestats.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr QSize ChartSize(900, 450);
constexpr auto RecordInterval = 1s;
constexpr std::size_t RecordSamples = 8 * 3600;
constexpr auto RecentSpan = 10min;
constexpr int DefaultRedraws = 50;
// Redraws before the measured ones: the first lays the widget out.
constexpr int WarmUpRedraws = 3;
// One frame at 60 Hz.
constexpr double RedrawGoalMs = 16.0;

constexpr auto DefaultIdleSpan = 60s;
constexpr auto Settle = 2s;
constexpr auto FeedInterval = 1s;
constexpr double IdleGoalPercent = 2.0;
constexpr double PercentPerMsPerSecond = 0.1;

constexpr auto FastestInterval = 100ms;
constexpr int CursorMoves = 200;
constexpr double CursorGoalMs = 5.0;
// Limits a little inside the record's range, so that their lines cross it.
constexpr std::int16_t LowLimitTenths = 150;
constexpr std::int16_t HighLimitTenths = 900;
constexpr std::size_t BeyondCap = ReadingsChart::MaxSamples / 2;
constexpr double DataBytesPerPoint = 16.0; // the library's key and value
// Room for the dropped points not yet given back, and the allocator's own.
constexpr double MemoryGoalBytesPerPoint = 1.5 * DataBytesPerPoint;
constexpr double BytesPerKb = 1024.0;
constexpr double KbPerMb = 1024.0;

struct Options
{
    std::chrono::seconds IdleSpan = DefaultIdleSpan;
    int Redraws = DefaultRedraws;
    // Where to leave a picture of each subject's last redraw, if anywhere.
    QString Pictures;
};

Options options(const QStringList &arguments)
{
    Options chosen;
    const auto value = [&arguments](const QString &name) {
        const int at = arguments.indexOf(name);
        return at >= 0 ? arguments.value(at + 1) : QString();
    };
    if (const int seconds = value(QStringLiteral("--seconds")).toInt(); seconds > 0)
        chosen.IdleSpan = std::chrono::seconds(seconds);
    if (const int redraws = value(QStringLiteral("--redraws")).toInt(); redraws > 0)
        chosen.Redraws = redraws;
    chosen.Pictures = value(QStringLiteral("--pictures"));
    return chosen;
}

void pause(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double megabytes(long kb)
{
    return static_cast<double>(kb) / KbPerMb;
}

long anonymousKb()
{
    return ProcessUsage::StatusKb("RssAnon");
}

void fillFastest(ReadingsChart &chart, const QDateTime &first, std::size_t from, std::size_t count)
{
    for (std::size_t index = from; index < from + count; ++index) {
        chart.AddSample(first.addMSecs(FastestInterval.count() * static_cast<long long>(index)),
                        ReadingsRecord::SampleAt(index, FastestInterval));
    }
}

void measureMemoryAtCap()
{
    const long before = anonymousKb();
    ReadingsChart chart;
    const QDateTime first = QDateTime::currentDateTime();
    fillFastest(chart, first, 0, ReadingsChart::MaxSamples);
    const long atCap = anonymousKb() - before;
    fillFastest(chart, first, ReadingsChart::MaxSamples, BeyondCap);
    const long beyond = anonymousKb() - before;
    const double points = static_cast<double>(ReadingsChart::MaxSamples * ReadingsChart::TraceCount);
    const double bytesPerPoint = static_cast<double>(atCap) * BytesPerKb / points;
    const double bytesPerPointBeyond = static_cast<double>(beyond) * BytesPerKb / points;
    ResultRow{QStringLiteral("ReadingsChart memory at its cap, 288,000 samples x 11 (anonymous RSS growth; "
                             "%1 samples later)")
                  .arg(BeyondCap),
              QStringLiteral("%1 MB, %2 B/point (%3 MB, %4 B/point)")
                  .arg(ResultRow::Number(megabytes(atCap)), ResultRow::Number(bytesPerPoint),
                       ResultRow::Number(megabytes(beyond)), ResultRow::Number(bytesPerPointBeyond)),
              QStringLiteral("<= %1 B/point, both").arg(ResultRow::Number(MemoryGoalBytesPerPoint, 0)),
              std::max(bytesPerPoint, bytesPerPointBeyond) <= MemoryGoalBytesPerPoint}
        .Print();
    ResultRow::Note(QStringLiteral("memory: %1 samples held after %2 added")
                        .arg(chart.SampleCount())
                        .arg(ReadingsChart::MaxSamples + BeyondCap));
}

struct Redraws
{
    SampleStats WallMs;
    SampleStats CpuMs;
};

// Each redraw: the time axis moves by a second, queued work runs (a queued
// replot, a layout request), and the widget is drawn into a pixmap.
Redraws timeRedraws(ChartSubject &subject, const QDateTime &from, const QDateTime &to, int count, QPixmap &last)
{
    Redraws taken;
    for (int redraw = -WarmUpRedraws; redraw < count; ++redraw) {
        const qint64 shiftMs = redraw % 2 == 0 ? 0 : std::chrono::milliseconds(RecordInterval).count();
        const BenchClock::Instant start = BenchClock::Now();
        const std::chrono::nanoseconds cpuStart = BenchClock::ThreadCpu();
        subject.ShowSpan(from.addMSecs(-shiftMs), to.addMSecs(-shiftMs));
        QCoreApplication::processEvents();
        last = subject.Widget->grab();
        if (redraw < 0)
            continue;
        taken.WallMs.Add(BenchClock::Ms(BenchClock::Now() - start));
        taken.CpuMs.Add(BenchClock::Ms(BenchClock::ThreadCpu() - cpuStart));
    }
    return taken;
}

void measureRedraws(ChartSubject &subject, const ReadingsRecord &record, const Options &chosen)
{
    subject.Widget->resize(ChartSize);
    const QDateTime newest = record.Times.back();
    const struct
    {
        QString Name;
        QDateTime From;
    } spans[] = {{QStringLiteral("8 h"), record.Times.front()},
                 {QStringLiteral("last 10 min"), newest.addSecs(-std::chrono::seconds(RecentSpan).count())}};
    for (const auto &span : spans) {
        QPixmap last;
        const Redraws taken = timeRedraws(subject, span.From, newest, chosen.Redraws, last);
        const double median = taken.WallMs.Median();
        ResultRow{QStringLiteral("Redraw %1, %2 visible (median / max of %3)")
                      .arg(subject.Name, span.Name)
                      .arg(taken.WallMs.Count()),
                  QStringLiteral("%1 / %2 ms")
                      .arg(ResultRow::Number(median, 2), ResultRow::Number(taken.WallMs.Max(), 2)),
                  QStringLiteral("median <= %1 ms").arg(RedrawGoalMs), median <= RedrawGoalMs}
            .Print();
        ResultRow::Note(QStringLiteral("%1, %2: thread processor time median %3 ms, max %4 ms; %5x%6 pixels; %7")
                            .arg(subject.Name, span.Name, ResultRow::Number(taken.CpuMs.Median(), 2),
                                 ResultRow::Number(taken.CpuMs.Max(), 2))
                            .arg(last.width())
                            .arg(last.height())
                            .arg(subject.Holding));
        if (!chosen.Pictures.isEmpty()) {
            const QString file = QStringLiteral("%1 %2.png").arg(subject.Name, span.Name).replace(u' ', u'-');
            last.save(QDir(chosen.Pictures).filePath(file), "PNG");
        }
    }
}

// Builds a subject with a record (the time it takes goes to the log) and
// measures its redraws.
void measureSubject(const std::function<ChartSubject()> &build, const ReadingsRecord &record, const Options &chosen)
{
    const BenchClock::Instant start = BenchClock::Now();
    ChartSubject subject = build();
    ResultRow::Note(QStringLiteral("%1: built with %2 samples in %3 ms")
                        .arg(subject.Name)
                        .arg(record.Size())
                        .arg(ResultRow::Number(BenchClock::Ms(BenchClock::Now() - start))));
    measureRedraws(subject, record, chosen);
}

void measureCursorReadout(const ReadingsRecord &full);

// Beyond the comparison: the ReadingsChart full, 8 hours at the fastest
// interval, 10 times the points of the record above.
void measureAtCap(const Options &chosen)
{
    const std::chrono::milliseconds length = FastestInterval * static_cast<long long>(ReadingsChart::MaxSamples);
    const ReadingsRecord full =
        ReadingsRecord::Make(QDateTime::currentDateTime().addMSecs(-length.count()), FastestInterval,
                             ReadingsChart::MaxSamples);
    measureSubject(
        [&full] {
            ChartSubject subject = ChartSubject::ReadingsChartOf(full);
            subject.Name = QStringLiteral("ReadingsChart full (8 h at 0.1 s)");
            return subject;
        },
        full, chosen);
    measureCursorReadout(full);
}

void dressWithLimitsAndMarkers(ReadingsChart *chart, const ReadingsRecord &record)
{
    auto *limits = new ChartLimits(chart);
    ReadingsLimits set;
    for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace)
        set.Set({0, trace}, {LowLimitTenths, HighLimitTenths});
    limits->SetLimits(set);
    auto *cursor = new ChartCursor(chart);
    const qint64 length = record.Times.front().msecsTo(record.Times.back());
    cursor->SetMarker(0, record.Times.front().addMSecs(length / 3));
    cursor->SetMarker(1, record.Times.front().addMSecs(2 * length / 3));
}

void measureDressedRedraws(const ReadingsRecord &record, const Options &chosen)
{
    measureSubject(
        [&record] {
            ChartSubject subject = ChartSubject::ReadingsChartOf(record);
            dressWithLimitsAndMarkers(subject.Widget->findChild<ReadingsChart *>(), record);
            subject.Name = QStringLiteral("ReadingsChart, 22 limit lines and 2 markers");
            return subject;
        },
        record, chosen);
}

void measureCursorReadout(const ReadingsRecord &full)
{
    ReadingsChart chart;
    chart.resize(ChartSize);
    for (std::size_t sample = 0; sample < full.Size(); ++sample)
        chart.AddSample(full.Times[sample], full.Values[sample]);
    chart.SetFollowing(false);
    chart.Plot()->xAxis->setRange(ReadingsChart::KeyOf(full.Times.front()), ReadingsChart::KeyOf(full.Times.back()));
    auto *cursor = new ChartCursor(&chart);
    QStringList shown;
    QObject::connect(cursor, &ChartCursor::CursorMoved, [&chart, &shown](const QDateTime &time) {
        const ReadingsChart::SampleValues values = chart.ValuesAt(time);
        shown.clear();
        for (const auto &value : values)
            shown << ReadingsChart::ValueText(value);
    });
    chart.show();
    chart.Plot()->replot();
    QCoreApplication::processEvents();
    QCustomPlot *plot = chart.Plot();
    const QRect area = plot->axisRect()->rect();
    SampleStats taken;
    for (int move = -WarmUpRedraws; move < CursorMoves; ++move) {
        const QPoint at(area.left() + (move + WarmUpRedraws) * area.width() / (CursorMoves + WarmUpRedraws),
                        area.center().y());
        QMouseEvent event(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        const BenchClock::Instant start = BenchClock::Now();
        QCoreApplication::sendEvent(plot, &event);
        QCoreApplication::processEvents();
        if (move >= 0)
            taken.Add(BenchClock::Ms(BenchClock::Now() - start));
    }
    const double median = taken.Median();
    ResultRow{QStringLiteral("Cursor readout, 288,000 samples x 11 all in view (median / max of %1 moves)")
                  .arg(taken.Count()),
              QStringLiteral("%1 / %2 ms").arg(ResultRow::Number(median, 2), ResultRow::Number(taken.Max(), 2)),
              QStringLiteral("median <= %1 ms").arg(CursorGoalMs), median <= CursorGoalMs}
        .Print();
    ResultRow::Note(QStringLiteral("cursor readout: last shown %1").arg(shown.join(u' ')));
}

void measureIdleFollowing(const ReadingsRecord &record, std::chrono::seconds span)
{
    ReadingsChart chart;
    chart.resize(ChartSize);
    for (std::size_t sample = 0; sample < record.Size(); ++sample)
        chart.AddSample(record.Times[sample], record.Values[sample]);
    chart.show();
    int redraws = 0;
    QObject::connect(chart.findChild<QCustomPlot *>(), &QCustomPlot::afterReplot, [&redraws] { ++redraws; });
    std::size_t next = record.Size();
    QTimer feed;
    feed.setInterval(FeedInterval);
    QObject::connect(&feed, &QTimer::timeout, [&chart, &next] {
        chart.AddSample(QDateTime::currentDateTime(), ReadingsRecord::SampleAt(next++, RecordInterval));
    });
    feed.start();
    pause(Settle);

    const int redrawsBefore = redraws;
    const std::size_t samplesBefore = next;
    const ProcessUsage before = ProcessUsage::Take();
    const BenchClock::Instant start = BenchClock::Now();
    pause(span);
    const ProcessUsage after = ProcessUsage::Take();
    const double seconds = BenchClock::Ms(BenchClock::Now() - start) / 1000.0;
    const double runMs = BenchClock::Ms(after.RunTime - before.RunTime);
    const double cpuMs = BenchClock::Ms(after.CpuTime - before.CpuTime);
    const double cpuPercent = cpuMs / seconds * PercentPerMsPerSecond;
    const auto samples = static_cast<double>(next - samplesBefore);
    ResultRow{QStringLiteral("Idle following, ReadingsChart shown with 8 h, 1 sample/s, %1 s (processor time)")
                  .arg(seconds, 0, 'f', 0),
              QStringLiteral("%1 % of one core").arg(ResultRow::Number(cpuPercent, 2)),
              QStringLiteral("<= %1 %").arg(IdleGoalPercent), cpuPercent <= IdleGoalPercent}
        .Print();
    // The scheduler's run time sums the threads alive at each end: exact
    // while no thread comes or goes.
    ResultRow::Note(QStringLiteral("idle following: %1 samples, %2 redraws in %3 s; getrusage %4 ms (%5 ms a sample) "
                                   "= user %6 + system %7; run time %8 ms; threads %9 then %10")
                        .arg(samples)
                        .arg(redraws - redrawsBefore)
                        .arg(seconds, 0, 'f', 1)
                        .arg(cpuMs, 0, 'f', 1)
                        .arg(samples > 0 ? cpuMs / samples : 0, 0, 'f', 2)
                        .arg(BenchClock::Ms(after.UserTime - before.UserTime), 0, 'f', 1)
                        .arg(BenchClock::Ms(after.SystemTime - before.SystemTime), 0, 'f', 1)
                        .arg(runMs, 0, 'f', 1)
                        .arg(before.Threads)
                        .arg(after.Threads));
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options chosen = options(QCoreApplication::arguments());

    measureMemoryAtCap();

    // Ending a second ago: the idle run's first sample follows on.
    const QDateTime first =
        QDateTime::currentDateTime().addSecs(-static_cast<qint64>(RecordSamples) * RecordInterval.count());
    const ReadingsRecord record = ReadingsRecord::Make(first, RecordInterval, RecordSamples);
    ResultRow::Note(QStringLiteral("record: %1 samples, %2 points with a value, %3 runs between gaps")
                        .arg(record.Size())
                        .arg(record.ValuePoints())
                        .arg(record.Runs()));
    // Before the other charts: nothing they leave behind (threads, caches)
    // runs during the idle time.
    measureIdleFollowing(record, chosen.IdleSpan);
    measureSubject([&record] { return ChartSubject::ReadingsChartOf(record); }, record, chosen);
    measureDressedRedraws(record, chosen);
    measureSubject([&record] { return ChartSubject::CustomPlotOf(record); }, record, chosen);
    measureSubject([&record] { return ChartSubject::QtChartsOf(record, true); }, record, chosen);
    measureSubject([&record] { return ChartSubject::QtChartsOf(record, false); }, record, chosen);
    measureAtCap(chosen);
    return 0;
}
