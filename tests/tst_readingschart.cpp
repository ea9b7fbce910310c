#include "readingschart.h"

#include <qcustomplot.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <set>

namespace {

constexpr QSize ChartSize(900, 450);
constexpr int SpanMs = 60000;
constexpr int WheelStep = 120;
constexpr int DragPixels = 200;
// Far more wheel steps than any zoom limit needs to be reached.
constexpr int ManyWheelSteps = 60;
constexpr double RoomTemperature = 20.0;
constexpr int Hot = 500;
constexpr int Recorded = 120;
constexpr int FastestMs = 100;
constexpr int HueTolerance = 4;
constexpr int LeastSaturation = 64;

// In UTC: no time-zone look-up for each of the many samples.
const QDateTime Start(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);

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
    for (int second = from; second < from + count; ++second)
        chart.AddSample(Start.addSecs(second), allAt(RoomTemperature + second % 10));
}

QCustomPlot *plotOf(ReadingsChart &chart)
{
    return chart.findChild<QCustomPlot *>();
}

qint64 spanMs(const ReadingsChart &chart)
{
    const auto [from, to] = chart.VisibleSpan();
    return from.msecsTo(to);
}

// The value axis as the next redraw leaves it.
QCPRange valueAxisAfterRedraw(ReadingsChart &chart)
{
    QCustomPlot *plot = plotOf(chart);
    plot->replot();
    return plot->yAxis->range();
}

bool containsHue(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.hsvSaturation() >= LeastSaturation && std::abs(pixel.hsvHue() - colour.hsvHue()) <= HueTolerance)
                return true;
        }
    }
    return false;
}

void wheel(QCustomPlot *plot, int steps)
{
    const QPointF at = plot->axisRect()->rect().center();
    QWheelEvent event(at, plot->mapToGlobal(at), QPoint(), QPoint(0, steps * WheelStep), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &event);
}

void drag(QCustomPlot *plot, int pixels)
{
    const QPoint from = plot->axisRect()->rect().center();
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(plot, from + QPoint(pixels, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, from + QPoint(pixels, 0));
}

} // namespace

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
    void savePng();

private:
    std::unique_ptr<ReadingsChart> m_Chart;
};

void tst_ReadingsChart::init()
{
    m_Chart = std::make_unique<ReadingsChart>();
    m_Chart->resize(ChartSize);
    m_Chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_Chart.get()));
    plotOf(*m_Chart)->replot();
}

void tst_ReadingsChart::cleanup()
{
    m_Chart.reset();
}

void tst_ReadingsChart::namesAndColours()
{
    QCOMPARE(ReadingsChart::TraceName(0), QStringLiteral("CH1"));
    QCOMPARE(ReadingsChart::TraceName(9), QStringLiteral("CH10"));
    QCOMPARE(ReadingsChart::TraceName(ReadingsChart::ColdJunctionTrace), QStringLiteral("冷端"));
    QCOMPARE(ReadingsChart::TraceName(ReadingsChart::TraceCount), QString());
    std::set<QRgb> colours;
    for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace) {
        QVERIFY(ReadingsChart::TraceColour(trace).isValid());
        colours.insert(ReadingsChart::TraceColour(trace).rgb());
        QCOMPARE(plotOf(*m_Chart)->graph(trace)->pen().color(), ReadingsChart::TraceColour(trace));
    }
    QCOMPARE(colours.size(), std::size_t(ReadingsChart::TraceCount));
    QVERIFY(!ReadingsChart::TraceColour(-1).isValid());
}

void tst_ReadingsChart::gapsStayGaps()
{
    constexpr int Trace = 2;
    ReadingsChart::SampleValues open = allAt(RoomTemperature);
    open[Trace] = std::nullopt;
    ReadingsChart::SampleValues infinite = allAt(RoomTemperature);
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
    QCOMPARE(graph->dataCount(), 4);
    QVERIFY(std::isnan((graph->data()->constBegin() + 1)->value));
    QVERIFY(std::isnan((graph->data()->constBegin() + 2)->value));

    // The value axis is fitted around the values, never the gap.
    const QCPRange values = valueAxisAfterRedraw(*m_Chart);
    QVERIFY(std::isfinite(values.lower) && std::isfinite(values.upper));
    QVERIFY(values.contains(RoomTemperature) && values.contains(RoomTemperature + 1));
    QVERIFY(values.size() < Hot);
}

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

    QVERIFY(!m_Chart->TraceVisible(ReadingsChart::TraceCount));
}

void tst_ReadingsChart::followingMovesWithSamples()
{
    QVERIFY(m_Chart->Following());
    QCOMPARE(spanMs(*m_Chart), SpanMs);
    QSignalSpy spanChanged(m_Chart.get(), &ReadingsChart::VisibleSpanChanged);
    constexpr int Seconds = 100;
    addSeconds(*m_Chart, 0, Seconds);
    QVERIFY(spanChanged.count() >= Seconds - 1);
    const auto [from, to] = m_Chart->VisibleSpan();
    QCOMPARE(to, Start.addSecs(Seconds - 1));
    QCOMPARE(from.msecsTo(to), SpanMs);
    QVERIFY(m_Chart->Following());
}

void tst_ReadingsChart::userMoveStopsFollowing_data()
{
    QTest::addColumn<bool>("byWheel");
    QTest::newRow("zoom by wheel") << true;
    QTest::newRow("pan by drag") << false;
}

void tst_ReadingsChart::userMoveStopsFollowing()
{
    QFETCH(bool, byWheel);
    addSeconds(*m_Chart, 0, Recorded);
    QSignalSpy followingChanged(m_Chart.get(), &ReadingsChart::FollowingChanged);
    QSignalSpy spanChanged(m_Chart.get(), &ReadingsChart::VisibleSpanChanged);
    const auto followed = m_Chart->VisibleSpan();

    if (byWheel)
        wheel(plotOf(*m_Chart), 1);
    else
        drag(plotOf(*m_Chart), DragPixels);

    QVERIFY(!m_Chart->Following());
    QCOMPARE(followingChanged.count(), 1);
    QCOMPARE(followingChanged.at(0).at(0).toBool(), false);
    QVERIFY(spanChanged.count() >= 1);
    const auto moved = m_Chart->VisibleSpan();
    QVERIFY(moved != followed);
    if (byWheel) {
        QVERIFY(spanMs(*m_Chart) < SpanMs);
    } else {
        QCOMPARE(spanMs(*m_Chart), SpanMs);
        QVERIFY(moved.second < followed.second);
    }

    // New samples leave the user's view where it is.
    constexpr int More = 5;
    addSeconds(*m_Chart, Recorded, More);
    QCOMPARE(m_Chart->VisibleSpan(), moved);

    // Back to the newest, with the width the user chose.
    const qint64 width = spanMs(*m_Chart);
    m_Chart->SetFollowing(true);
    QVERIFY(m_Chart->Following());
    QCOMPARE(followingChanged.count(), 2);
    QCOMPARE(m_Chart->VisibleSpan().second, Start.addSecs(Recorded + More - 1));
    QCOMPARE(spanMs(*m_Chart), width);
    addSeconds(*m_Chart, Recorded + More, 1);
    QCOMPARE(m_Chart->VisibleSpan().second, Start.addSecs(Recorded + More));
}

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
    for (int step = 0; step != steps; step += direction)
        wheel(plotOf(*m_Chart), direction);
    QVERIFY(!m_Chart->Following());
    QCOMPARE(spanMs(*m_Chart), expectedMs);
    if (steps < 0)
        QCOMPARE(m_Chart->VisibleSpan().second, Start.addSecs(recordedSeconds - 1));
}

void tst_ReadingsChart::dateShownAcrossMidnight_data()
{
    QTest::addColumn<QDateTime>("newest");
    QTest::addColumn<bool>("dateShown");
    const QDate day(2024, 3, 1);
    QTest::newRow("within a day") << QDateTime(day, QTime(23, 58)) << false;
    QTest::newRow("across midnight") << QDateTime(day.addDays(1), QTime(0, 0, 30)) << true;
}

void tst_ReadingsChart::dateShownAcrossMidnight()
{
    QFETCH(QDateTime, newest);
    QFETCH(bool, dateShown);
    m_Chart->AddSample(newest, allAt(RoomTemperature));
    auto ticker = plotOf(*m_Chart)->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    QVERIFY(ticker);
    QVERIFY(ticker->dateTimeFormat().contains(QStringLiteral("hh:mm:ss")));
    QCOMPARE(ticker->dateTimeFormat().contains(QStringLiteral("yyyy")), dateShown);
}

void tst_ReadingsChart::redrawsCoalesce()
{
    QCustomPlot *plot = plotOf(*m_Chart);
    QSignalSpy redraws(plot, &QCustomPlot::afterReplot);
    addSeconds(*m_Chart, 0, 10);
    m_Chart->SetTraceVisible(1, false);
    QCOMPARE(redraws.count(), 0);
    QTRY_COMPARE(redraws.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(redraws.count(), 1);
}

void tst_ReadingsChart::clearStartsOver()
{
    addSeconds(*m_Chart, 0, Recorded);
    wheel(plotOf(*m_Chart), 1);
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
    QCOMPARE(valueAxisAfterRedraw(*m_Chart), QCPRange(0, 100));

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
    m_Chart->SetFollowing(false);
    ReadingsChart::SampleValues values = allAt(RoomTemperature);
    std::size_t mostHeld = 0;
    for (int sample = 0; sample < Total; ++sample) {
        values[0] = sample;
        // A gap now and then in the cold junction.
        values[ReadingsChart::ColdJunctionTrace] =
            sample % GapEvery == 0 ? std::nullopt : std::optional<double>(RoomTemperature);
        m_Chart->AddSample(Start.addMSecs(qint64(sample) * FastestMs), values);
        mostHeld = std::max(mostHeld, m_Chart->SampleCount());
    }

    QCOMPARE(mostHeld, ReadingsChart::MaxSamples);
    QCustomPlot *plot = plotOf(*m_Chart);
    for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace)
        QCOMPARE(plot->graph(trace)->dataCount(), Cap);
    const auto first = m_Chart->TracePoints(0);
    QCOMPARE(first.size(), ReadingsChart::MaxSamples);
    QCOMPARE(first.front().first, Start.addMSecs(qint64(Beyond) * FastestMs));
    QCOMPARE(first.back().first, Start.addMSecs(qint64(Total - 1) * FastestMs));
    // The newest in order and without holes after the room was given back.
    int expected = Beyond;
    for (const auto &[time, value] : first) {
        if (value != expected++)
            QFAIL(qPrintable(QStringLiteral("%1 found where %2 belongs").arg(value).arg(expected - 1)));
    }
    const QSharedPointer<QCPGraphDataContainer> coldJunction = plot->graph(ReadingsChart::ColdJunctionTrace)->data();
    expected = Beyond;
    for (auto point = coldJunction->constBegin(); point != coldJunction->constEnd(); ++point) {
        if (std::isnan(point->value) != (expected++ % GapEvery == 0))
            QFAIL("a gap of the cold junction moved");
    }
}

void tst_ReadingsChart::savePng()
{
    // Each trace on a level of its own, so that none hides another.
    for (int second = 0; second < Recorded; ++second) {
        ReadingsChart::SampleValues values;
        for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace)
            values[std::size_t(trace)] = RoomTemperature + trace;
        m_Chart->AddSample(Start.addSecs(second), values);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    QVERIFY(m_Chart->SavePng(path));
    QImage image;
    QVERIFY(image.load(path, "PNG"));
    QCOMPARE(image.size(), m_Chart->size());
    // Traces drawn: the hue of the first trace is somewhere in the picture
    // (a smoothed line blends its colour towards the white ground, which
    // keeps its hue).
    QVERIFY(containsHue(image, ReadingsChart::TraceColour(0)));

    QVERIFY(!m_Chart->SavePng(dir.filePath(QStringLiteral("missing/chart.png"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/chart.png"))));
}

QTEST_MAIN(tst_ReadingsChart)
#include "tst_readingschart.moc"
