/*
 * Turns request texts of hexadecimal bytes into byte arrays and back, and appends and checks the
 * Modbus CRC-16. FrameWithCRC on a text parses it and passes the bytes to its other overload,
 * which has GetCRC fill the two places it adds; CheckCRC runs the same sum over a frame less its
 * CRC. A malformed text gives an empty array, so callers see a bad text as an empty frame.
 */
#include "framecodec.h"

#include "modbusprotocol.h"

#include <QStringList>

namespace Module1 {

namespace {

constexpr std::uint16_t CrcInitial = 0xFFFF;
// Reflected form of the Modbus polynomial 0x8005.
constexpr std::uint16_t CrcPolynomial = 0xA001;
constexpr int BitsPerByte = 8;
constexpr int CrcLength = static_cast<int>(ModbusFrame::CrcLength);
constexpr int MaxDigitsPerByte = 2;

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only plain spaces are trimmed: the request texts are built with them, and a
// tab or line break in a request text is a fault, not padding.
QString trimSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

// One digit is enough: "A" gives 10. The digits are checked first because toUInt skips white
// space, so a tab beside a digit would pass; out is written only on success.
bool parseByte(const QString &piece, std::uint8_t &out)
{
    if (piece.isEmpty() || piece.size() > MaxDigitsPerByte)
        return false;
    for (QChar c : piece) {
        if (!isHexDigit(c))
            return false;
    }
    out = static_cast<std::uint8_t>(piece.toUInt(nullptr, 16));
    return true;
}

} // namespace

ByteArray GetByteArrForHexString(const QString &inHexString, const QString &Delimiter)
{
    const QString trimmed = trimSpaces(inHexString);
    if (trimmed.isEmpty() || Delimiter.isEmpty())
        return {};
    // Two spaces in a row leave an empty piece, which parseByte refuses: "01 03" gives two bytes,
    // "01  03" none.
    const QStringList pieces = trimmed.split(Delimiter);
    ByteArray bytes;
    bytes.reserve(static_cast<std::size_t>(pieces.size()));
    for (const QString &piece : pieces) {
        std::uint8_t value = 0;
        if (!parseByte(piece, value))
            return {};
        bytes.push_back(value);
    }
    return bytes;
}

QString GetHEXString(const ByteArray &bData)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    QString text;
    if (bData.empty())
        return text;
    // Two digits a byte and a space between: 2 bytes take 5 characters.
    text.reserve(static_cast<qsizetype>(bData.size() * 3 - 1));
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i > 0)
            text += u' ';
        text += QLatin1Char(Digits[bData[i] >> 4]);
        text += QLatin1Char(Digits[bData[i] & 0x0F]);
    }
    return text;
}

// A count of zero or less gives FF FF, the start value. The ASCII digits 1 to 9 give 0x4B37: crcL
// is 0x37, crcH 0x4B.
void GetCRC(const ByteArray &Data, std::int16_t Nums, std::uint8_t &crcL, std::uint8_t &crcH)
{
    std::uint16_t crc = CrcInitial;
    // Never read past the array, whatever count a caller passes.
    const auto count = std::min<std::size_t>(Nums > 0 ? static_cast<std::size_t>(Nums) : 0, Data.size());
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < BitsPerByte; ++bit)
            crc = (crc & 1U) ? static_cast<std::uint16_t>((crc >> 1) ^ CrcPolynomial)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    const auto low = static_cast<std::uint8_t>(crc & 0xFF);
    const auto high = static_cast<std::uint8_t>(crc >> 8);
    crcL = low;
    crcH = high;
}

bool CheckCRC(const ByteArray &Data, std::int16_t Nums)
{
    // At least one byte must precede the CRC, and the indexes below must stay inside the array.
    if (Nums < CrcLength + 1 || static_cast<std::size_t>(Nums) > Data.size())
        return false;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    GetCRC(Data, static_cast<std::int16_t>(Nums - CrcLength), low, high);
    return low == Data[static_cast<std::size_t>(Nums - 2)] && high == Data[static_cast<std::size_t>(Nums - 1)];
}

ByteArray FrameWithCRC(const QString &hexText)
{
    return FrameWithCRC(GetByteArrForHexString(hexText, QStringLiteral(" ")));
}

ByteArray FrameWithCRC(ByteArray bytes)
{
    if (bytes.empty())
        return bytes;
    const auto n = bytes.size();
    // Growing may move the bytes, so it comes before references to the two new places are handed
    // out; n keeps them out of the sum.
    bytes.resize(n + CrcLength);
    GetCRC(bytes, static_cast<std::int16_t>(n), bytes[n], bytes[n + 1]);
    return bytes;
}

} // namespace Module1
