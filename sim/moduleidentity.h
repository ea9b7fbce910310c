#pragma once

#include "moduleregisters.h"

#include <cstdint>

// What the module keeps in the identity block that the port search's probe
// (00 03 00 00 00 05) reads: five registers from ModuleRegisters::ProbeArea
// that let a search tell an HTX7520 from another Modbus device and show at
// which station and rate it was found.
//   0x0000  model number, 7520 (0x1D60)
//   0x0001  firmware version, major in the high byte, minor in the low byte
//   0x0002  number of input channels, 10
//   0x0003  station address in effect now
//   0x0004  baud-rate index in effect now
namespace ModuleIdentity {

constexpr std::uint16_t ModelNumberRegister = ModuleRegisters::ProbeArea + 0;
constexpr std::uint16_t FirmwareVersionRegister = ModuleRegisters::ProbeArea + 1;
constexpr std::uint16_t ChannelCountRegister = ModuleRegisters::ProbeArea + 2;
constexpr std::uint16_t StationAddressRegister = ModuleRegisters::ProbeArea + 3;
constexpr std::uint16_t BaudIndexRegister = ModuleRegisters::ProbeArea + 4;

constexpr std::uint16_t ModelNumber = 7520;
constexpr std::uint16_t FirmwareVersion = 0x0103; // 1.03

} // namespace ModuleIdentity
