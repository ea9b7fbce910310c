#pragma once

#include <cstdint>

// What a line is opened with: the port's number as the port list shows it
// (a serial device or a device server's tcp://HOST:PORT, mapped alike), the
// rate, and the channel's indexes for stop bits and parity.
struct LineSettings
{
    static constexpr std::int32_t DefaultBaud = 9600;

    std::int32_t Port = 0;
    std::int32_t Baud = DefaultBaud;
    // 0 for one stop bit, 1 for two.
    int StopBits = 0;
    // 0 none, 1 odd, 2 even.
    int Parity = 0;
};
