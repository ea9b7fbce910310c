/*
 * Computes the earliest end of a sample made of two requests, the channels and then the cold
 * junction. The second request starts at the tick that takes the first answer, so Of chains two
 * searches through the ticks, which must be in order of time. AtBestPhase and PhaseMargin give the
 * same from whole poll periods, without measured ticks.
 */
#include "samplefloor.h"

#include <algorithm>

namespace {

using std::chrono::microseconds;

// Whole poll periods from a tick's start to the first tick that starts once
// an answer taking `complete` is in.
microseconds wholePolls(microseconds complete, microseconds poll)
{
    // Rounds up: with a poll of 50 ms, 120 ms take 3 periods and 100 ms take 2.
    const auto periods = (complete.count() + poll.count() - 1) / poll.count();
    return poll * std::max<long long>(periods, 1);
}

} // namespace

SampleFloor::SampleFloor(const RequestFloor &channels, const RequestFloor &coldJunction)
    : m_channels(channels)
    , m_coldJunction(coldJunction)
{
}

microseconds SampleFloor::AnswerComplete(const RequestFloor &request)
{
    return request.FrameEnd() + RequestFloor::Turnaround() + request.AnswerOnLine();
}

std::optional<std::size_t> SampleFloor::Taking(BenchClock::Instant written, microseconds complete,
                                               const std::vector<PollTick> &ticks, std::size_t from)
{
    const BenchClock::Instant in = written + complete;
    // Limited to the size, so that a start past the last tick finds nothing instead of running
    // beyond the end.
    const auto begin = ticks.begin() + static_cast<std::ptrdiff_t>(std::min(from, ticks.size()));
    const auto taking = std::find_if(begin, ticks.end(), [&](const PollTick &t) { return t.Start >= in; });
    if (taking == ticks.end())
        return std::nullopt;
    return static_cast<std::size_t>(taking - ticks.begin());
}

std::optional<SampleFloor::Floor> SampleFloor::Of(BenchClock::Instant start, const std::vector<PollTick> &ticks) const
{
    const auto first = Taking(start, AnswerComplete(m_channels), ticks);
    if (!first)
        return std::nullopt;
    const auto second = SecondTaking(*first, ticks);
    if (!second)
        return std::nullopt;
    return Floor{*first, *second, ticks[*second].Start};
}

std::optional<std::size_t> SampleFloor::SecondTaking(std::size_t first, const std::vector<PollTick> &ticks) const
{
    // The search begins one tick later, since the tick that sends a request cannot also take its
    // answer.
    return Taking(ticks[first].Start, AnswerComplete(m_coldJunction), ticks, first + 1);
}

microseconds SampleFloor::AtBestPhase() const
{
    const microseconds poll = m_channels.Poll();
    return wholePolls(AnswerComplete(m_channels), poll) + wholePolls(AnswerComplete(m_coldJunction), poll);
}

microseconds SampleFloor::PhaseMargin() const
{
    // For 120 ms and a poll of 50 ms this is 150 - 120 = 30 ms to spare.
    return wholePolls(AnswerComplete(m_channels), m_channels.Poll()) - AnswerComplete(m_channels);
}
