#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <random>

// The module's raw temperatures: the cold junction and ten inputs, each
// wandering slowly around a set point the way a process temperature does.
// Driven only by Advance, so a given seed and sequence of steps always gives
// the same values.
class TemperatureDrift
{
public:
    // Index 0 is the cold junction, 1 to 10 the channels.
    static constexpr int ValueCount = 11;
    static constexpr std::chrono::milliseconds StepInterval{1000};
    // How far, in tenths of a degree, a value may stray from its set point.
    static constexpr int MaxExcursion = 30;

    explicit TemperatureDrift(std::uint32_t seed);

    void Advance(std::chrono::milliseconds step);
    std::int16_t Value(int index) const;
    // Moves the set point and the present value to tenths; the value
    // wanders around it again.
    void Set(int index, std::int16_t tenths);
    // Puts the value at tenths and keeps it there, as a calibrator or a bath
    // with its reference thermometer holds a sensor, until the next Set.
    void Hold(int index, std::int16_t tenths);
    bool IsHeld(int index) const;

private:
    void Step();
    int NextMove(int index);

    std::mt19937 m_random;
    std::chrono::milliseconds m_pending{0};
    std::array<std::int16_t, ValueCount> m_setPoint;
    std::array<std::int16_t, ValueCount> m_value;
    std::array<bool, ValueCount> m_held{};
};
