/*
 * Opens a pseudo-terminal pair, moves bytes through its master end and reads back the line
 * settings applied on the slave end. A negative m_fd means closed, and the methods that use the
 * descriptor test for it first. The descriptors do not block, so waiting is left to poll.
 * BaudRate, Parity and StopBits each fetch the settings afresh through LineSettings, so a change
 * on the slave side shows at the next call.
 */
#include "ptymaster.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::size_t ReadBlock = 4096;

struct SpeedRow
{
    speed_t code;
    long bps;
};

// On Linux the B constants are codes and not rates, so the number of bits per second has to be
// looked up.
constexpr SpeedRow SpeedTable[] = {
    {B50, 50}, {B75, 75}, {B110, 110}, {B134, 134}, {B150, 150}, {B200, 200},
    {B300, 300}, {B600, 600}, {B1200, 1200}, {B1800, 1800}, {B2400, 2400},
    {B4800, 4800}, {B9600, 9600}, {B19200, 19200}, {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
    {B921600, 921600},
};

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyMaster::PtyMaster() = default;

PtyMaster::~PtyMaster()
{
    Close();
}

bool PtyMaster::Open()
{
    // An earlier pair is released first, so opening again leaks no descriptor.
    Close();
    // O_NOCTTY keeps the terminal from becoming the process's controlling one, and O_NONBLOCK is
    // what lets the loop in ReadAvailable come to an end.
    m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errnoText("posix_openpt");
        return false;
    }
    // Both calls must succeed before the slave device can be opened further down.
    if (::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0) {
        // The text is built before Close, whose own system calls could overwrite errno.
        m_error = errnoText("unlockpt");
        Close();
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(m_fd, name, sizeof name) != 0) {
        m_error = errnoText("ptsname");
        Close();
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slaveKeeper >= 0) {
        // Raw bytes both ways: no echo, no line editing, no CR/LF mapping.
        termios t{};
        if (::tcgetattr(m_slaveKeeper, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(m_slaveKeeper, TCSANOW, &t);
        }
    }
    return true;
}

void PtyMaster::Close()
{
    if (m_slaveKeeper >= 0)
        ::close(m_slaveKeeper);
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting both to -1 makes a second Close do nothing; Open and the destructor both rely on
    // that. The error text stays, so it can be read after a failed Open.
    m_slaveKeeper = -1;
    m_fd = -1;
}

ByteArray PtyMaster::ReadAvailable()
{
    ByteArray bytes;
    if (m_fd < 0)
        return bytes;
    std::uint8_t block[ReadBlock];
    for (;;) {
        const ssize_t n = ::read(m_fd, block, sizeof block);
        // Having nothing left to read normally shows as -1 with EAGAIN. Any other error or an end
        // of file also stops here, and the bytes gathered so far are still returned.
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), block, block + n);
    }
    return bytes;
}

int PtyMaster::WaitReadable(int timeoutMs) const
{
    if (m_fd < 0)
        return -1;
    pollfd p{m_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    // Waiting bytes win over a hang-up reported at the same time, so the last data can still be
    // read.
    if (r > 0 && (p.revents & POLLIN))
        return 1;
    if (r > 0 && (p.revents & (POLLHUP | POLLERR)))
        return -1;
    // A timeout and a wait cut short by a signal both give 0; the caller may simply wait again.
    return r < 0 && errno != EINTR ? -1 : 0;
}

bool PtyMaster::Write(const ByteArray &bytes)
{
    std::size_t done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        // The terminal may take only part of the data, so each round goes on from what is already
        // written.
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The buffer is full: wait up to 100 ms for room before the next try instead of
            // spinning on write.
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    // An empty array counts as written, while a closed pair with bytes still to send gives false.
    return done == bytes.size();
}

bool PtyMaster::LineSettings(termios &out) const
{
    return m_fd >= 0 && ::tcgetattr(m_fd, &out) == 0;
}

long PtyMaster::BaudRate() const
{
    termios t{};
    if (!LineSettings(t))
        return 0;
    const speed_t code = ::cfgetospeed(&t);
    for (const SpeedRow &row : SpeedTable) {
        if (row.code == code)
            return row.bps;
    }
    return 0;
}

// Linux does not keep PARENB on a pseudo-terminal (it forces 8 bits, no
// parity), so input parity checking (INPCK), which libmodbus and the tool's
// serial layer turn on together with parity, is taken as the sign of it.
// PARODD and CMSPAR are kept and tell odd, even, mark and space apart.
char PtyMaster::Parity() const
{
    termios t{};
    if (!LineSettings(t) || !((t.c_cflag & PARENB) || (t.c_iflag & INPCK)))
        return 'N';
#ifdef CMSPAR
    // CMSPAR is tested first because it changes what PARODD means: mark instead of odd, and space
    // instead of even when it is clear.
    if (t.c_cflag & CMSPAR)
        return (t.c_cflag & PARODD) ? 'M' : 'S';
#endif
    return (t.c_cflag & PARODD) ? 'O' : 'E';
}

int PtyMaster::StopBits() const
{
    termios t{};
    return LineSettings(t) && (t.c_cflag & CSTOPB) ? 2 : 1;
}
