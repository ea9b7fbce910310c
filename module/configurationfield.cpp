/*
 * Ties a value of a module's configuration to the requests that carry it, and converts it between
 * register word, natural unit and display text. The read function is the anchor: Register and
 * ValueOfWord take their address and decoding from the same function that ReadRequest names.
 * WriteRequest and ValueOfWord have to stay inverses, because the writer compares the value it
 * wanted with the one decoded from the read-back. Channels count from 1 in the constructor and the
 * labels, but from 0 in requests, names and indexes.
 */
#include "configurationfield.h"

#include "modulelists.h"
#include "moduleregisters.h"

#include <QCoreApplication>
#include <array>
#include <cstdlib>
#include <limits>

using namespace DeviceFunctions;

namespace {

constexpr int TenthsPerDegree = 10;
constexpr int FirstChannel = 1;

// Stop bits as the user reads them, by the module's list position.
constexpr std::array<const char *, 3> StopBitsTexts{"1", "1.5", "2"};

// For the 8 and 16 bit types used here both limits are compared as int, so a negative value is
// judged correctly: -5 fits std::int16_t but not std::uint16_t.
template <typename T>
bool fits(std::int32_t value)
{
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

QString tenthsText(std::int32_t tenths)
{
    // The sign is taken off first because integer division drops it: -5 / 10 is 0, yet the text
    // must be "-0.5".
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const int magnitude = std::abs(tenths);
    return sign + QString::number(magnitude / TenthsPerDegree) + u'.' + QString::number(magnitude % TenthsPerDegree);
}

QString inputTypeText(std::int32_t code)
{
    // The range is checked before the cast, which would otherwise wrap: 256 would become 0 and be
    // shown under the name of code 0 instead of as "? (256)".
    if (fits<std::uint8_t>(code)) {
        if (const auto position = ModuleLists::InputTypePosition(static_cast<std::uint8_t>(code)))
            return QStringLiteral("%1 (%2)").arg(QLatin1String(ModuleLists::InputTypes[*position].Name)).arg(code);
    }
    return QStringLiteral("? (%1)").arg(code);
}

template <std::size_t N>
QString listText(const std::array<const char *, N> &names, std::int32_t position)
{
    // Negative positions are turned away here as well, since the cast below would make them huge
    // indexes. For the stop bits, position 1 gives "1.5" and 3 gives "? (3)".
    if (position < 0 || position >= static_cast<std::int32_t>(N))
        return QStringLiteral("? (%1)").arg(position);
    return QLatin1String(names[static_cast<std::size_t>(position)]);
}

// The order must match Index(), so that a field's place in All() equals its index: module-wide
// kinds in the order of the enumeration, then input types, then offsets.
std::vector<ConfigurationField> allFields()
{
    using Kind = ConfigurationField::Kind;
    std::vector<ConfigurationField> fields{{Kind::StationAddress}, {Kind::BaudRate}, {Kind::StopBits},
                                           {Kind::Parity}, {Kind::HardwareNumber}};
    for (int channel = FirstChannel; channel <= ConfigurationField::ChannelCount; ++channel)
        fields.emplace_back(Kind::InputType, channel);
    for (int channel = FirstChannel; channel <= ConfigurationField::ChannelCount; ++channel)
        fields.emplace_back(Kind::Offset, channel);
    return fields;
}

} // namespace

// A channel given for a module-wide kind is stored as 0, so two such fields of one kind compare
// equal whatever was passed.
ConfigurationField::ConfigurationField(Kind kind, int channel)
    : m_kind(kind)
    , m_channel(kind == Kind::InputType || kind == Kind::Offset ? channel : 0)
{
}

// With ten channels, the offset of channel 4 gets 5 + 10 + 3 = 18. The default case uses the
// enumerator itself, so the module-wide kinds must stay first in Kind and ModuleWideCount must
// equal their number.
int ConfigurationField::Index() const
{
    switch (m_kind) {
    case Kind::InputType: return ModuleWideCount + ChannelIndex();
    case Kind::Offset: return ModuleWideCount + ChannelCount + ChannelIndex();
    default: return static_cast<int>(m_kind);
    }
}

int ConfigurationField::ChannelIndex() const
{
    // Gives -1 for a module-wide field, whose channel is 0, so callers test the kind or
    // PerChannel() first.
    return m_channel - FirstChannel;
}

FunctionId ConfigurationField::ReadFunction() const
{
    switch (m_kind) {
    case Kind::StationAddress: return FunctionId::ReadStationAddress;
    case Kind::BaudRate: return FunctionId::ReadBaudIndex;
    case Kind::StopBits: return FunctionId::ReadStopBits;
    case Kind::Parity: return FunctionId::ReadParity;
    case Kind::HardwareNumber: return FunctionId::ReadHardwareNumber;
    case Kind::InputType: return FunctionId::ReadInputType;
    case Kind::Offset: return FunctionId::ReadOffset;
    }
    return FunctionId::ReadHardwareNumber;
}

std::optional<FunctionId> ConfigurationField::WriteFunction() const
{
    switch (m_kind) {
    case Kind::StationAddress: return FunctionId::WriteStationAddress;
    case Kind::BaudRate: return FunctionId::WriteBaudIndex;
    case Kind::StopBits: return FunctionId::WriteStopBits;
    case Kind::Parity: return FunctionId::WriteParity;
    case Kind::InputType: return FunctionId::WriteInputType;
    case Kind::Offset: return FunctionId::WriteOffsetAtStation;
    // Without a write function WriteRequest returns nothing, which the writer reports as
    // NotWritable.
    case Kind::HardwareNumber: break;
    }
    return std::nullopt;
}

DeviceRequest ConfigurationField::ReadRequest(std::int32_t station) const
{
    return {ReadFunction(), station, PerChannel() ? ChannelIndex() : 0, 0};
}

std::optional<DeviceRequest> ConfigurationField::WriteRequest(std::int32_t station, std::int32_t value) const
{
    const auto function = WriteFunction();
    if (!function)
        return std::nullopt;
    std::int32_t word = value;
    // The register holds the rate's position in the module's list, not the rate, so bits per
    // second are translated before the range check.
    if (m_kind == Kind::BaudRate) {
        const auto index = ModuleLists::BaudIndexOf(value);
        if (!index)
            return std::nullopt;
        word = *index;
    }
    // Only offsets are signed: -12, for -1.2 degrees, passes as an offset but is rejected for the
    // other kinds, which accept 0 to 65535.
    const bool fitsRegister = m_kind == Kind::Offset ? fits<std::int16_t>(word) : fits<std::uint16_t>(word);
    if (!fitsRegister)
        return std::nullopt;
    return DeviceRequest{*function, station, PerChannel() ? ChannelIndex() : 0, word};
}

// Relies on the channels' registers being consecutive, starting at the one the read function
// names. The reader subtracts a block's first register from this to find the field's word in the
// answer.
std::uint16_t ConfigurationField::Register() const
{
    const DeviceFunction &read = Function(ReadFunction());
    return static_cast<std::uint16_t>(read.Register + (PerChannel() ? ChannelIndex() : 0));
}

std::optional<std::int32_t> ConfigurationField::ValueOfWord(std::uint16_t word) const
{
    // The namespace has to be spelled out, because the member of the same name hides the free
    // function here.
    const auto value = DeviceFunctions::ValueOfWord(Function(ReadFunction()), word);
    if (!value)
        return std::nullopt;
    switch (m_kind) {
    case Kind::BaudRate:
        // Turns the list position back into bits per second, undoing the lookup in WriteRequest.
        return ModuleLists::BaudRates[static_cast<std::size_t>(*value)];
    case Kind::InputType:
        // The window's decoding gives the list position; a configuration
        // keeps the code.
        return ModuleLists::InputTypeCode(*value);
    default:
        return value;
    }
}

QString ConfigurationField::Name() const
{
    switch (m_kind) {
    case Kind::StationAddress: return QStringLiteral("station_address");
    case Kind::BaudRate: return QStringLiteral("baud_rate");
    case Kind::StopBits: return QStringLiteral("stop_bits");
    case Kind::Parity: return QStringLiteral("parity");
    case Kind::HardwareNumber: return QStringLiteral("hardware_number");
    case Kind::InputType: return QStringLiteral("input_types[%1]").arg(ChannelIndex());
    case Kind::Offset: return QStringLiteral("offsets[%1]").arg(ChannelIndex());
    }
    return {};
}

QString ConfigurationField::Label() const
{
    switch (m_kind) {
    case Kind::StationAddress: return QCoreApplication::translate("ConfigurationField", "站地址");
    case Kind::BaudRate: return QCoreApplication::translate("ConfigurationField", "波特率");
    case Kind::StopBits: return QCoreApplication::translate("ConfigurationField", "停止位");
    case Kind::Parity: return QCoreApplication::translate("ConfigurationField", "校验");
    case Kind::HardwareNumber: return QStringLiteral("ID");
    case Kind::InputType: return QCoreApplication::translate("ConfigurationField", "CH%1 输入类型").arg(m_channel);
    case Kind::Offset: return QCoreApplication::translate("ConfigurationField", "CH%1 偏移值").arg(m_channel);
    }
    return {};
}

// Expects the value in the field's unit, not the register word: a baud rate arrives as 9600, not
// as its list position.
QString ConfigurationField::ValueText(std::int32_t value) const
{
    switch (m_kind) {
    case Kind::StopBits: return listText(StopBitsTexts, value);
    case Kind::Parity: return listText(ModuleLists::ParityNames, value);
    case Kind::InputType: return inputTypeText(value);
    case Kind::Offset: return tenthsText(value) + QStringLiteral(" °C");
    default: return QString::number(value);
    }
}

const std::vector<ConfigurationField> &ConfigurationField::All()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<ConfigurationField> fields = allFields();
    return fields;
}
