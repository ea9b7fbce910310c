#include "fieldformats.h"

#include "linevalues.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace FieldFormats {

namespace {

constexpr double TenthsPerDegree = 10.0;

// Only the decimal mark follows the user's number settings: digits stay
// ASCII and the minus sign a hyphen, as the module's documentation and the
// monitor write them, and as the fields read them back.
QString userDecimalMark()
{
    return QLocale().decimalPoint();
}

QString withUserDecimalMark(QString number)
{
    return number.replace(u'.', userDecimalMark());
}

// A decimal number in ASCII digits with a point or the user's decimal mark.
std::optional<double> parseReal(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][+-]?[0-9]+)?$"));
    QString t = text.trimmed();
    const QString mark = userDecimalMark();
    if (mark != QStringLiteral("."))
        t.replace(mark, QStringLiteral("."));
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template<typename Int>
std::optional<Int> roundedIn(double value)
{
    const double r = RoundHalfEven(value);
    if (r < static_cast<double>(std::numeric_limits<Int>::min()) || r > static_cast<double>(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(r);
}

} // namespace

std::optional<std::int32_t> ParseRoundedNumber(const QString &text)
{
    const auto value = parseReal(text);
    return value ? roundedIn<std::int32_t>(*value) : std::nullopt;
}

std::optional<std::int16_t> ParseTenths(const QString &text)
{
    const auto value = parseReal(text);
    return value ? roundedIn<std::int16_t>(*value * TenthsPerDegree) : std::nullopt;
}

QString ReadingText(std::int16_t tenths, bool openSensor)
{
    if (openSensor)
        return QCoreApplication::translate("FieldFormats", "错误");
    return withUserDecimalMark(QString::number(tenths / TenthsPerDegree, 'f', 1));
}

QString OffsetText(std::int16_t tenths)
{
    return withUserDecimalMark(QString::number(tenths / TenthsPerDegree, 'f', QLocale::FloatingPointShortest));
}

} // namespace FieldFormats
