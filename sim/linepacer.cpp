#include "linepacer.h"

#include "lineend.h"
#include "timerwait.h"

#include <algorithm>
#include <utility>

namespace {

using std::chrono::microseconds;

constexpr qint64 NanosecondsPerMicrosecond = 1000;

} // namespace

LinePacer::LinePacer(LineEnd &end, QObject *parent)
    : QObject(parent)
    , m_end(end)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LinePacer::Tick);
    m_clock.start();
}

void LinePacer::Clear()
{
    m_timer.stop();
    m_queue.clear();
    m_stalledSinceNs = -1;
}

void LinePacer::Queue(Segment segment)
{
    if (segment.Bytes.empty())
        return;
    m_queue.push_back(std::move(segment));
    if (m_queue.size() == 1)
        StartFront();
}

// The pause runs from the moment the line is free: after the previous
// segment's last byte, or from now when the line was idle.
void LinePacer::StartFront()
{
    m_sent = 0;
    m_startNs = m_clock.nsecsElapsed() + m_queue.front().PauseBefore.count() * NanosecondsPerMicrosecond;
    ScheduleNext();
}

void LinePacer::Tick()
{
    if (m_queue.empty())
        return;
    WriteUpTo(DueCount());
    if (m_sent < m_queue.front().Bytes.size()) {
        ScheduleNext();
        return;
    }
    m_queue.pop_front();
    if (!m_queue.empty())
        StartFront();
}

std::size_t LinePacer::DueCount() const
{
    const Segment &segment = m_queue.front();
    const microseconds since = SinceStart();
    if (since.count() < 0)
        return m_sent;
    if (segment.PerByte.count() <= 0)
        return std::min(segment.Bytes.size(), m_sent + UnpacedChunk);
    const auto done = static_cast<std::size_t>(since / segment.PerByte);
    return std::min(segment.Bytes.size(), done);
}

// Paced bytes that do not fit are lost at once, as on a line whose listener
// is not reading. Unpaced bytes go as fast as the other side takes them, so
// they wait for room, but only up to StallLimit.
void LinePacer::WriteUpTo(std::size_t count)
{
    const Segment &segment = m_queue.front();
    while (m_sent < count) {
        const qint64 n = m_end.Write(segment.Bytes.data() + m_sent, count - m_sent);
        if (n > 0) {
            m_sent += static_cast<std::size_t>(n);
            m_stalledSinceNs = -1;
        } else if (segment.PerByte.count() <= 0 && n == 0 && !StalledTooLong()) {
            return;
        } else {
            DropRest();
            return;
        }
    }
}

bool LinePacer::StalledTooLong()
{
    const qint64 now = m_clock.nsecsElapsed();
    if (m_stalledSinceNs < 0)
        m_stalledSinceNs = now;
    return now - m_stalledSinceNs >= std::chrono::nanoseconds(StallLimit).count();
}

void LinePacer::DropRest()
{
    const std::size_t size = m_queue.front().Bytes.size();
    const std::size_t lost = size - m_sent;
    m_sent = size;
    m_stalledSinceNs = -1;
    emit BytesLost(lost);
}

// Wakes when the next byte is due, and at least MinTick apart so that fast
// rates go out a few bytes at a time rather than one timer per byte.
void LinePacer::ScheduleNext()
{
    const Segment &segment = m_queue.front();
    microseconds wait = -SinceStart();
    if (wait.count() <= 0 && segment.PerByte.count() > 0)
        wait = segment.PerByte * static_cast<std::int64_t>(m_sent + 1) - SinceStart();
    m_timer.start(std::max(TimerWait(wait), MinTick));
}

microseconds LinePacer::SinceStart() const
{
    return microseconds((m_clock.nsecsElapsed() - m_startNs) / NanosecondsPerMicrosecond);
}
