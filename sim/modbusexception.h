#pragma once

#include <cstdint>

// Modbus exception codes a slave puts after function | 0x80.
namespace ModbusException {

constexpr std::uint8_t None = 0x00;
constexpr std::uint8_t IllegalFunction = 0x01;
constexpr std::uint8_t IllegalDataAddress = 0x02;
constexpr std::uint8_t IllegalDataValue = 0x03;
constexpr std::uint8_t ServerDeviceFailure = 0x04;

// Set in the function byte of an exception answer.
constexpr std::uint8_t ErrorFlag = 0x80;

} // namespace ModbusException
