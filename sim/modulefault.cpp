/*
 * Translates fault settings between their text form and ModuleFaultSetting. Parsing splits the
 * text at the first colon, looks the mode up in a name table and lets the mode decide which field
 * the argument sets and within which range. Writing uses the same table, so both directions share
 * one spelling.
 */
#include "modulefault.h"

#include <array>

namespace {

struct ModeName
{
    ModuleFault mode;
    const char *name;
};

constexpr std::array<ModeName, 8> ModeNames{{
    {ModuleFault::None, "none"},
    {ModuleFault::Drop, "drop"},
    {ModuleFault::BadCrc, "bad-crc"},
    {ModuleFault::Split, "split"},
    {ModuleFault::Exception, "exception"},
    {ModuleFault::Stray, "stray"},
    {ModuleFault::Flood, "flood"},
    {ModuleFault::HangUp, "hangup"},
}};

constexpr int MinExceptionCode = 1;
// The upper bound is what fits the one-byte code, so the later cast loses nothing.
constexpr int MaxExceptionCode = 0xFF;

std::optional<ModuleFault> modeNamed(const QString &name)
{
    // The comparison is exact and case-sensitive: "Drop" finds nothing.
    for (const ModeName &row : ModeNames) {
        if (name == QLatin1String(row.name))
            return row.mode;
    }
    return std::nullopt;
}

// Base 0: decimal, or hexadecimal with 0x, as a user would type a code.
std::optional<long long> number(const QString &text, long long min, long long max)
{
    bool ok = false;
    const long long value = text.toLongLong(&ok, 0);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

// Returns false when the number is malformed or out of range, and then leaves the setting's fields
// as they were.
bool applyArgument(ModuleFaultSetting &setting, const QString &argument)
{
    std::optional<long long> value;
    switch (setting.Mode) {
    case ModuleFault::Split:
    case ModuleFault::HangUp:
        value = number(argument, 0, ModuleFaultSetting::MaxArgumentMs.count());
        if (value)
            (setting.Mode == ModuleFault::Split ? setting.SplitGap : setting.Downtime) = std::chrono::milliseconds(*value);
        break;
    case ModuleFault::Exception:
        value = number(argument, MinExceptionCode, MaxExceptionCode);
        if (value)
            setting.ExceptionCode = static_cast<std::uint8_t>(*value);
        break;
    case ModuleFault::Flood:
        value = number(argument, 1, static_cast<long long>(ModuleFaultSetting::MaxFloodBytes));
        if (value)
            setting.FloodBytes = static_cast<std::size_t>(*value);
        break;
    // The other modes take no argument; value stays empty, so "drop:5" is refused.
    default:
        break;
    }
    return value.has_value();
}

} // namespace

std::optional<ModuleFaultSetting> ModuleFaultSetting::Parse(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    const std::optional<ModuleFault> mode = modeNamed(colon < 0 ? text : text.left(colon));
    if (!mode)
        return std::nullopt;
    ModuleFaultSetting setting;
    setting.Mode = *mode;
    // Without a colon the defaults stand: "split" keeps a gap of 50 ms, "split:120" sets 120. A
    // colon with nothing after it is refused, as an empty text is no number.
    if (colon >= 0 && !applyArgument(setting, text.mid(colon + 1)))
        return std::nullopt;
    return setting;
}

QString ModuleFaultSetting::ToString() const
{
    QString name;
    for (const ModeName &row : ModeNames) {
        if (row.mode == Mode)
            name = QLatin1String(row.name);
    }
    // The argument is written even when it is the default, and in decimal: "exception:0x0B" comes
    // back as "exception:11", which parses to the same setting.
    switch (Mode) {
    case ModuleFault::Split: return name + QStringLiteral(":%1").arg(SplitGap.count());
    case ModuleFault::Exception: return name + QStringLiteral(":%1").arg(ExceptionCode);
    case ModuleFault::Flood: return name + QStringLiteral(":%1").arg(FloodBytes);
    case ModuleFault::HangUp: return name + QStringLiteral(":%1").arg(Downtime.count());
    default: return name;
    }
}
