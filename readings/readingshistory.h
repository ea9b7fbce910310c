#pragma once

#include "readingssample.h"

#include <QDateTime>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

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

private:
    // 32 bytes a sample: a day's log opened again is held beside its chart.
    struct Entry
    {
        qint64 Time = 0; // milliseconds since the epoch
        std::array<std::int16_t, ReadingsSample::ValueCount> Tenths{};
        std::uint16_t Measured = 0; // a bit for each value that has a temperature

        bool Has(int value) const { return (Measured >> value & 1U) != 0; }
    };

    std::size_t m_Capacity;
    std::deque<Entry> m_Samples;
};
