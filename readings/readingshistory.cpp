#include "readingshistory.h"

#include "readingschart.h"
#include "valuepolicy.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TenthsPerDegree = ValuePolicy::TenthsPerDegree;

// The chart holds a measured value as its degrees: the module's tenths
// divided by ten, which multiply back exactly once rounded.
std::int16_t tenthsOf(double degrees)
{
    return static_cast<std::int16_t>(std::lround(degrees * TenthsPerDegree));
}

} // namespace

ReadingsHistory::ReadingsHistory(const ReadingsChart &chart, int group)
    : m_Chart(&chart)
    , m_Group(group)
{
}

ReadingsHistory::Status ReadingsHistory::StatusOf(const ReadingsSample &sample)
{
    Status status;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        status.States[value] = static_cast<std::uint8_t>(sample.States[value]);
    status.ChannelsError = static_cast<std::uint8_t>(sample.ChannelsError);
    status.ColdJunctionError = static_cast<std::uint8_t>(sample.ColdJunctionError);
    return status;
}

void ReadingsHistory::Add(const ReadingsSample &sample, std::uint64_t point)
{
    m_Station = sample.Station;
    ForgetDropped();
    const Status status = StatusOf(sample);
    if (status != (m_Runs.empty() ? Status{} : m_Runs.back().Values))
        m_Runs.push_back({point, status});
    // Compared as keys: a time made from a key would be converted from local
    // time on every comparison, which costs more than the rest of a sample.
    if (m_Chart->PointKey(m_Group, point) != ReadingsChart::KeyOf(sample.Time))
        m_Retimed.push_back({point, sample.Time.toMSecsSinceEpoch()});
}

// The run that holds the chart's oldest point stays, though it began before.
void ReadingsHistory::ForgetDropped()
{
    const std::uint64_t first = m_Chart->FirstPoint(m_Group);
    while (m_Runs.size() > 1 && m_Runs[1].FirstPoint <= first)
        m_Runs.pop_front();
    while (!m_Retimed.empty() && m_Retimed.front().Point < first)
        m_Retimed.pop_front();
}

// The chart's points in the span, each with the run it lies in and its own
// time where it has one: all three are in point order, so the runs and
// times are walked alongside.
void ReadingsHistory::ForEach(const QDateTime &first, const QDateTime &last,
                              const std::function<void(const ReadingsSample &)> &visit) const
{
    auto run = m_Runs.begin();
    auto retimed = m_Retimed.begin();
    ReadingsSample sample;
    sample.Station = m_Station;
    m_Chart->ForEachSample(m_Group, first, last,
                           [&](std::uint64_t point, double key, const ReadingsChart::PointValues &values) {
        while (run != m_Runs.end() && std::next(run) != m_Runs.end() && std::next(run)->FirstPoint <= point)
            ++run;
        const bool inRun = run != m_Runs.end() && run->FirstPoint <= point;
        const Status status = inRun ? run->Values : Status{};
        while (retimed != m_Retimed.end() && retimed->Point < point)
            ++retimed;
        const bool ownTime = retimed != m_Retimed.end() && retimed->Point == point;
        sample.Time = ownTime ? QDateTime::fromMSecsSinceEpoch(retimed->Time) : ReadingsChart::TimeOfKey(key);
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            const double degrees = values[static_cast<std::size_t>(value)];
            sample.Tenths[value] = std::isnan(degrees) ? 0 : tenthsOf(degrees);
            sample.States[value] = static_cast<ReadingsSample::ValueState>(status.States[value]);
        }
        sample.ChannelsError = static_cast<RequestError>(status.ChannelsError);
        sample.ColdJunctionError = static_cast<RequestError>(status.ColdJunctionError);
        visit(sample);
    });
}

ReadingsHistory::SpanStatistics ReadingsHistory::Over(const QDateTime &first, const QDateTime &last) const
{
    SpanStatistics statistics{};
    std::array<double, ReadingsSample::ValueCount> sums{};
    m_Chart->ForEachSample(m_Group, first, last,
                           [&](std::uint64_t, double, const ReadingsChart::PointValues &values) {
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            // The chart holds only the measured values; the rest are NaN.
            const double degrees = values[static_cast<std::size_t>(value)];
            if (std::isnan(degrees))
                continue;
            const std::int16_t tenths = tenthsOf(degrees);
            Statistics &s = statistics[value];
            s.MinimumTenths = s.Count == 0 ? tenths : std::min(s.MinimumTenths, tenths);
            s.MaximumTenths = s.Count == 0 ? tenths : std::max(s.MaximumTenths, tenths);
            sums[value] += tenths;
            ++s.Count;
        }
    });
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        if (statistics[value].Count > 0)
            statistics[value].MeanTenths = sums[value] / static_cast<double>(statistics[value].Count);
    }
    return statistics;
}
