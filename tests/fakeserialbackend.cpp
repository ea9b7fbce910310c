/*
 * Keeps each port's state in a map and answers serial calls from it. The port calls other than
 * Read log themselves before any check, so refused ones appear in Calls too. Bytes flow from
 * QueueRead through the port's queue to Read, while Write records its frame and hands it to
 * OnWrite, which may queue the answer at once. Close resets only part of a port's entry, and
 * nothing removes the entry.
 */
#include "fakeserialbackend.h"

#include "global.h"
#include "pcomm.h"

#include <algorithm>

using namespace PComm;

namespace {

std::string callText(const char *name, std::initializer_list<long> args)
{
    std::string text = name;
    for (long a : args)
        text += ' ' + std::to_string(a);
    return text;
}

} // namespace

void FakeSerialBackend::Log(std::string call)
{
    Calls.push_back(std::move(call));
}

const FakeSerialBackend::PortState *FakeSerialBackend::Find(int port) const
{
    const auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : &it->second;
}

void FakeSerialBackend::QueueRead(int port, const ByteArray &bytes)
{
    // An empty chunk would cost a Read that returns 0 although more bytes wait behind it. The port
    // need not be open yet: Open does not clear the queue, so bytes queued beforehand are there
    // for the first Read.
    if (!bytes.empty())
        m_ports[port].queued.push_back(bytes);
}

std::size_t FakeSerialBackend::PendingReadBytes(int port) const
{
    const PortState *p = Find(port);
    std::size_t total = 0;
    if (p) {
        for (const ByteArray &chunk : p->queued)
            total += chunk.size();
    }
    return total;
}

bool FakeSerialBackend::IsOpen(int port) const
{
    const PortState *p = Find(port);
    return p && p->open;
}

bool FakeSerialBackend::Usable(int port) const
{
    const PortState *p = Find(port);
    return p && p->open && !p->lost;
}

int FakeSerialBackend::NotUsable(int port) const
{
    // Meant for when Usable is false: a port still open must then have lost its device.
    return IsOpen(port) ? SIO_NODEVICE : SIO_BADPORT;
}

void FakeSerialBackend::Vanish(int port)
{
    OpenablePorts.erase(port);
    const auto it = m_ports.find(port);
    // Only an open port is marked lost, since Close is what clears the mark.
    if (it != m_ports.end() && it->second.open) {
        it->second.lost = true;
        it->second.queued.clear();
    }
}

int FakeSerialBackend::LastBaudCode(int port) const
{
    const PortState *p = Find(port);
    return p ? p->baudCode : -1;
}

int FakeSerialBackend::LastMode(int port) const
{
    const PortState *p = Find(port);
    return p ? p->mode : -1;
}

long FakeSerialBackend::WriteTimeout(int port) const
{
    const PortState *p = Find(port);
    return p ? p->writeTimeout : 0;
}

int FakeSerialBackend::OpenCount(int port) const
{
    const PortState *p = Find(port);
    return p ? p->openCount : 0;
}

int FakeSerialBackend::Open(int port)
{
    Log(callText("open", {port}));
    m_lastOpenFailure = {};
    if (OpenablePorts.count(port) == 0) {
        const auto failure = OpenFailures.find(port);
        m_lastOpenFailure = failure != OpenFailures.end() ? failure->second : OpenFailure{OpenFailure::Reason::Missing};
        return SIO_BADPORT;
    }
    // Baud code, mode and write time-out from an earlier opening are still here, as Close does not
    // reset them.
    PortState &p = m_ports[port];
    if (p.open) {
        m_lastOpenFailure = {OpenFailure::Reason::Busy};
        return SIO_OPENFAIL;
    }
    p.open = true;
    ++p.openCount;
    return SIO_OK;
}

int FakeSerialBackend::Close(int port)
{
    Log(callText("close", {port}));
    const auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open)
        return SIO_BADPORT;
    it->second.open = false;
    it->second.lost = false;
    it->second.queued.clear();
    return SIO_OK;
}

int FakeSerialBackend::Ioctl(int port, int baudCode, int mode)
{
    Log(callText("ioctl", {port, baudCode, mode}));
    if (!Usable(port))
        return NotUsable(port);
    if (FailIoctl)
        return SIO_FAIL;
    // A code without a positive rate is refused before anything is stored, so the last accepted
    // settings stay.
    if (Global::BaudRateOfCode(baudCode) <= 0)
        return SIO_BADPARM;
    m_ports[port].baudCode = baudCode;
    m_ports[port].mode = mode;
    return SIO_OK;
}

int FakeSerialBackend::FlowCtrl(int port, int mode)
{
    Log(callText("flowctrl", {port, mode}));
    if (!Usable(port))
        return NotUsable(port);
    return FailFlowCtrl ? SIO_FAIL : SIO_OK;
}

int FakeSerialBackend::SetDtr(int port, int level)
{
    Log(callText("dtr", {port, level}));
    if (!Usable(port))
        return NotUsable(port);
    return FailDtr ? SIO_OUTCONTROL : SIO_OK;
}

int FakeSerialBackend::SetRts(int port, int level)
{
    Log(callText("rts", {port, level}));
    if (!Usable(port))
        return NotUsable(port);
    return FailRts ? SIO_OUTCONTROL : SIO_OK;
}

long FakeSerialBackend::GetBaud(int port)
{
    Log(callText("getbaud", {port}));
    // Both overrides come before the port check, so they hold for a closed port too.
    if (FailGetBaud)
        return SIO_BADPORT;
    if (ReportedBaud >= 0)
        return ReportedBaud;
    return Usable(port) ? Global::BaudRateOfCode(LastBaudCode(port)) : 0;
}

int FakeSerialBackend::GetWriteTimeouts(int port, long &ms)
{
    Log(callText("getwritetimeouts", {port}));
    if (!Usable(port))
        return NotUsable(port);
    ms = WriteTimeout(port);
    return SIO_OK;
}

int FakeSerialBackend::SetWriteTimeouts(int port, long ms)
{
    Log(callText("setwritetimeouts", {port, ms}));
    WriteTimeoutsSet.push_back(ms);
    if (!Usable(port))
        return NotUsable(port);
    m_ports[port].writeTimeout = ms;
    return SIO_OK;
}

int FakeSerialBackend::Write(int port, const std::uint8_t *data, int count)
{
    Log(callText("write", {port, count}));
    // A negative count gives an empty frame instead of an invalid range; the log keeps the count
    // as passed.
    const ByteArray frame(data, data + std::max(count, 0));
    Written.emplace_back(port, frame);
    if (!Usable(port))
        return NotUsable(port);
    // Runs before Write returns, so an answer queued here is ready for the caller's next Read.
    if (OnWrite)
        OnWrite(port, frame);
    return count;
}

int FakeSerialBackend::Read(int port, std::uint8_t *buffer, int max)
{
    // Used up by the first Read on any port, open or not.
    if (FailNextRead) {
        FailNextRead = false;
        return SIO_FAIL;
    }
    if (!Usable(port))
        return IsOpen(port) ? SIO_NODEVICE : 0;
    const auto it = m_ports.find(port);
    if (it->second.queued.empty() || max <= 0)
        return 0;
    ByteArray &chunk = it->second.queued.front();
    // With a chunk of 8 bytes and max 5, one Read returns 5 and the next the remaining 3, even
    // when another chunk is waiting.
    const int n = std::min(max, static_cast<int>(chunk.size()));
    std::copy_n(chunk.begin(), n, buffer);
    chunk.erase(chunk.begin(), chunk.begin() + n);
    if (chunk.empty())
        it->second.queued.pop_front();
    return n;
}

// Nested scopes must end in reverse order, or the wrong backend is put back.
ScopedFakeBackend::ScopedFakeBackend()
    : m_previous(SetBackend(&fake))
{
}

ScopedFakeBackend::~ScopedFakeBackend()
{
    SetBackend(m_previous);
}
