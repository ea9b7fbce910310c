/*
 * Draws a dashed line for each limit of a visible trace and counts the sample values beyond a
 * limit. Limits, stations and visibility lead to the same full rebuild: UpdateLines discards the
 * old lines, makes new ones through AddLine and hands their levels to the chart for its value
 * axis. Counting runs apart from the drawing: Note checks a sample and adds to m_Counts, which
 * Count and Summary read. New limits redraw the lines but leave the counts standing until
 * ResetCounts.
 */
#include "chartlimits.h"

#include "readingschart.h"
#include "valuepolicy.h"

#include <qcustomplot.h>

#include <QStringList>

#include <algorithm>

namespace {

constexpr double TenthsPerDegree = ValuePolicy::TenthsPerDegree;
constexpr int LimitLineWidth = 1;
const QColor AboveColour(0xff, 0xc8, 0xc8);
const QColor BelowColour(0xc8, 0xdc, 0xff);

} // namespace

ChartLimits::ChartLimits(ReadingsChart *chart)
    : QObject(chart)
    , m_Chart(chart)
{
}

void ChartLimits::SetLimits(const ReadingsLimits &limits)
{
    m_Limits = limits;
    UpdateLines();
}

void ChartLimits::SetStations(const std::vector<std::int32_t> &stations)
{
    // The same stations cost no rebuild. Order matters in the comparison, since the position in
    // the list is the chart's group index.
    if (m_Stations == stations)
        return;
    m_Stations = stations;
    UpdateLines();
}

void ChartLimits::UpdateLines()
{
    QCustomPlot *plot = m_Chart->Plot();
    // removeItem also deletes the item, so the pointers in m_Lines must not be used again before
    // the clear below.
    for (QCPItemStraightLine *line : m_Lines)
        plot->removeItem(line);
    m_Lines.clear();
    std::vector<double> levels;
    // The chart's groups and the station list are set separately and may differ in length; a group
    // without a station gets no lines.
    const int groups = std::min(m_Chart->GroupCount(), static_cast<int>(m_Stations.size()));
    for (int group = 0; group < groups; ++group) {
        for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace) {
            if (!m_Chart->TraceVisible(trace, group))
                continue;
            const ReadingsLimits::Limit limit = m_Limits.Get({m_Stations[static_cast<std::size_t>(group)], trace});
            for (const auto &tenths : {limit.LowTenths, limit.HighTenths}) {
                if (!tenths)
                    continue;
                AddLine(trace, group, *tenths);
                levels.push_back(*tenths / TenthsPerDegree);
            }
        }
    }
    // A limit is set to be seen: an axis fitted to the data alone could leave
    // the line above or below the chart.
    m_Chart->SetLevelsShown(std::move(levels));
}

void ChartLimits::AddLine(int trace, int group, std::int16_t tenths)
{
    auto *line = new QCPItemStraightLine(m_Chart->Plot());
    line->setObjectName(QStringLiteral("limit %1 %2").arg(m_Chart->TraceLabel(trace, group)).arg(tenths));
    line->setPen(QPen(ReadingsChart::TraceColour(trace), LimitLineWidth, Qt::DashLine));
    line->setSelectable(false);
    const double degrees = tenths / TenthsPerDegree;
    // Only x becomes a ratio of the axis rect, 0 at its left edge and 1 at its right, while y
    // stays in degrees. The line so spans the chart however the time axis is scrolled or zoomed.
    line->point1->setTypeX(QCPItemPosition::ptAxisRectRatio);
    line->point2->setTypeX(QCPItemPosition::ptAxisRectRatio);
    line->point1->setCoords(0, degrees);
    line->point2->setCoords(1, degrees);
    m_Lines.push_back(line);
}

ReadingsLimits::Crossings ChartLimits::Note(const ReadingsSample &sample)
{
    const ReadingsLimits::Crossings crossings = m_Limits.Check(sample);
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        // A missing entry starts at zero. One sample can raise several counts, one for each value
        // beyond its limit, whether or not that trace is shown.
        if (crossings[value] != ReadingsLimits::Crossing::None)
            ++m_Counts[{ReadingsTrace{sample.Station, value}, crossings[value]}];
    }
    return crossings;
}

std::size_t ChartLimits::Count(const ReadingsTrace &trace, ReadingsLimits::Crossing crossing) const
{
    const auto found = m_Counts.find({trace, crossing});
    return found == m_Counts.end() ? 0 : found->second;
}

void ChartLimits::ResetCounts()
{
    m_Counts.clear();
}

QString ChartLimits::Summary() const
{
    QStringList parts;
    for (const auto &[key, count] : m_Counts) {
        const auto &[trace, crossing] = key;
        // The station named where several share the chart.
        const QString name = m_Stations.size() > 1
                                 ? tr("站 %1 %2").arg(trace.Station).arg(ReadingsChart::TraceName(trace.Value))
                                 : ReadingsChart::TraceName(trace.Value);
        parts << (crossing == ReadingsLimits::Crossing::Above ? tr("%1 高于上限 %2 次") : tr("%1 低于下限 %2 次"))
                     .arg(name)
                     .arg(count);
    }
    return parts.isEmpty() ? QString() : tr("超限: %1").arg(parts.join(QStringLiteral(", ")));
}

QColor ChartLimits::CrossingColour(ReadingsLimits::Crossing crossing)
{
    switch (crossing) {
    case ReadingsLimits::Crossing::Above: return AboveColour;
    case ReadingsLimits::Crossing::Below: return BelowColour;
    case ReadingsLimits::Crossing::None: break;
    }
    return QColor();
}
