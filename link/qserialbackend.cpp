#include "qserialbackend.h"

#include "devicelock.h"
#include "pcomm.h"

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

using Parity = PortBackendBase::Parity;

QSerialPort::Parity parityOf(Parity parity)
{
    switch (parity) {
    case Parity::None: return QSerialPort::NoParity;
    case Parity::Odd: return QSerialPort::OddParity;
    case Parity::Even: return QSerialPort::EvenParity;
    case Parity::Mark: return QSerialPort::MarkParity;
    case Parity::Space: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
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
    : PortBackendBase(ports)
{
}

QSerialPort &QSerialBackend::SerialOf(Device &device)
{
    return static_cast<SerialDevice &>(device).serial;
}

int QSerialBackend::OpenDevice(const QString &path, std::unique_ptr<Device> &device, OpenFailure &failure)
{
    auto opened = std::make_unique<SerialDevice>();
    // The device is locked by its real name before it is touched: another
    // name of it (a by-id link) must not reach a line that a program holds.
    opened->lock = std::make_unique<DeviceLock>();
    if (!opened->lock->Claim(path, &failure))
        return SIO_OPENFAIL;
    QSerialPort &serial = opened->serial;
    serial.setPortName(path);
    // QSerialPort locks the name it was given, so a port that another
    // program holds fails here and is left out of the port list.
    if (!serial.open(QIODevice::ReadWrite)) {
        const int error = errno;
        failure = openFailureOf(path, serial, error);
        return SIO_OPENFAIL;
    }
    if (!opened->lock->Hold(serial.handle(), &failure))
        return SIO_OPENFAIL;
#ifdef Q_OS_LINUX
    opened->lowLatencySet = setLowLatency(serial, true);
#endif
    device = std::move(opened);
    return SIO_OK;
}

// The mode outlives the descriptor; the next program finds the driver as
// this one found it.
void QSerialBackend::CloseDevice(Device &device)
{
#ifdef Q_OS_LINUX
    auto &serial = static_cast<SerialDevice &>(device);
    if (serial.lowLatencySet)
        setLowLatency(serial.serial, false);
#else
    Q_UNUSED(device);
#endif
}

// An adapter unplugged (or a pseudo-terminal hung up) shows as a hang-up on
// the descriptor, and at times as a resource error of QSerialPort.
bool QSerialBackend::DeviceLost(Device &device)
{
    QSerialPort &serial = SerialOf(device);
    return serial.error() == QSerialPort::ResourceError || (lineEvents(serial) & LineGoneEvents) != 0;
}

bool QSerialBackend::DeviceQuiet(Device &device)
{
    return Quiet(SerialOf(device));
}

bool QSerialBackend::SetDeviceLine(Device &device, const LineMode &line)
{
    QSerialPort &s = SerialOf(device);
    return s.setBaudRate(static_cast<qint32>(line.rate))
        && applyDataBits(s, static_cast<QSerialPort::DataBits>(line.dataBits))
        && s.setStopBits(line.twoStopBits ? QSerialPort::TwoStop : QSerialPort::OneStop)
        && applyParity(s, parityOf(line.parity));
}

bool QSerialBackend::SetDeviceFlow(Device &device, Flow flow)
{
    QSerialPort::FlowControl control = QSerialPort::NoFlowControl;
    if (flow == Flow::Hardware)
        control = QSerialPort::HardwareControl;
    else if (flow == Flow::Software)
        control = QSerialPort::SoftwareControl;
    return SerialOf(device).setFlowControl(control);
}

int QSerialBackend::SetDeviceModemLine(Device &device, ModemLine line, bool on)
{
    QSerialPort &s = SerialOf(device);
    const bool set = line == ModemLine::Dtr ? s.setDataTerminalReady(on) : s.setRequestToSend(on);
    if (set)
        return SIO_OK;
    if (hasNoModemLines(s)) {
        s.clearError();
        return SIO_OK;
    }
    return SIO_OUTCONTROL;
}

long QSerialBackend::DeviceRate(Device &device)
{
    return SerialOf(device).baudRate();
}

// The write is bounded by the port's time-out; what is still unsent then is
// dropped rather than left to trickle out behind the caller's back.
int QSerialBackend::WriteDevice(Device &device, const std::uint8_t *data, int count, std::chrono::milliseconds timeout)
{
    QSerialPort &s = SerialOf(device);
    if (s.write(reinterpret_cast<const char *>(data), count) != count)
        return SIO_FAIL;
    const QDeadlineTimer deadline(timeout);
    while (s.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!s.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    if (DeviceLost(device))
        return SIO_NODEVICE;
    if (s.bytesToWrite() > 0) {
        s.clear(QSerialPort::Output);
        return SIO_WRITETIMEOUT;
    }
    return count;
}

int QSerialBackend::ReadDevice(Device &device, std::uint8_t *buffer, int max)
{
    QSerialPort &s = SerialOf(device);
    for (int attempt = 0; attempt < EmptyReadsAtEnd; ++attempt) {
        const bool readable = (lineEvents(s) & InputEvents) != 0;
        const qint64 n = collect(s, buffer, max);
        if (DeviceLost(device))
            return SIO_NODEVICE;
        if (n != 0 || !readable)
            return n < 0 ? SIO_FAIL : static_cast<int>(n);
    }
    return SIO_NODEVICE;
}
