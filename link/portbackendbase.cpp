/*
 * Serves the library's calls on a port number through either a system's serial device, reached by
 * virtual hooks, or a TCP connection. Open adds an entry to m_open that holds one of the two, and
 * Close removes it. Calls that configure the port or move data go through Usable, which lets a
 * vanished device go but leaves its entry, so the number answers SIO_NODEVICE until it is closed.
 * A failed step can lead to the same check, which tells a lost device from a refused setting. The
 * last open failure changes only during Open.
 */
#include "portbackendbase.h"

#include "global.h"
#include "modbustcpport.h"
#include "networkaddress.h"
#include "pcomm.h"
#include "portmap.h"
#include "tcpport.h"

#include <cerrno>

using namespace PComm;

namespace {

// Fields of the library's mode value.
constexpr int ParityMask = 0x38;
constexpr int DataBitsMask = 0x03;
constexpr int StopBitsMask = 0x04;
constexpr int MinDataBits = 5;

// Both kinds come back as a TcpPort, so the rest of the class asks only whether a port is a
// network one, not which protocol it speaks.
std::unique_ptr<TcpPort> networkPortFor(const NetworkAddress &address)
{
    if (address.Type() == NetworkAddress::Kind::ModbusTcp)
        return std::make_unique<ModbusTcpPort>(address);
    return std::make_unique<TcpPort>(address);
}

} // namespace

PortBackendBase::PortBackendBase(PortMap &ports)
    : m_ports(ports)
{
}

// Ports still open go with m_open, without CloseDevice: the derived class that may override it is
// already destroyed at this point.
PortBackendBase::~PortBackendBase() = default;

PortBackendBase::OpenPort::OpenPort() = default;
PortBackendBase::OpenPort::~OpenPort() = default;
PortBackendBase::OpenPort::OpenPort(OpenPort &&) noexcept = default;
PortBackendBase::OpenPort &PortBackendBase::OpenPort::operator=(OpenPort &&) noexcept = default;

// A non-null result has either network or device set, which is why callers may dereference device
// once they have ruled out network. The check has a side effect: a port found lost is released
// here.
PortBackendBase::OpenPort *PortBackendBase::Usable(int port)
{
    const auto it = m_open.find(port);
    if (it == m_open.end() || CheckLost(it->second))
        return nullptr;
    return &it->second;
}

// Meant for right after Usable gave nullptr: an entry still in the map then means a lost device,
// no entry a number that was never opened or is closed.
int PortBackendBase::NotUsable(int port) const
{
    return m_open.count(port) != 0 ? SIO_NODEVICE : SIO_BADPORT;
}

bool PortBackendBase::CheckLost(OpenPort &p)
{
    // A port already released has both pointers null and counts as lost again, so DeviceLost is
    // never handed a null device.
    const bool lost = p.network ? p.network->Lost() : (!p.device || DeviceLost(*p.device));
    if (lost)
        Release(p);
    return lost;
}

// The device is let go at once: it and its lock are free when it comes back
// (under the same or another name), and no notifier is left firing on a
// descriptor that stays readable for ever. The number stays taken until the
// channel closes it.
void PortBackendBase::Release(OpenPort &p)
{
    p.device.reset();
    p.network.reset();
}

// The device is looked at again only after a failure, so that one pulled out during the call gives
// SIO_NODEVICE instead of the step's own code.
int PortBackendBase::Result(OpenPort &p, bool ok, int failure)
{
    if (ok)
        return SIO_OK;
    return CheckLost(p) ? SIO_NODEVICE : failure;
}

int PortBackendBase::Refuse(const OpenFailure &failure, int code)
{
    m_lastOpenFailure = failure;
    return code;
}

int PortBackendBase::Open(int port)
{
    // Cleared first, so that a successful open leaves Reason::None behind.
    m_lastOpenFailure = {};
    if (!m_ports.Taken())
        m_ports.Refresh();
    const QString path = m_ports.DevicePath(port);
    // One holder per device: the library refuses a port it already has open.
    if (m_open.count(port) != 0)
        return Refuse(OpenFailure::FromError(path, EBUSY), SIO_OPENFAIL);
    // ENODEV makes the reason Missing, the one an unplugged adapter gets too.
    if (path.isEmpty())
        return Refuse(OpenFailure::FromError(path, ENODEV), SIO_BADPORT);
    if (NetworkAddress::IsNetworkPath(path))
        return OpenNetwork(port, path);
    std::unique_ptr<Device> device;
    OpenFailure failure;
    const int result = OpenDevice(path, device, failure);
    if (result != SIO_OK)
        return Refuse(failure, result);
    // The entry is made only after the device opened; a failed open leaves the number free for
    // another try. It starts with the default write time-out and no flow control.
    m_open[port].device = std::move(device);
    return SIO_OK;
}

int PortBackendBase::OpenNetwork(int port, const QString &path)
{
    const NetworkAddress address = NetworkAddress::FromPath(path);
    if (!address.IsValid())
        return Refuse(OpenFailure(OpenFailure::Reason::BadAddress, path), SIO_OPENFAIL);
    std::unique_ptr<TcpPort> network = networkPortFor(address);
    OpenFailure failure;
    if (!network->Open(failure))
        return Refuse(failure, SIO_OPENFAIL);
    m_open[port].network = std::move(network);
    return SIO_OK;
}

int PortBackendBase::Close(int port)
{
    const auto it = m_open.find(port);
    if (it == m_open.end())
        return SIO_BADPORT;
    // A port whose device was released has nothing to close, but its entry still goes and the call
    // succeeds; this is what frees the number.
    if (it->second.device)
        CloseDevice(*it->second.device);
    m_open.erase(it);
    return SIO_OK;
}

// A network port's line settings are the far end's: the rate is kept for
// the channel's timing, and nothing else changes.
int PortBackendBase::Ioctl(int port, int baudCode, int mode)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    LineMode line;
    line.rate = Global::BaudRateOfCode(baudCode);
    // Mode 0x07, for example, has data bits field 3, so 5 + 3 = 8 data bits, and bit 0x04 set, so
    // two stop bits.
    line.dataBits = MinDataBits + (mode & DataBitsMask);
    line.twoStopBits = (mode & StopBitsMask) != 0;
    switch (mode & ParityMask) {
    case Global::P_NONE: line.parity = Parity::None; break;
    case Global::P_ODD: line.parity = Parity::Odd; break;
    case Global::P_EVEN: line.parity = Parity::Even; break;
    case Global::P_MRK: line.parity = Parity::Mark; break;
    case Global::P_SPC: line.parity = Parity::Space; break;
    default: return SIO_BADPARM;
    }
    // Parity and rate are both checked before the port is touched, so a bad value changes nothing,
    // on a network port either.
    if (line.rate <= 0)
        return SIO_BADPARM;
    if (p->network) {
        p->network->SetRate(line.rate);
        return SIO_OK;
    }
    return Result(*p, SetDeviceLine(*p->device, line), SIO_FAIL);
}

int PortBackendBase::FlowCtrl(int port, int mode)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (p->network)
        return SIO_OK;
    // One bit of a pair is enough, and hardware wins when both pairs are set: 0x01 and 0x0F give
    // Hardware, 0x08 gives Software.
    Flow flow = Flow::None;
    if (mode & FlowCtsRts)
        flow = Flow::Hardware;
    else if (mode & FlowXonXoff)
        flow = Flow::Software;
    if (!SetDeviceFlow(*p->device, flow))
        return Result(*p, false, SIO_FAIL);
    // Kept only once the device has accepted it, since SetModemLine refuses RTS on the strength of
    // this value.
    p->flow = flow;
    return SIO_OK;
}

int PortBackendBase::SetModemLine(int port, ModemLine line, int level)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (p->network)
        return SIO_OK;
    // Under hardware flow control the driver owns RTS.
    if (line == ModemLine::Rts && p->flow == Flow::Hardware)
        return SIO_OUTCONTROL;
    const int result = SetDeviceModemLine(*p->device, line, level != 0);
    return result == SIO_OK ? SIO_OK : Result(*p, false, result);
}

int PortBackendBase::SetDtr(int port, int level)
{
    return SetModemLine(port, ModemLine::Dtr, level);
}

int PortBackendBase::SetRts(int port, int level)
{
    return SetModemLine(port, ModemLine::Rts, level);
}

// An unusable port gives 0, not one of the negative codes.
long PortBackendBase::GetBaud(int port)
{
    OpenPort *p = Usable(port);
    if (!p)
        return 0;
    return p->network ? p->network->Rate() : DeviceRate(*p->device);
}

int PortBackendBase::GetWriteTimeouts(int port, long &ms)
{
    const OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    ms = p->writeTimeoutMs;
    return SIO_OK;
}

int PortBackendBase::SetWriteTimeouts(int port, long ms)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (ms < 0)
        return SIO_BADPARM;
    // A network port has no device to tell: it gets the stored value with each write. A value the
    // device refuses is not stored, so GetWriteTimeouts keeps returning the previous one.
    if (p->device && !SetDeviceWriteTimeout(*p->device, std::chrono::milliseconds(ms)))
        return Result(*p, false, SIO_FAIL);
    p->writeTimeoutMs = ms;
    return SIO_OK;
}

int PortBackendBase::Write(int port, const std::uint8_t *data, int count)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (count <= 0)
        return 0;
    if (p->network)
        return WriteNetwork(*p, data, count);
    const int result = WriteDevice(*p->device, data, count, std::chrono::milliseconds(p->writeTimeoutMs));
    // SIO_NODEVICE is taken at its word; any other negative code makes CheckLost look at the
    // device. A count, even one short of the request, is passed on as it is.
    if (result == SIO_NODEVICE || (result < 0 && CheckLost(*p))) {
        Release(*p);
        return SIO_NODEVICE;
    }
    return result;
}

int PortBackendBase::WriteNetwork(OpenPort &p, const std::uint8_t *data, int count)
{
    // All or nothing for the caller: the full count or an error code, never a partial count.
    if (p.network->Write(data, count, std::chrono::milliseconds(p.writeTimeoutMs)))
        return count;
    return CheckLost(p) ? SIO_NODEVICE : SIO_WRITETIMEOUT;
}

int PortBackendBase::Read(int port, std::uint8_t *buffer, int max)
{
    // A quiet line is also one whose device is still there: the cheap look
    // answers for Usable's check of the device as well.
    const auto open = m_open.find(port);
    if (open != m_open.end() && open->second.device && DeviceQuiet(*open->second.device))
        return 0;
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (max <= 0)
        return 0;
    // What came before the connection ended is still handed over; the next
    // call finds it gone.
    if (p->network) {
        const qint64 n = p->network->Read(buffer, max);
        return n < 0 ? SIO_FAIL : static_cast<int>(n);
    }
    const int n = ReadDevice(*p->device, buffer, max);
    // Other negative codes leave the device in place; if it is gone after all, the next call's
    // check finds out.
    if (n == SIO_NODEVICE)
        Release(*p);
    return n;
}

// Does not check for a lost connection, so asking for dropped bytes never releases the port. It
// gives nullptr for an unknown number, a serial port and a released one alike, and the callers
// below then answer 0, an empty list or the bytes unchanged.
TcpPort *PortBackendBase::NetworkPort(int port)
{
    const auto it = m_open.find(port);
    return it == m_open.end() ? nullptr : it->second.network.get();
}

// A serial port's driver holds what the line brings at its rate; only a
// network port's connection can bring more than the channel takes.
long PortBackendBase::TakeDiscarded(int port)
{
    TcpPort *network = NetworkPort(port);
    return network ? static_cast<long>(network->TakeDiscarded()) : 0;
}

std::vector<DroppedFrame> PortBackendBase::TakeDropped(int port)
{
    TcpPort *network = NetworkPort(port);
    return network ? network->TakeDropped() : std::vector<DroppedFrame>{};
}

ByteArray PortBackendBase::WireForm(int port, const ByteArray &bytes, bool sent)
{
    const TcpPort *network = NetworkPort(port);
    return network ? network->WireForm(bytes, sent) : bytes;
}
