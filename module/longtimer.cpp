/*
 * Covers a long span with single shots of at most m_StepLength: each step's end measures what is
 * left to the deadline, then emits Timeout or starts the next step.
 */
#include "longtimer.h"

#include <algorithm>

LongTimer::LongTimer(QObject *parent)
    : QObject(parent)
{
    m_Step.setSingleShot(true);
    connect(&m_Step, &QTimer::timeout, this, &LongTimer::StepEnded);
}

// Even a span of 0 ends from the event loop, never within Start.
void LongTimer::Start(std::chrono::milliseconds span)
{
    // A negative span counts as 0.
    span = std::max(span, std::chrono::milliseconds(0));
    m_Deadline = QDeadlineTimer(span, Qt::PreciseTimer);
    m_Step.start(std::min(span, m_StepLength));
}

void LongTimer::StepEnded()
{
    const auto left = std::chrono::milliseconds(m_Deadline.remainingTime());
    if (left <= std::chrono::milliseconds(0)) {
        emit Timeout();
        return;
    }
    m_Step.start(std::min(left, m_StepLength));
}
