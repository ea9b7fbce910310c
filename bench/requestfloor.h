#pragma once

#include "benchclock.h"
#include "polltick.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The least time a request can take from the click to its value in the field,
// with the module simulator on the line (8 data bits, no parity, one stop bit)
// and the tool's own timing rules:
//   1. the request on the line; the simulator ends the frame after the RTU
//      silence of 3.5 characters, but at least 5 ms, on a millisecond timer;
//   2. its 5 ms turnaround, then the answer on the line, handed over at the
//      line's pace in steps of its pacer (whole milliseconds, at least 1 ms);
//   3. the first poll tick that starts after the answer is complete finds its
//      last bytes; the first later tick at which the channel's millisecond
//      counter has moved on by more than 100 ms ends the answer (with ideal
//      50 ms ticks the third; see QuietTicks);
//   4. the response delay, from the start of that tick.
// Steps 1 and 2 are simulated exactly as the simulator schedules them; step 3
// is taken from the measured poll ticks, so the poll's phase is the real one.
class RequestFloor
{
public:
    using microseconds = std::chrono::microseconds;
    using milliseconds = std::chrono::milliseconds;

    // The channel's quiet gap that ends an answer.
    static constexpr milliseconds QuietGap{100};

    struct Floor
    {
        // Indices into the ticks: the tick that finds the last bytes and the
        // tick that ends the answer.
        std::size_t Catching = 0;
        std::size_t Ending = 0;
        // The earliest the value can be shown.
        BenchClock::Instant Value;
    };

    RequestFloor(long baud, int requestBytes, int answerBytes, milliseconds pollInterval,
                 milliseconds responseDelay);

    microseconds CharacterTime() const { return m_character; }
    microseconds RequestOnLine() const;
    // From the request reaching the simulator to the end of its frame.
    microseconds FrameEnd() const;
    // The simulator's pause between the end of a request and its answer.
    static microseconds Turnaround();
    microseconds AnswerOnLine() const;
    // From the end of the turnaround to the answer's last byte handed over.
    microseconds AnswerHandedOver() const;
    // From the request written to the answer's last byte handed over.
    microseconds AnswerComplete() const;
    // Ticks from the one that finds the last bytes to the one that ends the
    // answer, were the ticks exactly one poll interval apart.
    int QuietTicks() const;
    milliseconds Poll() const { return m_poll; }
    milliseconds ResponseDelay() const { return m_responseDelay; }

    // The floor of a request clicked at `click`, from the poll ticks seen;
    // none when the ticks do not reach that far.
    std::optional<Floor> Of(BenchClock::Instant click, const std::vector<PollTick> &ticks) const;

    // The channel's millisecond counter at an instant: the same clock, cut
    // to whole milliseconds and 32 bits the same way.
    static std::uint32_t CounterMs(BenchClock::Instant t);

private:
    microseconds m_character;
    int m_requestBytes;
    int m_answerBytes;
    milliseconds m_poll;
    milliseconds m_responseDelay;
};
