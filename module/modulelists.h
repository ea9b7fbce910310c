#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The module's own lists: a position in one of them is what the module keeps
// in the matching register (baud index, stop-bits index, parity index), and
// the input types are the codes of its sensor table.
namespace ModuleLists {

// The module's rates, by baud index.
constexpr std::array<std::int32_t, 12> BaudRates{
    300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200};
constexpr int Baud9600Index = 5;

// The position of a rate in the module's list; none for a rate it lacks.
std::optional<int> BaudIndexOf(std::int32_t rate);

// Stop bits and parity, by index, as the module names them.
constexpr std::array<const char *, 3> StopBitsNames{"1.0", "1.5", "2.0"};
constexpr std::array<const char *, 3> ParityNames{"NONE", "ODD", "EVEN"};
constexpr int OneStopBitIndex = 0;
constexpr int OneAndHalfStopBitsIndex = 1;
constexpr int TwoStopBitsIndex = 2;

// A PC's port has 1 and 2 stop bits (the channel's positions 0 and 1). A
// module at 1.5 is reached at 2: the half bit more that the PC sends is idle
// line to the module, and a UART's receiver checks only the first stop bit of
// what the module sends.
constexpr int ChannelOneStopBit = 0;
constexpr int ChannelTwoStopBits = 1;
constexpr int ChannelStopBits(int index)
{
    return index == OneStopBitIndex ? ChannelOneStopBit : ChannelTwoStopBits;
}

struct InputType
{
    const char *Name;
    std::uint8_t Code;
};

// Resistance thermometers carry codes 0 to 10, thermocouples 16 to 23;
// 11 to 15 are not used.
constexpr std::array<InputType, 19> InputTypes{{
    {"PT100", 0}, {"PT1000", 1}, {"PT10", 2}, {"PT500", 3}, {"PT800", 4}, {"CU10", 5}, {"CU50", 6},
    {"CU100", 7}, {"BA1", 8}, {"BA2", 9}, {"G53", 10}, {"K", 16}, {"J", 17}, {"R", 18}, {"S", 19},
    {"T", 20}, {"E", 21}, {"B", 22}, {"N", 23},
}};

// The code of the input type at a list position, none past the list.
std::optional<std::uint8_t> InputTypeCode(int position);
// The list position of an input-type code, none for a code the module's
// table does not have.
std::optional<int> InputTypePosition(std::uint8_t code);

QString BaudRateText(int index);

} // namespace ModuleLists
