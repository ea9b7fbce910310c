#pragma once

#include "modulelists.h"

#include <array>
#include <chrono>
#include <cstdint>

// The module's own serial settings, stored as the module stores them: the
// station address and positions in its lists of rates, stop bits and parities.
struct ModuleLineSettings
{
    // The module's rate list; a position in it is what register 0x001F holds.
    static constexpr const auto &BaudRates = ModuleLists::BaudRates;
    // Stop bits in half bits, by position: 1.0, 1.5, 2.0.
    static constexpr std::array<int, 3> StopHalfBits{2, 3, 4};
    // Parity by position: none, odd, even.
    static constexpr std::array<char, 3> Parities{'N', 'O', 'E'};

    static constexpr std::uint16_t MinAddress = 1;
    static constexpr std::uint16_t MaxAddress = 254;
    static constexpr std::uint16_t DefaultBaudIndex = ModuleLists::Baud9600Index;

    std::uint16_t Address = MinAddress;
    std::uint16_t BaudIndex = DefaultBaudIndex;
    std::uint16_t StopBitsIndex = 0;
    std::uint16_t ParityIndex = 0;

    bool operator==(const ModuleLineSettings &) const = default;

    static bool IsValidAddress(std::uint16_t value);
    static bool IsValidBaudIndex(std::uint16_t value);
    static bool IsValidStopBitsIndex(std::uint16_t value);
    static bool IsValidParityIndex(std::uint16_t value);
    // Position of a rate in the list, -1 when the module has no such rate.
    static int BaudIndexOf(long baudRate);
    static int ParityIndexOf(char parity);
    static int StopBitsIndexOf(int halfBits);

    bool IsValid() const;
    long BaudRate() const;
    char Parity() const;
    int StopHalfBitsCount() const;
    // Start bit, eight data bits, the parity bit if any and the stop bits.
    double BitsPerCharacter() const;
    // Time one character takes on the line at this rate.
    std::chrono::microseconds CharacterTime() const;
};
