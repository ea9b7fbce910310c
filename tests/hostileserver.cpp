#include "hostileserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// How often the flood thread looks whether it is to stop.
constexpr int StopCheckMs = 20;
constexpr std::size_t ChunkBytes = 64 * 1024;
// The noise repeats with this period: a prime, so that no frame length of
// Modbus lines up with it.
constexpr int NoisePeriod = 251;

bool waitFor(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & events) != 0;
}

} // namespace

HostileServer::HostileServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listen, 1) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
}

HostileServer::~HostileServer()
{
    StopFlood();
    if (m_client >= 0)
        ::close(m_client);
    if (m_listen >= 0)
        ::close(m_listen);
}

std::uint8_t HostileServer::Noise(std::int64_t position)
{
    return static_cast<std::uint8_t>(position % NoisePeriod);
}

QString HostileServer::Path() const
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port);
}

void HostileServer::Start(std::int64_t bytes)
{
    m_thread = std::thread([this, bytes] { Run(bytes); });
}

void HostileServer::StartClosing()
{
    m_thread = std::thread([this] { CloseEach(); });
}

void HostileServer::CloseEach()
{
    while (AcceptClient()) {
        ::close(m_client);
        m_client = -1;
    }
    m_finished = true;
}

void HostileServer::StopFlood()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void HostileServer::Run(std::int64_t bytes)
{
    if (AcceptClient())
        Flood(bytes);
    m_finished = true;
}

bool HostileServer::AcceptClient()
{
    while (!m_stop) {
        if (waitFor(m_listen, POLLIN, StopCheckMs)) {
            m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            return m_client >= 0;
        }
    }
    return false;
}

void HostileServer::Flood(std::int64_t bytes)
{
    // One period more than a chunk: any position's noise starts in it.
    std::vector<std::uint8_t> noise(ChunkBytes + NoisePeriod);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = Noise(static_cast<std::int64_t>(i));
    while (!m_stop && (bytes < 0 || m_sent < bytes)) {
        if (!waitFor(m_client, POLLOUT, StopCheckMs))
            continue;
        const std::int64_t sent = m_sent;
        const std::size_t count = bytes < 0 ? ChunkBytes : std::min<std::size_t>(ChunkBytes, bytes - sent);
        const ssize_t n = ::send(m_client, noise.data() + sent % NoisePeriod, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        if (n > 0)
            m_sent += n;
    }
}

bool HostileServer::Respond(std::size_t requestBytes, const ByteArray &answer, std::chrono::milliseconds wait)
{
    if (m_thread.joinable())
        m_thread.join();
    std::vector<std::uint8_t> request(requestBytes);
    std::size_t got = 0;
    while (got < requestBytes && waitFor(m_client, POLLIN, static_cast<int>(wait.count()))) {
        const ssize_t n = ::recv(m_client, request.data() + got, requestBytes - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return got == requestBytes
        && ::send(m_client, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
}
