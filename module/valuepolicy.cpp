/*
 * Decides which values a configuration field takes, words them for the user, and tells which
 * stations and rates can be used. RangeOf and ValuesOf split the kinds into ranged and listed
 * ones. IsValid, ValidText and Refusal ask for the range first and turn to the list when there is
 * none, so a check and the sentence explaining it draw on the same limits. No state is kept, so
 * the calls need no order.
 */
#include "valuepolicy.h"

#include "global.h"
#include "modulelists.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace ValuePolicy {

namespace {

// The values are the indexes themselves: a list of three names gives 0, 1, 2.
template <typename List>
std::vector<std::int32_t> positionsOf(const List &list)
{
    std::vector<std::int32_t> positions(list.size());
    for (std::size_t k = 0; k < list.size(); ++k)
        positions[k] = static_cast<std::int32_t>(k);
    return positions;
}

QString degreesText(std::int32_t tenths)
{
    // The cast comes before the division, otherwise the tenth would be lost: 127 gives "12.7", not
    // "12.0".
    return QString::number(static_cast<double>(tenths) / TenthsPerDegree, 'f', 1);
}

QString rangeText(Kind kind, const Range &range)
{
    if (kind == Kind::Offset)
        return QCoreApplication::translate("ValuePolicy", "%1 到 %2 °C")
            .arg(degreesText(range.Lowest), degreesText(range.Highest));
    return QCoreApplication::translate("ValuePolicy", "%1 到 %2").arg(range.Lowest).arg(range.Highest);
}

// A rate is written as a bare number, the other listed kinds by the name the field has for the
// value.
QString listText(const ConfigurationField &field)
{
    QStringList texts;
    for (const std::int32_t value : ValuesOf(field.Type()))
        texts << (field.Type() == Kind::BaudRate ? QString::number(value) : field.ValueText(value));
    return texts.join(QStringLiteral(", "));
}

} // namespace

// Having no range is what sends IsValid, ValidText and Refusal to the list, so a new ranged kind
// must be added here.
std::optional<Range> RangeOf(Kind kind)
{
    switch (kind) {
    case Kind::StationAddress: return Range{LowestStation, HighestStation};
    case Kind::Offset: return Range{LowestOffsetTenths, HighestOffsetTenths};
    case Kind::HardwareNumber: return Range{0, HighestHardwareNumber};
    default: return std::nullopt;
    }
}

std::vector<std::int32_t> ValuesOf(Kind kind)
{
    switch (kind) {
    case Kind::BaudRate: return {ModuleLists::BaudRates.begin(), ModuleLists::BaudRates.end()};
    case Kind::StopBits: return positionsOf(ModuleLists::StopBitsNames);
    case Kind::Parity: return positionsOf(ModuleLists::ParityNames);
    case Kind::InputType: {
        std::vector<std::int32_t> codes;
        for (const ModuleLists::InputType &type : ModuleLists::InputTypes)
            codes.push_back(type.Code);
        return codes;
    }
    default: return {};
    }
}

bool IsValid(const ConfigurationField &field, std::int32_t value)
{
    // Both ends belong to the range: station 247 passes, 248 and 0 do not.
    if (const auto range = RangeOf(field.Type()))
        return value >= range->Lowest && value <= range->Highest;
    const std::vector<std::int32_t> values = ValuesOf(field.Type());
    // A kind with neither range nor list has no values here, so any value is refused.
    return std::find(values.begin(), values.end(), value) != values.end();
}

QString ValidText(Kind kind)
{
    if (const auto range = RangeOf(kind))
        return rangeText(kind, *range);
    // listText names values through a field, so a temporary one of this kind is made for it.
    return listText(ConfigurationField(kind, 1));
}

// The value is not checked here; ask IsValid first. An offset goes through ValueText because the
// range beside it is in degrees.
QString Refusal(const ConfigurationField &field, std::int32_t value)
{
    // A value outside a list has no name in it: it is shown as the number.
    const QString shown = field.Type() == Kind::Offset ? field.ValueText(value) : QString::number(value);
    if (RangeOf(field.Type()))
        return QCoreApplication::translate("ValuePolicy", "%1: %2 超出模块的范围 %3")
            .arg(field.Label(), shown, ValidText(field.Type()));
    return QCoreApplication::translate("ValuePolicy", "%1: %2 不是模块的可选值 (%3)")
        .arg(field.Label(), shown, ValidText(field.Type()));
}

bool PcCanUseRate(std::int32_t rate)
{
    return Global::GetBaudCode(rate) != Global::NoBaudCode;
}

bool PcCanUseBaudIndex(int index)
{
    // The bounds are tested before the list is read, so -1, as a combo box without a selection
    // gives, is answered with false.
    return index >= 0 && index < static_cast<int>(ModuleLists::BaudRates.size())
        && PcCanUseRate(ModuleLists::BaudRates[static_cast<std::size_t>(index)]);
}

QString UnusableRateWarning(std::int32_t rate)
{
    return QCoreApplication::translate("ValuePolicy", "PC 端的串口不支持 %1 波特率").arg(rate);
}

int UsableBaudIndex(int index)
{
    // A position outside the list also becomes that of 9600.
    return PcCanUseBaudIndex(index) ? index : ModuleLists::Baud9600Index;
}

bool ChangesReach(Kind kind)
{
    return kind == Kind::StationAddress || kind == Kind::BaudRate || kind == Kind::StopBits || kind == Kind::Parity;
}

bool ChangesReach(const ConfigurationField &field)
{
    return ChangesReach(field.Type());
}

bool IsAddressable(std::int32_t station)
{
    // Wider than IsValid by one value: 0 can be addressed, but cannot be given to a module as its
    // own station.
    return station == EveryModule || (station >= LowestStation && station <= HighestStation);
}

bool ReachesEveryModule(std::int32_t station)
{
    return station == EveryModule;
}

} // namespace ValuePolicy
