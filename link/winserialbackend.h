#pragma once

#include "portbackendbase.h"

class PortMap;
class WinComPort;

// The serial library's routines on Windows, through the Win32
// communications API (WinComPort): port n is COMn, as the form numbers it.
// The bookkeeping and the network ports are the shared base's, the COM
// ports this class's.
class WinSerialBackend : public PortBackendBase
{
public:
    explicit WinSerialBackend(PortMap &ports);

    // The failure of opening `path` with a Win32 error code, in the words
    // of the system.
    static OpenFailure FailureOf(const QString &path, unsigned long error);

protected:
    int OpenDevice(const QString &path, std::unique_ptr<Device> &device, OpenFailure &failure) override;
    bool DeviceLost(Device &device) override;
    bool SetDeviceLine(Device &device, const LineMode &line) override;
    bool SetDeviceFlow(Device &device, Flow flow) override;
    int SetDeviceModemLine(Device &device, ModemLine line, bool on) override;
    long DeviceRate(Device &device) override;
    bool SetDeviceWriteTimeout(Device &device, std::chrono::milliseconds timeout) override;
    int WriteDevice(Device &device, const std::uint8_t *data, int count, std::chrono::milliseconds timeout) override;
    int ReadDevice(Device &device, std::uint8_t *buffer, int max) override;

private:
    static WinComPort &ComOf(Device &device);
};
