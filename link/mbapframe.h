#pragma once

#include "bytearray.h"

#include <cstddef>
#include <cstdint>

// Modbus TCP's application data unit: the MBAP header (transaction
// identifier, protocol identifier 0, the length of what follows, the unit
// identifier) before the same PDU an RTU frame carries, and no CRC: TCP
// guards the bytes. A gateway puts the unit identifier on its serial line as
// the station address, so an RTU frame and an ADU convert into each other
// without loss. Stateless; both the tool's port and the simulator use it.
namespace MbapFrame {

constexpr std::size_t TransactionPosition = 0;
constexpr std::size_t ProtocolPosition = 2;
constexpr std::size_t LengthPosition = 4;
constexpr std::size_t UnitPosition = 6;
// Transaction, protocol, length and unit identifier.
constexpr std::size_t HeaderLength = 7;
// The bytes before those the length field counts.
constexpr std::size_t CountedFrom = UnitPosition;
constexpr std::uint16_t ModbusProtocol = 0;
// The length counts the unit identifier and the PDU: the unit and a
// function code at least; a PDU is at most 253 bytes, as on a serial line.
constexpr std::uint16_t MinLength = 2;
constexpr std::uint16_t MaxLength = 254;
constexpr std::size_t MaxAduLength = CountedFrom + MaxLength;

// What the bytes at the start of a stream hold.
enum class Status {
    Complete,   // a whole ADU of Length() bytes
    Incomplete, // the start of one: more bytes are to come
    BadProtocol, // a protocol identifier other than Modbus's 0
    BadLength,  // a length field no ADU can have
};

struct Header
{
    Status State = Status::Incomplete;
    std::uint16_t Transaction = 0;
    // The whole ADU's length, header included; 0 unless Complete.
    std::size_t Length = 0;
};

// The first ADU of a stream. A header that is wrong leaves no way to tell
// where the next ADU begins.
Header Peek(const ByteArray &stream);

// An RTU frame (station, PDU, CRC) as an ADU with the transaction
// identifier: the station becomes the unit identifier, the CRC is left
// off. Empty for a frame too short to hold a station, a function and a CRC.
ByteArray FromRtu(const ByteArray &rtu, std::uint16_t transaction);

// The ADU at the start of stream, which Peek found Complete, as an RTU
// frame: the unit identifier as the station, the PDU, a CRC computed over
// both.
ByteArray ToRtu(const ByteArray &stream, const Header &header);

} // namespace MbapFrame
