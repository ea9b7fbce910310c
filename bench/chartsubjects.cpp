/*
 * Builds the chart widgets whose redraws are compared, each loaded with the same record. The
 * helpers turn the record into each library's form: key and value pairs with NaN in the gaps for
 * QCustomPlot, lists of points for Qt Charts. Each factory fills its chart, stores a ShowSpan that
 * captures a raw pointer to the plot or the time axis, and gives the chart to held(), whose widget
 * then owns it. ShowSpan must therefore not be called once the subject's Widget is gone.
 */
#include "chartsubjects.h"

#include "readingschart.h"
#include "readingsrecord.h"

#include <qcustomplot.h>

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int TraceWidth = 1;
constexpr double MsPerSecond = 1000.0;
constexpr double ValueMargin = 1.0;
constexpr int TimeTicks = 5;
const QString TimeFormat = QStringLiteral("hh:mm:ss");

// QCustomPlot's date ticker reads a key as seconds since the epoch, so 1,500 ms becomes 1.5; the
// fraction keeps samples less than a second apart distinct.
double toKey(const QDateTime &time)
{
    return static_cast<double>(time.toMSecsSinceEpoch()) / MsPerSecond;
}

QPen tracePen(int trace)
{
    return QPen(ReadingsChart::TraceColour(trace), TraceWidth);
}

// The record's lowest and highest value, with a degree of room.
std::pair<double, double> valueRange(const ReadingsRecord &record)
{
    // Both start at the opposite extreme, so the first value found replaces both: values 20 and 35
    // give the range 19 to 36. The record needs at least one value, or the two stay crossed.
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    for (const ReadingsChart::SampleValues &sample : record.Values) {
        for (const std::optional<double> &value : sample) {
            if (!value)
                continue;
            lowest = std::min(lowest, *value);
            highest = std::max(highest, *value);
        }
    }
    return {lowest - ValueMargin, highest + ValueMargin};
}

QVector<QCPGraphData> graphData(const ReadingsRecord &record, int trace)
{
    QVector<QCPGraphData> data;
    data.reserve(static_cast<qsizetype>(record.Size()));
    for (std::size_t sample = 0; sample < record.Size(); ++sample) {
        const std::optional<double> &value = record.Values[sample][static_cast<std::size_t>(trace)];
        // A missing value keeps its key and gets NaN, at which a QCPGraph breaks its line; leaving
        // the sample out would join its neighbours.
        data.append(QCPGraphData(toKey(record.Times[sample]), value.value_or(std::nan(""))));
    }
    return data;
}

// The trace's points as Qt Charts takes them, x in milliseconds since the
// epoch: one list per run of values, or one list for the whole trace.
QList<QList<QPointF>> seriesPoints(const ReadingsRecord &record, int trace, bool splitAtGaps)
{
    // One empty list to begin with keeps last() valid. With splitAtGaps, the values 1, 2, gap,
    // gap, 3 give {1, 2} and {3}: the second gap finds the new list still empty and opens no
    // other. Without it they give {1, 2, 3}.
    QList<QList<QPointF>> series(1);
    for (std::size_t sample = 0; sample < record.Size(); ++sample) {
        const std::optional<double> &value = record.Values[sample][static_cast<std::size_t>(trace)];
        if (value)
            series.last().append(QPointF(static_cast<qreal>(record.Times[sample].toMSecsSinceEpoch()), *value));
        else if (splitAtGaps && !series.last().isEmpty())
            series.append(QList<QPointF>());
    }
    // A trace that ends in a gap leaves an empty list behind, and one without values has nothing
    // else; neither should become a series.
    if (series.last().isEmpty())
        series.removeLast();
    return series;
}

// The chart as a window holds it: a child filling a plain widget. Grabbing a
// top-level widget itself costs more than grabbing a child, and differently
// for each kind of widget.
std::unique_ptr<QWidget> held(QWidget *chart)
{
    auto holder = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chart);
    return holder;
}

} // namespace

ChartSubject ChartSubject::ReadingsChartOf(const ReadingsRecord &record)
{
    auto *chart = new ReadingsChart;
    for (std::size_t sample = 0; sample < record.Size(); ++sample)
        chart->AddSample(record.Times[sample], record.Values[sample]);
    QCustomPlot *plot = chart->findChild<QCustomPlot *>();
    ChartSubject subject;
    subject.Name = QStringLiteral("ReadingsChart (QCustomPlot)");
    subject.Holding = QStringLiteral("11 graphs of %1 points, gaps as NaN").arg(record.Size());
    subject.ShowSpan = [plot](const QDateTime &from, const QDateTime &to) {
        plot->xAxis->setRange(toKey(from), toKey(to));
    };
    subject.Widget = held(chart);
    return subject;
}

ChartSubject ChartSubject::CustomPlotOf(const ReadingsRecord &record)
{
    auto *plot = new QCustomPlot;
    for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace) {
        QCPGraph *graph = plot->addGraph();
        graph->setPen(tracePen(trace));
        // The true says that the keys already ascend, so the container skips its sort:
        // record.Times must be in order.
        graph->data()->set(graphData(record, trace), true);
    }
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(TimeFormat);
    plot->xAxis->setTicker(ticker);
    const auto [lowest, highest] = valueRange(record);
    plot->yAxis->setRange(lowest, highest);
    ChartSubject subject;
    subject.Name = QStringLiteral("QCustomPlot alone");
    subject.Holding = QStringLiteral("11 graphs of %1 points, gaps as NaN").arg(record.Size());
    subject.ShowSpan = [plot](const QDateTime &from, const QDateTime &to) {
        plot->xAxis->setRange(toKey(from), toKey(to));
        // Setting the range does not draw by itself. The queued replot waits for the event loop,
        // which timeRedraws runs before it grabs the widget.
        plot->replot(QCustomPlot::rpQueuedReplot);
    };
    subject.Widget = held(plot);
    return subject;
}

ChartSubject ChartSubject::QtChartsOf(const ReadingsRecord &record, bool splitAtGaps)
{
    auto *chart = new QChart;
    chart->legend()->hide();
    auto *timeAxis = new QDateTimeAxis;
    timeAxis->setFormat(TimeFormat);
    timeAxis->setTickCount(TimeTicks);
    auto *valueAxis = new QValueAxis;
    const auto [lowest, highest] = valueRange(record);
    valueAxis->setRange(lowest, highest);
    // A series can attach only to an axis its chart already has, and only once it is in that chart
    // itself, hence the axes first and addSeries before attachAxis. The chart owns both.
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    int seriesCount = 0;
    for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace) {
        for (const QList<QPointF> &points : seriesPoints(record, trace, splitAtGaps)) {
            auto *series = new QLineSeries;
            series->replace(points);
            chart->addSeries(series);
            series->attachAxis(timeAxis);
            series->attachAxis(valueAxis);
            // After addSeries: the chart's theme colours a series it takes.
            series->setPen(tracePen(trace));
            ++seriesCount;
        }
    }
    auto *view = new QChartView(chart);
    // QCustomPlot smooths its graphs by default; the same here.
    view->setRenderHint(QPainter::Antialiasing);
    ChartSubject subject;
    subject.Name = splitAtGaps ? QStringLiteral("Qt Charts, a series per run") : QStringLiteral("Qt Charts, gaps bridged");
    subject.Holding = QStringLiteral("%1 line series, %2 points").arg(seriesCount).arg(record.ValuePoints());
    subject.ShowSpan = [timeAxis](const QDateTime &from, const QDateTime &to) { timeAxis->setRange(from, to); };
    subject.Widget = held(view);
    return subject;
}
