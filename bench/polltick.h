#pragma once

#include "benchclock.h"

// One tick of the channel's poll timer, as the request probe saw it.
struct PollTick
{
    // The timer event arrived: the channel is about to read.
    BenchClock::Instant Start;
    // The channel's tick handler has returned: it has read the line and its
    // millisecond counter.
    BenchClock::Instant Done;
    // The read found bytes.
    bool Found = false;
};
