/*
 * Keeps low and high limits for station values in one map, compares measured tenths with them and
 * words what lies beyond as status text. New limits enter the map through Set, whether from a
 * caller or from Load, so a stored pair has its low below its high. A sample passes through Check
 * value by value, and StatusText joins the crossings to the sample's own status. Save and Load
 * share their group and key names and work below the group the settings are in when called.
 */
#include "readingslimits.h"

#include <QSettings>
#include <QStringList>

namespace {

const QString LowKey = QStringLiteral("low_tenths");
const QString HighKey = QStringLiteral("high_tenths");

std::optional<std::int16_t> storedTenths(const QSettings &settings, const QString &key)
{
    bool ok = false;
    const int tenths = settings.value(key).toInt(&ok);
    // A missing key or text that is no number clears ok. The range is tested before the cast,
    // which would wrap: 40000 would become -25536.
    if (!ok || tenths < ReadingsLimits::LowestTenths || tenths > ReadingsLimits::HighestTenths)
        return std::nullopt;
    return static_cast<std::int16_t>(tenths);
}

QString stationGroup(std::int32_t station)
{
    return QStringLiteral("station_%1").arg(station);
}

} // namespace

bool ReadingsLimits::IsValid(const Limit &limit)
{
    // A missing side cannot conflict, so a single limit or none passes; two equal limits fail.
    return !limit.LowTenths || !limit.HighTenths || *limit.LowTenths < *limit.HighTenths;
}

bool ReadingsLimits::Set(const ReadingsTrace &trace, const Limit &limit)
{
    if (!IsValid(limit))
        return false;
    // A limit with neither side is erased, not stored, so Any stays true only while some limit is
    // set.
    if (limit.IsSet())
        m_Limits[trace] = limit;
    else
        m_Limits.erase(trace);
    return true;
}

ReadingsLimits::Limit ReadingsLimits::Get(const ReadingsTrace &trace) const
{
    const auto found = m_Limits.find(trace);
    return found == m_Limits.end() ? Limit{} : found->second;
}

ReadingsLimits::Crossing ReadingsLimits::Check(const ReadingsTrace &trace, std::int16_t tenths) const
{
    const Limit limit = Get(trace);
    if (limit.HighTenths && tenths > *limit.HighTenths)
        return Crossing::Above;
    if (limit.LowTenths && tenths < *limit.LowTenths)
        return Crossing::Below;
    return Crossing::None;
}

ReadingsLimits::Crossings ReadingsLimits::Check(const ReadingsSample &sample) const
{
    // The braces set each entry to None, the first enumerator, so values that were not measured
    // keep it.
    Crossings crossings{};
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        if (sample.States[value] == ReadingsSample::ValueState::Measured)
            crossings[value] = Check({sample.Station, value}, sample.Tenths[value]);
    }
    return crossings;
}

QString ReadingsLimits::StatusText(const Crossings &crossings)
{
    QStringList above;
    QStringList below;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        if (crossings[value] == Crossing::Above)
            above << ReadingsSample::ValueName(value);
        else if (crossings[value] == Crossing::Below)
            below << ReadingsSample::ValueName(value);
    }
    QStringList parts;
    if (!above.isEmpty())
        parts << QStringLiteral("above high limit: ") + above.join(u' ');
    if (!below.isEmpty())
        parts << QStringLiteral("below low limit: ") + below.join(u' ');
    return parts.join(QStringLiteral("; "));
}

QString ReadingsLimits::StatusText(const ReadingsSample &sample) const
{
    const QString own = sample.StatusText();
    const QString crossed = StatusText(Check(sample));
    if (crossed.isEmpty())
        return own;
    return own == ReadingsSample::OkStatus() ? crossed : own + ReadingsSample::StatusPartSeparator() + crossed;
}

void ReadingsLimits::Save(QSettings &settings) const
{
    // Old groups go first, or a limit cleared since the last save would return at the next Load.
    // This removes all subgroups of the current group, so the caller must have entered one that
    // holds limits alone.
    for (const QString &group : settings.childGroups())
        settings.remove(group);
    for (const auto &[trace, limit] : m_Limits) {
        settings.beginGroup(stationGroup(trace.Station));
        settings.beginGroup(ReadingsSample::ValueName(trace.Value));
        // An absent side writes no key, which storedTenths reads back as no limit.
        if (limit.LowTenths)
            settings.setValue(LowKey, *limit.LowTenths);
        if (limit.HighTenths)
            settings.setValue(HighKey, *limit.HighTenths);
        settings.endGroup();
        settings.endGroup();
    }
}

// What cannot be read back (a hand-edited file) is left out, never guessed.
void ReadingsLimits::Load(QSettings &settings)
{
    m_Limits.clear();
    for (const QString &stationName : settings.childGroups()) {
        bool ok = false;
        // "station_0" has nine characters, so the prefix is eight long and "station_12" leaves
        // "12". Rebuilding the name then drops spellings that Save does not write, such as
        // "station_012".
        const std::int32_t station = stationName.mid(stationGroup(0).size() - 1).toInt(&ok);
        if (!ok || stationName != stationGroup(station))
            continue;
        settings.beginGroup(stationName);
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            settings.beginGroup(ReadingsSample::ValueName(value));
            // A pair that Set refuses, such as low 900 with high 800, leaves the value without
            // either limit.
            Set({station, value}, {storedTenths(settings, LowKey), storedTenths(settings, HighKey)});
            settings.endGroup();
        }
        settings.endGroup();
    }
}
