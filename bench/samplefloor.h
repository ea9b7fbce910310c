#pragma once

#include "benchclock.h"
#include "polltick.h"
#include "requestfloor.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

// The least time a sample of continuous readings can keep the line, from its
// first request written, with the module simulator on the line and the
// engine's rule for a program's answer (taken on the first poll tick that
// holds all the bytes its request implies, with a valid CRC; no quiet gap, no
// response delay):
//   1. the channels' request and answer on the line, from RequestFloor's line
//      times: the frame end (the request, then the RTU silence, on the
//      simulator's millisecond timer), the turnaround, then the answer's
//      bytes at the line's pace. Not the pacer's hand-over as RequestFloor
//      steps it: the simulator's pacer counts from when it really woke, and
//      can finish up to a millisecond before those steps;
//   2. the first poll tick that starts after that answer is complete takes
//      it, and the cold junction's request goes out at that tick's start;
//   3. its answer the same way; the first tick that starts after it is
//      complete ends the sample, and the next may start there.
// The ticks are the measured ones, so the phase of each sample's requests to
// the poll is the real one.
class SampleFloor
{
public:
    using microseconds = std::chrono::microseconds;

    struct Floor
    {
        // Indices into the ticks: the tick that takes the channels' answer and
        // the one that takes the cold junction's.
        std::size_t First = 0;
        std::size_t Second = 0;
        BenchClock::Instant End;
    };

    SampleFloor(const RequestFloor &channels, const RequestFloor &coldJunction);

    // The floor of a sample whose first request was written at `start`; none
    // when the ticks do not reach that far.
    std::optional<Floor> Of(BenchClock::Instant start, const std::vector<PollTick> &ticks) const;
    // The tick that takes the cold junction's answer when the channels' was
    // taken by tick `first`, its request written at that tick's start.
    std::optional<std::size_t> SecondTaking(std::size_t first, const std::vector<PollTick> &ticks) const;
    // The floor were the ticks exactly one poll apart and the sample written
    // at the start of one: the best phase.
    microseconds AtBestPhase() const;
    // How long after the start of a tick the channels' request may go out and
    // still be answered on the next tick, with ticks exactly one poll apart.
    microseconds PhaseMargin() const;

    // From a request written to its answer's last byte, at the earliest.
    static microseconds AnswerComplete(const RequestFloor &request);

    const RequestFloor &Channels() const { return m_channels; }
    const RequestFloor &ColdJunction() const { return m_coldJunction; }

private:
    // The first tick at or after `from` that starts once an answer completing
    // `complete` after `written` is in.
    static std::optional<std::size_t> Taking(BenchClock::Instant written, microseconds complete,
                                             const std::vector<PollTick> &ticks, std::size_t from = 0);

    RequestFloor m_channels;
    RequestFloor m_coldJunction;
};
