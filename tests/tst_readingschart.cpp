/*
 * Drives a ReadingsChart through its public calls and through mouse and wheel events sent to the
 * QCustomPlot inside it, then checks the time span, the value axis, the stored points, the drawing
 * and the exported files. Each test starts from a new chart on screen and feeds it timed samples,
 * often through addSeconds. Redraws are put off to the event loop, so a test that reads the fitted
 * value axis forces a redraw first. The last tests also file each sample in a station group's
 * history, using what AddSample returns, and compare the CSV rows or replayed samples with what
 * was put in.
 */
#include "chartexport.h"
#include "chartlimits.h"
#include "decimatedtrace.h"
#include "readingschart.h"
#include "readingshistory.h"
#include "readingslimits.h"
#include "readingslog.h"
#include "stationgroups.h"

#include <qcustomplot.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <set>

namespace {

constexpr QSize ChartSize(900, 450);
// The span the chart shows by default, 60 seconds. It is both the expected width before any zoom
// and the fallback when the data is shorter.
constexpr int SpanMs = 60000;
// Qt gives wheel angles in eighths of a degree, so 120 is one 15 degree notch of an ordinary mouse
// wheel.
constexpr int WheelStep = 120;
// Positive, so the drawing is pulled to the right and earlier times come into view.
constexpr int DragPixels = 200;
// Far more wheel steps than any zoom limit needs to be reached.
constexpr int ManyWheelSteps = 60;
constexpr double RoomTemperature = 20.0;
// Far above the 20 to 29 degrees that addSeconds produces, so whether the value axis contains it
// tells whether this one value took part in the fit.
constexpr int Hot = 500;
// Seconds of data, twice the default span, so that a drag has a past to pan into.
constexpr int Recorded = 120;
constexpr int FastestMs = 100;
// Smoothed line edges are blended with the background, so a pixel need not match a trace colour
// exactly; its hue has to be close and its saturation high enough.
constexpr int HueTolerance = 4;
constexpr int LeastSaturation = 64;

// In UTC: no time-zone look-up for each of the many samples.
const QDateTime Start(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);

// Gives every trace a value; a test then sets single entries to std::nullopt where it wants a gap.
ReadingsChart::SampleValues allAt(double degrees)
{
    ReadingsChart::SampleValues values;
    values.fill(degrees);
    return values;
}

// Samples one second apart from Start, every trace at the same temperature,
// a degree higher each second for ten seconds.
void addSeconds(ReadingsChart &chart, int from, int count)
{
    // The index counts seconds from Start, so a caller extends a record by passing the number of
    // samples already added. Second 12 gives 20 + 12 % 10 = 22 degrees.
    for (int second = from; second < from + count; ++second)
        chart.AddSample(Start.addSecs(second), allAt(RoomTemperature + second % 10));
}

// Finds the plot by type among the chart's descendants. The result would be null without one, and
// the tests use it unchecked.
QCustomPlot *plotOf(ReadingsChart &chart)
{
    return chart.findChild<QCustomPlot *>();
}

// Width of the visible span in milliseconds; the first end is the earlier one, so the result is
// positive.
qint64 spanMs(const ReadingsChart &chart)
{
    const auto [from, to] = chart.VisibleSpan();
    return from.msecsTo(to);
}

// The value axis as the next redraw leaves it.
QCPRange valueAxisAfterRedraw(ReadingsChart &chart)
{
    // The axis is fitted as part of a redraw, and replot() with its default argument redraws at
    // once. Without it the range read here would be the one from the previous redraw.
    QCustomPlot *plot = plotOf(chart);
    plot->replot();
    return plot->yAxis->range();
}

bool containsHue(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Grey, black and white pixels report a hue of -1, which lies within the tolerance of
            // a hue such as 2. The saturation test keeps axes, text and background from counting
            // as a match.
            if (pixel.hsvSaturation() >= LeastSaturation && std::abs(pixel.hsvHue() - colour.hsvHue()) <= HueTolerance)
                return true;
        }
    }
    return false;
}

// Sends one wheel event worth the given number of notches; positive steps zoom in, negative ones
// out. sendEvent delivers it before returning, so the caller can check the chart on its next line.
void wheel(QCustomPlot *plot, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The centre of the axis rect is inside the plotting area whatever room the margins take,
    // which holds only once the plot has been laid out.
    const QPointF at = plot->axisRect()->rect().center();
    QWheelEvent event(at, plot->mapToGlobal(at), QPoint(), QPoint(0, steps * WheelStep), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &event);
}

// Presses at the centre of the axis rect, covers the whole distance in a single move and releases
// where the move ended. The modifiers go with all three events, so a Shift drag is one from start
// to end.
void drag(QCustomPlot *plot, QPoint by, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint from = plot->axisRect()->rect().center();
    QTest::mousePress(plot, Qt::LeftButton, modifiers, from);
    // The library's own move handler reads the buttons held from the event.
    QMouseEvent move(QEvent::MouseMove, from + by, plot->mapToGlobal(from + by), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QCoreApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, modifiers, from + by);
}

// A purely horizontal drag, which leaves the value axis out of the gesture.
void drag(QCustomPlot *plot, int pixels)
{
    drag(plot, QPoint(pixels, 0));
}

// The trace's drawing at the plot's width, as the library asks for it.
class OpenTrace : public DecimatedTrace
{
public:
    using DecimatedTrace::DecimatedTrace;
    // getOptimizedLineData is protected, hence the subclass. It is given the whole container, and
    // thins by pixel, so the result depends on the key axis range and the plot's layout at the
    // time of the call.
    QVector<QCPGraphData> Drawn() const
    {
        QVector<QCPGraphData> points;
        getOptimizedLineData(&points, data()->constBegin(), data()->constEnd());
        return points;
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot named without that ending, which then runs once for each row; init
// and cleanup run around each such run, so rows share no chart.
class tst_ReadingsChart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namesAndColours();
    void gapsStayGaps();
    void hiddenTracesLeaveTheValueAxis();
    void followingMovesWithSamples();
    void userMoveStopsFollowing_data();
    void userMoveStopsFollowing();
    void zoomLimits_data();
    void zoomLimits();
    void dateShownAcrossMidnight_data();
    void dateShownAcrossMidnight();
    void redrawsCoalesce();
    void clearStartsOver();
    void retentionCap();
    void valuesAtTimes_data();
    void valuesAtTimes();
    void valueAxisZoomAndFixedRange();
    void fittedValueAxisShowsLimitLines();
    void rectangleZoom();
    void ticksNeverCrowd_data();
    void ticksNeverCrowd();
    void decimationKeepsEnvelopeAndGaps();
    void reportLayoutHasTitleAndLegend();
    void exportPictureAndCsvFailures();
    void exportCsvOfTheSpanShown();
    void samplesComeBackAsTaken();

private:
    // Holds a chart between init and cleanup. Objects in a test that refer to it are locals and go
    // before cleanup destroys it.
    std::unique_ptr<ReadingsChart> m_Chart;
};

void tst_ReadingsChart::init()
{
    m_Chart = std::make_unique<ReadingsChart>();
    m_Chart->resize(ChartSize);
    m_Chart->show();
    // The mouse helpers take their positions from the axis rect, which has its real place only
    // after the window is on screen and the plot has been drawn once. The replot below settles
    // that before a test begins.
    QVERIFY(QTest::qWaitForWindowExposed(m_Chart.get()));
    plotOf(*m_Chart)->replot();
}

void tst_ReadingsChart::cleanup()
{
    // Qt calls cleanup after a failed test too, so a chart left in an odd state does not reach the
    // next one.
    m_Chart.reset();
}

void tst_ReadingsChart::namesAndColours()
{
    QCOMPARE(ReadingsChart::TraceName(0), QStringLiteral("CH1"));
    QCOMPARE(ReadingsChart::TraceName(9), QStringLiteral("CH10"));
    QCOMPARE(ReadingsChart::TraceName(ReadingsChart::ColdJunctionTrace), QStringLiteral("冷端"));
    // TraceCount is the first index past the end and has an empty name.
    QCOMPARE(ReadingsChart::TraceName(ReadingsChart::TraceCount), QString());
    // A set drops duplicates, so two traces sharing a colour would leave it smaller than
    // TraceCount.
    std::set<QRgb> colours;
    for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace) {
        QVERIFY(ReadingsChart::TraceColour(trace).isValid());
        colours.insert(ReadingsChart::TraceColour(trace).rgb());
        // This also pins down that graph(trace) in the library is the trace with the same index,
        // which the other tests rely on when they go to the plot directly.
        QCOMPARE(plotOf(*m_Chart)->graph(trace)->pen().color(), ReadingsChart::TraceColour(trace));
    }
    QCOMPARE(colours.size(), std::size_t(ReadingsChart::TraceCount));
    QVERIFY(!ReadingsChart::TraceColour(-1).isValid());
}

// Four samples, the middle two without a usable value for one trace: once missing, once infinite.
// Both have to be stored as a NaN point at their own time, not left out, since the library would
// join the points on either side with a line.
void tst_ReadingsChart::gapsStayGaps()
{
    constexpr int Trace = 2;
    ReadingsChart::SampleValues open = allAt(RoomTemperature);
    open[Trace] = std::nullopt;
    ReadingsChart::SampleValues infinite = allAt(RoomTemperature);
    // Infinity is a value as far as std::optional goes, so the chart has to recognise it by itself
    // and turn it into a gap.
    infinite[Trace] = std::numeric_limits<double>::infinity();

    m_Chart->AddSample(Start, allAt(RoomTemperature));
    m_Chart->AddSample(Start.addSecs(1), open);
    m_Chart->AddSample(Start.addSecs(2), infinite);
    m_Chart->AddSample(Start.addSecs(3), allAt(RoomTemperature + 1));

    const auto points = m_Chart->TracePoints(Trace);
    QCOMPARE(points.size(), std::size_t(4));
    QCOMPARE(points[1].first, Start.addSecs(1));
    QVERIFY(std::isnan(points[1].second));
    QVERIFY(std::isnan(points[2].second));
    QCOMPARE(points[3].second, RoomTemperature + 1);
    // The neighbouring trace keeps its values at the same times.
    QCOMPARE(m_Chart->TracePoints(Trace + 1)[1].second, RoomTemperature);

    // What the library draws: its line style breaks at a NaN value.
    QCPGraph *graph = plotOf(*m_Chart)->graph(Trace);
    QCOMPARE(graph->lineStyle(), QCPGraph::lsLine);
    // Four, not two: the gaps take up points of their own.
    QCOMPARE(graph->dataCount(), 4);
    QVERIFY(std::isnan((graph->data()->constBegin() + 1)->value));
    QVERIFY(std::isnan((graph->data()->constBegin() + 2)->value));

    // The value axis is fitted around the values, never the gap.
    const QCPRange values = valueAxisAfterRedraw(*m_Chart);
    QVERIFY(std::isfinite(values.lower) && std::isfinite(values.upper));
    QVERIFY(values.contains(RoomTemperature) && values.contains(RoomTemperature + 1));
    // The values are one degree apart, so a range of 500 or more would mean that the infinite
    // sample had got into the fit.
    QVERIFY(values.size() < Hot);
}

// One sample with a single trace at 500 and the others at 20 degrees. Hiding that trace has to
// take 500 out of the fitted axis, and showing it again has to bring it back without a new sample.
void tst_ReadingsChart::hiddenTracesLeaveTheValueAxis()
{
    constexpr int Trace = 4;
    ReadingsChart::SampleValues values = allAt(RoomTemperature);
    values[Trace] = Hot;
    m_Chart->AddSample(Start, values);
    QVERIFY(valueAxisAfterRedraw(*m_Chart).contains(Hot));

    m_Chart->SetTraceVisible(Trace, false);
    QVERIFY(!m_Chart->TraceVisible(Trace));
    QVERIFY(!plotOf(*m_Chart)->graph(Trace)->visible());
    QVERIFY(m_Chart->TraceVisible(Trace + 1));
    const QCPRange withoutHot = valueAxisAfterRedraw(*m_Chart);
    QVERIFY(withoutHot.contains(RoomTemperature));
    QVERIFY(!withoutHot.contains(Hot));
    // A hidden trace still records.
    QCOMPARE(m_Chart->TracePoints(Trace).size(), std::size_t(1));

    m_Chart->SetTraceVisible(Trace, true);
    QVERIFY(m_Chart->TraceVisible(Trace));
    QVERIFY(valueAxisAfterRedraw(*m_Chart).contains(Hot));

    // An index outside the traces reads as not visible.
    QVERIFY(!m_Chart->TraceVisible(ReadingsChart::TraceCount));
}

void tst_ReadingsChart::followingMovesWithSamples()
{
    QVERIFY(m_Chart->Following());
    QCOMPARE(spanMs(*m_Chart), SpanMs);
    QSignalSpy spanChanged(m_Chart.get(), &ReadingsChart::VisibleSpanChanged);
    constexpr int Seconds = 100;
    addSeconds(*m_Chart, 0, Seconds);
    // The first sample is not required to emit the signal; each later one moves the right edge by
    // a second and so changes the span.
    QVERIFY(spanChanged.count() >= Seconds - 1);
    const auto [from, to] = m_Chart->VisibleSpan();
    // Seconds 0 to 99 were added, so the span shown runs from second 39 to second 99.
    QCOMPARE(to, Start.addSecs(Seconds - 1));
    QCOMPARE(from.msecsTo(to), SpanMs);
    QVERIFY(m_Chart->Following());
}

void tst_ReadingsChart::userMoveStopsFollowing_data()
{
    QTest::addColumn<bool>("byWheel");
    QTest::newRow("pan by drag") << false;
    QTest::newRow("wheel, then drag") << true;
}

// The wheel zooms while following: the newest stays at the right edge. Only
// a pan into the past stops following.
void tst_ReadingsChart::userMoveStopsFollowing()
{
    QFETCH(bool, byWheel);
    addSeconds(*m_Chart, 0, Recorded);
    QSignalSpy followingChanged(m_Chart.get(), &ReadingsChart::FollowingChanged);
    QSignalSpy spanChanged(m_Chart.get(), &ReadingsChart::VisibleSpanChanged);
    // Taken before any gesture, so that the right edge can be compared after the zoom.
    const auto followed = m_Chart->VisibleSpan();
    qint64 width = SpanMs;

    if (byWheel) {
        wheel(plotOf(*m_Chart), 1);
        QVERIFY(m_Chart->Following());
        QVERIFY(spanMs(*m_Chart) < SpanMs);
        QCOMPARE(m_Chart->VisibleSpan().second, followed.second);
        width = spanMs(*m_Chart);
        // Sample 120 arrives after the zoom: the right edge moves on to it while the narrower
        // width stays.
        addSeconds(*m_Chart, Recorded, 1);
        QCOMPARE(m_Chart->VisibleSpan().second, Start.addSecs(Recorded));
        QCOMPARE(spanMs(*m_Chart), width);
        QCOMPARE(followingChanged.count(), 0);
    }
    const auto beforeDrag = m_Chart->VisibleSpan();
    drag(plotOf(*m_Chart), DragPixels);

    QVERIFY(!m_Chart->Following());
    // A drag may move the span in several steps, but following ends once and is reported once.
    QCOMPARE(followingChanged.count(), 1);
    QCOMPARE(followingChanged.at(0).at(0).toBool(), false);
    QVERIFY(spanChanged.count() >= 1);
    const auto moved = m_Chart->VisibleSpan();
    QCOMPARE(spanMs(*m_Chart), width);
    QVERIFY(moved.second < beforeDrag.second);
    // The next free second: 121 after the wheel row, which added one sample of its own, otherwise
    // 120. Adding from a smaller number would repeat a time already in the record.
    const int recorded = byWheel ? Recorded + 1 : Recorded;

    // New samples leave the user's view where it is.
    constexpr int More = 5;
    addSeconds(*m_Chart, recorded, More);
    QCOMPARE(m_Chart->VisibleSpan(), moved);

    // Back to the newest, with the width the user chose.
    m_Chart->SetFollowing(true);
    QVERIFY(m_Chart->Following());
    QCOMPARE(followingChanged.count(), 2);
    // In the plain drag row the five new samples are seconds 120 to 124, so the newest is 120 + 5
    // - 1 = 124.
    QCOMPARE(m_Chart->VisibleSpan().second, Start.addSecs(recorded + More - 1));
    QCOMPARE(spanMs(*m_Chart), width);
    addSeconds(*m_Chart, recorded + More, 1);
    QCOMPARE(m_Chart->VisibleSpan().second, Start.addSecs(recorded + More));
}

// 600 samples a second apart cover 599 seconds, hence 599000 ms. Ten samples cover 9 seconds, less
// than the default span, so zooming out stops at 60000 ms there.
void tst_ReadingsChart::zoomLimits_data()
{
    QTest::addColumn<int>("recordedSeconds");
    QTest::addColumn<int>("steps");
    QTest::addColumn<qint64>("expectedMs");

    QTest::newRow("in: not below a second") << 600 << ManyWheelSteps << qint64(1000);
    QTest::newRow("out: not beyond the data") << 600 << -ManyWheelSteps << qint64(599000);
    QTest::newRow("out: the default span while the data is shorter") << 10 << -ManyWheelSteps << qint64(SpanMs);
}

void tst_ReadingsChart::zoomLimits()
{
    QFETCH(int, recordedSeconds);
    QFETCH(int, steps);
    QFETCH(qint64, expectedMs);
    addSeconds(*m_Chart, 0, recordedSeconds);
    const int direction = steps > 0 ? 1 : -1;
    // One event for each notch, as a real wheel sends them, so the limit is met again and again
    // and must hold each time. The loop counts up to 60 or down to -60 by the sign of steps.
    for (int step = 0; step != steps; step += direction)
        wheel(plotOf(*m_Chart), direction);
    QVERIFY(m_Chart->Following());
    QCOMPARE(spanMs(*m_Chart), expectedMs);
    if (steps < 0)
        QCOMPARE(m_Chart->VisibleSpan().second, Start.addSecs(recordedSeconds - 1));
}

void tst_ReadingsChart::dateShownAcrossMidnight_data()
{
    QTest::addColumn<QDateTime>("newest");
    QTest::addColumn<bool>("dateShown");
    // The default span reaches 60 seconds back from the newest sample: 23:58:00 back to 23:57:00
    // stays within the day, while 00:00:30 goes back to 23:59:30 on the day before. The times are
    // local, unlike Start, as no time spec is given.
    const QDate day(2024, 3, 1);
    QTest::newRow("within a day") << QDateTime(day, QTime(23, 58)) << false;
    QTest::newRow("across midnight") << QDateTime(day.addDays(1), QTime(0, 0, 30)) << true;
}

void tst_ReadingsChart::dateShownAcrossMidnight()
{
    QFETCH(QDateTime, newest);
    QFETCH(bool, dateShown);
    m_Chart->AddSample(newest, allAt(RoomTemperature));
    // The cast gives null if the axis has another kind of ticker, and the check below stops the
    // test before it is used.
    auto ticker = plotOf(*m_Chart)->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    QVERIFY(ticker);
    QVERIFY(ticker->dateTimeFormat().contains(QStringLiteral("hh:mm:ss")));
    QCOMPARE(ticker->dateTimeFormat().contains(QStringLiteral("yyyy")), dateShown);
}

// Ten samples and a visibility change ask for a redraw each, yet they have to end in one. Nothing
// is drawn while the test code runs, since the redraw waits for the event loop.
void tst_ReadingsChart::redrawsCoalesce()
{
    QCustomPlot *plot = plotOf(*m_Chart);
    QSignalSpy redraws(plot, &QCustomPlot::afterReplot);
    addSeconds(*m_Chart, 0, 10);
    m_Chart->SetTraceVisible(1, false);
    QCOMPARE(redraws.count(), 0);
    // Runs the event loop until the count is 1. Events are then processed once more, as a second
    // redraw still in the queue would otherwise go unnoticed.
    QTRY_COMPARE(redraws.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(redraws.count(), 1);
}

void tst_ReadingsChart::clearStartsOver()
{
    addSeconds(*m_Chart, 0, Recorded);
    // Panned away first, so that Clear has a stopped following to restore and a change to report.
    drag(plotOf(*m_Chart), DragPixels);
    QVERIFY(!m_Chart->Following());
    QSignalSpy followingChanged(m_Chart.get(), &ReadingsChart::FollowingChanged);
    QSignalSpy spanChanged(m_Chart.get(), &ReadingsChart::VisibleSpanChanged);

    m_Chart->Clear();

    for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace)
        QVERIFY(m_Chart->TracePoints(trace).empty());
    QCOMPARE(m_Chart->SampleCount(), std::size_t(0));
    QVERIFY(m_Chart->Following());
    QCOMPARE(followingChanged.count(), 1);
    QCOMPARE(followingChanged.at(0).at(0).toBool(), true);
    QVERIFY(spanChanged.count() >= 1);
    QCOMPARE(spanMs(*m_Chart), SpanMs);
    // With no data to fit, the value axis falls back to 0 to 100.
    QCOMPARE(valueAxisAfterRedraw(*m_Chart), QCPRange(0, 100));

    // An hour past the old record: the new sample alone sets the right edge, and the single point
    // shows that nothing of the earlier data remains.
    const QDateTime later = Start.addSecs(3600);
    m_Chart->AddSample(later, allAt(RoomTemperature));
    QCOMPARE(m_Chart->VisibleSpan().second, later);
    QCOMPARE(m_Chart->TracePoints(0).size(), std::size_t(1));
}

// Past the cap by more than the batch in which dropped room is given back,
// so that the trace has been moved down at least once.
void tst_ReadingsChart::retentionCap()
{
    constexpr int Cap = static_cast<int>(ReadingsChart::MaxSamples);
    constexpr int Beyond = Cap / 10;
    constexpr int Total = Cap + Beyond;
    constexpr int GapEvery = 7;
    // With following off the view stays where it is instead of moving for each of the many
    // samples.
    m_Chart->SetFollowing(false);
    ReadingsChart::SampleValues values = allAt(RoomTemperature);
    std::size_t mostHeld = 0;
    for (int sample = 0; sample < Total; ++sample) {
        // The sample's own number serves as its value, so a lost, doubled or misplaced point can
        // be told from the value alone.
        values[0] = sample;
        // A gap now and then in the cold junction.
        values[ReadingsChart::ColdJunctionTrace] =
            sample % GapEvery == 0 ? std::nullopt : std::optional<double>(RoomTemperature);
        m_Chart->AddSample(Start.addMSecs(qint64(sample) * FastestMs), values);
        // Looked at after every sample, as a count that passed the cap for a moment and came back
        // would not show at the end.
        mostHeld = std::max(mostHeld, m_Chart->SampleCount());
    }

    QCOMPARE(mostHeld, ReadingsChart::MaxSamples);
    QCustomPlot *plot = plotOf(*m_Chart);
    for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace)
        QCOMPARE(plot->graph(trace)->dataCount(), Cap);
    const auto first = m_Chart->TracePoints(0);
    QCOMPARE(first.size(), ReadingsChart::MaxSamples);
    // Total is Cap + Beyond, so exactly the first Beyond samples are gone and the oldest one held
    // has the number Beyond.
    QCOMPARE(first.front().first, Start.addMSecs(qint64(Beyond) * FastestMs));
    QCOMPARE(first.back().first, Start.addMSecs(qint64(Total - 1) * FastestMs));
    // The newest in order and without holes after the room was given back.
    int expected = Beyond;
    for (const auto &[time, value] : first) {
        // The increment is part of the comparison, so the message has to subtract 1 to name the
        // value that was expected.
        if (value != expected++)
            QFAIL(qPrintable(QStringLiteral("%1 found where %2 belongs").arg(value).arg(expected - 1)));
    }
    const QSharedPointer<QCPGraphDataContainer> coldJunction = plot->graph(ReadingsChart::ColdJunctionTrace)->data();
    expected = Beyond;
    for (auto point = coldJunction->constBegin(); point != coldJunction->constEnd(); ++point) {
        // The gaps fall on sample numbers divisible by 7. Counting starts at Beyond, not 0, so
        // gaps that failed to move along with their values would show up out of step.
        if (std::isnan(point->value) != (expected++ % GapEvery == 0))
            QFAIL("a gap of the cold junction moved");
    }
}

// The value at a time is the sample taken last at or before it; a gap, an
// open sensor and the times outside the record are no value.
void tst_ReadingsChart::valuesAtTimes_data()
{
    // Each value is 20 plus its second, so the expected number names the sample that must be
    // found: 1500 ms gives 21, the sample of second 1. An invalid QVariant stands for no value.
    QTest::addColumn<int>("ms");
    QTest::addColumn<QVariant>("expected"); // a double, or none
    QTest::newRow("before the first sample") << -1 << QVariant();
    QTest::newRow("at the first sample") << 0 << QVariant(RoomTemperature);
    QTest::newRow("between two samples: the earlier") << 1500 << QVariant(RoomTemperature + 1);
    QTest::newRow("at a sample") << 2000 << QVariant(RoomTemperature + 2);
    QTest::newRow("open sensor") << 3000 << QVariant();
    QTest::newRow("in the pause") << 6000 << QVariant();
    QTest::newRow("after the pause") << 10000 << QVariant(RoomTemperature + 10);
    QTest::newRow("at the newest") << 11000 << QVariant(RoomTemperature + 11);
    QTest::newRow("after the newest") << 11001 << QVariant();
}

void tst_ReadingsChart::valuesAtTimes()
{
    QFETCH(int, ms);
    QFETCH(QVariant, expected);
    constexpr int Trace = 3;
    constexpr int OpenAt = 3;
    constexpr int PausedAt = 5;
    constexpr int ResumedAt = 10;
    constexpr int Last = 11;
    for (int second = 0; second <= Last; ++second) {
        // Seconds 6 to 9 are left out, which makes the pause between samples 5 and 10.
        if (second > PausedAt && second < ResumedAt)
            continue;
        // The gap goes in before the sample that ends the pause, so the points stay in time order.
        // It sits at 5500 ms, so a look-up at 6000 ms meets the gap and not the sample of second
        // 5.
        if (second == ResumedAt)
            m_Chart->AddGap(Start.addMSecs(PausedAt * 1000 + 500));
        ReadingsChart::SampleValues values = allAt(RoomTemperature + second);
        if (second == OpenAt)
            values[Trace] = std::nullopt;
        m_Chart->AddSample(Start.addSecs(second), values);
    }
    const ReadingsChart::SampleValues values = m_Chart->ValuesAt(Start.addMSecs(ms));
    const std::optional<double> value = values[Trace];
    QCOMPARE(value.has_value(), expected.isValid());
    if (value)
        QCOMPARE(*value, expected.toDouble());
    // A value is shown with one decimal, a missing one as two dashes.
    QCOMPARE(ReadingsChart::ValueText(value), value ? QString::number(*value, 'f', 1) : QStringLiteral("--"));
    // A second gap adds nothing, the line is already broken.
    const std::size_t count = m_Chart->SampleCount();
    m_Chart->AddGap(Start.addSecs(Last + 1));
    m_Chart->AddGap(Start.addSecs(Last + 2));
    // Two gaps in a row take up one point, so a long pause reported repeatedly does not use up the
    // room for samples.
    QCOMPARE(m_Chart->SampleCount(), count + 1);
}

// Follows the value axis from fitted, through zoomed and fixed, back to fitted. The time span is
// checked alongside, because the same wheel and drag serve both axes and must change just the one
// meant.
void tst_ReadingsChart::valueAxisZoomAndFixedRange()
{
    addSeconds(*m_Chart, 0, Recorded);
    QCustomPlot *plot = plotOf(*m_Chart);
    QVERIFY(m_Chart->ValueAxisAuto());
    const QCPRange fitted = valueAxisAfterRedraw(*m_Chart);
    const auto span = m_Chart->VisibleSpan();
    QSignalSpy axisChanged(m_Chart.get(), &ReadingsChart::ValueAxisChanged);

    // Ctrl and the wheel: the values alone, and they stay put.
    wheel(plot, 1, Qt::ControlModifier);
    QVERIFY(!m_Chart->ValueAxisAuto());
    QVERIFY(axisChanged.count() >= 1);
    const QCPRange zoomed = valueAxisAfterRedraw(*m_Chart);
    QVERIFY(zoomed.size() < fitted.size());
    QCOMPARE(m_Chart->VisibleSpan(), span);
    QVERIFY(m_Chart->Following());
    // 500 degrees would stretch a fitted axis, so the unchanged range shows that the zoom has
    // turned fitting off.
    m_Chart->AddSample(Start.addSecs(Recorded), allAt(Hot));
    QCOMPARE(valueAxisAfterRedraw(*m_Chart), zoomed);

    // A range set in the window; one the wrong way round is not taken.
    m_Chart->SetValueRange(-10, 40);
    QCOMPARE(valueAxisAfterRedraw(*m_Chart), QCPRange(-10, 40));
    m_Chart->SetValueRange(40, -10);
    QCOMPARE(valueAxisAfterRedraw(*m_Chart), QCPRange(-10, 40));

    // The wheel alone still zooms the time only.
    wheel(plot, 1);
    QCOMPARE(valueAxisAfterRedraw(*m_Chart), QCPRange(-10, 40));
    QVERIFY(spanMs(*m_Chart) < SpanMs);

    drag(plot, DragPixels);
    QVERIFY(!m_Chart->Following());
    // Undoes all three changes made above: the fixed value range, the zoomed time span and the
    // stopped following.
    m_Chart->ResetView();
    QVERIFY(m_Chart->ValueAxisAuto());
    QVERIFY(m_Chart->Following());
    QCOMPARE(spanMs(*m_Chart), SpanMs);
    QCOMPARE(m_Chart->VisibleSpan().second, Start.addSecs(Recorded));
    // The sample at 500 degrees is the newest, so it lies within the span now shown and the fitted
    // axis takes it in.
    QVERIFY(valueAxisAfterRedraw(*m_Chart).contains(Hot));
}

// A limit line is on the chart while the value axis fits itself: above and
// below the data, with the margin the data has, and before any data; a
// hidden trace's limit does not widen the axis, and a range the user fixed
// stays as it is.
void tst_ReadingsChart::fittedValueAxisShowsLimitLines()
{
    constexpr std::int32_t Station = 7;
    constexpr double High = 120.0;
    constexpr double Low = -15.0;
    constexpr double NoDataHigh = 300.0;
    // A local object, destroyed when the test returns and so before cleanup deletes the chart it
    // was given.
    ChartLimits limits(m_Chart.get());
    limits.SetStation(Station);
    ReadingsLimits set;
    // Limits are 16-bit whole numbers in tenths of a degree, low before high: 300.0 is stored as
    // 3000. The key is the station and the trace index, and std::nullopt leaves that side without
    // a limit.
    QVERIFY(set.Set({Station, 1}, {std::nullopt, std::int16_t(NoDataHigh * 10)}));
    limits.SetLimits(set);
    QVERIFY(valueAxisAfterRedraw(*m_Chart).upper > NoDataHigh);

    addSeconds(*m_Chart, 0, Recorded);
    QVERIFY(set.Set({Station, 1}, {std::int16_t(Low * 10), std::int16_t(High * 10)}));
    // The changed set is handed over again, and UpdateLines further down does the same job after a
    // trace is hidden or shown.
    limits.SetLimits(set);
    const QCPRange fitted = valueAxisAfterRedraw(*m_Chart);
    QVERIFY2(fitted.lower < Low && fitted.upper > High,
             qPrintable(QStringLiteral("%1 .. %2").arg(fitted.lower).arg(fitted.upper)));
    const double margin = fitted.upper - High;
    QVERIFY(margin > 0);
    // The data lies between 20 and 29, so here the limits at -15 and 120 decide both ends, and the
    // room left beyond them must be the same below and above.
    QVERIFY(qFuzzyCompare(Low - fitted.lower, margin));

    m_Chart->SetTraceVisible(1, false);
    limits.UpdateLines();
    const QCPRange dataAlone = valueAxisAfterRedraw(*m_Chart);
    // With the limited trace hidden, the 20 to 29 degrees of the others fit well inside -15 to
    // 120.
    QVERIFY(dataAlone.upper < High && dataAlone.lower > Low);

    m_Chart->SetTraceVisible(1, true);
    limits.UpdateLines();
    m_Chart->SetValueRange(10, 40);
    QCOMPARE(valueAxisAfterRedraw(*m_Chart), QCPRange(10, 40));
}

void tst_ReadingsChart::rectangleZoom()
{
    addSeconds(*m_Chart, 0, Recorded);
    QCustomPlot *plot = plotOf(*m_Chart);
    const QCPRange values = valueAxisAfterRedraw(*m_Chart);
    // Right and down from the centre, so the rectangle has a width and a height and both axes have
    // something to zoom to.
    constexpr QPoint Corner(120, 80);
    drag(plot, Corner, Qt::ShiftModifier);
    QVERIFY(!m_Chart->Following());
    QVERIFY(!m_Chart->ValueAxisAuto());
    QVERIFY(spanMs(*m_Chart) < SpanMs);
    QVERIFY(valueAxisAfterRedraw(*m_Chart).size() < values.size());
    // A drag without Shift pans again.
    const qint64 width = spanMs(*m_Chart);
    drag(plot, DragPixels);
    QCOMPARE(spanMs(*m_Chart), width);
}

void tst_ReadingsChart::ticksNeverCrowd_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("acrossMidnight");
    // Widths on both sides of the 900 pixels used elsewhere, each with and without a date in the
    // labels, as the date makes them longer.
    for (int width : {260, 420, 700, 1600}) {
        QTest::addRow("%d px", width) << width << false;
        QTest::addRow("%d px, with dates", width) << width << true;
    }
}

// Each time label fits between its neighbours' centres, however narrow the
// chart and however long its labels.
void tst_ReadingsChart::ticksNeverCrowd()
{
    QFETCH(int, width);
    QFETCH(bool, acrossMidnight);
    // Starting at 23:59:30, the 60 samples run to 00:00:29 on the next day.
    const QDateTime first = acrossMidnight ? QDateTime(QDate(2024, 3, 1), QTime(23, 59, 30), Qt::UTC) : Start;
    for (int second = 0; second < SpanMs / 1000; ++second)
        m_Chart->AddSample(first.addSecs(second), allAt(RoomTemperature + second % 7));
    m_Chart->resize(width, ChartSize.height());
    QCustomPlot *plot = plotOf(*m_Chart);
    plot->replot();
    plot->replot(); // the ticks follow the width the first redraw laid out
    const QVector<double> ticks = plot->xAxis->tickVector();
    const QVector<QString> labels = plot->xAxis->tickVectorLabels();
    // With fewer than two ticks the loop below would compare nothing and the test would pass
    // without a check.
    QVERIFY(ticks.size() >= 2);
    const QFontMetrics metrics(plot->xAxis->tickLabelFont());
    for (int tick = 1; tick < ticks.size(); ++tick) {
        const double apart = plot->xAxis->coordToPixel(ticks[tick]) - plot->xAxis->coordToPixel(ticks[tick - 1]);
        int widest = 0;
        // A label can have several lines, and its widest one decides how much room it takes.
        for (const QString &line : labels[tick].split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // Labels are centred on their ticks, so two neighbours stay apart if neither is wider than
        // the distance between them: at 80 pixels apart, two labels of 70 reach 35 towards each
        // other and leave 10 free.
        QVERIFY2(apart > widest, qPrintable(QStringLiteral("%1 px apart, label %2 px").arg(apart).arg(widest)));
    }
}

// Thinned for drawing, a long trace keeps its lowest and highest values and
// its gaps; a spike dropped from the front is gone from the drawing too.
void tst_ReadingsChart::decimationKeepsEnvelopeAndGaps()
{
    // A plot of its own in place of m_Chart, so that the trace is tested without the chart's span
    // and sample cap.
    QCustomPlot plot;
    plot.resize(ChartSize);
    // The trace registers itself with the plot its axes belong to; the plot owns it and deletes
    // it, so there is no delete here.
    auto *trace = new OpenTrace(plot.xAxis, plot.yAxis);
    // On a plot 900 pixels wide this is over 200 points for each pixel column, so drawing has to
    // thin them heavily.
    constexpr int Points = 200000;
    constexpr int SpikeAt = 1000;
    constexpr int DipAt = 150001;
    constexpr int GapAt = 99999;
    constexpr double Spike = 900;
    constexpr double Dip = -100;
    for (int point = 0; point < Points; ++point) {
        double value = RoomTemperature + point % 13;
        if (point == SpikeAt)
            value = Spike;
        else if (point == DipAt)
            value = Dip;
        else if (point == GapAt)
            value = std::numeric_limits<double>::quiet_NaN();
        trace->Append(point, value);
    }
    plot.xAxis->setRange(0, Points);
    plot.replot();
    // Redraws nothing itself: it asks for the thinned points at the present axis range and returns
    // their lowest and highest value, the number of gaps and the number of points. The range
    // starts from the first point, which therefore must not be a gap.
    const auto envelope = [&] {
        const QVector<QCPGraphData> drawn = trace->Drawn();
        QCPRange range(drawn.front().value, drawn.front().value);
        int gaps = 0;
        for (const QCPGraphData &point : drawn) {
            // A gap is counted and kept out of the range, since a NaN has no place in a lowest or
            // highest value.
            if (std::isnan(point.value))
                ++gaps;
            else
                range.expand(point.value);
        }
        return std::make_tuple(range, gaps, drawn.size());
    };
    auto [range, gaps, size] = envelope();
    QCOMPARE(range.upper, Spike);
    QCOMPARE(range.lower, Dip);
    QCOMPARE(gaps, 1);
    // At most a few points a pixel column: what the pixels can show.
    QVERIFY2(size <= 4 * plot.axisRect()->width(), qPrintable(QString::number(size)));
    // The value axis is fitted from the same blocks, and the points at
    // either end of a span that cuts blocks.
    bool found = false;
    QCOMPARE(trace->ValueRangeIn(QCPRange(0, Points), found), QCPRange(Dip, Spike));
    QVERIFY(found);
    QCOMPARE(trace->ValueRangeIn(QCPRange(SpikeAt - 3, SpikeAt + 3), found).upper, Spike);
    // The spike at 1000 lies just outside this span. Points 1001 to 1003 have the remainders 0, 1
    // and 2 by 13, as 1001 is 77 * 13, so the highest is 20 + 2.
    QCOMPARE(trace->ValueRangeIn(QCPRange(SpikeAt + 1, SpikeAt + 3), found).upper, RoomTemperature + 2);
    // A span holding nothing but the gap has no value range, which found reports.
    trace->ValueRangeIn(QCPRange(GapAt, GapAt), found);
    QVERIFY(!found);

    // Drop past the spike, not on a block's edge.
    trace->DropBefore(SpikeAt + 7);
    plot.xAxis->setRange(SpikeAt + 7, Points);
    std::tie(range, gaps, size) = envelope();
    QCOMPARE(range.upper, RoomTemperature + 12);
    QCOMPARE(range.lower, Dip);
    QCOMPARE(gaps, 1);
    // The range asked for still begins at 0, before the first point held, so a spike remembered
    // from dropped points would show here. The remainders by 13 end at 12, which makes 32 the
    // highest value left.
    QCOMPARE(trace->ValueRangeIn(QCPRange(0, Points), found), QCPRange(Dip, RoomTemperature + 12));
}

void tst_ReadingsChart::reportLayoutHasTitleAndLegend()
{
    addSeconds(*m_Chart, 0, Recorded);
    constexpr int Hidden = 4;
    m_Chart->SetTraceVisible(Hidden, false);
    QCustomPlot *plot = plotOf(*m_Chart);
    const ChartExport::Source source{7, 13579};
    // The title is built from the span the chart shows, and both of its ends have to appear in it.
    const auto [first, last] = m_Chart->VisibleSpan();
    const QString title = ChartExport::TitleText({source}, first, last);
    QVERIFY(title.contains(QStringLiteral("7")) && title.contains(QStringLiteral("13579")));
    QVERIFY(title.contains(first.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    QVERIFY(title.contains(last.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    // The second number of a source is optional; without one the title has to do with the station
    // alone.
    QVERIFY(!ChartExport::TitleText({{7, std::nullopt}}, first, last).contains(QStringLiteral("13579")));
    // Several stations: each named, in the chart's group order.
    const QString both = ChartExport::TitleText({source, {9, 24680}}, first, last);
    QVERIFY2(both.indexOf(QStringLiteral("13579")) < both.indexOf(QStringLiteral("24680")), qPrintable(both));
    // Counted before the report layout adds its title, to check afterwards that the layout is back
    // as it was.
    const int elementsBefore = plot->plotLayout()->elementCount();
    // The window's own legend is hidden and empty: the library lays out a
    // hidden legend's items at every redraw.
    QCOMPARE(plot->legend->itemCount(), 0);
    {
        // The report layout lasts as long as this object. Its destructor puts the plot back, so
        // the block has to end before the checks that the window's own layout has returned.
        const ChartExport::ReportLayout report(plot, title);
        QVERIFY(plot->legend->visible());
        QCOMPARE(plot->legend->itemCount(), ReadingsChart::TraceCount - 1);
        QStringList names;
        // The legend lists traces, so each item is taken as a plottable's item; the cast itself
        // checks nothing.
        for (int item = 0; item < plot->legend->itemCount(); ++item)
            names << static_cast<QCPPlottableLegendItem *>(plot->legend->item(item))->plottable()->name();
        QVERIFY(names.contains(QStringLiteral("CH1")) && names.contains(QStringLiteral("冷端")));
        QVERIFY(!names.contains(ReadingsChart::TraceName(Hidden)));
        // The title takes the top cell, where the axis rect was. After the block the axis rect has
        // to be in that cell again.
        auto *titleElement = qobject_cast<QCPTextElement *>(plot->plotLayout()->element(0, 0));
        QVERIFY(titleElement);
        QCOMPARE(titleElement->text(), title);
        QCOMPARE(plot->yAxis->label(), QStringLiteral("温度 (°C)"));
        plot->replot();
    }
    QVERIFY(!plot->legend->visible());
    QCOMPARE(plot->legend->itemCount(), 0);
    QCOMPARE(plot->plotLayout()->elementCount(), elementsBefore);
    QVERIFY(qobject_cast<QCPAxisRect *>(plot->plotLayout()->element(0, 0)));
}

void tst_ReadingsChart::exportPictureAndCsvFailures()
{
    addSeconds(*m_Chart, 0, Recorded);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ChartExport::Sources source{{1, std::nullopt}};
    QString error;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    QVERIFY(ChartExport::SavePicture(*m_Chart, source, png, ChartExport::DefaultSize, &error));
    QImage image;
    QVERIFY(image.load(png, "PNG"));
    // The picture has its own size, not the 900 by 450 pixels of the window's chart.
    QCOMPARE(image.size(), QSize(1600, 900));
    // The samples give all traces the same values, so their lines lie on one another; the search
    // covers the whole picture and takes the colour wherever it appears.
    QVERIFY(containsHue(image, ReadingsChart::TraceColour(0)));
    // The window's own chart is as it was.
    QVERIFY(!plotOf(*m_Chart)->legend->visible());

    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    QVERIFY(ChartExport::SavePicture(*m_Chart, source, pdf, ChartExport::DefaultSize, &error));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The suffix of the file name chooses the format, and a PDF file begins with these four
    // characters.
    QVERIFY(file.read(4) == "%PDF");

    // The folder does not exist. Saving has to fail, name the path in the platform's own notation
    // and leave no file behind.
    const QString missing = dir.filePath(QStringLiteral("missing/chart.png"));
    QVERIFY(!ChartExport::SavePicture(*m_Chart, source, missing, ChartExport::DefaultSize, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(missing)), qPrintable(error));
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!ChartExport::SavePicture(*m_Chart, source, dir.filePath(QStringLiteral("chart.gif")),
                                      ChartExport::DefaultSize, &error));
    // A suffix that is not supported is refused with a message naming what is. The search is
    // case-sensitive, so a path ending in .png does not satisfy it.
    QVERIFY(error.contains(QStringLiteral("PNG")));
}

// The span shown, as log rows: the same columns and status a log has, so
// that it reads like one, two stations interleaved as the log has them, each
// with its own limits; written whole or not at all.
void tst_ReadingsChart::exportCsvOfTheSpanShown()
{
    constexpr int Samples = 10;
    constexpr std::int32_t Station = 5;
    constexpr std::int32_t Other = 6;
    StationGroups groups(*m_Chart);
    m_Chart->SetGroupCount(2);
    for (int second = 0; second < Samples; ++second) {
        for (const std::int32_t station : {Station, Other}) {
            ReadingsSample sample;
            sample.Time = Start.addSecs(second);
            sample.Station = station;
            // Tenths of a degree: second 3 gives 200 + 30 = 230, the 23.0 found in the first rows
            // below.
            sample.Tenths.fill(std::int16_t(200 + 10 * second));
            sample.States.fill(ReadingsSample::ValueState::Measured);
            if (second == 4)
                sample.States[2] = ReadingsSample::ValueState::OpenSensor;
            // The group is looked up by station, and the second argument is that station's own
            // optional number. Station 6 has none, which leaves its column empty in the rows.
            const int group = groups.GroupFor(station, station == Station ? std::optional<std::int32_t>(13579)
                                                                          : std::nullopt)
                                  .first;
            ReadingsChart::SampleValues values;
            for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace)
                values[trace] = sample.Degrees(trace);
            // The chart keeps the values and the history the rest, so both must get every sample.
            // What AddSample returns ties the history's entry to the point just added and is used
            // without a check.
            groups.At(group).History.Add(sample, *m_Chart->AddSample(sample.Time, values, group));
        }
    }
    // Following is turned off before the axis is set by hand, since a following chart keeps the
    // newest sample at its right edge.
    m_Chart->SetFollowing(false);
    plotOf(*m_Chart)->xAxis->setRange(ReadingsChart::KeyOf(Start.addMSecs(2500)),
                                      ReadingsChart::KeyOf(Start.addMSecs(6500)));
    ReadingsLimits limits;
    // A high limit of 23.5 degrees on CH1 of station 5: second 3 at 23.0 is under it, second 4 at
    // 24.0 is over.
    QVERIFY(limits.Set({Station, 0}, {std::nullopt, std::int16_t(235)}));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("span.csv"));
    QString error;
    QVERIFY2(ChartExport::SaveCsv(groups, *m_Chart, limits, path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Between 2.5 and 6.5 seconds lie seconds 3, 4, 5 and 6. With two stations for each and the
    // header that makes 9 rows, station 5 at the odd indexes and station 6 at the even ones after
    // the header.
    QCOMPARE(rows.size(), 1 + 2 * 4);
    QCOMPARE(rows[0], ReadingsLog::HeaderRow());
    QVERIFY2(rows[1].startsWith(ReadingsLog::TimeText(Start.addSecs(3)) + QStringLiteral(",5,13579,23.0,")),
             qPrintable(rows[1]));
    QVERIFY2(rows[1].endsWith(QStringLiteral(",ok")), qPrintable(rows[1]));
    QVERIFY2(rows[2].startsWith(ReadingsLog::TimeText(Start.addSecs(3)) + QStringLiteral(",6,,23.0,")),
             qPrintable(rows[2]));
    QVERIFY2(rows[3].endsWith(QStringLiteral(",open sensor: CH3; above high limit: CH1")), qPrintable(rows[3]));
    // The limit is station 5's alone.
    QVERIFY2(rows[4].startsWith(ReadingsLog::TimeText(Start.addSecs(4)) + QStringLiteral(",6,")) &&
                 rows[4].endsWith(QStringLiteral(",open sensor: CH3")),
             qPrintable(rows[4]));
    QVERIFY(rows[7].startsWith(ReadingsLog::TimeText(Start.addSecs(6)) + QStringLiteral(",5,")));
    QVERIFY(rows[8].startsWith(ReadingsLog::TimeText(Start.addSecs(6)) + QStringLiteral(",6,")));

    const QString missing = dir.filePath(QStringLiteral("missing/span.csv"));
    QVERIFY(!ChartExport::SaveCsv(groups, *m_Chart, limits, missing, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(missing)), qPrintable(error));
#ifndef Q_OS_WIN
    // A device is written to, never replaced by a file of the same name
    // (Windows has no device that refuses writes).
    const QString device = QStringLiteral("/dev/full");
    QVERIFY(!ChartExport::SaveCsv(groups, *m_Chart, limits, device, &error));
    QVERIFY2(error.contains(device), qPrintable(error));
    QVERIFY(QFileInfo(device).exists() && !QFileInfo(device).isFile());
#endif
}

// The chart's points and what the history keeps beside them give back each
// sample as it was taken, as a log row: an unused channel's open sensor
// through the whole record (its run began before the oldest point held), a
// read that went unanswered, a clock set back, and a pause, which is no
// sample; past the cap, only what the chart still holds.
void tst_ReadingsChart::samplesComeBackAsTaken()
{
    constexpr int Groups = 16; // the cap is shared: 18,000 points each
    constexpr int Cap = static_cast<int>(ReadingsChart::MaxSamples) / Groups;
    constexpr int Total = Cap + 2000;
    constexpr std::int32_t Station = 4;
    constexpr int Unused = 2;
    // With 20,000 samples the special cases fall at 19,700, 19,800 and 19,900, late enough to be
    // still held at the end.
    constexpr int Unanswered = Total - 300;
    constexpr int SetBack = Total - 200;
    constexpr int PausedAfter = Total - 100;
    constexpr int EarlyPauseAfter = 500; // dropped at the cap with its points
    StationGroups groups(*m_Chart);
    m_Chart->SetGroupCount(Groups);
    m_Chart->SetFollowing(false);
    ReadingsHistory &history = groups.At(0).History;
    std::vector<QString> expected;
    std::vector<int> measured(ReadingsSample::ValueCount, 0);
    for (int taken = 0; taken < Total; ++taken) {
        ReadingsSample sample;
        sample.Station = Station;
        // The clock set back gives one sample a time 5 seconds, or 50 samples, earlier than its
        // turn. It is added in its turn all the same and has to come back in that place.
        sample.Time = Start.addMSecs(qint64(taken) * FastestMs - (taken == SetBack ? 5000 : 0));
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            // Shifting by the value's index gives neighbouring values different readings, so a
            // mix-up between channels would change a row.
            sample.Tenths[value] = std::int16_t(taken % 4000 - 300 + value);
            sample.States[value] = ReadingsSample::ValueState::Measured;
        }
        sample.States[Unused] = ReadingsSample::ValueState::OpenSensor;
        // Comes after the unused channel is set to open, so that in this one sample the unused
        // channel is missing like the others and its open run is interrupted.
        if (taken == Unanswered) {
            for (int channel = 0; channel < ReadingsSample::ChannelCount; ++channel)
                sample.States[channel] = ReadingsSample::ValueState::Missing;
            sample.ChannelsError = RequestError::NoAnswer;
        }
        ReadingsChart::SampleValues values;
        for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace)
            values[trace] = sample.Degrees(trace);
        history.Add(sample, *m_Chart->AddSample(sample.Time, values));
        // Half a sample period after the sample, so the gap lies between it and the next one.
        if (taken == EarlyPauseAfter || taken == PausedAfter)
            m_Chart->AddGap(Start.addMSecs(qint64(taken) * FastestMs + FastestMs / 2));
        // The chart holds the newest Cap points, one of them the late pause.
        if (taken >= Total - (Cap - 1)) {
            expected.push_back(ReadingsLog::Row(sample, std::nullopt));
            for (int value = 0; value < ReadingsSample::ValueCount; ++value)
                measured[value] += sample.States[value] == ReadingsSample::ValueState::Measured;
        }
    }
    // The count takes in the gap, so it is one more than the number of rows expected.
    QCOMPARE(m_Chart->SampleCount(), std::size_t(Cap));

    // The samples cover about 2,000 seconds, so a day to either side takes in everything held, the
    // sample with the earlier time included.
    const QDateTime from = Start.addDays(-1);
    const QDateTime to = Start.addDays(1);
    std::vector<QString> rows;
    history.ForEach(from, to, [&](const ReadingsSample &sample) {
        rows.push_back(ReadingsLog::Row(sample, std::nullopt));
    });
    // Sizes first, as the loop below uses the same index for both lists.
    QCOMPARE(rows.size(), expected.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row] != expected[row])
            QFAIL(qPrintable(QStringLiteral("row %1: %2, taken as %3").arg(row).arg(rows[row], expected[row])));
    }
    const ReadingsHistory::SpanStatistics statistics = history.Over(from, to);
    // Just measured values count. The unused channel comes to 0, and another channel to 17,998,
    // one short of the samples held because of the unanswered read.
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        QCOMPARE(statistics[value].Count, std::size_t(measured[value]));
}

// The test class carries Q_OBJECT inside a .cpp file, so the code moc generates for it has to be
// included here, after the class is defined.
QTEST_MAIN(tst_ReadingsChart)
#include "tst_readingschart.moc"
