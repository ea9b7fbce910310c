/*
 * Computes the earliest moment a value could appear after a click. The constructor derives the
 * time of one character from the baud rate, and the line times are multiples of it. AnswerComplete
 * adds up the simulator's side, and Of then looks through the measured ticks for the one that
 * catches the answer and the one that ends it. The ticks must be in order of time.
 */
#include "requestfloor.h"

#include "linepacer.h"
#include "modulelinesettings.h"
#include "rtuline.h"

#include <algorithm>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The simulator's timers run in whole milliseconds, rounded up.
microseconds roundUpToMs(microseconds t)
{
    return std::chrono::ceil<milliseconds>(t);
}

microseconds characterTimeAt(long baud)
{
    ModuleLineSettings line;
    // The index is unsigned, so a negative result for an unknown rate is raised to 0 instead of
    // wrapping to a large one.
    line.BaudIndex = static_cast<std::uint16_t>(std::max(0, ModuleLineSettings::BaudIndexOf(baud)));
    return line.CharacterTime();
}

} // namespace

RequestFloor::RequestFloor(long baud, int requestBytes, int answerBytes, milliseconds pollInterval,
                           milliseconds responseDelay)
    : m_character(characterTimeAt(baud))
    , m_requestBytes(requestBytes)
    , m_answerBytes(answerBytes)
    , m_poll(pollInterval)
    , m_responseDelay(responseDelay)
{
}

microseconds RequestFloor::RequestOnLine() const
{
    return m_character * m_requestBytes;
}

microseconds RequestFloor::AnswerOnLine() const
{
    return m_character * m_answerBytes;
}

microseconds RequestFloor::FrameEnd() const
{
    const auto rtuSilence = microseconds(
        static_cast<long long>(static_cast<double>(m_character.count()) * RtuLine::FrameSilenceCharacters));
    const microseconds silence = std::max<microseconds>(rtuSilence, RtuLine::MinFrameSilence);
    // The sum is rounded, not its parts: at 9600 baud about 8.3 + 5 ms becomes 14 ms.
    return roundUpToMs(RequestOnLine() + silence);
}

microseconds RequestFloor::Turnaround()
{
    return RtuLine::Turnaround;
}

// The pacer wakes when the next byte is due, rounded up to whole
// milliseconds and never sooner than its minimum tick, and then hands over
// every byte whose time on the line has passed.
microseconds RequestFloor::AnswerHandedOver() const
{
    microseconds since{0};
    while (true) {
        // At 9600 baud, about 1.04 ms a character, the first wait of 2 ms covers one byte and each
        // further 1 ms one more, so 7 bytes take 8 ms. At 115200 baud all 7 are due after the
        // first 1 ms.
        const long long due = std::min<long long>(m_answerBytes, since / m_character);
        if (due >= m_answerBytes)
            return since;
        const microseconds wait = m_character * (due + 1) - since;
        since += std::max<microseconds>(roundUpToMs(wait), LinePacer::MinTick);
    }
}

microseconds RequestFloor::AnswerComplete() const
{
    return FrameEnd() + Turnaround() + AnswerHandedOver();
}

int RequestFloor::QuietTicks() const
{
    // The gap must be exceeded, not just reached: 100 / 50 = 2 ticks make exactly 100 ms, so the
    // third ends the answer.
    return static_cast<int>(QuietGap / m_poll) + 1;
}

std::uint32_t RequestFloor::CounterMs(BenchClock::Instant t)
{
    return static_cast<std::uint32_t>(std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count());
}

std::optional<RequestFloor::Floor> RequestFloor::Of(BenchClock::Instant click, const std::vector<PollTick> &ticks) const
{
    const BenchClock::Instant complete = click + AnswerComplete();
    const auto catching = std::find_if(ticks.begin(), ticks.end(), [&](const PollTick &t) { return t.Start >= complete; });
    if (catching == ticks.end())
        return std::nullopt;
    const std::uint32_t lastBytes = CounterMs(catching->Done);
    for (auto ending = catching + 1; ending != ticks.end(); ++ending) {
        // Unsigned subtraction stays right when the 32-bit counter wraps. A difference of 100 does
        // not end the answer, 101 does.
        if (CounterMs(ending->Done) - lastBytes > static_cast<std::uint32_t>(QuietGap.count())) {
            return Floor{static_cast<std::size_t>(catching - ticks.begin()),
                         static_cast<std::size_t>(ending - ticks.begin()), ending->Start + m_responseDelay};
        }
    }
    return std::nullopt;
}
