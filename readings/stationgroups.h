#pragma once

#include "readingshistory.h"
#include "readingssample.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class ReadingsChart;

// The stations the readings window shows, each a group of the ten channels
// and the cold junction: its station and hardware number (a continued log may
// hold another module at the same station further down: that is another
// group), its samples for the statistics, its latest sample, and where its
// rows are in the value table. Group n is the chart's group n, whose points
// hold the samples' times and values. One group is there before any sample,
// so the table has its rows from the start; it takes the first station that
// comes.
class StationGroups
{
public:
    struct Group
    {
        std::optional<std::int32_t> Station; // none: not yet taken
        std::optional<std::int32_t> HardwareNumber;
        ReadingsHistory History;
        std::optional<ReadingsSample> Latest;
    };

    explicit StationGroups(const ReadingsChart &chart);

    // The group of this station and module, and whether it is new.
    std::pair<int, bool> GroupFor(std::int32_t station, std::optional<std::int32_t> hardwareNumber);
    // Back to the one group that takes the first station.
    void Reset();
    int Count() const { return static_cast<int>(m_Groups.size()); }
    Group &At(int group) { return m_Groups.at(static_cast<std::size_t>(group)); }
    const Group &At(int group) const { return m_Groups.at(static_cast<std::size_t>(group)); }

    // "站 3 · 硬件编号 24680", for the group's heading in the table.
    QString Label(int group) const;

    // The table: one group's rows are its values; several groups each have a
    // heading row above theirs.
    int RowCount() const;
    int Row(int group, int value) const;
    int HeadingRow(int group) const;
    // The group and value of a row; value -1 for a heading.
    std::pair<int, int> Locate(int row) const;

private:
    const ReadingsChart *m_Chart;
    std::vector<Group> m_Groups;
};
