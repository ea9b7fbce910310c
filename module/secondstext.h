#pragma once

#include <QString>

#include <chrono>
#include <optional>

// A span given as seconds on a command line ("0.5", "2592000"), within the
// bounds of what it is for: text that is no number, or lies outside them
// (1e20 would overflow any count of milliseconds), is refused with one
// sentence, the same wherever the span is asked for.
namespace SecondsText {

std::optional<std::chrono::milliseconds> Parse(const QString &text, std::chrono::milliseconds shortest,
                                               std::chrono::milliseconds longest);
// "--interval: '1e20' is not a number of seconds from 0.1 to 3600."
QString Refusal(const QString &option, const QString &text, std::chrono::milliseconds shortest,
                std::chrono::milliseconds longest);

} // namespace SecondsText
