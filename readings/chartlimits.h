#pragma once

#include "readingslimits.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class QCPItemStraightLine;
class ReadingsChart;

// The user's limits on the chart: a dashed line in the trace's colour at
// each limit of a shown trace, and the count of samples beyond them since
// the chart was last cleared. The rule of what is beyond is ReadingsLimits'.
class ChartLimits : public QObject
{
    Q_OBJECT

public:
    explicit ChartLimits(ReadingsChart *chart);

    const ReadingsLimits &Limits() const { return m_Limits; }
    void SetLimits(const ReadingsLimits &limits);
    // The station whose traces each group of the chart shows, in the
    // chart's group order.
    void SetStations(const std::vector<std::int32_t> &stations);
    void SetStation(std::int32_t station) { SetStations({station}); }
    // The first group's station: the one limits are set for by default.
    std::int32_t Station() const { return m_Stations.empty() ? 0 : m_Stations.front(); }
    // Lines follow the traces shown.
    void UpdateLines();

    // Counts the sample's values beyond a limit.
    ReadingsLimits::Crossings Note(const ReadingsSample &sample);
    std::size_t Count(const ReadingsTrace &trace, ReadingsLimits::Crossing crossing) const;
    void ResetCounts();
    // "超限: CH3 高于上限 12 次", for the status line; empty when none.
    QString Summary() const;

    // The ground of a table cell showing a value with this crossing.
    static QColor CrossingColour(ReadingsLimits::Crossing crossing);

private:
    void AddLine(int trace, int group, std::int16_t tenths);

    ReadingsChart *m_Chart;
    ReadingsLimits m_Limits;
    std::vector<std::int32_t> m_Stations{0};
    std::vector<QCPItemStraightLine *> m_Lines;
    std::map<std::pair<ReadingsTrace, ReadingsLimits::Crossing>, std::size_t> m_Counts;
};
