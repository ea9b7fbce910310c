#include "isotime.h"

#include <cstdlib>

namespace IsoTime {

QString Text(const QDateTime &time, Precision precision)
{
    constexpr int SecondsPerMinute = 60;
    constexpr int MinutesPerHour = 60;
    const int offsetMinutes = time.offsetFromUtc() / SecondsPerMinute;
    const int magnitude = std::abs(offsetMinutes);
    const QString format = precision == Precision::Milliseconds ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                                : QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    return time.toString(format) + (offsetMinutes < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2")
              .arg(magnitude / MinutesPerHour, 2, 10, QLatin1Char('0'))
              .arg(magnitude % MinutesPerHour, 2, 10, QLatin1Char('0'));
}

} // namespace IsoTime
