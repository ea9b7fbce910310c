#include "winserialbackend.h"

#include "pcomm.h"
#include "wincomport.h"

#include <windows.h>

using namespace PComm;

namespace {

struct ComDevice : PortBackendBase::Device
{
    WinComPort com;
};

WinComPort::Parity parityOf(PortBackendBase::Parity parity)
{
    using Parity = PortBackendBase::Parity;
    switch (parity) {
    case Parity::None: return WinComPort::Parity::None;
    case Parity::Odd: return WinComPort::Parity::Odd;
    case Parity::Even: return WinComPort::Parity::Even;
    case Parity::Mark: return WinComPort::Parity::Mark;
    case Parity::Space: return WinComPort::Parity::Space;
    }
    return WinComPort::Parity::None;
}

// "COM7" -> 7; 0 when the path names no COM port.
int comNumberOf(const QString &path)
{
    if (!path.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int number = path.mid(3).toInt(&ok);
    return ok && number > 0 ? number : 0;
}

// Windows gives a serial port to one holder: a port held by another program
// refuses the open with ERROR_ACCESS_DENIED, which means "in use" here, not
// a missing right as on Linux. An unplugged adapter's number is no longer
// a device at all.
OpenFailure::Reason reasonOf(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return OpenFailure::Reason::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:
        return OpenFailure::Reason::Missing;
    default:
        return OpenFailure::Reason::Other;
    }
}

// A virtual port (a null-modem pair, Wine's mapping of a pseudo-terminal)
// has no modem lines and refuses to set them. There is nothing to set, so
// that is no failure; otherwise no virtual port could ever be opened.
bool hasNoModemLines(const WinComPort &com)
{
    return com.LastError() == ERROR_NOT_SUPPORTED || com.LastError() == ERROR_INVALID_FUNCTION;
}

} // namespace

OpenFailure WinSerialBackend::FailureOf(const QString &path, unsigned long error)
{
    return OpenFailure(reasonOf(error), path, qt_error_string(static_cast<int>(error)));
}

WinSerialBackend::WinSerialBackend(PortMap &ports)
    : PortBackendBase(ports)
{
}

WinComPort &WinSerialBackend::ComOf(Device &device)
{
    return static_cast<ComDevice &>(device).com;
}

int WinSerialBackend::OpenDevice(const QString &path, std::unique_ptr<Device> &device, OpenFailure &failure)
{
    const int number = comNumberOf(path);
    if (number == 0) {
        failure = FailureOf(path, ERROR_FILE_NOT_FOUND);
        return SIO_BADPORT;
    }
    auto opened = std::make_unique<ComDevice>();
    const DWORD error = opened->com.Open(number, DefaultWriteTimeout);
    if (error != 0) {
        failure = FailureOf(path, error);
        return SIO_OPENFAIL;
    }
    device = std::move(opened);
    return SIO_OK;
}

bool WinSerialBackend::DeviceLost(Device &device)
{
    return ComOf(device).Lost();
}

bool WinSerialBackend::SetDeviceLine(Device &device, const LineMode &line)
{
    WinComPort::LineSettings settings;
    settings.rate = static_cast<unsigned long>(line.rate);
    settings.dataBits = line.dataBits;
    settings.twoStopBits = line.twoStopBits;
    settings.parity = parityOf(line.parity);
    return ComOf(device).SetLine(settings);
}

bool WinSerialBackend::SetDeviceFlow(Device &device, Flow flow)
{
    WinComPort::Flow comFlow = WinComPort::Flow::None;
    if (flow == Flow::Hardware)
        comFlow = WinComPort::Flow::Hardware;
    else if (flow == Flow::Software)
        comFlow = WinComPort::Flow::Software;
    return ComOf(device).SetFlow(comFlow);
}

int WinSerialBackend::SetDeviceModemLine(Device &device, ModemLine line, bool on)
{
    WinComPort &com = ComOf(device);
    const auto comLine = line == ModemLine::Dtr ? WinComPort::ModemLine::Dtr : WinComPort::ModemLine::Rts;
    if (com.SetModemLine(comLine, on) || hasNoModemLines(com))
        return SIO_OK;
    return SIO_OUTCONTROL;
}

long WinSerialBackend::DeviceRate(Device &device)
{
    return static_cast<long>(ComOf(device).Rate());
}

bool WinSerialBackend::SetDeviceWriteTimeout(Device &device, std::chrono::milliseconds timeout)
{
    return ComOf(device).SetWriteTimeout(timeout);
}

// The driver itself bounds the write by the time-out set on the port.
int WinSerialBackend::WriteDevice(Device &device, const std::uint8_t *data, int count,
                                  std::chrono::milliseconds timeout)
{
    static_cast<void>(timeout);
    switch (ComOf(device).Write(data, count)) {
    case WinComPort::WriteResult::Done: return count;
    case WinComPort::WriteResult::TimedOut: return SIO_WRITETIMEOUT;
    case WinComPort::WriteResult::Failed: break;
    }
    return SIO_FAIL;
}

// A read that fails is a device gone: the driver of an unplugged adapter
// fails every call from then on.
int WinSerialBackend::ReadDevice(Device &device, std::uint8_t *buffer, int max)
{
    const int n = ComOf(device).Read(buffer, max);
    return n >= 0 ? n : SIO_NODEVICE;
}
