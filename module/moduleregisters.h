#pragma once

#include <cstdint>

// The HTX7520's holding registers, as the tool and the module simulator use
// them. All are 16-bit; temperatures and offsets are signed tenths of a degree.
namespace ModuleRegisters {

// Read by the port search's probe: five registers from address 0.
constexpr std::uint16_t ProbeArea = 0x0000;
constexpr std::uint16_t ProbeAreaCount = 5;

constexpr std::uint16_t StationAddress = 0x001E;
constexpr std::uint16_t BaudIndex = 0x001F;
constexpr std::uint16_t ColdJunction = 0x0020;
constexpr std::uint16_t HardwareNumber = 0x0021;
constexpr std::uint16_t StopBitsIndex = 0x0022;
constexpr std::uint16_t ParityIndex = 0x0023;
constexpr std::uint16_t Restart = 0x0025;
// Channel n (1 to 10) at Channel1 + n - 1.
constexpr std::uint16_t Channel1 = 0x0028;
constexpr std::uint16_t InputType1 = 0x00DC;
constexpr std::uint16_t Offset1 = 0x02F8;

constexpr int ChannelCount = 10;

// A channel whose sensor is open or missing reports this reading.
constexpr std::int16_t OpenSensor = -2048;

// The module restarts only when this value is written to Restart, so that a
// stray write to that register cannot take it off the line.
constexpr std::uint16_t RestartConfirmation = 0x55AA;

// Station 0 reaches whichever module is on the line.
constexpr std::uint8_t AnyStation = 0x00;

} // namespace ModuleRegisters
