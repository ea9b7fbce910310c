#pragma once

#include "serialbackend.h"

#include <QSerialPort>

#include <chrono>
#include <map>
#include <memory>

class DeviceLock;
class PortMap;
class TcpPort;

// The serial library's routines on QSerialPort. Port numbers are resolved
// through the port map. Everything runs on the calling thread: reads never
// wait, and a write waits at most for the port's write time-out. Every call
// on an open port first looks whether its device is still there. A device
// path tcp://HOST:PORT is a serial device server's TCP port (TcpPort): the
// line settings are the server's, so they are taken and change nothing, and
// a lost connection is a device gone away.
class QSerialBackend : public SerialBackend
{
public:
    // Until a port's time-out is set, a write waits at most this long.
    static constexpr std::chrono::milliseconds DefaultWriteTimeout{1000};

    explicit QSerialBackend(PortMap &ports);
    ~QSerialBackend() override;
    QSerialBackend(const QSerialBackend &) = delete;
    QSerialBackend &operator=(const QSerialBackend &) = delete;

    int Open(int port) override;
    int Close(int port) override;
    int Ioctl(int port, int baudCode, int mode) override;
    int FlowCtrl(int port, int mode) override;
    int SetDtr(int port, int level) override;
    int SetRts(int port, int level) override;
    long GetBaud(int port) override;
    int GetWriteTimeouts(int port, long &ms) override;
    int SetWriteTimeouts(int port, long ms) override;
    int Write(int port, const std::uint8_t *data, int count) override;
    int Read(int port, std::uint8_t *buffer, int max) override;
    OpenFailure LastOpenFailure() const override { return m_lastOpenFailure; }
    long TakeDiscarded(int port) override;

private:
    struct OpenPort
    {
        // Out of line: TcpPort is only declared here.
        OpenPort();
        ~OpenPort();
        OpenPort(OpenPort &&) noexcept;
        OpenPort &operator=(OpenPort &&) noexcept;

        // The device's locks, let go after the device is closed.
        std::unique_ptr<DeviceLock> lock;
        // Null once the device went away: the number stays taken until closed.
        std::unique_ptr<QSerialPort> serial;
        std::unique_ptr<TcpPort> tcp;
        long writeTimeoutMs = DefaultWriteTimeout.count();
        // This port turned the driver's low-latency mode on, and turns it off
        // again when it closes.
        bool lowLatencySet = false;
    };

    // The port while it is open and its device there, else nullptr.
    OpenPort *Usable(int port);
    // What a call on a port that is not usable returns.
    int NotUsable(int port) const;
    bool CheckLost(OpenPort &p);
    void Release(OpenPort &p);
    int Result(OpenPort &p, bool ok, int failure);
    int SetModemLine(int port, bool (QSerialPort::*set)(bool), int level);
    int WaitWritten(OpenPort &p, int count);
    int WriteNetwork(OpenPort &p, const std::uint8_t *data, int count);
    int Refuse(const OpenFailure &failure, int code);
    int OpenNetwork(int port, const QString &path);

    PortMap &m_ports;
    std::map<int, OpenPort> m_open;
    OpenFailure m_lastOpenFailure;
};
