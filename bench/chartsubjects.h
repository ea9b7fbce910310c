#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

struct ReadingsRecord;

// A chart the redraw benchmark draws: its widget, holding a whole record, and
// how a span of time is put on its time axis (as a user's pan or following
// does). Each widget draws the same traces in the same colours and line
// width, smoothed alike; the time axis reads clock time.
struct ChartSubject
{
    QString Name;
    std::unique_ptr<QWidget> Widget;
    std::function<void(const QDateTime &from, const QDateTime &to)> ShowSpan;
    // How the subject holds the record (line series, gaps), for the log.
    QString Holding;

    // The tool's own chart, fed sample by sample.
    static ChartSubject ReadingsChartOf(const ReadingsRecord &record);
    // QCustomPlot alone: eleven graphs filled in one go, gaps as NaN, a
    // fixed value axis.
    static ChartSubject CustomPlotOf(const ReadingsRecord &record);
    // Qt Charts: a QChartView with QLineSeries on a QDateTimeAxis and a fixed
    // value axis. A line series cannot break its line (it drops a NaN point
    // and joins its neighbours), so a trace with gaps is drawn as one series
    // per run of values; with splitAtGaps false, one series per trace that
    // bridges the gaps: the least Qt Charts can draw.
    static ChartSubject QtChartsOf(const ReadingsRecord &record, bool splitAtGaps);
};
