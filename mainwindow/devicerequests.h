#pragma once

#include "bytearray.h"

#include <QString>

#include <cstdint>
#include <optional>

// The module's requests as text (without CRC) and the decoding of its answers.
// Knows nothing of windows: the main window's handlers dispatch to it.
namespace DeviceRequests {

// The kind of the last request; selects the decoding of the next answer.
enum PendingKind : std::int32_t {
    Detecting = -1,
    WriteOnly = 0,
    InputType = 7,
    HardwareNumber = 8,
    ChannelOffset = 9,
    ModuleBaud = 10,
    StationAddress = 13,
    ColdJunction = 18,
    Channel1 = 22,
    Channel2 = 23,
    Channel3 = 24,
    Channel4 = 25,
    AllChannels = 26,
    Channel5 = 27,
    Channel6 = 28,
    Channel7 = 29,
    Channel8 = 30,
    Channel9 = 31,
    Channel10 = 32,
    ModuleStopBits = 34,
    ModuleParity = 35,
};

// The pending kind of a single-channel read, channel 1 to 10.
PendingKind ChannelKind(int channel);
// The channel (1 to 10) a kind reads, or 0 when it reads no single channel.
int ChannelOfKind(std::int32_t kind);

// Two upper-case hex digits of the low byte of x, a negative x in two's
// complement.
QString hh(std::int64_t x);

// Text fields read as numbers. Surrounding spaces are allowed; anything else
// that is not the number (another digit set, hex, a second value) is refused.
// A whole number within the signed 32-bit range.
std::optional<std::int32_t> ParseWholeNumber(const QString &text);
// A real number rounded half to even, within the signed 32-bit range.
std::optional<std::int32_t> ParseRoundedNumber(const QString &text);
// Tenths of the number, rounded half to even, within the signed 16-bit range.
std::optional<std::int16_t> ParseTenths(const QString &text);

// Request texts; station is the prefix's station address.
QString ReadRegisters(std::int32_t station, std::uint16_t reg, std::uint16_t count);
QString WriteRegister(std::int32_t station, std::uint16_t reg, std::uint16_t value);
// Writes whose value bytes follow the module's own encoding of the field.
QString WriteStationAddress(std::int32_t station, std::int32_t address);
QString WriteOffset(int channelIndex, std::int16_t tenths);
QString ReadOffset(std::int32_t station, int channelIndex);
QString ReadInputType(std::int32_t station, int channelIndex);
QString WriteInputType(std::int32_t station, int channelIndex, std::uint8_t code);
QString Restart(std::int32_t station);
QString ReadChannel(std::int32_t station, int channel);
QString ReadAllChannels(std::int32_t station);

// Answer access. Only bytes in the answer's data, before its two CRC bytes,
// are values the module sent; an exception answer carries none.
bool IsExceptionAnswer(const ByteArray &answer);
std::optional<std::uint8_t> DataByte(const ByteArray &answer, int position);
// The big-endian register whose high byte stands at position.
std::optional<std::int16_t> DataWord(const ByteArray &answer, int position);
// Position of channel k (1 to 10) in a ten-register answer.
constexpr int AllChannelsPosition(int channel) { return 2 * channel + 1; }
constexpr int SingleRegisterPosition = 3;
constexpr int LowBytePosition = 4;

// Display forms.
QString ReadingText(std::int16_t tenths);
QString OffsetText(std::int16_t tenths);
QString HardwareNumberText(std::uint8_t high, std::uint8_t low);

// Input types: list index to the module's code and back.
void ListIndex_to_type(std::uint8_t intype, std::uint8_t &outData);
void type_to_ListIndex(std::uint8_t intype, std::uint8_t &outData);
constexpr int InputTypeCount = 19;

} // namespace DeviceRequests
