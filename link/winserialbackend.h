#pragma once

#include "serialbackend.h"

#include <chrono>
#include <map>
#include <memory>

class PortMap;
class TcpPort;
class WinComPort;

// The serial library's routines on Windows, through the Win32
// communications API (WinComPort): port n is COMn, as the form numbers it.
// Everything runs on the calling thread: reads never wait, and a write waits
// at most for the port's write time-out. A device path tcp://HOST:PORT is a
// serial device server's TCP port, handled as on every other system.
class WinSerialBackend : public SerialBackend
{
public:
    // Until a port's time-out is set, a write waits at most this long.
    static constexpr std::chrono::milliseconds DefaultWriteTimeout{1000};

    explicit WinSerialBackend(PortMap &ports);
    ~WinSerialBackend() override;
    WinSerialBackend(const WinSerialBackend &) = delete;
    WinSerialBackend &operator=(const WinSerialBackend &) = delete;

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

    // The failure of opening `path` with a Win32 error code, in the words
    // of the system.
    static OpenFailure FailureOf(const QString &path, unsigned long error);

private:
    struct OpenPort
    {
        // Out of line: both kinds of port are only declared here.
        OpenPort();
        ~OpenPort();
        OpenPort(OpenPort &&) noexcept;
        OpenPort &operator=(OpenPort &&) noexcept;

        // Both null once the device went away: the number stays taken until
        // it is closed.
        std::unique_ptr<WinComPort> com;
        std::unique_ptr<TcpPort> tcp;
        long writeTimeoutMs = DefaultWriteTimeout.count();
        bool hardwareFlow = false;
    };

    OpenPort *Usable(int port);
    int NotUsable(int port) const;
    bool CheckLost(OpenPort &p);
    int Result(OpenPort &p, bool ok, int failure);
    int SetModemLine(int port, bool dtr, int level);
    int Refuse(const OpenFailure &failure, int code);
    int OpenCom(int port, const QString &path);
    int OpenNetwork(int port, const QString &path);
    int WriteNetwork(OpenPort &p, const std::uint8_t *data, int count);

    PortMap &m_ports;
    std::map<int, OpenPort> m_open;
    OpenFailure m_lastOpenFailure;
};
