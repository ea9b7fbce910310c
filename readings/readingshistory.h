#pragma once

#include "readingssample.h"

#include <QDateTime>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

// The samples the window holds, for the statistics over the span the chart
// shows: the oldest go when the cap is reached, as the chart's points do.
class ReadingsHistory
{
public:
    struct Statistics
    {
        std::int16_t MinimumTenths = 0;
        std::int16_t MaximumTenths = 0;
        double MeanTenths = 0;
        std::size_t Count = 0; // measured values in the span; 0: none
    };
    using SpanStatistics = std::array<Statistics, ReadingsSample::ValueCount>;

    explicit ReadingsHistory(std::size_t capacity);

    void Add(const ReadingsSample &sample);
    void Clear();
    std::size_t Size() const { return m_Samples.size(); }
    // Over the samples from first to last, both included; open sensors and
    // missing values do not count.
    SpanStatistics Over(const QDateTime &first, const QDateTime &last) const;
    // Each sample from first to last, both included, as it was taken.
    void ForEach(const QDateTime &first, const QDateTime &last,
                 const std::function<void(const ReadingsSample &)> &visit) const;

private:
    // What a log row needs of a sample, in half the sample's room: the
    // window holds hours of them.
    struct Entry
    {
        qint64 Time = 0; // milliseconds since the epoch
        std::int32_t Station = 0;
        std::array<std::int16_t, ReadingsSample::ValueCount> Tenths{};
        std::array<std::uint8_t, ReadingsSample::ValueCount> States{}; // ReadingsSample::ValueState
        std::uint8_t ChannelsError = 0;                                  // RequestError
        std::uint8_t ColdJunctionError = 0;

        bool Measured(int value) const
        {
            return static_cast<ReadingsSample::ValueState>(States[value]) == ReadingsSample::ValueState::Measured;
        }
    };
    using Entries = std::deque<Entry>;
    std::pair<Entries::const_iterator, Entries::const_iterator> Span(const QDateTime &first,
                                                                     const QDateTime &last) const;

    std::size_t m_Capacity;
    Entries m_Samples;
};
