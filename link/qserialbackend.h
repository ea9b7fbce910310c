#pragma once

#include "portbackendbase.h"

#include <QSerialPort>

class DeviceLock;
class PortMap;

// The serial library's routines on QSerialPort. Port numbers are resolved
// through the port map; the bookkeeping and the network ports are the
// shared base's, the serial devices this class's.
class QSerialBackend : public PortBackendBase
{
public:
    explicit QSerialBackend(PortMap &ports);

protected:
    int OpenDevice(const QString &path, std::unique_ptr<Device> &device, OpenFailure &failure) override;
    void CloseDevice(Device &device) override;
    bool DeviceLost(Device &device) override;
    bool DeviceQuiet(Device &device) override;
    bool SetDeviceLine(Device &device, const LineMode &line) override;
    bool SetDeviceFlow(Device &device, Flow flow) override;
    int SetDeviceModemLine(Device &device, ModemLine line, bool on) override;
    long DeviceRate(Device &device) override;
    int WriteDevice(Device &device, const std::uint8_t *data, int count, std::chrono::milliseconds timeout) override;
    int ReadDevice(Device &device, std::uint8_t *buffer, int max) override;

private:
    struct SerialDevice : Device
    {
        // Declared first so that it is let go after the device is closed.
        std::unique_ptr<DeviceLock> lock;
        QSerialPort serial;
        // This port turned the driver's low-latency mode on, and turns it off
        // again when it closes.
        bool lowLatencySet = false;
    };

    static QSerialPort &SerialOf(Device &device);
};
