#pragma once

#include "benchclock.h"
#include "polltick.h"

#include <QObject>

#include <chrono>
#include <optional>
#include <vector>

class QAbstractButton;
class QLineEdit;
class frmMain;

// Watches the window's request cycle from outside: every poll tick (when it
// began, when the channel was done with it, whether it found bytes) and every
// end of answer. A tick's start is seen by a filter on the poll timer's
// events, before the channel reads; the rest by handlers connected after the
// channel's and the window's own.
class RequestProbe : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        bool Shown = false;
        BenchClock::Instant Click;
        // The click handler returned: the request is written.
        BenchClock::Instant Clicked;
        BenchClock::Instant Value;
    };

    explicit RequestProbe(frmMain &window, QObject *parent = nullptr);

    // Clicks the button and runs the event loop until the field shows a value
    // (any text but the blank the request put there), or the limit passes.
    Outcome Request(QAbstractButton *button, QLineEdit *field, std::chrono::milliseconds limit);

    const std::vector<PollTick> &Ticks() const { return m_ticks; }
    // The start of the last tick in [from, until) that found bytes.
    std::optional<BenchClock::Instant> LastFindingTick(BenchClock::Instant from, BenchClock::Instant until) const;
    // The first end of answer after `from`.
    std::optional<BenchClock::Instant> EndOfAnswer(BenchClock::Instant from) const;
    // How long the ticks that found bytes took, in ms.
    const std::vector<double> &FindingTickDurations() const { return m_findingDurations; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PollTicked();

    frmMain &m_window;
    std::vector<PollTick> m_ticks;
    std::vector<BenchClock::Instant> m_endsOfAnswer;
    std::vector<double> m_findingDurations;
    BenchClock::Instant m_tickStart;
    int m_lastDataLen = 0;
};
