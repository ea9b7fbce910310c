#include "qserialbackend.h"

#include "devicelock.h"
#include "global.h"
#include "pcomm.h"
#include "portmap.h"
#include "tcpport.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/sysmacros.h>
#endif

using namespace PComm;

namespace {

// Fields of the library's mode value.
constexpr int ParityMask = 0x38;
constexpr int DataBitsMask = 0x03;
constexpr int StopBitsMask = 0x04;
constexpr int MinDataBits = 5;

bool parityOf(int mode, QSerialPort::Parity &parity)
{
    switch (mode & ParityMask) {
    case Global::P_NONE: parity = QSerialPort::NoParity; return true;
    case Global::P_ODD: parity = QSerialPort::OddParity; return true;
    case Global::P_EVEN: parity = QSerialPort::EvenParity; return true;
    case Global::P_MRK: parity = QSerialPort::MarkParity; return true;
    case Global::P_SPC: parity = QSerialPort::SpaceParity; return true;
    default: return false;
    }
}

QSerialPort::DataBits dataBitsOf(int mode)
{
    return static_cast<QSerialPort::DataBits>(MinDataBits + (mode & DataBitsMask));
}

QSerialPort::StopBits stopBitsOf(int mode)
{
    return (mode & StopBitsMask) ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

QSerialPort::FlowControl flowOf(int mode)
{
    if (mode & FlowCtsRts)
        return QSerialPort::HardwareControl;
    if (mode & FlowXonXoff)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

// A pseudo-terminal (the simulator, other virtual ports) has no modem lines:
// the driver refuses the modem-line request as an inappropriate ioctl. There
// is nothing to set, so that is no failure; otherwise no virtual port could
// ever be opened.
bool hasNoModemLines(QSerialPort &serial)
{
    if (serial.error() == QSerialPort::UnsupportedOperationError)
        return true;
#ifdef Q_OS_UNIX
    int lines = 0;
    if (::ioctl(static_cast<int>(serial.handle()), TIOCMGET, &lines) != 0)
        return errno == ENOTTY || errno == EINVAL;
#endif
    return false;
}

// Device numbers of the slave sides of Unix 98 pseudo-terminals.
constexpr unsigned PtySlaveMajorFirst = 136;
constexpr unsigned PtySlaveMajorCount = 8;

bool isPseudoTerminal(QSerialPort &serial)
{
#ifdef Q_OS_LINUX
    struct stat st{};
    if (::fstat(static_cast<int>(serial.handle()), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= PtySlaveMajorFirst && m < PtySlaveMajorFirst + PtySlaveMajorCount;
#else
    Q_UNUSED(serial);
    return false;
#endif
}

#ifdef Q_OS_LINUX
// A pseudo-terminal carries no parity: its driver clears PARENB and forces
// 8-bit characters, and QSerialPort then reports the parity as refused. The
// line is still marked so that the other side (the module simulator) can tell
// what a real module would hear: input parity checking (INPCK) for parity on,
// PARODD for odd, CMSPAR for mark and space. The driver leaves those alone.
bool markPseudoTerminalParity(QSerialPort &serial, QSerialPort::Parity parity)
{
    const int fd = static_cast<int>(serial.handle());
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    if (parity != QSerialPort::NoParity) {
        t.c_cflag |= PARENB;
        t.c_iflag |= INPCK;
    }
    if (parity == QSerialPort::OddParity || parity == QSerialPort::MarkParity)
        t.c_cflag |= PARODD;
    if (parity == QSerialPort::MarkParity || parity == QSerialPort::SpaceParity)
        t.c_cflag |= CMSPAR;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}
#endif

#ifdef Q_OS_LINUX
// USB adapters (FTDI ones above all) hold received bytes back for their
// latency timer, 16 ms unless the port asks for low latency. Drivers without
// the request (a pseudo-terminal) are left as they are. True when this call
// changed the mode.
bool setLowLatency(QSerialPort &serial, bool on)
{
    const int fd = static_cast<int>(serial.handle());
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0)
        return false;
    constexpr int LowLatency = ASYNC_LOW_LATENCY;
    if (((info.flags & LowLatency) != 0) == on)
        return false;
    info.flags = on ? (info.flags | LowLatency) : (info.flags & ~LowLatency);
    return ::ioctl(fd, TIOCSSERIAL, &info) == 0;
}
#endif

#ifdef Q_OS_UNIX
// What poll() reports of a line whose device is gone: a hung-up tty (an
// unplugged USB adapter, a pseudo-terminal whose other side closed) reports
// POLLHUP from then on.
constexpr short LineGoneEvents = POLLHUP | POLLERR | POLLNVAL;
constexpr short InputEvents = POLLIN;
#else
constexpr short LineGoneEvents = 0;
constexpr short InputEvents = 0;
#endif

// A line that polls readable and then yields no byte is at its end, as a
// hung-up device is. Once could be input flushed between the poll and the
// read; twice running is the end.
constexpr int EmptyReadsAtEnd = 2;

// What poll() says of the port's descriptor now, without waiting.
short lineEvents(QSerialPort &serial)
{
#ifdef Q_OS_UNIX
    pollfd p{static_cast<int>(serial.handle()), InputEvents, 0};
    return ::poll(&p, 1, 0) > 0 ? p.revents : 0;
#else
    Q_UNUSED(serial);
    return 0;
#endif
}

// Nothing to read and the device still there, from one poll(2) and what the
// port holds already: a quiet line, which is every poll tick while nothing is
// asked, costs no more than that. Where poll(2) cannot tell, the full read
// runs.
bool Quiet(QSerialPort &serial)
{
#ifdef Q_OS_UNIX
    return lineEvents(serial) == 0 && serial.bytesAvailable() == 0 && serial.error() == QSerialPort::NoError;
#else
    Q_UNUSED(serial);
    return false;
#endif
}

// Collects what the driver holds now, so that bytes are seen even when no
// event loop has run since they arrived. A zero wait never blocks.
qint64 collect(QSerialPort &serial, std::uint8_t *buffer, int max)
{
    serial.waitForReadyRead(0);
    return serial.read(reinterpret_cast<char *>(buffer), max);
}

// This user may not open the device: open(2) refuses it with EACCES.
bool accessRefused(const QString &path)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// QSerialPort folds three refusals into PermissionError: the user may not open
// the device, another program opened it exclusively (EBUSY from TIOCEXCL), and
// another program's lock file (no system error at all; on Windows, any other
// holder). Whether this user may open the device at all tells the first from
// the others, which mean the same to the user: the port is in use.
OpenFailure openFailureOf(const QString &path, const QSerialPort &serial, int error)
{
    int cause = error;
    switch (serial.error()) {
    case QSerialPort::DeviceNotFoundError:
        if (OpenFailure::ReasonOfError(error) != OpenFailure::Reason::Missing)
            cause = ENOENT;
        break;
    case QSerialPort::PermissionError:
        cause = accessRefused(path) ? EACCES : EBUSY;
        break;
    default:
        break;
    }
    OpenFailure failure = OpenFailure::FromError(path, cause);
    failure.systemText = serial.errorString();
    return failure;
}

bool applyParity(QSerialPort &serial, QSerialPort::Parity parity)
{
#ifdef Q_OS_LINUX
    if (isPseudoTerminal(serial)) {
        serial.setParity(parity);
        serial.clearError();
        return markPseudoTerminalParity(serial, parity);
    }
#endif
    return serial.setParity(parity);
}

// Bytes on a pseudo-terminal are always 8 bits wide; there is nothing to set.
bool applyDataBits(QSerialPort &serial, QSerialPort::DataBits bits)
{
    if (serial.setDataBits(bits))
        return true;
    if (!isPseudoTerminal(serial))
        return false;
    serial.clearError();
    return true;
}

} // namespace

QSerialBackend::QSerialBackend(PortMap &ports)
    : m_ports(ports)
{
}

QSerialBackend::~QSerialBackend() = default;

QSerialBackend::OpenPort::OpenPort() = default;
QSerialBackend::OpenPort::~OpenPort() = default;
QSerialBackend::OpenPort::OpenPort(OpenPort &&) noexcept = default;
QSerialBackend::OpenPort &QSerialBackend::OpenPort::operator=(OpenPort &&) noexcept = default;

QSerialBackend::OpenPort *QSerialBackend::Usable(int port)
{
    const auto it = m_open.find(port);
    if (it == m_open.end() || CheckLost(it->second))
        return nullptr;
    return &it->second;
}

int QSerialBackend::NotUsable(int port) const
{
    return m_open.count(port) != 0 ? SIO_NODEVICE : SIO_BADPORT;
}

// An adapter unplugged (or a pseudo-terminal hung up) shows as a hang-up on
// the descriptor, and at times as a resource error of QSerialPort.
bool QSerialBackend::CheckLost(OpenPort &p)
{
    if (p.tcp) {
        if (!p.tcp->Lost())
            return false;
        Release(p);
        return true;
    }
    if (!p.serial)
        return true;
    if (p.serial->error() != QSerialPort::ResourceError && (lineEvents(*p.serial) & LineGoneEvents) == 0)
        return false;
    Release(p);
    return true;
}

// The device is let go at once: it and its lock are free when it comes back
// (under the same or another name), and no notifier is left firing on a
// descriptor that stays readable for ever. The number stays taken until the
// channel closes it.
void QSerialBackend::Release(OpenPort &p)
{
    p.serial.reset();
    p.tcp.reset();
    p.lock.reset();
}

int QSerialBackend::Result(OpenPort &p, bool ok, int failure)
{
    if (ok)
        return SIO_OK;
    return CheckLost(p) ? SIO_NODEVICE : failure;
}

int QSerialBackend::Refuse(const OpenFailure &failure, int code)
{
    m_lastOpenFailure = failure;
    return code;
}

int QSerialBackend::Open(int port)
{
    m_lastOpenFailure = {};
    if (!m_ports.Taken())
        m_ports.Refresh();
    const QString path = m_ports.DevicePath(port);
    // One holder per device: the library refuses a port it already has open.
    if (m_open.count(port) != 0)
        return Refuse(OpenFailure::FromError(path, EBUSY), SIO_OPENFAIL);
    if (path.isEmpty())
        return Refuse(OpenFailure::FromError(path, ENODEV), SIO_BADPORT);
    if (NetworkAddress::IsNetworkPath(path))
        return OpenNetwork(port, path);
    // The device is locked by its real name before it is touched: another
    // name of it (a by-id link) must not reach a line that a program holds.
    auto lock = std::make_unique<DeviceLock>();
    OpenFailure held;
    if (!lock->Claim(path, &held))
        return Refuse(held, SIO_OPENFAIL);
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(path);
    // QSerialPort locks the name it was given, so a port that another
    // program holds fails here and is left out of the port list.
    if (!serial->open(QIODevice::ReadWrite)) {
        const int error = errno;
        return Refuse(openFailureOf(path, *serial, error), SIO_OPENFAIL);
    }
    if (!lock->Hold(serial->handle(), &held))
        return Refuse(held, SIO_OPENFAIL);
    OpenPort &p = m_open[port];
    p.lock = std::move(lock);
    p.serial = std::move(serial);
#ifdef Q_OS_LINUX
    p.lowLatencySet = setLowLatency(*p.serial, true);
#endif
    return SIO_OK;
}

int QSerialBackend::OpenNetwork(int port, const QString &path)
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

int QSerialBackend::Close(int port)
{
    const auto it = m_open.find(port);
    if (it == m_open.end())
        return SIO_BADPORT;
#ifdef Q_OS_LINUX
    // The mode outlives the descriptor; the next program finds the driver as
    // this one found it.
    OpenPort &p = it->second;
    if (p.serial && p.lowLatencySet)
        setLowLatency(*p.serial, false);
#endif
    m_open.erase(it);
    return SIO_OK;
}

int QSerialBackend::Ioctl(int port, int baudCode, int mode)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    const long rate = Global::BaudRateOfCode(baudCode);
    QSerialPort::Parity parity = QSerialPort::NoParity;
    if (rate <= 0 || !parityOf(mode, parity))
        return SIO_BADPARM;
    if (p->tcp) {
        p->tcp->SetRate(rate);
        return SIO_OK;
    }
    QSerialPort &s = *p->serial;
    const bool ok = s.setBaudRate(static_cast<qint32>(rate)) && applyDataBits(s, dataBitsOf(mode))
        && s.setStopBits(stopBitsOf(mode)) && applyParity(s, parity);
    return Result(*p, ok, SIO_FAIL);
}

int QSerialBackend::FlowCtrl(int port, int mode)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (p->tcp)
        return SIO_OK;
    return Result(*p, p->serial->setFlowControl(flowOf(mode)), SIO_FAIL);
}

int QSerialBackend::SetModemLine(int port, bool (QSerialPort::*set)(bool), int level)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (p->tcp)
        return SIO_OK;
    QSerialPort &s = *p->serial;
    if ((s.*set)(level != 0))
        return SIO_OK;
    if (hasNoModemLines(s)) {
        s.clearError();
        return SIO_OK;
    }
    return Result(*p, false, SIO_OUTCONTROL);
}

int QSerialBackend::SetDtr(int port, int level)
{
    return SetModemLine(port, &QSerialPort::setDataTerminalReady, level);
}

int QSerialBackend::SetRts(int port, int level)
{
    // Under hardware flow control the driver owns RTS.
    const OpenPort *p = Usable(port);
    if (p && p->serial && p->serial->flowControl() == QSerialPort::HardwareControl)
        return SIO_OUTCONTROL;
    return SetModemLine(port, &QSerialPort::setRequestToSend, level);
}

long QSerialBackend::GetBaud(int port)
{
    const OpenPort *p = Usable(port);
    if (!p)
        return 0;
    return p->tcp ? p->tcp->Rate() : p->serial->baudRate();
}

int QSerialBackend::GetWriteTimeouts(int port, long &ms)
{
    const OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    ms = p->writeTimeoutMs;
    return SIO_OK;
}

int QSerialBackend::SetWriteTimeouts(int port, long ms)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (ms < 0)
        return SIO_BADPARM;
    p->writeTimeoutMs = ms;
    return SIO_OK;
}

int QSerialBackend::Write(int port, const std::uint8_t *data, int count)
{
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (count <= 0)
        return 0;
    if (p->tcp)
        return WriteNetwork(*p, data, count);
    if (p->serial->write(reinterpret_cast<const char *>(data), count) != count)
        return Result(*p, false, SIO_FAIL);
    return WaitWritten(*p, count);
}

// The write is bounded by the port's time-out; what is still unsent then is
// dropped rather than left to trickle out behind the caller's back.
int QSerialBackend::WaitWritten(OpenPort &p, int count)
{
    QSerialPort &s = *p.serial;
    const QDeadlineTimer deadline(std::chrono::milliseconds(p.writeTimeoutMs));
    while (s.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!s.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    if (CheckLost(p))
        return SIO_NODEVICE;
    if (s.bytesToWrite() > 0) {
        s.clear(QSerialPort::Output);
        return SIO_WRITETIMEOUT;
    }
    return count;
}

int QSerialBackend::WriteNetwork(OpenPort &p, const std::uint8_t *data, int count)
{
    if (p.tcp->Write(data, count, std::chrono::milliseconds(p.writeTimeoutMs)))
        return count;
    return CheckLost(p) ? SIO_NODEVICE : SIO_WRITETIMEOUT;
}

int QSerialBackend::Read(int port, std::uint8_t *buffer, int max)
{
    // A quiet serial line is also one whose device is still there: the one
    // poll(2) answers for Usable's check of the device as well.
    const auto open = m_open.find(port);
    if (open != m_open.end() && open->second.serial && Quiet(*open->second.serial))
        return 0;
    OpenPort *p = Usable(port);
    if (!p)
        return NotUsable(port);
    if (max <= 0)
        return 0;
    // What came before the connection ended is still handed over; the next
    // call finds it gone.
    if (p->tcp) {
        const qint64 n = p->tcp->Read(buffer, max);
        return n < 0 ? SIO_FAIL : static_cast<int>(n);
    }
    for (int attempt = 0; attempt < EmptyReadsAtEnd; ++attempt) {
        const bool readable = (lineEvents(*p->serial) & InputEvents) != 0;
        const qint64 n = collect(*p->serial, buffer, max);
        if (CheckLost(*p))
            return SIO_NODEVICE;
        if (n != 0 || !readable)
            return n < 0 ? SIO_FAIL : static_cast<int>(n);
    }
    Release(*p);
    return SIO_NODEVICE;
}

// A serial port's driver holds what the line brings at its rate; only a
// device server's connection can bring more than the channel takes.
long QSerialBackend::TakeDiscarded(int port)
{
    const auto it = m_open.find(port);
    if (it == m_open.end() || !it->second.tcp)
        return 0;
    return static_cast<long>(it->second.tcp->TakeDiscarded());
}
