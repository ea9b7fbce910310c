#pragma once

#include "readingschart.h"

#include <QDateTime>

#include <chrono>
#include <vector>

// A made-up record of the continuous readings, the same on every run: the
// ten channels and the cold junction drifting slowly around their own levels,
// with the gaps a real record has. CH3 has an open sensor for 10 minutes in
// every other hour, and once an hour a reading goes unanswered on every
// channel at once.
struct ReadingsRecord
{
    std::vector<QDateTime> Times;
    std::vector<ReadingsChart::SampleValues> Values;

    static ReadingsRecord Make(const QDateTime &first, std::chrono::milliseconds interval, std::size_t samples);
    // The values of one sample, by its index from the start of a record; a
    // record's Values holds exactly these.
    static ReadingsChart::SampleValues SampleAt(std::size_t index, std::chrono::milliseconds interval);

    std::size_t Size() const { return Times.size(); }
    // Points in all traces that hold a value.
    std::size_t ValuePoints() const;
    // Runs of values without a gap, in all traces: what a chart that cannot
    // break a line must draw as lines of their own.
    std::size_t Runs() const;
};
