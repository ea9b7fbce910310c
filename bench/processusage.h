#pragma once

#include <QStringList>

#include <chrono>

// What this process has used so far, summed over all its threads.
struct ProcessUsage
{
    // User plus system time, from getrusage, and its two parts.
    std::chrono::nanoseconds CpuTime{0};
    std::chrono::nanoseconds UserTime{0};
    std::chrono::nanoseconds SystemTime{0};
    // Time on a processor as the scheduler accounts it (schedstat): exact to
    // the nanosecond where getrusage may be sampled at the timer tick.
    std::chrono::nanoseconds RunTime{0};
    // Voluntary switches: each one is a sleep, so each wake-up follows one.
    long long VoluntarySwitches = 0;
    long long InvoluntarySwitches = 0;
    int Threads = 0;

    static ProcessUsage Take();

    // A field of /proc/self/status in kB (VmHWM, VmRSS, RssAnon, RssFile),
    // -1 when the system does not report it.
    static long StatusKb(const char *field);
    // The mappings that hold the most resident memory, largest first, as
    // "1234 kB  /usr/lib/.../libQt6Widgets.so.6"; anonymous ones by kind.
    static QStringList LargestMappings(int count);
};
