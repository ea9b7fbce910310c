#pragma once

#include <chrono>
#include <ctime>

// Every instant a benchmark takes comes from the monotonic clock: the clock
// the tool's own millisecond counter reads, and one that is the same in every
// process of the machine, so a parent and its child compare instants.
namespace BenchClock {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

inline Instant Now()
{
    return Clock::now();
}

inline double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double Us(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Nanoseconds on the monotonic clock, as a child prints them.
inline long long Ns(Instant t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Processor time of the calling thread: what a piece of work costs the
// user-interface thread, without the time other programs had the processor.
inline std::chrono::nanoseconds ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace BenchClock
