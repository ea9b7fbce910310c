#include "tcpport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QTimer>

#include <algorithm>
#include <utility>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

using std::chrono::milliseconds;

#ifdef Q_OS_LINUX
void setOption(qintptr socket, int level, int name, int value)
{
    ::setsockopt(static_cast<int>(socket), level, name, &value, sizeof value);
}
#endif

milliseconds remaining(const QDeadlineTimer &deadline)
{
    return milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

TcpPort::TcpPort(const NetworkAddress &address)
    : m_address(address)
{
}

bool TcpPort::Open(OpenFailure &failure)
{
    const QDeadlineTimer deadline(ConnectTimeout);
    QHostAddress address;
    if (!Resolve(address, remaining(deadline), failure))
        return false;
    if (!Connect(address, remaining(deadline), failure))
        return false;
    SetUpSocket();
    // A server whose one client place is taken may accept and close at
    // once; that close is often in already.
    if (Lost()) {
        failure = Failure(OpenFailure::Reason::Closed, m_socket.errorString());
        return false;
    }
    return true;
}

// QTcpSocket's own wait looks a name up without any limit (a resolver that
// gets no answer takes its own time-outs, many seconds). The lookup runs in
// Qt's lookup thread instead, and only user input is held back meanwhile:
// the user sees a busy cursor, not a window that stopped drawing.
bool TcpPort::Resolve(QHostAddress &address, milliseconds wait, OpenFailure &failure)
{
    if (m_address.HostIsLiteral()) {
        address.setAddress(m_address.Host());
        return true;
    }
    QEventLoop loop;
    QHostInfo info;
    bool answered = false;
    const int id = QHostInfo::lookupHost(m_address.Host(), &loop, [&](const QHostInfo &result) {
        info = result;
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!answered) {
        QHostInfo::abortHostLookup(id);
        failure = Failure(OpenFailure::Reason::TimedOut, QStringLiteral("host lookup timed out"));
        return false;
    }
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        failure = Failure(OpenFailure::Reason::HostNotFound, info.errorString());
        return false;
    }
    address = info.addresses().constFirst();
    return true;
}

bool TcpPort::Connect(const QHostAddress &address, milliseconds wait, OpenFailure &failure)
{
    m_socket.connectToHost(address, m_address.Port());
    if (m_socket.waitForConnected(static_cast<int>(wait.count())))
        return true;
    const QAbstractSocket::SocketError error = m_socket.error();
    const QString text = m_socket.errorString();
    m_socket.abort();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        failure = Failure(OpenFailure::Reason::Refused, text);
        break;
    case QAbstractSocket::SocketTimeoutError:
        failure = Failure(OpenFailure::Reason::TimedOut, text);
        break;
    case QAbstractSocket::HostNotFoundError:
        failure = Failure(OpenFailure::Reason::HostNotFound, text);
        break;
    default:
        failure = Failure(OpenFailure::Reason::Other, text);
        break;
    }
    return false;
}

// A request is one small write: it goes out at once rather than waiting to
// be joined by more (Nagle), which would cost the module's answer time.
void TcpPort::SetUpSocket()
{
    // Qt's own buffer grows without end while the event loop runs; capped,
    // Qt leaves the rest in the system until Pump takes it.
    m_socket.setReadBufferSize(HeldBytes);
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    const qintptr fd = m_socket.socketDescriptor();
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(KeepAliveIdle.count()));
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(KeepAliveInterval.count()));
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, KeepAliveProbes);
    // Unacknowledged requests end the connection as soon as the probes would.
    const auto unanswered = KeepAliveIdle + KeepAliveInterval * KeepAliveProbes;
    setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT,
              static_cast<int>(std::chrono::duration_cast<milliseconds>(unanswered).count()));
#endif
}

OpenFailure TcpPort::Failure(OpenFailure::Reason reason, const QString &text) const
{
    return OpenFailure(reason, m_address.Path(), text);
}

// Takes in what the system holds for the socket, so that bytes, a close or
// a reset are seen even when no event loop has run since they came. Bytes
// beyond what the port holds are thrown away, as the channel throws away
// what its buffer cannot take: a server that floods the line must not grow
// the tool's memory, nor leave a backlog that the next answer waits behind.
void TcpPort::Pump()
{
    qint64 taken = 0;
    while (taken < DrainPerCall && m_socket.state() == QAbstractSocket::ConnectedState) {
        m_socket.waitForReadyRead(0);
        const qint64 available = m_socket.bytesAvailable();
        if (available <= 0)
            break;
        Hold(available);
        taken += available;
    }
}

// The oldest bytes are kept: they are the start of the answer under way.
void TcpPort::Hold(qint64 available)
{
    const qint64 room = std::max<qint64>(0, HeldBytes - m_held.size());
    const qint64 kept = std::min(available, room);
    m_held.append(m_socket.read(kept));
    m_discarded += m_socket.skip(available - kept);
}

qint64 TcpPort::TakeDiscarded()
{
    return std::exchange(m_discarded, 0);
}

bool TcpPort::Lost()
{
    Pump();
    return m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0
        && m_held.isEmpty();
}

qint64 TcpPort::Read(std::uint8_t *buffer, int max)
{
    Pump();
    // Bytes that came before the connection ended are still handed over.
    Hold(m_socket.bytesAvailable());
    const qint64 n = std::min<qint64>(max, m_held.size());
    std::copy_n(m_held.constData(), n, reinterpret_cast<char *>(buffer));
    m_held.remove(0, n);
    return n;
}

bool TcpPort::Write(const std::uint8_t *data, int count, milliseconds timeout)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_socket.write(reinterpret_cast<const char *>(data), count) != count)
        return false;
    const QDeadlineTimer deadline(timeout);
    while (m_socket.bytesToWrite() > 0 && m_socket.state() == QAbstractSocket::ConnectedState
           && !deadline.hasExpired()) {
        if (!m_socket.waitForBytesWritten(static_cast<int>(remaining(deadline).count())))
            break;
    }
    return m_socket.bytesToWrite() == 0;
}
