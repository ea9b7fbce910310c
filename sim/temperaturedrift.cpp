#include "temperaturedrift.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Set points in tenths of a degree: the terminal block inside a warm cabinet,
// then a plausible mix of rooms, a cold store, ovens and a kiln.
constexpr std::array<std::int16_t, TemperatureDrift::ValueCount> InitialSetPoints{
    268, // cold junction
    235, 241, 229, 652, 1250, 198, 372, 850, -182, 246,
};

constexpr int MoveChoices = 3; // down a tenth, stay, up a tenth

} // namespace

TemperatureDrift::TemperatureDrift(std::uint32_t seed)
    : m_random(seed)
    , m_setPoint(InitialSetPoints)
    , m_value(InitialSetPoints)
{
}

void TemperatureDrift::Advance(std::chrono::milliseconds step)
{
    if (step.count() <= 0)
        return;
    m_pending += step;
    while (m_pending >= StepInterval) {
        m_pending -= StepInterval;
        Step();
    }
}

std::int16_t TemperatureDrift::Value(int index) const
{
    return m_value.at(static_cast<std::size_t>(index));
}

void TemperatureDrift::Set(int index, std::int16_t tenths)
{
    m_setPoint.at(static_cast<std::size_t>(index)) = tenths;
    m_value.at(static_cast<std::size_t>(index)) = tenths;
    m_held.at(static_cast<std::size_t>(index)) = false;
}

void TemperatureDrift::Hold(int index, std::int16_t tenths)
{
    Set(index, tenths);
    m_held.at(static_cast<std::size_t>(index)) = true;
}

bool TemperatureDrift::IsHeld(int index) const
{
    return m_held.at(static_cast<std::size_t>(index));
}

void TemperatureDrift::Step()
{
    for (int i = 0; i < ValueCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (m_held[at])
            continue;
        const int next = m_value[at] + NextMove(i);
        m_value[at] = static_cast<std::int16_t>(std::clamp<int>(next, INT16_MIN, INT16_MAX));
    }
}

// The engine's raw output, not a distribution, picks the move: the standard
// fixes mt19937's sequence but not how distributions use it, and the values
// must be the same wherever the tests run.
int TemperatureDrift::NextMove(int index)
{
    const auto i = static_cast<std::size_t>(index);
    const int away = m_value[i] - m_setPoint[i];
    const int move = static_cast<int>(m_random() % MoveChoices) - 1;
    if (std::abs(away + move) > MaxExcursion)
        return away > 0 ? -1 : 1;
    return move;
}
