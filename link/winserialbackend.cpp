#include "winserialbackend.h"

#include "global.h"
#include "networkaddress.h"
#include "pcomm.h"
#include "portmap.h"
#include "tcpport.h"
#include "wincomport.h"

#include <windows.h>

using namespace PComm;

namespace {

// Fields of the library's mode value.
constexpr int ParityMask = 0x38;
constexpr int DataBitsMask = 0x03;
constexpr int StopBitsMask = 0x04;
constexpr int MinDataBits = 5;

bool parityOf(int mode, WinComPort::Parity &parity)
{
    switch (mode & ParityMask) {
    case Global::P_NONE: parity = WinComPort::Parity::None; return true;
    case Global::P_ODD: parity = WinComPort::Parity::Odd; return true;
    case Global::P_EVEN: parity = WinComPort::Parity::Even; return true;
    case Global::P_MRK: parity = WinComPort::Parity::Mark; return true;
    case Global::P_SPC: parity = WinComPort::Parity::Space; return true;
    default: return false;
    }
}

WinComPort::Flow flowOf(int mode)
{
    if (mode & FlowCtsRts)
        return WinComPort::Flow::Hardware;
    if (mode & FlowXonXoff)
        return WinComPort::Flow::Software;
    return WinComPort::Flow::None;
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
    : m_ports(ports)
{
}

WinSerialBackend::~WinSerialBackend() = default;

WinSerialBackend::OpenPort::OpenPort() = default;
WinSerialBackend::OpenPort::~OpenPort() = default;
WinSerialBackend::OpenPort::OpenPort(OpenPort &&) noexcept = default;
WinSerialBackend::OpenPort &WinSerialBackend::OpenPort::operator=(OpenPort &&) noexcept = default;

WinSerialBackend::OpenPort *WinSerialBackend::Usable(int port)
{
    const auto it = m_open.find(port);
    if (it == m_open.end() || CheckLost(it->second))
        return nullptr;
    return &it->second;
}

int WinSerialBackend::NotUsable(int port) const
{
    return m_open.count(port) != 0 ? SIO_NODEVICE : SIO_BADPORT;
}

// The device is let go at once, so that it is free when it comes back; the
// number stays taken until the channel closes it.
bool WinSerialBackend::CheckLost(OpenPort &p)
{
    const bool lost = (p.tcp && p.tcp->Lost()) || (p.com && p.com->Lost()) || (!p.tcp && !p.com);
    if (lost) {
        p.com.reset();
        p.tcp.reset();
    }
    return lost;
}

int WinSerialBackend::Result(OpenPort &p, bool ok, int failure)
{
    if (ok)
        return SIO_OK;
    return CheckLost(p) ? SIO_NODEVICE : failure;
}

int WinSerialBackend::Refuse(const OpenFailure &failure, int code)
{
    m_lastOpenFailure = failure;
    return code;
}

int WinSerialBackend::Open(int port)
{
    m_lastOpenFailure = {};
    if (!m_ports.Taken())
        m_ports.Refresh();
    const QString path = m_ports.DevicePath(port);
    // One holder per device: the library refuses a port it already has open.
    if (m_open.count(port) != 0)
        return Refuse(FailureOf(path, ERROR_ACCESS_DENIED), SIO_OPENFAIL);
    if (NetworkAddress::IsNetworkPath(path))
        return OpenNetwork(port, path);
    if (comNumberOf(path) == 0)
        return Refuse(FailureOf(path, ERROR_FILE_NOT_FOUND), SIO_BADPORT);
    return OpenCom(port, path);
}

int WinSerialBackend::OpenCom(int port, const QString &path)
{
    auto com = std::make_unique<WinComPort>();
    const DWORD error = com->Open(comNumberOf(path), DefaultWriteTimeout);
    if (error != 0)
        return Refuse(FailureOf(path, error), SIO_OPENFAIL);
    m_open[port].com = std::move(com);
    return SIO_OK;
}

int WinSerialBackend::OpenNetwork(int port, const QString &path)
{
    const NetworkAddress address = NetworkAddress::FromPath(path);
    if (!address.IsValid())
        return Refuse(OpenFailure(OpenFailure::Reason::BadAddress, path), SIO_OPENFAIL);
    auto tcp = std::make_unique<TcpPort>(address);
    OpenFailure failure;
    if (!tcp->Open(failure))
        return Refuse(failure, SIO_OPENFAIL);
    m_open[port].tcp = std::move(tcp);
    return SIO_OK;
}

int WinSerialBackend::Close(int port)
{
    return m_open.erase(port) != 0 ? SIO_OK : SIO_BADPORT;
}

int WinSerialBackend::Ioctl(int port, int baudCode, int mode)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    const long rate = Global::BaudRateOfCode(baudCode);
    WinComPort::Parity parity = WinComPort::Parity::None;
    if (rate <= 0 || !parityOf(mode, parity))
        return SIO_BADPARM;
    if (p->tcp) {
        p->tcp->SetRate(rate);
        return SIO_OK;
    }
    WinComPort::LineSettings line;
    line.rate = static_cast<unsigned long>(rate);
    line.dataBits = MinDataBits + (mode & DataBitsMask);
    line.twoStopBits = (mode & StopBitsMask) != 0;
    line.parity = parity;
    return Result(*p, p->com->SetLine(line), SIO_FAIL);
}

int WinSerialBackend::FlowCtrl(int port, int mode)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (p->tcp)
        return SIO_OK;
    const WinComPort::Flow flow = flowOf(mode);
    if (!p->com->SetFlow(flow))
        return Result(*p, false, SIO_FAIL);
    p->hardwareFlow = flow == WinComPort::Flow::Hardware;
    return SIO_OK;
}

int WinSerialBackend::SetModemLine(int port, bool dtr, int level)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (p->tcp)
        return SIO_OK;
    // Under hardware flow control the driver owns RTS.
    if (!dtr && p->hardwareFlow)
        return SIO_OUTCONTROL;
    WinComPort &com = *p->com;
    const auto line = dtr ? WinComPort::ModemLine::Dtr : WinComPort::ModemLine::Rts;
    if (com.SetModemLine(line, level != 0) || hasNoModemLines(com))
        return SIO_OK;
    return Result(*p, false, SIO_OUTCONTROL);
}

int WinSerialBackend::SetDtr(int port, int level)
{
    return SetModemLine(port, true, level);
}

int WinSerialBackend::SetRts(int port, int level)
{
    return SetModemLine(port, false, level);
}

long WinSerialBackend::GetBaud(int port)
{
    const OpenPort *p = Usable(port);
    if (!p)
        return 0;
    return p->tcp ? p->tcp->Rate() : static_cast<long>(p->com->Rate());
}

int WinSerialBackend::GetWriteTimeouts(int port, long &ms)
{
    const OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    ms = p->writeTimeoutMs;
    return SIO_OK;
}

int WinSerialBackend::SetWriteTimeouts(int port, long ms)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (ms < 0)
        return SIO_BADPARM;
    if (p->com && !p->com->SetWriteTimeout(std::chrono::milliseconds(ms)))
        return Result(*p, false, SIO_FAIL);
    p->writeTimeoutMs = ms;
    return SIO_OK;
}

int WinSerialBackend::Write(int port, const std::uint8_t *data, int count)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (count <= 0)
        return 0;
    if (p->tcp)
        return WriteNetwork(*p, data, count);
    switch (p->com->Write(data, count)) {
    case WinComPort::WriteResult::Done: return count;
    case WinComPort::WriteResult::TimedOut: return SIO_WRITETIMEOUT;
    case WinComPort::WriteResult::Failed: break;
    }
    return Result(*p, false, SIO_FAIL);
}

int WinSerialBackend::WriteNetwork(OpenPort &p, const std::uint8_t *data, int count)
{
    if (p.tcp->Write(data, count, std::chrono::milliseconds(p.writeTimeoutMs)))
        return count;
    return CheckLost(p) ? SIO_NODEVICE : SIO_WRITETIMEOUT;
}

int WinSerialBackend::Read(int port, std::uint8_t *buffer, int max)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (max <= 0)
        return 0;
    if (p->tcp) {
        const qint64 n = p->tcp->Read(buffer, max);
        return n < 0 ? SIO_FAIL : static_cast<int>(n);
    }
    // A read that fails is a device gone: the driver of an unplugged adapter
    // fails every call from then on.
    const int n = p->com->Read(buffer, max);
    if (n >= 0)
        return n;
    p->com.reset();
    return SIO_NODEVICE;
}
