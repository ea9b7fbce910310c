#pragma once

#include "bytearray.h"
#include "ccomm.h"
#include "droppedframe.h"
#include "networkaddress.h"
#include "openfailure.h"

#include <QByteArray>
#include <QTcpSocket>

#include <chrono>
#include <cstdint>
#include <vector>

// A serial line reached through a serial device server in raw TCP mode: the
// server puts the bytes of the TCP stream on its RS-485 line unchanged and
// sends back what it hears. Line settings are the server's own; this side
// only keeps the rate it was asked for, which the channel's timing works
// from. Everything runs on the calling thread and, but for Open, never waits
// longer than the caller allows.
class TcpPort
{
public:
    // The longest Open waits for the host's name and the connection.
    static constexpr std::chrono::seconds ConnectTimeout{3};
    // A server that vanishes without closing (its power, a cable, the
    // network) is found by keep-alive probes: after this much silence, then
    // every probe interval, given up after the probe count.
    static constexpr std::chrono::seconds KeepAliveIdle{5};
    static constexpr std::chrono::seconds KeepAliveInterval{2};
    static constexpr int KeepAliveProbes = 3;
    // The rate GetBaud gives before any was asked for, a serial port's default.
    static constexpr long DefaultRate = 9600;
    // What the port holds for the channel: as much as the channel keeps of
    // one answer. A server that keeps sending costs no more than this.
    static constexpr qint64 HeldBytes = cComm::RxBufSize;
    // How much one call takes off the connection at most, so that a flood
    // is drained without the call running for as long as the flood lasts.
    static constexpr qint64 DrainPerCall = 1024 * 1024;

    // A valid address.
    explicit TcpPort(const NetworkAddress &address);
    virtual ~TcpPort() = default;
    TcpPort(const TcpPort &) = delete;
    TcpPort &operator=(const TcpPort &) = delete;

    // Connects within ConnectTimeout; false with the reason in failure.
    bool Open(OpenFailure &failure);
    // The connection is gone and nothing it brought is left to read.
    // Looks at the socket without waiting.
    virtual bool Lost();
    // Bytes that arrived, up to max; never waits. 0 for none.
    virtual qint64 Read(std::uint8_t *buffer, int max);
    // Hands the bytes on; false when they are not on their way within the
    // time-out.
    virtual bool Write(const std::uint8_t *data, int count, std::chrono::milliseconds timeout);

    // Bytes thrown away since the last call because the port held
    // HeldBytes already; the count starts again at 0.
    qint64 TakeDiscarded();
    // Bytes taken off the connection and not handed on, since the last call.
    virtual std::vector<DroppedFrame> TakeDropped() { return {}; }
    // How bytes that Write took or Read gave looked on the connection: the
    // same bytes, as a device server passes them unchanged.
    virtual ByteArray WireForm(const ByteArray &bytes, bool sent) const
    {
        static_cast<void>(sent);
        return bytes;
    }

    long Rate() const { return m_rate; }
    void SetRate(long rate) { m_rate = rate; }

protected:
    void AddDiscarded(qint64 count) { m_discarded += count; }

private:
    bool Resolve(QHostAddress &address, std::chrono::milliseconds wait, OpenFailure &failure);
    bool Connect(const QHostAddress &address, std::chrono::milliseconds wait, OpenFailure &failure);
    void SetUpSocket();
    OpenFailure Failure(OpenFailure::Reason reason, const QString &text) const;
    void Pump();
    void Hold(qint64 available);

    NetworkAddress m_address;
    QTcpSocket m_socket;
    long m_rate = DefaultRate;
    QByteArray m_held;
    qint64 m_discarded = 0;
};
