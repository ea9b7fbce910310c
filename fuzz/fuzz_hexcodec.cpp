// Request text to bytes and back, and the CRC, against properties and an
// independent table-driven CRC-16/MODBUS:
// - bytes written as text read back as the same bytes, and the text is in
//   the one canonical form (two upper-case digits a byte, single spaces);
// - a well-formed text (pieces of one or two hex digits, single spaces,
//   padding spaces allowed) gives its bytes; any other text gives none, never
//   part of a frame;
// - a frame built from a text ends in the CRC of its bytes, CheckCRC accepts
//   it, and rejects it with any single bit changed;
// - GetCRC and CheckCRC take any count without reading past the array.
#include "framecodec.h"
#include "fuzzcheck.h"
#include "referencecrc.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr std::size_t MaxCheckedLength = std::numeric_limits<std::int16_t>::max();

std::uint16_t referenceCrc(const std::uint8_t *data, std::size_t size)
{
    return ReferenceCrc::Compute(data, size);
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= u'9')
        return u - u'0';
    return (u | 0x20) - u'a' + 10;
}

// The bytes of a well-formed request text, by the text's own definition.
std::optional<ByteArray> wellFormedBytes(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    if (first == last)
        return std::nullopt;
    ByteArray bytes;
    int value = 0;
    int digits = 0;
    for (qsizetype i = first; i <= last; ++i) {
        if (i == last || text[i] == u' ') {
            if (digits == 0)
                return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            digits = 0;
        } else if (isHexDigit(text[i]) && digits < 2) {
            value = value * 16 + digitValue(text[i]);
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

bool isCanonical(const QString &text, std::size_t byteCount)
{
    if (static_cast<std::size_t>(text.size()) != byteCount * 3 - 1)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool ok = (i % 3 == 2) ? c == u' ' : ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
        if (!ok)
            return false;
    }
    return true;
}

void checkBytesToText(const ByteArray &bytes)
{
    const QString text = Module1::GetHEXString(bytes);
    if (bytes.empty()) {
        FUZZ_CHECK(text.isEmpty());
        return;
    }
    FUZZ_CHECK(isCanonical(text, bytes.size()));
    FUZZ_CHECK(Module1::GetByteArrForHexString(text, QStringLiteral(" ")) == bytes);
}

void checkFrame(const QString &text, const ByteArray &bytes, std::size_t flipAt)
{
    const ByteArray frame = Module1::FrameWithCRC(text);
    if (bytes.empty()) {
        FUZZ_CHECK(frame.empty());
        return;
    }
    FUZZ_CHECK(frame.size() == bytes.size() + 2);
    FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), frame.begin()));
    const std::uint16_t crc = referenceCrc(bytes.data(), bytes.size());
    FUZZ_CHECK(frame[bytes.size()] == (crc & 0xFF) && frame[bytes.size() + 1] == (crc >> 8));
    if (frame.size() > MaxCheckedLength)
        return;
    const auto n = static_cast<std::int16_t>(frame.size());
    FUZZ_CHECK(Module1::CheckCRC(frame, n));
    // Whatever follows the counted bytes is not looked at.
    ByteArray longer = frame;
    longer.push_back(static_cast<std::uint8_t>(flipAt));
    FUZZ_CHECK(Module1::CheckCRC(longer, n));
    // A CRC catches every single-bit error.
    ByteArray damaged = frame;
    damaged[(flipAt / 8) % damaged.size()] ^= static_cast<std::uint8_t>(1U << (flipAt % 8));
    FUZZ_CHECK(!Module1::CheckCRC(damaged, n));
}

void checkText(const QString &text, std::size_t flipAt)
{
    const ByteArray bytes = Module1::GetByteArrForHexString(text, QStringLiteral(" "));
    const std::optional<ByteArray> expected = wellFormedBytes(text);
    FUZZ_CHECK(bytes == expected.value_or(ByteArray{}));
    if (!bytes.empty()) {
        const QString canonical = Module1::GetHEXString(bytes);
        FUZZ_CHECK(isCanonical(canonical, bytes.size()));
        FUZZ_CHECK(Module1::GetHEXString(Module1::GetByteArrForHexString(canonical, QStringLiteral(" "))) == canonical);
    }
    checkFrame(text, bytes, flipAt);
}

// Any count, negative and past the end included.
void checkCounts(const ByteArray &bytes, std::int16_t nums)
{
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    Module1::GetCRC(bytes, nums, low, high);
    const std::size_t covered = nums > 0 ? std::min<std::size_t>(static_cast<std::size_t>(nums), bytes.size()) : 0;
    const std::uint16_t crc = referenceCrc(bytes.data(), covered);
    FUZZ_CHECK(low == (crc & 0xFF) && high == (crc >> 8));

    bool expected = false;
    if (nums >= 3 && static_cast<std::size_t>(nums) <= bytes.size()) {
        const auto n = static_cast<std::size_t>(nums);
        const std::uint16_t body = referenceCrc(bytes.data(), n - 2);
        expected = bytes[n - 2] == (body & 0xFF) && bytes[n - 1] == (body >> 8);
    }
    FUZZ_CHECK(Module1::CheckCRC(bytes, nums) == expected);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char digits[] = "123456789";
    FUZZ_CHECK(referenceCrc(reinterpret_cast<const std::uint8_t *>(digits), 9) == ReferenceCrc::CheckValue);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ByteArray bytes(data, data + size);
    checkBytesToText(bytes);
    const std::size_t flipAt = size > 0 ? data[0] * 7U + size : 0;
    const auto *chars = reinterpret_cast<const char *>(data);
    const auto length = static_cast<qsizetype>(size);
    checkText(QString::fromLatin1(chars, length), flipAt);
    checkText(QString::fromUtf8(chars, length), flipAt);
    const auto nums = static_cast<std::int16_t>(size >= 2 ? (data[0] << 8 | data[1]) : static_cast<int>(size));
    checkCounts(bytes, nums);
    checkCounts(bytes, static_cast<std::int16_t>(size));
    return 0;
}
