#pragma once

#include "bytearray.h"

#include <QString>

#include <cstdint>

// Conversions between request text ("01 03 00 28 00 01"), the bytes on the
// line and the Modbus RTU checksum. Stateless; touches no device.
namespace Module1 {

// Text to bytes. Accepts upper and lower case, one or two digits a piece.
// Text that is not well-formed (empty, an empty piece, a piece that is not
// hexadecimal or exceeds FF) gives an empty array, never part of a frame.
ByteArray GetByteArrForHexString(const QString &inHexString, const QString &Delimiter);

// Bytes to upper-case text, two digits a byte, single spaces between them;
// the empty text for an empty array.
QString GetHEXString(const ByteArray &bData);

// CRC-16/MODBUS over the first Nums bytes of Data (FF FF for Nums <= 0).
// crcL and crcH may be elements of Data itself: the checksum is computed in
// full before either output is written.
void GetCRC(const ByteArray &Data, std::int16_t Nums, std::uint8_t &crcL, std::uint8_t &crcH);

// True when the last two of the first Nums bytes are the CRC of those before
// them, low byte first as on the wire. False below three bytes.
bool CheckCRC(const ByteArray &Data, std::int16_t Nums);

// The request bytes of a text with the CRC appended, as every request and
// the search probe go on the line. Empty for text that is not well-formed.
ByteArray FrameWithCRC(const QString &hexText);
// The same for request bytes, as the request engine builds them.
ByteArray FrameWithCRC(ByteArray bytes);

} // namespace Module1
