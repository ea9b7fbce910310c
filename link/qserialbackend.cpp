#include "qserialbackend.h"

#include "global.h"
#include "pcomm.h"
#include "portmap.h"

#include <QDeadlineTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#endif
#ifdef Q_OS_LINUX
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

QSerialBackend::OpenPort *QSerialBackend::Usable(int port)
{
    const auto it = m_open.find(port);
    if (it == m_open.end() || CheckLost(it->second))
        return nullptr;
    return &it->second;
}

// An adapter unplugged (or a pseudo-terminal hung up) shows as a resource
// error. The device is let go at once, so that it and its lock are free when
// it comes back; the number stays taken until the channel closes it.
bool QSerialBackend::CheckLost(OpenPort &p)
{
    if (!p.lost && p.serial->error() == QSerialPort::ResourceError) {
        p.serial->close();
        p.lost = true;
    }
    return p.lost;
}

int QSerialBackend::Result(OpenPort &p, bool ok, int failure)
{
    if (ok)
        return SIO_OK;
    CheckLost(p);
    return failure;
}

int QSerialBackend::Open(int port)
{
    // One holder per device: the library refuses a port it already has open.
    if (m_open.count(port) != 0)
        return SIO_OPENFAIL;
    if (!m_ports.Taken())
        m_ports.Refresh();
    const QString path = m_ports.DevicePath(port);
    if (path.isEmpty())
        return SIO_BADPORT;
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(path);
    // QSerialPort locks the device, so a port that another program holds
    // fails here and is left out of the port list.
    if (!serial->open(QIODevice::ReadWrite))
        return SIO_OPENFAIL;
    m_open[port].serial = std::move(serial);
    return SIO_OK;
}

int QSerialBackend::Close(int port)
{
    return m_open.erase(port) != 0 ? SIO_OK : SIO_BADPORT;
}

int QSerialBackend::Ioctl(int port, int baudCode, int mode)
{
    OpenPort *p = Usable(port);
    if (!p)
        return SIO_BADPORT;
    const long rate = Global::BaudRateOfCode(baudCode);
    QSerialPort::Parity parity = QSerialPort::NoParity;
    if (rate <= 0 || !parityOf(mode, parity))
        return SIO_BADPARM;
    QSerialPort &s = *p->serial;
    const bool ok = s.setBaudRate(static_cast<qint32>(rate)) && applyDataBits(s, dataBitsOf(mode))
        && s.setStopBits(stopBitsOf(mode)) && applyParity(s, parity);
    return Result(*p, ok, SIO_FAIL);
}

int QSerialBackend::FlowCtrl(int port, int mode)
{
    OpenPort *p = Usable(port);
    if (!p)
        return SIO_BADPORT;
    return Result(*p, p->serial->setFlowControl(flowOf(mode)), SIO_FAIL);
}

int QSerialBackend::SetModemLine(int port, bool (QSerialPort::*set)(bool), int level)
{
    OpenPort *p = Usable(port);
    if (!p)
        return SIO_BADPORT;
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
    if (p && p->serial->flowControl() == QSerialPort::HardwareControl)
        return SIO_OUTCONTROL;
    return SetModemLine(port, &QSerialPort::setRequestToSend, level);
}

long QSerialBackend::GetBaud(int port)
{
    const OpenPort *p = Usable(port);
    return p ? p->serial->baudRate() : 0;
}

int QSerialBackend::GetWriteTimeouts(int port, long &ms)
{
    const OpenPort *p = Usable(port);
    if (!p)
        return SIO_BADPORT;
    ms = p->writeTimeoutMs;
    return SIO_OK;
}

int QSerialBackend::SetWriteTimeouts(int port, long ms)
{
    OpenPort *p = Usable(port);
    if (!p)
        return SIO_BADPORT;
    if (ms < 0)
        return SIO_BADPARM;
    p->writeTimeoutMs = ms;
    return SIO_OK;
}

int QSerialBackend::Write(int port, const std::uint8_t *data, int count)
{
    OpenPort *p = Usable(port);
    if (!p)
        return SIO_BADPORT;
    if (count <= 0)
        return 0;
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
        return SIO_FAIL;
    if (s.bytesToWrite() > 0) {
        s.clear(QSerialPort::Output);
        return SIO_WRITETIMEOUT;
    }
    return count;
}

int QSerialBackend::Read(int port, std::uint8_t *buffer, int max)
{
    OpenPort *p = Usable(port);
    if (!p)
        return SIO_BADPORT;
    if (max <= 0)
        return 0;
    QSerialPort &s = *p->serial;
    // Collect what the driver holds now, so that bytes are seen even when no
    // event loop has run since they arrived. A zero wait never blocks.
    s.waitForReadyRead(0);
    const qint64 n = s.read(reinterpret_cast<char *>(buffer), max);
    if (CheckLost(*p))
        return SIO_FAIL;
    return n < 0 ? SIO_FAIL : static_cast<int>(n);
}
