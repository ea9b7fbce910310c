/*
 * Maps each pair of station and hardware number to a group index, and each group index to rows of
 * the value table. Groups are only appended until Reset, so an index holds until then. Row numbers
 * do not: all of them shift once a second group brings in the headings.
 */
#include "stationgroups.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// A heading and the values, per group when there are several.
constexpr int GroupRows = ReadingsSample::ValueCount + 1;

} // namespace

StationGroups::StationGroups(const ReadingsChart &chart)
    : m_Chart(&chart)
{
    Reset();
}

void StationGroups::Reset()
{
    m_Groups.clear();
    m_Groups.push_back({std::nullopt, std::nullopt, ReadingsHistory(*m_Chart, 0), std::nullopt});
}

std::pair<int, bool> StationGroups::GroupFor(std::int32_t station, std::optional<std::int32_t> hardwareNumber)
{
    const auto same = [&](const Group &group) {
        return group.Station == station && group.HardwareNumber == hardwareNumber;
    };
    const auto found = std::find_if(m_Groups.begin(), m_Groups.end(), same);
    if (found != m_Groups.end())
        return {static_cast<int>(found - m_Groups.begin()), false};
    Group &first = m_Groups.front();
    // The group Reset made is filled here and not reported as new, since it already has its rows.
    if (!first.Station) {
        first.Station = station;
        first.HardwareNumber = hardwareNumber;
        return {0, false};
    }
    // Count() is read before the append, so the history gets the index the new group will have.
    // The append may move the groups: references from At do not outlive it.
    m_Groups.push_back({station, hardwareNumber, ReadingsHistory(*m_Chart, Count()), std::nullopt});
    return {Count() - 1, true};
}

QString StationGroups::Label(int group) const
{
    const Group &g = At(group);
    QString label = QCoreApplication::translate("StationGroups", "站 %1").arg(g.Station.value_or(0));
    if (g.HardwareNumber)
        label += QCoreApplication::translate("StationGroups", " · 硬件编号 %1").arg(*g.HardwareNumber);
    return label;
}

int StationGroups::RowCount() const
{
    return Count() == 1 ? ReadingsSample::ValueCount : Count() * GroupRows;
}

int StationGroups::Row(int group, int value) const
{
    return Count() == 1 ? value : group * GroupRows + 1 + value;
}

int StationGroups::HeadingRow(int group) const
{
    return Count() == 1 ? -1 : group * GroupRows;
}

std::pair<int, int> StationGroups::Locate(int row) const
{
    if (Count() == 1)
        return {0, row};
    // With eleven values a group takes twelve rows: row 15 is group 1, value 2, and row 12 gives
    // -1, its heading.
    return {row / GroupRows, row % GroupRows - 1};
}
