#include "secondstext.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace SecondsText {

namespace {

using Seconds = std::chrono::duration<double>;

QString secondsText(std::chrono::milliseconds span)
{
    return QString::number(std::chrono::duration_cast<Seconds>(span).count(), 'g', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<std::chrono::milliseconds> Parse(const QString &text, std::chrono::milliseconds shortest,
                                               std::chrono::milliseconds longest)
{
    bool ok = false;
    const Seconds value(text.trimmed().toDouble(&ok));
    // Compared as seconds first: only a span known to fit is converted.
    if (!ok || !std::isfinite(value.count()) || value < shortest || value > longest)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(std::chrono::duration<double, std::milli>(value).count()));
}

QString Refusal(const QString &option, const QString &text, std::chrono::milliseconds shortest,
                std::chrono::milliseconds longest)
{
    // A command line's sentence: English as both command lines speak it,
    // Chinese through htx7520-cli's translation.
    return QCoreApplication::translate("SecondsText", "%1: '%2' is not a number of seconds from %3 to %4.")
        .arg(option, text, secondsText(shortest), secondsText(longest));
}

} // namespace SecondsText
