#pragma once

#include <cstddef>
#include <cstdint>

// The Modbus RTU facts that the tool, the search and the module simulator
// share: function codes, the exception answer and the frame's fixed parts.
namespace ModbusFunction {

constexpr std::uint8_t ReadHoldingRegisters = 0x03;
constexpr std::uint8_t WriteSingleRegister = 0x06;

} // namespace ModbusFunction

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

namespace ModbusFrame {

constexpr std::size_t StationPosition = 0;
constexpr std::size_t FunctionPosition = 1;
// A read answer's byte count, and an exception answer's code, follow the
// function code.
constexpr std::size_t ByteCountPosition = 2;
constexpr std::size_t ExceptionCodePosition = 2;
constexpr std::size_t CrcLength = 2;
// Station, function | 0x80, exception code, CRC.
constexpr std::size_t ExceptionAnswerLength = 5;
// Station, function, register, count or value, CRC: every request of
// functions 03 and 06, and the answer of 06, which echoes its request.
constexpr std::size_t FixedRequestLength = 8;
// Station, function, byte count and CRC around a read answer's data.
constexpr std::size_t ReadAnswerOverhead = 5;
constexpr std::size_t BytesPerRegister = 2;
// The most registers function 03 may read in one request.
constexpr std::uint16_t MaxReadRegisters = 125;

} // namespace ModbusFrame
