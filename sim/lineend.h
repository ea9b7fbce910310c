#pragma once

#include "bytearray.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>

// Where the tool meets the simulated RS-485 line: a pseudo-terminal that is
// the line itself, or a serial device server's TCP port in front of it. An
// end only moves bytes and says at which settings the tool's side runs; the
// RTU rules (framing, turnaround, pace, faults) are the line's.
class LineEnd : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens the end, again after Close; false with a reason when it cannot.
    virtual bool Open(QString &error) = 0;
    // Takes the end away as a pulled cable or a server without power does.
    virtual void Close() = 0;
    // What the tool names to reach this end.
    virtual QString Device() const = 0;

    // The rate and parity of the line as the tool's side drives it.
    virtual long BaudRate() const = 0;
    virtual char Parity() const = 0;
    // Whether bytes take their time on the line at this end. A
    // pseudo-terminal hands over at once what the tool wrote, so the line
    // must time it and pace the answer; a device server hands on a request
    // it has already heard and an answer whole.
    virtual bool ShowsLineTiming() const = 0;

    // Puts up to size bytes through; how many went, 0 when the other side
    // has no room now, -1 when they cannot go at all.
    virtual qint64 Write(const std::uint8_t *data, std::size_t size) = 0;

signals:
    void Received(const ByteArray &bytes);
    // The tool left (its connection closed): what it half sent and what was
    // still to answer go with it.
    void Gone();
    // Something happened at the end that the frame log should show.
    void Event(const QString &note);
};
