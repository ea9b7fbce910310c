#pragma once

#include "bytearray.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>

class LineEnd;

// Puts bytes through a line end at the pace of a serial line: each byte is
// handed over only once its time on the line has passed. A line does not
// wait for its listener, so bytes that the other side leaves unread until
// the end is full are lost, not held back (see WriteUpTo).
class LinePacer : public QObject
{
    Q_OBJECT

public:
    struct Segment
    {
        ByteArray Bytes;
        // Time of one byte on the line; zero for as fast as the line takes.
        std::chrono::microseconds PerByte{0};
        // Silence on the line before the first byte.
        std::chrono::microseconds PauseBefore{0};
    };

    // The most handed over at once when there is no pace to keep.
    static constexpr std::size_t UnpacedChunk = 4096;
    static constexpr std::chrono::milliseconds MinTick{1};
    // How long unpaced bytes wait for a listener that reads nothing.
    static constexpr std::chrono::milliseconds StallLimit{1000};

    explicit LinePacer(LineEnd &end, QObject *parent = nullptr);

    // Stops the line and forgets what was queued.
    void Clear();
    void Queue(Segment segment);
    bool IsIdle() const { return m_queue.empty(); }

signals:
    // Bytes of a segment that never reached the other side.
    void BytesLost(std::size_t count);

private slots:
    void Tick();

private:
    void StartFront();
    std::size_t DueCount() const;
    void WriteUpTo(std::size_t count);
    bool StalledTooLong();
    void DropRest();
    void ScheduleNext();
    std::chrono::microseconds SinceStart() const;

    LineEnd &m_end;
    std::deque<Segment> m_queue;
    std::size_t m_sent = 0;
    qint64 m_startNs = 0;
    qint64 m_stalledSinceNs = -1;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
