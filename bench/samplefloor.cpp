#include "samplefloor.h"

#include <algorithm>

namespace {

using std::chrono::microseconds;

// Whole poll periods from a tick's start to the first tick that starts once
// an answer taking `complete` is in.
microseconds wholePolls(microseconds complete, microseconds poll)
{
    const auto periods = (complete.count() + poll.count() - 1) / poll.count();
    return poll * std::max<long long>(periods, 1);
}

} // namespace

SampleFloor::SampleFloor(const RequestFloor &channels, const RequestFloor &coldJunction)
    : m_channels(channels)
    , m_coldJunction(coldJunction)
{
}

std::optional<std::size_t> SampleFloor::Taking(BenchClock::Instant written, microseconds complete,
                                               const std::vector<PollTick> &ticks, std::size_t from)
{
    const BenchClock::Instant in = written + complete;
    const auto begin = ticks.begin() + static_cast<std::ptrdiff_t>(std::min(from, ticks.size()));
    const auto taking = std::find_if(begin, ticks.end(), [&](const PollTick &t) { return t.Start >= in; });
    if (taking == ticks.end())
        return std::nullopt;
    return static_cast<std::size_t>(taking - ticks.begin());
}

std::optional<SampleFloor::Floor> SampleFloor::Of(BenchClock::Instant start, const std::vector<PollTick> &ticks) const
{
    const auto first = Taking(start, m_channels.AnswerComplete(), ticks);
    if (!first)
        return std::nullopt;
    const auto second = Taking(ticks[*first].Start, m_coldJunction.AnswerComplete(), ticks, *first + 1);
    if (!second)
        return std::nullopt;
    return Floor{*first, *second, ticks[*second].Start};
}

microseconds SampleFloor::AtBestPhase() const
{
    const microseconds poll = m_channels.Poll();
    return wholePolls(m_channels.AnswerComplete(), poll) + wholePolls(m_coldJunction.AnswerComplete(), poll);
}

microseconds SampleFloor::PhaseMargin() const
{
    return wholePolls(m_channels.AnswerComplete(), m_channels.Poll()) - m_channels.AnswerComplete();
}
