#pragma once

#include "benchclock.h"

#include <QObject>

#include <optional>
#include <vector>

class QTimer;

// The instant each tick of a channel's poll timer starts, taken by a filter on
// the timer's events before the channel reads.
class PollTickRecorder : public QObject
{
    Q_OBJECT

public:
    explicit PollTickRecorder(QTimer *poll, QObject *parent = nullptr);

    const std::vector<BenchClock::Instant> &Starts() const { return m_starts; }
    // The first tick that starts at or after an instant; none when the ticks
    // seen do not reach that far.
    std::optional<BenchClock::Instant> FirstFrom(BenchClock::Instant instant) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<BenchClock::Instant> m_starts;
};
