#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

// The stations that have answered on the line since it was opened. A request
// to station 0 reaches every module on the line; whether that is one module
// or several is known only from who answered at their own station, since
// every module echoes a station-0 write at station 0.
class StationsHeard
{
public:
    // An answer that passed its checks (or the module's exception answer,
    // which is as much a module on the line) came from this station.
    void Heard(std::uint8_t station);
    // Another line, or the same one opened again: nothing heard on it yet.
    void Forget();
    std::size_t Count() const { return m_heard.count(); }
    bool Several() const { return Count() > 1; }

private:
    static constexpr std::size_t StationCodes = 256;
    std::bitset<StationCodes> m_heard;
};
