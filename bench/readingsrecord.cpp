/*
 * Builds a synthetic record in which a sample depends on nothing but its index and the interval.
 * Make walks the indices and stores a time and the result of SampleAt for each, so both vectors
 * have the same length and matching positions. SampleAt adds a sine wave and hashed noise to a
 * fixed level per trace and leaves gaps where inWindow says so. ValuePoints and Runs then scan the
 * stored values to count what the gaps left.
 */
#include "readingsrecord.h"

#include <cmath>
#include <numbers>
#include <cstdint>

namespace {

using namespace std::chrono_literals;

constexpr double FirstLevel = 20.0;
constexpr double LevelStep = 5.0;
constexpr double Swing = 3.0;
constexpr auto SwingPeriod = 2h;
constexpr auto PeriodStep = 10min;
constexpr double ColdJunctionLevel = 25.0;
constexpr double ColdJunctionSwing = 1.0;
constexpr auto ColdJunctionPeriod = 8h;
// A reading's noise: a tenth of a degree, the module's resolution.
constexpr double Noise = 0.1;
constexpr std::uint64_t NoiseSeed = 7520;

constexpr int OpenSensorTrace = 2;
constexpr auto OpenSensorEvery = 2h;
constexpr auto OpenSensorFor = 10min;
constexpr auto UnansweredEvery = 1h;
constexpr auto UnansweredAt = 30min;

double wave(std::chrono::milliseconds at, std::chrono::milliseconds period)
{
    // Both counts are milliseconds, so their ratio is the number of periods passed. The wave
    // starts at 0 and peaks a quarter period in, at 30 min for a period of 2 h.
    return std::sin(2 * std::numbers::pi * static_cast<double>(at.count()) / static_cast<double>(period.count()));
}

// Deterministic per sample and trace, so that SampleAt needs no state: the
// index and trace through a 64-bit mixing function (splitmix64), whose
// outputs for neighbouring inputs are unrelated.
double noise(std::size_t index, int trace)
{
    constexpr std::uint64_t Golden = 0x9e3779b97f4a7c15ULL;
    constexpr std::uint64_t MixA = 0xbf58476d1ce4e5b9ULL;
    constexpr std::uint64_t MixB = 0x94d049bb133111ebULL;
    constexpr int FractionBits = 53;
    // The sum differs for each pair of index and trace as long as trace stays below TraceCount.
    std::uint64_t x = (NoiseSeed + index * ReadingsChart::TraceCount + static_cast<std::uint64_t>(trace)) * Golden;
    x = (x ^ (x >> 30)) * MixA;
    x = (x ^ (x >> 27)) * MixB;
    x ^= x >> 31;
    // 53 bits fit a double exactly, so unit lies in [0, 1) and the result between -0.1 and 0.1.
    const double unit = static_cast<double>(x >> (64 - FractionBits)) / static_cast<double>(1ULL << FractionBits);
    return Noise * (2 * unit - 1);
}

bool inWindow(std::chrono::milliseconds at, std::chrono::milliseconds every, std::chrono::milliseconds from,
              std::chrono::milliseconds length)
{
    // The start counts and the end does not: every 2 h from 1 h for 10 min holds at 1:00 and no
    // longer at 1:10.
    const std::chrono::milliseconds phase = at % every;
    return phase >= from && phase < from + length;
}

} // namespace

ReadingsChart::SampleValues ReadingsRecord::SampleAt(std::size_t index, std::chrono::milliseconds interval)
{
    const std::chrono::milliseconds at = interval * static_cast<long long>(index);
    ReadingsChart::SampleValues values;
    // A half-open window exactly one interval long catches one sample an hour, for intervals up to
    // 30 min, even when they do not divide the hour.
    if (inWindow(at, UnansweredEvery, UnansweredAt, interval))
        return values;
    // Trace 2, for example, swings by 3 around 20 + 2 * 5 = 30 with a period of 2 h 20 min.
    for (int trace = 0; trace < ReadingsChart::ColdJunctionTrace; ++trace) {
        const auto period = std::chrono::duration_cast<std::chrono::milliseconds>(SwingPeriod + PeriodStep * trace);
        values[static_cast<std::size_t>(trace)] =
            FirstLevel + LevelStep * trace + Swing * wave(at, period) + noise(index, trace);
    }
    values[ReadingsChart::ColdJunctionTrace] = ColdJunctionLevel + ColdJunctionSwing * wave(at, ColdJunctionPeriod) +
                                               noise(index, ReadingsChart::ColdJunctionTrace);
    const auto hour = std::chrono::duration_cast<std::chrono::milliseconds>(1h);
    // Must come after the loop, which would otherwise fill the gap again.
    if (inWindow(at, OpenSensorEvery, hour, OpenSensorFor))
        values[OpenSensorTrace] = std::nullopt;
    return values;
}

ReadingsRecord ReadingsRecord::Make(const QDateTime &first, std::chrono::milliseconds interval, std::size_t samples)
{
    ReadingsRecord record;
    record.Times.reserve(samples);
    record.Values.reserve(samples);
    for (std::size_t index = 0; index < samples; ++index) {
        record.Times.push_back(first.addMSecs(interval.count() * static_cast<long long>(index)));
        record.Values.push_back(SampleAt(index, interval));
    }
    return record;
}

std::size_t ReadingsRecord::ValuePoints() const
{
    std::size_t points = 0;
    for (const ReadingsChart::SampleValues &sample : Values) {
        for (const std::optional<double> &value : sample)
            points += value.has_value() ? 1 : 0;
    }
    return points;
}

std::size_t ReadingsRecord::Runs() const
{
    std::size_t runs = 0;
    for (std::size_t trace = 0; trace < ReadingsChart::TraceCount; ++trace) {
        bool inRun = false;
        for (const ReadingsChart::SampleValues &sample : Values) {
            // A run is counted where a value follows a gap or the start of the trace: value,
            // value, gap, value makes two.
            runs += sample[trace] && !inRun ? 1 : 0;
            inRun = sample[trace].has_value();
        }
    }
    return runs;
}
