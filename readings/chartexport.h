#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QCPLegend;
class QCPTextElement;
class QCustomPlot;
class ReadingsChart;
class StationGroups;
class ReadingsLimits;

// The chart for a report: a picture with a title line (station, hardware
// number, the span shown) and a legend of the traces shown, at a size of the
// user's choice, as PNG or PDF; and the samples of the span shown as CSV in
// the readings log's own columns, so that it can be read like a log.
class ChartExport
{
    Q_DECLARE_TR_FUNCTIONS(ChartExport)

public:
    enum class Format { Png, Pdf, Csv };

    // A page's width in a report at a screen's detail.
    static constexpr QSize DefaultSize{1600, 900};
    static constexpr QSize SmallestSize{320, 200};
    static constexpr QSize LargestSize{8000, 8000};

    struct Source
    {
        std::int32_t Station = 0;
        std::optional<std::int32_t> HardwareNumber;
    };

    // By the file's suffix; nullopt for none of these.
    static std::optional<Format> FormatOf(const QString &path);
    // Every station shown, in the chart's group order.
    using Sources = std::vector<Source>;
    static QString TitleText(const Sources &sources, const QDateTime &first, const QDateTime &last);

    // False with a sentence for the user when the file cannot be written.
    static bool SavePicture(ReadingsChart &chart, const Sources &sources, const QString &path, QSize size,
                            QString *error);
    // A file is written whole or not at all: a full disk leaves no half
    // file. A device or a pipe is written to, never replaced.
    // Every group's samples in time order, as the log interleaves them.
    static bool SaveCsv(const StationGroups &groups, const ReadingsChart &chart, const ReadingsLimits &limits,
                        const QString &path, QString *error);

    // The plot dressed for a report while this lives: the title above, the
    // legend of the traces shown below, one row of them. Undone after.
    class ReportLayout
    {
    public:
        ReportLayout(QCustomPlot *plot, const QString &title);
        ~ReportLayout();
        ReportLayout(const ReportLayout &) = delete;
        ReportLayout &operator=(const ReportLayout &) = delete;

    private:
        QCustomPlot *m_Plot;
        QCPTextElement *m_Title;
    };
};
