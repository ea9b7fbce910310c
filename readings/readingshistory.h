#pragma once

#include "readingssample.h"

#include <QDateTime>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

class ReadingsChart;

// A station's samples as the window holds them, for the statistics over the
// span the chart shows, the markers' and the CSV export of that span. The
// chart's group already keeps each sample's time and values (its points);
// kept here is only what the chart cannot tell: the station, each value's
// state and the requests' errors where a value is missing, and the time a
// sample was taken where the chart draws it at another. A day's log holds
// its samples once, not once for the chart and again for its statistics.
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

    // The samples of the chart's group.
    ReadingsHistory(const ReadingsChart &chart, int group);

    // The sample the chart has just taken as its point.
    void Add(const ReadingsSample &sample, std::uint64_t point);
    // Over the samples from first to last, both included; open sensors and
    // missing values do not count.
    SpanStatistics Over(const QDateTime &first, const QDateTime &last) const;
    // Each sample from first to last, both included, as it was taken.
    void ForEach(const QDateTime &first, const QDateTime &last,
                 const std::function<void(const ReadingsSample &)> &visit) const;

private:
    // Each value's state and the requests' errors; all zero: a whole sample.
    struct Status
    {
        std::array<std::uint8_t, ReadingsSample::ValueCount> States{}; // ReadingsSample::ValueState
        std::uint8_t ChannelsError = 0;                                  // RequestError
        std::uint8_t ColdJunctionError = 0;
        bool operator==(const Status &) const = default;
    };
    // A status holds from its first point until the next run's: an unused
    // channel reports an open sensor in every sample, and costs one run.
    struct Run
    {
        std::uint64_t FirstPoint = 0;
        Status Values;
    };
    // A sample the chart draws later than it was taken (the clock was set
    // back): the time it was taken.
    struct Retimed
    {
        std::uint64_t Point = 0;
        qint64 Time = 0; // milliseconds since the epoch
    };
    static Status StatusOf(const ReadingsSample &sample);
    void ForgetDropped();

    const ReadingsChart *m_Chart;
    int m_Group;
    std::int32_t m_Station = 0;
    std::deque<Run> m_Runs;
    std::deque<Retimed> m_Retimed;
};
