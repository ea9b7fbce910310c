#include "ptyend.h"

#include <cerrno>
#include <unistd.h>

bool PtyEnd::Open(QString &error)
{
    if (!m_pty.Open()) {
        error = m_pty.ErrorString();
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_pty.Fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PtyEnd::ReadBytes);
    return true;
}

void PtyEnd::Close()
{
    m_notifier.reset();
    m_pty.Close();
}

void PtyEnd::ReadBytes()
{
    const ByteArray bytes = m_pty.ReadAvailable();
    if (!bytes.empty())
        emit Received(bytes);
}

// The master side is non-blocking: a full pseudo-terminal (a tool that does
// not read) says EAGAIN, which is no room now rather than a broken line.
qint64 PtyEnd::Write(const std::uint8_t *data, std::size_t size)
{
    if (!m_pty.IsOpen())
        return -1;
    for (;;) {
        const ssize_t n = ::write(m_pty.Fd(), data, size);
        if (n >= 0)
            return n;
        if (errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}
