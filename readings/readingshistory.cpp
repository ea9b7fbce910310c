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
    entry.Station = sample.Station;
    entry.Tenths = sample.Tenths;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        entry.States[value] = static_cast<std::uint8_t>(sample.States[value]);
    entry.ChannelsError = static_cast<std::uint8_t>(sample.ChannelsError);
    entry.ColdJunctionError = static_cast<std::uint8_t>(sample.ColdJunctionError);
    m_Samples.push_back(entry);
    while (m_Samples.size() > m_Capacity)
        m_Samples.pop_front();
}

void ReadingsHistory::Clear()
{
    m_Samples.clear();
}

// Samples are in time order: the span is found by binary search.
std::pair<ReadingsHistory::Entries::const_iterator, ReadingsHistory::Entries::const_iterator>
ReadingsHistory::Span(const QDateTime &first, const QDateTime &last) const
{
    const auto byTime = [](const Entry &entry, qint64 time) { return entry.Time < time; };
    const auto begin = std::lower_bound(m_Samples.begin(), m_Samples.end(), first.toMSecsSinceEpoch(), byTime);
    const auto end = std::upper_bound(begin, m_Samples.end(), last.toMSecsSinceEpoch(),
                                      [](qint64 time, const Entry &entry) { return time < entry.Time; });
    return {begin, end};
}

void ReadingsHistory::ForEach(const QDateTime &first, const QDateTime &last,
                              const std::function<void(const ReadingsSample &)> &visit) const
{
    const auto [begin, end] = Span(first, last);
    ReadingsSample sample;
    for (auto it = begin; it < end; ++it) {
        sample.Time = QDateTime::fromMSecsSinceEpoch(it->Time);
        sample.Station = it->Station;
        sample.Tenths = it->Tenths;
        for (int value = 0; value < ReadingsSample::ValueCount; ++value)
            sample.States[value] = static_cast<ReadingsSample::ValueState>(it->States[value]);
        sample.ChannelsError = static_cast<RequestError>(it->ChannelsError);
        sample.ColdJunctionError = static_cast<RequestError>(it->ColdJunctionError);
        visit(sample);
    }
}

ReadingsHistory::SpanStatistics ReadingsHistory::Over(const QDateTime &first, const QDateTime &last) const
{
    const auto [begin, end] = Span(first, last);
    SpanStatistics statistics{};
    std::array<double, ReadingsSample::ValueCount> sums{};
    for (auto it = begin; it < end; ++it) {
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            if (!it->Measured(value))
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
