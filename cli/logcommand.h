#pragma once

#include "invocation.h"

#include <chrono>

// log: the continuous readings into a CSV file, as the readings window logs
// them, until the duration ends or SIGINT or SIGTERM comes.
class LogCommand
{
public:
    // A log is told its length in seconds; a year and a day covers every
    // unattended run, and a number beyond it is a slip of the finger. For
    // longer, leave the duration out and end the log with a signal.
    static constexpr std::chrono::milliseconds ShortestDuration{1};
    static constexpr std::chrono::milliseconds LongestDuration = std::chrono::days(366);

    static int Run(const Invocation &invocation);
};
