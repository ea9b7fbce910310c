#include "mbapframe.h"

#include "framecodec.h"
#include "modbusprotocol.h"

namespace MbapFrame {

namespace {

constexpr int BitsPerByte = 8;
constexpr std::uint8_t LowByte = 0xFF;
constexpr std::size_t WordLength = 2;
// Station and function code, the least an RTU frame carries besides its CRC.
constexpr std::size_t MinRtuBody = 2;

std::uint16_t wordAt(const ByteArray &bytes, std::size_t position)
{
    return static_cast<std::uint16_t>(bytes[position] << BitsPerByte | bytes[position + 1]);
}

void appendWord(ByteArray &bytes, std::uint16_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word >> BitsPerByte));
    bytes.push_back(static_cast<std::uint8_t>(word & LowByte));
}

} // namespace

// The protocol identifier is checked before the length arrives, so that a
// stream that is no Modbus TCP is refused at once rather than waited on.
Header Peek(const ByteArray &stream)
{
    Header header;
    if (stream.size() < ProtocolPosition + WordLength)
        return header;
    header.Transaction = wordAt(stream, TransactionPosition);
    if (wordAt(stream, ProtocolPosition) != ModbusProtocol) {
        header.State = Status::BadProtocol;
        return header;
    }
    if (stream.size() < CountedFrom)
        return header;
    const std::uint16_t length = wordAt(stream, LengthPosition);
    if (length < MinLength || length > MaxLength) {
        header.State = Status::BadLength;
        return header;
    }
    if (stream.size() < CountedFrom + length)
        return header;
    header.State = Status::Complete;
    header.Length = CountedFrom + length;
    return header;
}

ByteArray FromRtu(const ByteArray &rtu, std::uint16_t transaction)
{
    if (rtu.size() < MinRtuBody + ModbusFrame::CrcLength)
        return {};
    const std::size_t counted = rtu.size() - ModbusFrame::CrcLength;
    ByteArray adu;
    adu.reserve(CountedFrom + counted);
    appendWord(adu, transaction);
    appendWord(adu, ModbusProtocol);
    appendWord(adu, static_cast<std::uint16_t>(counted));
    adu.insert(adu.end(), rtu.begin(), rtu.begin() + static_cast<std::ptrdiff_t>(counted));
    return adu;
}

ByteArray ToRtu(const ByteArray &stream, const Header &header)
{
    return Module1::FrameWithCRC(
        ByteArray(stream.begin() + UnitPosition, stream.begin() + static_cast<std::ptrdiff_t>(header.Length)));
}

} // namespace MbapFrame
