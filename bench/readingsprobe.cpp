/*
 * Builds a timeline of sampling by stamping clock times as timer events and channel signals
 * arrive. The event filter notes when a poll tick begins, and the tick is stored once its timeout
 * reaches this object, with the bytes then left. Written requests open a sample and mark its
 * middle, and the sampler's result closes it. The lookups binary-search these lists, which stay
 * sorted because entries are appended as time passes.
 */
#include "readingsprobe.h"

#include "ccomm.h"
#include "moduleregisters.h"
#include "readingssampler.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace {

// A request's register follows the station and the function code, high byte
// first.
constexpr std::size_t RegisterPosition = 2;
constexpr int BitsPerByte = 8;

std::optional<std::uint16_t> registerOf(const ByteArray &frame)
{
    // Both register bytes must be there, so a frame needs at least 4 bytes; bytes 0x01 and 0x02
    // give 0x0102, or 258.
    if (frame.size() <= RegisterPosition + 1)
        return std::nullopt;
    return static_cast<std::uint16_t>((frame[RegisterPosition] << BitsPerByte) | frame[RegisterPosition + 1]);
}

} // namespace

ReadingsProbe::ReadingsProbe(cComm &comm, QTimer &pollTimer, QTimer &intervalTimer, ReadingsSampler &sampler,
                             QObject *parent)
    : QObject(parent)
    , m_comm(comm)
    , m_pollTimer(pollTimer)
    , m_intervalTimer(intervalTimer)
{
    pollTimer.installEventFilter(this);
    intervalTimer.installEventFilter(this);
    // Qt calls slots in connection order, so the probe must be built after the channel has
    // connected its own handler, or DataLen would be read too early.
    connect(&pollTimer, &QTimer::timeout, this, &ReadingsProbe::PollTicked);
    connect(&comm, &cComm::OnReceive, this, [this] { m_found = true; });
    connect(&comm, &cComm::OnSend, this, &ReadingsProbe::Written);
    connect(&sampler, &ReadingsSampler::SampleTaken, this, &ReadingsProbe::SampleTaken);
}

bool ReadingsProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Timer) {
        if (watched == &m_pollTimer)
            m_tickStart = BenchClock::Now();
        else if (watched == &m_intervalTimer)
            m_intervalEnds.push_back(BenchClock::Now());
    }
    // The event must pass on, or the timer would never emit its timeout.
    return QObject::eventFilter(watched, event);
}

void ReadingsProbe::PollTicked()
{
    // Ticks and leftovers are pushed together, so one index serves both lists.
    m_ticks.push_back(PollTick{m_tickStart, BenchClock::Now(), m_found});
    m_left.push_back(m_comm.DataLen());
    m_found = false;
}

// The channels' request opens a sample, the cold junction's follows once the
// channels' answer is taken.
void ReadingsProbe::Written(const ByteArray &frame)
{
    const BenchClock::Instant now = BenchClock::Now();
    const std::optional<std::uint16_t> reg = registerOf(frame);
    if (reg == ModuleRegisters::Channel1) {
        m_samples.push_back(Trace{now, std::nullopt, std::nullopt, false});
        return;
    }
    // Only the first such request counts for a sample; a repeat goes to the other writes.
    if (reg == ModuleRegisters::ColdJunction && !m_samples.empty() && !m_samples.back().SecondWrite) {
        m_samples.back().SecondWrite = now;
        return;
    }
    ++m_otherWrites;
}

void ReadingsProbe::SampleTaken(const ReadingsSample &sample)
{
    if (m_samples.empty() || m_samples.back().End)
        return;
    m_samples.back().End = BenchClock::Now();
    m_samples.back().Ok = sample.ChannelsError == RequestError::None && sample.ColdJunctionError == RequestError::None;
}

std::optional<std::size_t> ReadingsProbe::TickAt(BenchClock::Instant t) const
{
    // With ticks starting at 0, 10 and 20 ms, a time of 10 finds the tick at 20 and steps back to
    // index 1.
    const auto after = std::upper_bound(m_ticks.begin(), m_ticks.end(), t,
                                        [](BenchClock::Instant at, const PollTick &tick) { return at < tick.Start; });
    if (after == m_ticks.begin())
        return std::nullopt;
    return static_cast<std::size_t>(after - m_ticks.begin()) - 1;
}

std::optional<BenchClock::Instant> ReadingsProbe::IntervalEndAfter(BenchClock::Instant t) const
{
    const auto it = std::upper_bound(m_intervalEnds.begin(), m_intervalEnds.end(), t);
    if (it == m_intervalEnds.end())
        return std::nullopt;
    return *it;
}
