#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How the window's text fields read numbers typed by the user and show the
// module's values.
namespace FieldFormats {

// Text fields read as numbers. Surrounding spaces are allowed; anything else
// that is not the number (another digit set, hex, a second value) is refused.
// A real number rounded half to even, within the signed 32-bit range.
std::optional<std::int32_t> ParseRoundedNumber(const QString &text);
// Tenths of the number, rounded half to even, within the signed 16-bit range.
std::optional<std::int16_t> ParseTenths(const QString &text);

// A temperature in tenths with one decimal, "错误" for an open sensor.
QString ReadingText(std::int16_t tenths, bool openSensor);
// An offset in tenths with as few decimals as it needs.
QString OffsetText(std::int16_t tenths);

} // namespace FieldFormats
