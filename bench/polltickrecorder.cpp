/*
 * Notes the time of each timer event before the timer handles it, and finds the first noted time
 * from a given instant on by binary search.
 */
#include "polltickrecorder.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

PollTickRecorder::PollTickRecorder(QTimer *poll, QObject *parent)
    : QObject(parent)
{
    poll->installEventFilter(this);
}

bool PollTickRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Timer)
        m_starts.push_back(BenchClock::Now());
    // The base filter returns false, so the timer still fires.
    return QObject::eventFilter(watched, event);
}

std::optional<BenchClock::Instant> PollTickRecorder::FirstFrom(BenchClock::Instant instant) const
{
    const auto tick = std::lower_bound(m_starts.begin(), m_starts.end(), instant);
    if (tick == m_starts.end())
        return std::nullopt;
    return *tick;
}
