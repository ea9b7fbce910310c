#pragma once

#include "bytearray.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// A serial device server gone wrong, on the loopback address, run by a
// thread of its own so that it acts at full speed whatever the tool's event
// loop does (and while a test waits for a program). Either it takes one
// client and sends it noise as fast as the connection takes it (byte n of
// the flood is Noise(n)), or it takes every client and closes it at once,
// as a server whose one client place is taken may do.
class HostileServer
{
public:
    HostileServer();
    ~HostileServer();
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    static std::uint8_t Noise(std::int64_t position);

    // Listening after construction; false when the system refused.
    bool Listening() const { return m_listen >= 0; }
    QString Path() const;
    // Takes the first client and floods it with `bytes` bytes, or until
    // StopFlood when bytes is negative.
    void Start(std::int64_t bytes);
    // Takes each client and closes its connection at once, until StopFlood.
    void StartClosing();
    void StopFlood();
    // The flood is over: all sent, stopped, or the client went away.
    bool Finished() const { return m_finished; }
    std::int64_t Sent() const { return m_sent; }
    // Once Finished: waits for a request of requestBytes and sends the
    // answer, as a device server's module would. False on a time-out.
    bool Respond(std::size_t requestBytes, const ByteArray &answer, std::chrono::milliseconds wait);

private:
    void Run(std::int64_t bytes);
    void CloseEach();
    bool AcceptClient();
    void Flood(std::int64_t bytes);

    // Sockets as the system gives them (a Windows SOCKET is pointer-sized).
    std::intptr_t m_listen = -1;
    std::intptr_t m_client = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<std::int64_t> m_sent{0};
};
