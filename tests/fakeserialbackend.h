#pragma once

#include "bytearray.h"
#include "serialbackend.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A serial library in memory, for tests. Ports in OpenablePorts open; every
// call is logged; what a Read returns is queued by the test, chunk by chunk,
// so the timing of an answer's pieces is under the test's control. Vanish
// pulls a port's device out from under it.
class FakeSerialBackend : public SerialBackend
{
public:
    std::set<int> OpenablePorts;
    bool FailIoctl = false;
    bool FailFlowCtrl = false;
    bool FailDtr = false;
    bool FailRts = false;
    // GetBaud returns -1 (a library failure) while set.
    bool FailGetBaud = false;
    // When >= 0, what GetBaud reports; otherwise the rate of the last Ioctl
    // baud code on an open port (0 when closed or not yet set).
    long ReportedBaud = -1;
    // One Read returns -1, then the flag clears.
    bool FailNextRead = false;
    // What Open reports for a port that does not open; a Missing failure
    // without a device for ports not listed here.
    std::map<int, OpenFailure> OpenFailures;

    // Every SetWriteTimeouts value, in order.
    std::vector<long> WriteTimeoutsSet;
    // Every Write (port, bytes), whether or not the port was open.
    std::vector<std::pair<int, ByteArray>> Written;
    // Called after a Write on an open port is recorded; a test queues the
    // module's answer from here.
    std::function<void(int port, const ByteArray &frame)> OnWrite;
    // Calls in order: "open 3", "close 3", "ioctl 3 12 3", "flowctrl 3 0",
    // "dtr 3 1", "rts 3 1", "getbaud 3", "getwritetimeouts 3",
    // "setwritetimeouts 3 100", "write 3 8" (byte count). Reads are not
    // logged: the poll timer would drown everything else.
    std::vector<std::string> Calls;

    // Bytes that later Reads on the port return: one queued chunk per Read at
    // most, up to the Read's max (the rest of a chunk stays for the next Read).
    // A port that is not open reads nothing; closing it drops what is queued.
    void QueueRead(int port, const ByteArray &bytes);
    // Bytes queued and not yet read on the port.
    std::size_t PendingReadBytes(int port) const;

    // The port's device goes away: it no longer opens, and while the port is
    // open every call on it but Close fails, Read and Write with SIO_NODEVICE.
    void Vanish(int port);

    // True while the port's number is taken, whether or not its device is there.
    bool IsOpen(int port) const;
    // -1 until an Ioctl succeeded on the port.
    int LastBaudCode(int port) const;
    int LastMode(int port) const;
    // The port's current write time-out; 0 until set.
    long WriteTimeout(int port) const;
    // How many times each port was opened successfully.
    int OpenCount(int port) const;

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

private:
    struct PortState
    {
        bool open = false;
        bool lost = false;
        int openCount = 0;
        int baudCode = -1;
        int mode = -1;
        long writeTimeout = 0;
        std::deque<ByteArray> queued;
    };

    void Log(std::string call);
    const PortState *Find(int port) const;
    // The port is open and its device there.
    bool Usable(int port) const;
    // What a call on a port that is not usable returns.
    int NotUsable(int port) const;

    std::map<int, PortState> m_ports;
    OpenFailure m_lastOpenFailure;
};

// Installs a FakeSerialBackend for the lifetime of the object and restores the
// backend that was installed before.
struct ScopedFakeBackend
{
    FakeSerialBackend fake;

    ScopedFakeBackend();
    ~ScopedFakeBackend();
    ScopedFakeBackend(const ScopedFakeBackend &) = delete;
    ScopedFakeBackend &operator=(const ScopedFakeBackend &) = delete;

private:
    SerialBackend *m_previous = nullptr;
};
