#pragma once

#include <algorithm>
#include <chrono>

// A QTimer counts whole milliseconds: a wait on the line's microsecond clock
// is rounded up, so that the timer never fires before the moment it waits
// for (a frame's silence cut short would split the frame), and a moment
// already past is no wait at all.
inline std::chrono::milliseconds TimerWait(std::chrono::microseconds wait)
{
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(wait), std::chrono::milliseconds::zero());
}
