#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Continuous readings with a log, started from the command line: the port is
// opened at the rate, the station put into the form's address field, and the
// readings started with the log appended to.
struct UnattendedReadings
{
    QString LogPath;
    std::int32_t Port = 0;
    std::int32_t Baud = 0;
    std::optional<std::int32_t> Station;
    // With a list of stations on one line (--station 1,3,17): all of them,
    // Station the first.
    std::vector<std::int32_t> Stations;
    std::optional<std::chrono::milliseconds> Interval;
};
