#pragma once

#include "serialbackend.h"

#include <QString>

#include <chrono>
#include <map>
#include <memory>

class PortMap;
class TcpPort;

// What every system's back end shares: the open ports by number, their
// write time-outs, the last open failure, the library's mode value, and the
// ports reached over the network (a serial device server's raw TCP port, a
// Modbus TCP gateway), which are the same on every system. A system's back
// end brings its own serial device through the hooks below. Everything runs
// on the calling thread: reads never wait, and a write waits at most for the
// port's write time-out. Every call on an open port first looks whether its
// device is still there.
class PortBackendBase : public SerialBackend
{
public:
    // Until a port's time-out is set, a write waits at most this long.
    static constexpr std::chrono::milliseconds DefaultWriteTimeout{1000};

    explicit PortBackendBase(PortMap &ports);
    ~PortBackendBase() override;
    PortBackendBase(const PortBackendBase &) = delete;
    PortBackendBase &operator=(const PortBackendBase &) = delete;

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
    std::vector<DroppedFrame> TakeDropped(int port) override;
    ByteArray WireForm(int port, const ByteArray &bytes, bool sent) override;

    // A system's serial device while its port is open.
    struct Device
    {
        virtual ~Device() = default;
    };

    enum class Parity { None, Odd, Even, Mark, Space };
    enum class Flow { None, Hardware, Software };
    enum class ModemLine { Dtr, Rts };

    // The library's mode value, taken apart.
    struct LineMode
    {
        long rate = 0;
        int dataBits = 0;
        bool twoStopBits = false;
        Parity parity = Parity::None;
    };

protected:
    // Opens the device at path; SIO_OK, or the library's code with the
    // reason in failure.
    virtual int OpenDevice(const QString &path, std::unique_ptr<Device> &device, OpenFailure &failure) = 0;
    // Before the device is let go by Close (not when it went away).
    virtual void CloseDevice(Device &device) { static_cast<void>(device); }
    virtual bool DeviceLost(Device &device) = 0;
    // Nothing to read and the device still there, found cheaply; false
    // when that cannot be told without a read.
    virtual bool DeviceQuiet(Device &device)
    {
        static_cast<void>(device);
        return false;
    }
    virtual bool SetDeviceLine(Device &device, const LineMode &line) = 0;
    virtual bool SetDeviceFlow(Device &device, Flow flow) = 0;
    // SIO_OK or the library's code; a device without modem lines succeeds.
    virtual int SetDeviceModemLine(Device &device, ModemLine line, bool on) = 0;
    virtual long DeviceRate(Device &device) = 0;
    virtual bool SetDeviceWriteTimeout(Device &device, std::chrono::milliseconds timeout)
    {
        static_cast<void>(device);
        static_cast<void>(timeout);
        return true;
    }
    // The count written, or the library's code.
    virtual int WriteDevice(Device &device, const std::uint8_t *data, int count, std::chrono::milliseconds timeout) = 0;
    // The count read (0 for none), or the library's code; SIO_NODEVICE
    // when the device turned out gone.
    virtual int ReadDevice(Device &device, std::uint8_t *buffer, int max) = 0;

private:
    struct OpenPort
    {
        // Out of line: TcpPort is only declared here.
        OpenPort();
        ~OpenPort();
        OpenPort(OpenPort &&) noexcept;
        OpenPort &operator=(OpenPort &&) noexcept;

        // Both null once the device went away: the number stays taken until
        // it is closed.
        std::unique_ptr<Device> device;
        std::unique_ptr<TcpPort> network;
        long writeTimeoutMs = DefaultWriteTimeout.count();
        Flow flow = Flow::None;
    };

    // The port while it is open and its device there, else nullptr.
    OpenPort *Usable(int port);
    // What a call on a port that is not usable returns.
    int NotUsable(int port) const;
    bool CheckLost(OpenPort &p);
    void Release(OpenPort &p);
    int Result(OpenPort &p, bool ok, int failure);
    int Refuse(const OpenFailure &failure, int code);
    int OpenNetwork(int port, const QString &path);
    int WriteNetwork(OpenPort &p, const std::uint8_t *data, int count);
    int SetModemLine(int port, ModemLine line, int level);
    TcpPort *NetworkPort(int port);

    PortMap &m_ports;
    std::map<int, OpenPort> m_open;
    OpenFailure m_lastOpenFailure;
};
