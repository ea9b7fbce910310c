/*
 * Writes a time as local time with its UTC offset in a fixed-width form, and reads that form back.
 * As each field has a fixed place, Parse tells the precisions apart by length, checks the
 * separators and picks the digits out by position, then works out the epoch time by plain
 * arithmetic.
 */
#include "isotime.h"

#include <cstdlib>

namespace {

constexpr int SecondsPerMinute = 60;
constexpr int MinutesPerHour = 60;
constexpr int HoursPerDay = 24;
constexpr qint64 MsPerSecond = 1000;
constexpr qint64 SecondsPerDay = 86400;
// The Julian day of 1970-01-01, where the epoch's count starts.
constexpr qint64 EpochJulianDay = 2440588;
// "yyyy-MM-ddTHH:mm:ss" and "+hh:mm" / ".zzz".
constexpr qsizetype SecondsLength = 19;
constexpr qsizetype OffsetLength = 6;
constexpr qsizetype MillisecondsLength = 4;

// The digits at position, or -1 when one of them is none.
int digits(QByteArrayView text, qsizetype position, qsizetype count)
{
    int value = 0;
    for (qsizetype i = position; i < position + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Reads up to index 16 without a check of its own, so Parse tests the length first and relies on
// || stopping there.
bool separatorsAt(QByteArrayView text)
{
    return text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' && text[16] == ':';
}

} // namespace

namespace IsoTime {

QString Text(const QDateTime &time, Precision precision)
{
    const int offsetMinutes = time.offsetFromUtc() / SecondsPerMinute;
    // The sign is taken off before the division, so that it is written once: -210 minutes gives 3
    // and 30, written "-03:30".
    const int magnitude = std::abs(offsetMinutes);
    const QString format = precision == Precision::Milliseconds ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                                : QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    return time.toString(format) + (offsetMinutes < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2")
              .arg(magnitude / MinutesPerHour, 2, 10, QLatin1Char('0'))
              .arg(magnitude % MinutesPerHour, 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> Parse(QByteArrayView text)
{
    const qsizetype size = text.size();
    // 29 characters with milliseconds, 25 without.
    const bool withMilliseconds = size == SecondsLength + MillisecondsLength + OffsetLength;
    if ((size != SecondsLength + OffsetLength && !withMilliseconds) || !separatorsAt(text))
        return std::nullopt;
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    int milliseconds = 0;
    // A missing point becomes -1 too, so the range check below refuses it like a bad digit.
    if (withMilliseconds)
        milliseconds = text[SecondsLength] == '.' ? digits(text, SecondsLength + 1, 3) : -1;
    const qsizetype offsetAt = size - OffsetLength;
    const char sign = text[offsetAt];
    const int offsetHours = digits(text, offsetAt + 1, 2);
    const int offsetMinutes = digits(text, offsetAt + 4, 2);
    if (!date.isValid() || hour < 0 || hour >= HoursPerDay || minute < 0 || minute >= MinutesPerHour || second < 0
        || second >= SecondsPerMinute || milliseconds < 0 || (sign != '+' && sign != '-')
        || text[offsetAt + 3] != ':' || offsetHours < 0 || offsetMinutes < 0 || offsetMinutes >= MinutesPerHour)
        return std::nullopt;
    // The sign covers hours and minutes together: "-03:30" is -(3 * 60 + 30) * 60 = -12600
    // seconds.
    const int offset = (sign == '-' ? -1 : 1) * (offsetHours * MinutesPerHour + offsetMinutes) * SecondsPerMinute;
    const qint64 localSeconds = (date.toJulianDay() - EpochJulianDay) * SecondsPerDay
        + (hour * MinutesPerHour + minute) * SecondsPerMinute + second;
    // Local time is UTC plus the offset, so the offset is taken away: 1970-01-02T01:00:00+01:00
    // has 90000 local seconds, less 3600 is 86400, one day after the epoch.
    const qint64 msecs = (localSeconds - offset) * MsPerSecond + milliseconds;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offset);
}

} // namespace IsoTime
