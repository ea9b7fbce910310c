#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

// A single-shot timer for spans beyond QTimer's own range, an int of
// milliseconds (24.8 days; a longer one is refused with a warning and never
// fires). It waits in steps toward a deadline on the monotonic clock, so a
// 30-day log ends when it should.
class LongTimer : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds LongestStep = std::chrono::hours(24);

    explicit LongTimer(QObject *parent = nullptr);

    void Start(std::chrono::milliseconds span);
    void Stop() { m_Step.stop(); }
    bool IsActive() const { return m_Step.isActive(); }
    // The step after which the deadline is looked at again; tests shorten it.
    void SetStepLength(std::chrono::milliseconds step) { m_StepLength = step; }

signals:
    void Timeout();

private:
    void StepEnded();

    QTimer m_Step;
    QDeadlineTimer m_Deadline;
    std::chrono::milliseconds m_StepLength = LongestStep;
};
