#pragma once

#include "benchclock.h"
#include "bytearray.h"
#include "polltick.h"

#include <QObject>

#include <optional>
#include <vector>

class QTimer;
class cComm;
class ReadingsSampler;
struct ReadingsSample;

// Watches continuous readings from outside: every poll tick of the channel
// (when it began, when the channel was done with it, whether it found bytes,
// how many it left unclaimed: an answer not yet whole), every request the
// channel wrote, every end of the sampler's interval and every sample taken.
// A tick's start and an interval's end are seen by a filter on the timers'
// events, before their handlers run; the rest by handlers connected after
// the channel's, the engine's and the sampler's own.
class ReadingsProbe : public QObject
{
    Q_OBJECT

public:
    // One sample as the line saw it.
    struct Trace
    {
        // The channels' request written: the sample is on the line.
        BenchClock::Instant Start;
        // The cold junction's request written: the channels' answer is taken.
        std::optional<BenchClock::Instant> SecondWrite;
        // The sampler has both answers.
        std::optional<BenchClock::Instant> End;
        bool Ok = false;
    };

    ReadingsProbe(cComm &comm, QTimer &pollTimer, QTimer &intervalTimer, ReadingsSampler &sampler,
                  QObject *parent = nullptr);

    const std::vector<PollTick> &Ticks() const { return m_ticks; }
    // Per tick: the bytes left in the channel's buffer when it was done.
    const std::vector<int> &LeftInBuffer() const { return m_left; }
    const std::vector<Trace> &Samples() const { return m_samples; }
    const std::vector<BenchClock::Instant> &IntervalEnds() const { return m_intervalEnds; }
    // Requests that belong to no sample (the hardware number read first).
    int OtherWrites() const { return m_otherWrites; }

    // The last tick that started at or before `t`; none before the first.
    std::optional<std::size_t> TickAt(BenchClock::Instant t) const;
    // The first end of the interval after `t`.
    std::optional<BenchClock::Instant> IntervalEndAfter(BenchClock::Instant t) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Written(const ByteArray &frame);
    void PollTicked();
    void SampleTaken(const ReadingsSample &sample);

    cComm &m_comm;
    QTimer &m_pollTimer;
    QTimer &m_intervalTimer;
    std::vector<PollTick> m_ticks;
    std::vector<int> m_left;
    std::vector<Trace> m_samples;
    std::vector<BenchClock::Instant> m_intervalEnds;
    BenchClock::Instant m_tickStart;
    bool m_found = false;
    int m_otherWrites = 0;
};
