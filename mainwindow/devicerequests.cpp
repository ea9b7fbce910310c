/*
 * Builds Modbus requests as space-separated hex bytes and takes values back out of answer bytes.
 * The parsers turn typed text into a number or nothing; the builders lay a number out as register
 * and value bytes. In the other direction DataByte and DataWord yield a value only where the
 * answer holds one, and the text functions format it. No call leaves state for the next, so the
 * caller must remember which request an answer belongs to.
 */
#include "devicerequests.h"

#include "moduleregisters.h"
#include "rounding.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace DeviceRequests {

namespace {

constexpr int CrcLength = 2;
constexpr int FunctionPosition = 1;
// Modbus marks an exception answer by setting this bit of the function code.
constexpr std::uint8_t ExceptionFlag = 0x80;
// A double, so that dividing tenths by it keeps the decimal: 255 becomes 25.5.
constexpr double TenthsPerDegree = 10.0;

// A table because the kinds have a gap: 26 is AllChannels, so Channel5 is 27. The order must stay
// channel 1 to 10, as both lookups use the index.
constexpr std::array<PendingKind, ModuleRegisters::ChannelCount> ChannelKinds{
    Channel1, Channel2, Channel3, Channel4, Channel5,
    Channel6, Channel7, Channel8, Channel9, Channel10,
};

// The module's input-type codes, by list index. 11 to 15 are not used.
constexpr std::array<std::uint8_t, InputTypeCount> InputTypeCodes{
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20, 21, 22, 23,
};

QLocale displayLocale()
{
    // Without this, 3276.7 could be shown with a group separator, which parseReal refuses.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// A decimal number in ASCII digits with a point or the user's decimal mark.
std::optional<double> parseReal(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)([eE][+-]?[0-9]+)?$"));
    QString t = text.trimmed();
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    const QChar userMark = QLocale().decimalPoint().at(0);
    // A comma counts only where it is the user's decimal mark; elsewhere "1,234" might mean a
    // thousand, so it is refused, not read as 1.234.
    if (t.contains(u',') && userMark != u',')
        return std::nullopt;
    t.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template<typename Int>
std::optional<Int> roundedIn(double value)
{
    // Rounding comes before the range check, so 32767.4 still fits 16 bits. The check is made on
    // the double because casting an out-of-range value is undefined.
    const double r = RoundHalfEven(value);
    if (r < static_cast<double>(std::numeric_limits<Int>::min()) || r > static_cast<double>(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(r);
}

QString registerBytes(std::uint16_t reg)
{
    return hh(reg >> 8) + u' ' + hh(reg & 0xFF);
}

} // namespace

// Channels outside 1 to 10 make at() throw; 0 wraps to a huge index.
PendingKind ChannelKind(int channel)
{
    return ChannelKinds.at(static_cast<std::size_t>(channel - 1));
}

int ChannelOfKind(std::int32_t kind)
{
    for (std::size_t i = 0; i < ChannelKinds.size(); ++i) {
        if (ChannelKinds[i] == kind)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

QString hh(std::int64_t x)
{
    // The mask makes -1 "FF" and drops higher bits, so 300 (0x12C) gives "2C".
    return QStringLiteral("%1").arg(static_cast<std::uint8_t>(x & 0xFF), 2, 16, QLatin1Char('0')).toUpper();
}

std::optional<std::int32_t> ParseWholeNumber(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Parsed in 64 bits so that a value just past the 32-bit range is seen and refused, not
    // wrapped.
    const qlonglong value = t.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseRoundedNumber(const QString &text)
{
    const auto value = parseReal(text);
    return value ? roundedIn<std::int32_t>(*value) : std::nullopt;
}

std::optional<std::int16_t> ParseTenths(const QString &text)
{
    const auto value = parseReal(text);
    // 1.25 gives 12.5 and rounds to 12; 3276.7 gives 32767, the largest value accepted.
    return value ? roundedIn<std::int16_t>(*value * TenthsPerDegree) : std::nullopt;
}

// Station 1, register 0, count 10 gives "01 03 00 00 00 0A".
QString ReadRegisters(std::int32_t station, std::uint16_t reg, std::uint16_t count)
{
    return hh(station) + QStringLiteral(" 03 ") + registerBytes(reg) + u' ' + registerBytes(count);
}

QString WriteRegister(std::int32_t station, std::uint16_t reg, std::uint16_t value)
{
    return hh(station) + QStringLiteral(" 06 ") + registerBytes(reg) + u' ' + registerBytes(value);
}

QString WriteStationAddress(std::int32_t station, std::int32_t address)
{
    // Quotient toward zero and a remainder with the sign of the address, so
    // 0 to 65535 give the address's own high and low byte.
    return hh(station) + QStringLiteral(" 06 ") + registerBytes(ModuleRegisters::StationAddress) + u' '
        + hh(address / 256) + u' ' + hh(address % 256);
}

QString WriteOffset(int channelIndex, std::int16_t tenths)
{
    // Always to station 0: every module on the line takes the calibration
    // write, whatever address it has been given.
    const auto reg = static_cast<std::uint16_t>(ModuleRegisters::Offset1 + channelIndex);
    // The cast keeps the two's complement bits: -5 tenths goes out as "FF FB".
    return WriteRegister(ModuleRegisters::AnyStation, reg, static_cast<std::uint16_t>(tenths));
}

// channelIndex counts from 0 here, while ReadChannel takes a channel counted from 1.
QString ReadOffset(std::int32_t station, int channelIndex)
{
    return ReadRegisters(station, static_cast<std::uint16_t>(ModuleRegisters::Offset1 + channelIndex), 1);
}

QString ReadInputType(std::int32_t station, int channelIndex)
{
    // No channel selected (-1) addresses the register below channel 1's.
    return ReadRegisters(station, static_cast<std::uint16_t>(ModuleRegisters::InputType1 + channelIndex), 1);
}

// code is the module's own code, so a list index must first go through ListIndex_to_type.
QString WriteInputType(std::int32_t station, int channelIndex, std::uint8_t code)
{
    return WriteRegister(station, static_cast<std::uint16_t>(ModuleRegisters::InputType1 + channelIndex), code);
}

QString Restart(std::int32_t station)
{
    return WriteRegister(station, ModuleRegisters::Restart, ModuleRegisters::RestartConfirmation);
}

QString ReadChannel(std::int32_t station, int channel)
{
    return ReadRegisters(station, static_cast<std::uint16_t>(ModuleRegisters::Channel1 + channel - 1), 1);
}

// One request covers all channels; AllChannelsPosition finds each in the answer, channel 1 at byte
// 3 and channel 10 at byte 21.
QString ReadAllChannels(std::int32_t station)
{
    return ReadRegisters(station, ModuleRegisters::Channel1, ModuleRegisters::ChannelCount);
}

bool IsExceptionAnswer(const ByteArray &answer)
{
    return answer.size() > FunctionPosition && (answer[FunctionPosition] & ExceptionFlag) != 0;
}

std::optional<std::uint8_t> DataByte(const ByteArray &answer, int position)
{
    // Signed arithmetic, so an empty answer gives -2 and every position is refused. Seven bytes
    // give 5, leaving positions 0 to 4.
    const auto dataEnd = static_cast<int>(answer.size()) - CrcLength;
    if (IsExceptionAnswer(answer) || position < 0 || position >= dataEnd)
        return std::nullopt;
    return answer[static_cast<std::size_t>(position)];
}

std::optional<std::int16_t> DataWord(const ByteArray &answer, int position)
{
    const auto high = DataByte(answer, position);
    const auto low = DataByte(answer, position + 1);
    if (!high || !low)
        return std::nullopt;
    // FF FB combines to 65531, which the signed cast turns into -5.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(*high << 8 | *low));
}

QString ReadingText(std::int16_t tenths)
{
    // Tested before the division, since this value marks an open sensor and is no temperature.
    if (tenths == ModuleRegisters::OpenSensor)
        return QStringLiteral("错误");
    return displayLocale().toString(tenths / TenthsPerDegree, 'f', 1);
}

QString OffsetText(std::int16_t tenths)
{
    // Shortest form drops a needless decimal: 20 shows as "2", 25 as "2.5".
    return displayLocale().toString(tenths / TenthsPerDegree, 'f', QLocale::FloatingPointShortest);
}

QString HardwareNumberText(std::uint8_t high, std::uint8_t low)
{
    return QString::number(high * 256 + low);
}

// Index 11 gives code 16. An index past the table leaves outData untouched, so the caller must set
// it beforehand.
void ListIndex_to_type(std::uint8_t intype, std::uint8_t &outData)
{
    if (intype < InputTypeCodes.size())
        outData = InputTypeCodes[intype];
}

// The reverse search: code 16 gives index 11, and an unlisted code such as 12 leaves outData as it
// was.
void type_to_ListIndex(std::uint8_t intype, std::uint8_t &outData)
{
    for (std::size_t i = 0; i < InputTypeCodes.size(); ++i) {
        if (InputTypeCodes[i] == intype) {
            outData = static_cast<std::uint8_t>(i);
            return;
        }
    }
}

} // namespace DeviceRequests
