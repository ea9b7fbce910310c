#include "readingshistory.h"

#include <algorithm>

ReadingsHistory::ReadingsHistory(std::size_t capacity)
    : m_Capacity(capacity)
{
}

void ReadingsHistory::Add(const ReadingsSample &sample)
{
    Entry entry;
    entry.Time = sample.Time.toMSecsSinceEpoch();
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        if (sample.States[value] != ReadingsSample::ValueState::Measured)
            continue;
        entry.Tenths[value] = sample.Tenths[value];
        entry.Measured |= static_cast<std::uint16_t>(1U << value);
    }
    m_Samples.push_back(entry);
    while (m_Samples.size() > m_Capacity)
        m_Samples.pop_front();
}

void ReadingsHistory::Clear()
{
    m_Samples.clear();
}

ReadingsHistory::SpanStatistics ReadingsHistory::Over(const QDateTime &first, const QDateTime &last) const
{
    // Samples are in time order: the span is found by binary search.
    const auto byTime = [](const Entry &entry, qint64 time) { return entry.Time < time; };
    const auto begin = std::lower_bound(m_Samples.begin(), m_Samples.end(), first.toMSecsSinceEpoch(), byTime);
    const auto end = std::upper_bound(m_Samples.begin(), m_Samples.end(), last.toMSecsSinceEpoch(),
                                      [](qint64 time, const Entry &entry) { return time < entry.Time; });
    SpanStatistics statistics{};
    std::array<double, ReadingsSample::ValueCount> sums{};
    for (auto it = begin; it < end; ++it) {
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            if (!it->Has(value))
                continue;
            const std::int16_t tenths = it->Tenths[value];
            Statistics &s = statistics[value];
            s.MinimumTenths = s.Count == 0 ? tenths : std::min(s.MinimumTenths, tenths);
            s.MaximumTenths = s.Count == 0 ? tenths : std::max(s.MaximumTenths, tenths);
            sums[value] += tenths;
            ++s.Count;
        }
    }
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        if (statistics[value].Count > 0)
            statistics[value].MeanTenths = sums[value] / static_cast<double>(statistics[value].Count);
    }
    return statistics;
}
