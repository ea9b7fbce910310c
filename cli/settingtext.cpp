/*
 * Turns module settings between the words of the command line and the fields and numbers the
 * module works with. FieldNamed finds the field for a typed name, Parse then reads the typed value
 * in the form that field's kind calls for, and Value goes the other way for output. The Settings
 * table ties names to kinds in both directions. Parse judges the form of the text, so a number it
 * accepts may still be one the module does not take.
 */
#include "settingtext.h"

#include "modulelists.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace SettingText {

namespace {

using Kind = ConfigurationField::Kind;

constexpr double TenthsPerDegree = 10.0;

// Name is compared exactly as spelled here, while the typed values are mostly compared without
// regard to case.
struct Setting
{
    const char *Name;
    Kind Type;
};

// FieldNamed reads this table by name and Name by kind, so a kind without an entry would print as
// an empty name. hardware-number is listed although it cannot be set, so that it can be named.
constexpr std::array<Setting, 7> Settings{{
    {"station", Kind::StationAddress},
    {"baud", Kind::BaudRate},
    {"stop", Kind::StopBits},
    {"parity", Kind::Parity},
    {"offset", Kind::Offset},
    {"input-type", Kind::InputType},
    {"hardware-number", Kind::HardwareNumber},
}};

// Stop bits as the options and the profile name them, by the module's list
// position.
constexpr std::array<const char *, 3> StopBitsTexts{"1", "1.5", "2"};

// The position found is itself the value for the module, so the order of names matters: with
// StopBitsTexts, "1.5" gives 1 and "2" gives 2.
template <std::size_t N>
std::optional<int> listPosition(const std::array<const char *, N> &names, const QString &text)
{
    for (std::size_t k = 0; k < N; ++k) {
        if (text.compare(QLatin1String(names[k]), Qt::CaseInsensitive) == 0)
            return static_cast<int>(k);
    }
    return std::nullopt;
}

// toInt reads the text as decimal and fails on trailing characters and on numbers beyond an int,
// so "12a" and "99999999999" both give none.
std::optional<std::int32_t> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

std::optional<std::int32_t> offsetTenths(const QString &text, QString *error)
{
    // Whole tenths only: a typed 0.25 is no value the module keeps.
    static const QRegularExpression degrees(QStringLiteral("^[-+]?[0-9]+(\\.[0-9])?$"));
    // The product can lie a hair off the whole number, and the cast below would cut it toward
    // zero; rounding comes first. "-1.5" becomes -15.
    const double tenths = std::round(text.toDouble() * TenthsPerDegree);
    // The limits are those of a signed 16-bit word: 3276.7 gives 32767 and passes, 3276.8 is
    // refused, -3276.8 still passes. The check has to come before the cast, since a double too
    // large for the integer must not be cast.
    if (!degrees.match(text).hasMatch() || tenths < std::numeric_limits<std::int16_t>::min()
        || tenths > std::numeric_limits<std::int16_t>::max()) {
        *error = QStringLiteral("'%1' is not an offset in degrees with at most one decimal (-1.5, 0.3).").arg(text);
        return std::nullopt;
    }
    return static_cast<std::int32_t>(tenths);
}

std::optional<std::int32_t> inputTypeCode(const QString &text, QString *error)
{
    // Names are tried before numbers, so a name in the list wins over a reading of the same text
    // as a code.
    for (const ModuleLists::InputType &type : ModuleLists::InputTypes) {
        if (text.compare(QLatin1String(type.Name), Qt::CaseInsensitive) == 0)
            return type.Code;
    }
    // Whether the module has the code is the value policy's to say.
    if (const auto code = wholeNumber(text))
        return code;
    QStringList names;
    for (const ModuleLists::InputType &type : ModuleLists::InputTypes)
        names << QLatin1String(type.Name);
    *error = QStringLiteral("'%1' is not an input type (%2) or its code.").arg(text, names.join(QStringLiteral(", ")));
    return std::nullopt;
}

} // namespace

// The channel is handed on for every kind, so callers ask PerChannel() whether it means anything.
std::optional<ConfigurationField> FieldNamed(const QString &name, int channel)
{
    for (const Setting &setting : Settings) {
        if (name == QLatin1String(setting.Name))
            return ConfigurationField(setting.Type, channel);
    }
    return std::nullopt;
}

QString Name(const ConfigurationField &field)
{
    for (const Setting &setting : Settings) {
        if (setting.Type == field.Type())
            return QLatin1String(setting.Name);
    }
    return {};
}

QString Label(const ConfigurationField &field)
{
    return field.PerChannel() ? QStringLiteral("%1 CH%2").arg(Name(field)).arg(field.Channel()) : Name(field);
}

// Values without a name in the lists come back as the plain number, so an unexpected one still
// shows in the output. Stop bits 1 prints as "1.5", stop bits 7 as 7.
QVariant Value(const ConfigurationField &field, std::int32_t value)
{
    switch (field.Type()) {
    case Kind::StopBits:
        return value >= 0 && value < static_cast<int>(StopBitsTexts.size())
            ? QVariant(QLatin1String(StopBitsTexts[static_cast<std::size_t>(value)]))
            : QVariant(value);
    case Kind::Parity:
        return value >= 0 && value < static_cast<int>(ModuleLists::ParityNames.size())
            ? QVariant(QString::fromLatin1(ModuleLists::ParityNames[static_cast<std::size_t>(value)]).toLower())
            : QVariant(value);
    case Kind::Offset:
        // The divisor is a double, so the tenth survives: -15 gives -1.5.
        return value / TenthsPerDegree;
    case Kind::InputType:
        // The range is checked before narrowing to eight bits; otherwise 256 would turn into 0 and
        // print under the name of code 0.
        if (value >= 0 && value <= std::numeric_limits<std::uint8_t>::max()) {
            if (const auto position = ModuleLists::InputTypePosition(static_cast<std::uint8_t>(value)))
                return QLatin1String(ModuleLists::InputTypes[static_cast<std::size_t>(*position)].Name);
        }
        return value;
    default:
        return value;
    }
}

// The error is written only when none is returned, and the pointer is used unchecked, so it must
// not be null.
std::optional<std::int32_t> Parse(const ConfigurationField &field, const QString &typed, QString *error)
{
    const QString text = typed.trimmed();
    switch (field.Type()) {
    case Kind::StationAddress: {
        if (const auto station = wholeNumber(text))
            return station;
        *error = QStringLiteral("'%1' is not a whole number.").arg(text);
        return std::nullopt;
    }
    case Kind::BaudRate: {
        const auto rate = wholeNumber(text);
        // Unlike the station, a rate must be in the module's list already here, so a whole number
        // alone is not enough.
        if (rate && ModuleLists::BaudIndexOf(*rate))
            return rate;
        *error = QStringLiteral("'%1' is not one of the module's rates.").arg(text);
        return std::nullopt;
    }
    case Kind::StopBits:
        if (const auto position = listPosition(StopBitsTexts, text))
            return position;
        // The module's own names for the stop bits are accepted as a second spelling; both lists
        // must keep the same order, as the position is the result.
        if (const auto position = listPosition(ModuleLists::StopBitsNames, text))
            return position;
        *error = QStringLiteral("'%1' is not 1, 1.5 or 2 stop bits.").arg(text);
        return std::nullopt;
    case Kind::Parity:
        if (const auto position = listPosition(ModuleLists::ParityNames, text))
            return position;
        *error = QStringLiteral("'%1' is not none, odd or even.").arg(text);
        return std::nullopt;
    case Kind::Offset:
        return offsetTenths(text, error);
    case Kind::InputType:
        return inputTypeCode(text, error);
    case Kind::HardwareNumber:
        break;
    }
    *error = QStringLiteral("the hardware number is read-only.");
    return std::nullopt;
}

// Written out by hand and without hardware-number, as the callers offer these names for get and
// set. A setting added to the table has to be added here too.
QString Names()
{
    return QStringLiteral("station, baud, stop, parity, offset, input-type");
}

} // namespace SettingText
