/*
 * Listens on a loopback port and serves it from one background thread, which either floods a
 * single client or closes each one it accepts. StopFlood sets a flag that the thread's loops check
 * between short polls, then joins the thread. The flag is never cleared, so an object is good for
 * one Start or StartClosing. Flag, finish mark and byte count are atomic, but the client socket is
 * not, so other code may touch it only after the join, as Respond and the destructor do.
 */
#include "hostileserver.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Winsock and BSD sockets differ in the few calls a test server needs.
#ifdef _WIN32
using SocketLength = int;
using SentCount = int;
constexpr int SendFlags = 0;

struct WinsockUse
{
    WinsockUse()
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUse() { ::WSACleanup(); }
};

std::intptr_t openSocket()
{
    // A function-local static: Winsock starts once, before the first socket, and is cleaned up at
    // program exit.
    static WinsockUse winsock;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    return s == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(s);
}

void closeSocket(std::intptr_t s)
{
    ::closesocket(static_cast<SOCKET>(s));
}

int pollOne(pollfd &p, int ms)
{
    return ::WSAPoll(&p, 1, ms);
}

// Windows has no per-call MSG_DONTWAIT: the client's socket does not block.
std::intptr_t acceptOne(std::intptr_t listening)
{
    const SOCKET s = ::accept(static_cast<SOCKET>(listening), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return -1;
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
    return static_cast<std::intptr_t>(s);
}

bool wouldBlock()
{
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
#else
using SocketLength = socklen_t;
using SentCount = ssize_t;
// Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and end the test
// program; without MSG_DONTWAIT, a full send buffer could block the thread past a stop request.
constexpr int SendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;

std::intptr_t openSocket()
{
    // Close-on-exec keeps the socket out of programs the test starts; an inherited copy would hold
    // it open after closeSocket.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

void closeSocket(std::intptr_t s)
{
    ::close(static_cast<int>(s));
}

int pollOne(pollfd &p, int ms)
{
    return ::poll(&p, 1, ms);
}

std::intptr_t acceptOne(std::intptr_t listening)
{
    return ::accept4(static_cast<int>(listening), nullptr, nullptr, SOCK_CLOEXEC);
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}
#endif

// How often the flood thread looks whether it is to stop.
constexpr int StopCheckMs = 20;
constexpr std::size_t ChunkBytes = 64 * 1024;
// The noise repeats with this period: a prime, so that no frame length of
// Modbus lines up with it.
constexpr int NoisePeriod = 251;

// False on a time-out, on a poll error, and when only events other than the requested ones came.
bool waitFor(std::intptr_t fd, short events, int ms)
{
    pollfd p{};
    p.fd = fd;
    p.events = events;
    return pollOne(p, ms) > 0 && (p.revents & events) != 0;
}

} // namespace

HostileServer::HostileServer()
{
    m_listen = openSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SocketLength length = sizeof address;
    // The port in address is still 0, so bind lets the system pick a free one, and getsockname
    // writes the choice back into address.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listen, 1) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (m_listen >= 0)
            closeSocket(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
}

HostileServer::~HostileServer()
{
    // The thread uses both sockets, so it has to end before they are closed; destroying a joinable
    // std::thread would also terminate the program.
    StopFlood();
    if (m_client >= 0)
        closeSocket(m_client);
    if (m_listen >= 0)
        closeSocket(m_listen);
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
        closeSocket(m_client);
        // Forgotten once closed, so that the destructor does not close the same descriptor again.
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
            m_client = acceptOne(m_listen);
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
        // For 70000 bytes, a full first send takes 65536 and leaves 4464 for the next.
        const std::size_t count = bytes < 0 ? ChunkBytes : std::min<std::size_t>(ChunkBytes, bytes - sent);
        // Starting at the position modulo the period keeps the pattern unbroken after a partial
        // send: at 65536 the offset is 25, which is Noise(65536).
        const SentCount n = ::send(m_client, reinterpret_cast<const char *>(noise.data() + sent % NoisePeriod),
                                   static_cast<int>(count), SendFlags);
        // A full buffer is just tried again; any other error ends the flood.
        if (n < 0 && !wouldBlock())
            return;
        if (n > 0)
            m_sent += n;
    }
}

bool HostileServer::Respond(std::size_t requestBytes, const ByteArray &answer, std::chrono::milliseconds wait)
{
    // Joins without asking the flood to stop, so this blocks until the run has ended by itself or
    // through StopFlood.
    if (m_thread.joinable())
        m_thread.join();
    std::vector<std::uint8_t> request(requestBytes);
    std::size_t got = 0;
    // The wait applies to each piece that arrives, not to the request as a whole.
    while (got < requestBytes && waitFor(m_client, POLLIN, static_cast<int>(wait.count()))) {
        const SentCount n = ::recv(m_client, reinterpret_cast<char *>(request.data() + got),
                                   static_cast<int>(requestBytes - got), 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    // A time-out leaves got short and gives false, as does a send that takes only part of the
    // answer.
    return got == requestBytes
        && ::send(m_client, reinterpret_cast<const char *>(answer.data()), static_cast<int>(answer.size()), SendFlags)
               == static_cast<SentCount>(answer.size());
}
