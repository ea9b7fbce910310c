/*
 * Writes what the chart shows to a file: a PNG or PDF picture, or a CSV of the samples behind it.
 * Both paths take their time span from the chart's VisibleSpan, so the file covers the range on
 * screen. The picture is drawn from the live plot, which a ReportLayout rearranges for the length
 * of the save and puts back when it is destroyed. The CSV bypasses the plot and reads each group's
 * history. Failures come back as false, with a sentence in the error string if the caller passed
 * one.
 */
#include "chartexport.h"

#include "csvrowfile.h"
#include "readingschart.h"
#include "readingshistory.h"
#include "readingslog.h"
#include "stationgroups.h"

#include <qcustomplot.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString SpanFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
constexpr int TitlePointSizeIncrease = 2;
// The legend's row takes only the height its line needs.
constexpr double LegendRowStretch = 0.001;
constexpr int TitleRow = 0;

QString savingFailed(const QString &path, const QString &reason)
{
    return ChartExport::tr("无法保存 %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

// Only the text after the last dot counts, in either case: "run.csv.PNG" is a Png, and a name
// without a suffix gives nullopt.
std::optional<ChartExport::Format> ChartExport::FormatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return Format::Png;
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    return std::nullopt;
}

QString ChartExport::TitleText(const Sources &sources, const QDateTime &first, const QDateTime &last)
{
    QStringList stations;
    for (const Source &source : sources) {
        QString station = tr("站地址 %1").arg(source.Station);
        if (source.HardwareNumber)
            station += QStringLiteral("   ") + tr("硬件编号 %1").arg(*source.HardwareNumber);
        stations << station;
    }
    QStringList parts{stations.join(QStringLiteral(" · "))};
    parts << tr("%1 至 %2").arg(first.toString(SpanFormat), last.toString(SpanFormat));
    return parts.join(QStringLiteral("   "));
}

bool ChartExport::SavePicture(ReadingsChart &chart, const Sources &sources, const QString &path, QSize size,
                              QString *error)
{
    const std::optional<Format> format = FormatOf(path);
    // Width and height are clamped separately, so a size outside the bounds can come out with
    // other proportions.
    const QSize bounded = size.expandedTo(SmallestSize).boundedTo(LargestSize);
    const auto [first, last] = chart.VisibleSpan();
    bool saved = false;
    {
        // The block bounds the report layout's life: its destructor gives the plot its legend back
        // before the result is looked at.
        const ReportLayout report(chart.Plot(), TitleText(sources, first, last));
        if (format == Format::Pdf)
            saved = chart.Plot()->savePdf(path, bounded.width(), bounded.height());
        else if (format == Format::Png)
            saved = chart.Plot()->savePng(path, bounded.width(), bounded.height());
    }
    // A csv or unknown suffix skips both branches above and ends here, with the sentence asking
    // for PNG or PDF.
    if (!saved && error)
        *error = savingFailed(path, format ? tr("无法写入文件") : tr("请选择 PNG 或 PDF 文件"));
    return saved;
}

bool ChartExport::SaveCsv(const StationGroups &groups, const ReadingsChart &chart, const ReadingsLimits &limits,
                          const QString &path, QString *error)
{
    const auto [first, last] = chart.VisibleSpan();
    // Each row keeps its time beside its text, because the groups are read one after another and
    // must then be merged into one sequence by time.
    std::vector<std::pair<QDateTime, QString>> rows;
    for (int group = 0; group < groups.Count(); ++group) {
        const StationGroups::Group &g = groups.At(group);
        g.History.ForEach(first, last, [&](const ReadingsSample &sample) {
            rows.emplace_back(sample.Time, ReadingsLog::Row(sample, g.HardwareNumber, &limits));
        });
    }
    // Stable: samples of one time keep the groups' order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray text = ReadingsLog::HeaderRow().toUtf8() + CsvRowFile::LineEnd();
    for (const auto &row : rows)
        text += row.second.toUtf8() + CsvRowFile::LineEnd();
    // A device or a pipe is written as it is: a new file renamed over it
    // would put a plain file in its place.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        QFile device(path);
        // QFile buffers its writes, so success is told only after the flush; a short write counts
        // as a failure too.
        if (device.open(QIODevice::WriteOnly) && device.write(text) == text.size() && device.flush())
            return true;
        if (error)
            *error = savingFailed(path, device.errorString());
        return false;
    }
    // QSaveFile writes to a temporary file that replaces the target at commit, so a failed save
    // leaves an earlier file of that name intact.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    if (error)
        *error = savingFailed(path, file.errorString());
    return false;
}

ChartExport::ReportLayout::ReportLayout(QCustomPlot *plot, const QString &title)
    : m_Plot(plot)
    , m_Title(new QCPTextElement(plot, title))
{
    QFont font = m_Title->font();
    font.setPointSize(font.pointSize() + TitlePointSizeIncrease);
    font.setBold(true);
    m_Title->setFont(font);
    m_Title->setObjectName(QStringLiteral("reportTitle"));
    // Inserting a row at the top moves the existing rows down and leaves an empty cell for the
    // title.
    plot->plotLayout()->insertRow(TitleRow);
    plot->plotLayout()->addElement(TitleRow, 0, m_Title);
    QCPLegend *legend = plot->legend;
    // An element sits in one layout at a time; take releases the legend without deleting it.
    plot->axisRect()->insetLayout()->take(legend);
    // Read after the title's row went in, so the index is the first one past the end and
    // addElement grows the grid by a row.
    const int legendRow = plot->plotLayout()->rowCount();
    plot->plotLayout()->addElement(legendRow, 0, legend);
    plot->plotLayout()->setRowStretchFactor(legendRow, LegendRowStretch);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(ReadingsChart::TraceCount);
    // Emptied first, so that the legend lists each visible trace once and no hidden one.
    legend->clearItems();
    for (int trace = 0; trace < plot->graphCount(); ++trace) {
        if (plot->graph(trace)->visible())
            plot->graph(trace)->addToLegend();
    }
    legend->setVisible(true);
}

ChartExport::ReportLayout::~ReportLayout()
{
    QCPLegend *legend = m_Plot->legend;
    legend->setVisible(false);
    // Hidden, its items would still be laid out at every redraw.
    legend->clearItems();
    // The legend is taken, since the plot goes on using it, while remove deletes the title made
    // for this report. Simplify then drops the two emptied rows.
    m_Plot->plotLayout()->take(legend);
    m_Plot->plotLayout()->remove(m_Title);
    m_Plot->plotLayout()->simplify();
    m_Plot->axisRect()->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    m_Plot->replot(QCustomPlot::rpQueuedReplot);
}
