#pragma once

#include "readingssample.h"

#include <QString>

#include <array>
#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

class QSettings;

// One value of one station's readings: the key by which a trace, its limits
// and its counts are found, whatever else shares the line.
struct ReadingsTrace
{
    std::int32_t Station = 0;
    int Value = 0; // 0..9 the channels, ReadingsSample::ColdJunction

    auto operator<=>(const ReadingsTrace &) const = default;
};

// The user's high and low limits per value, each optional: a temperature
// beyond one is noted in the log's status column and counted. Temperatures
// are compared in the module's tenths, so 80.0 is beyond neither 80.0 limit.
class ReadingsLimits
{
public:
    struct Limit
    {
        std::optional<std::int16_t> LowTenths;
        std::optional<std::int16_t> HighTenths;

        bool operator==(const Limit &) const = default;
        bool IsSet() const { return LowTenths || HighTenths; }
    };

    // A limit is a temperature as the module reports one: 16-bit tenths.
    static constexpr std::int16_t LowestTenths = std::numeric_limits<std::int16_t>::min();
    static constexpr std::int16_t HighestTenths = std::numeric_limits<std::int16_t>::max();

    enum class Crossing { None, Below, Above };
    using Crossings = std::array<Crossing, ReadingsSample::ValueCount>;

    // False when both limits are given and the low one is not below the high.
    static bool IsValid(const Limit &limit);
    // Refused, the old limit staying, when not valid.
    bool Set(const ReadingsTrace &trace, const Limit &limit);
    Limit Get(const ReadingsTrace &trace) const;
    bool Any() const { return !m_Limits.empty(); }

    Crossing Check(const ReadingsTrace &trace, std::int16_t tenths) const;
    // Only measured values are compared: an open sensor crosses nothing.
    Crossings Check(const ReadingsSample &sample) const;

    // "above high limit: CH3 CH4; below low limit: CJ"; empty when none.
    static QString StatusText(const Crossings &crossings);
    // The sample's own status with the crossings: "ok" only when neither
    // has anything to say.
    QString StatusText(const ReadingsSample &sample) const;

    // Kept under the settings' current group: one subgroup per station.
    void Save(QSettings &settings) const;
    void Load(QSettings &settings);

private:
    std::map<ReadingsTrace, Limit> m_Limits;
};
