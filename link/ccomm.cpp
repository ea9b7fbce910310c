#include "ccomm.h"

#include "global.h"
#include "pcomm.h"
#include "portmap.h"
#include "rounding.h"

#include <algorithm>
#include <cmath>

using namespace PComm;

namespace {

constexpr double MsPerSecond = 1000.0;
// Any rate of the code table: what a device server is told it is ignored.
constexpr std::int32_t NetworkPlaceholderRate = 9600;
// The write time-out after set-up: three byte-ish times, but never below
// 100 ms. At every rate of the table that is 100 ms.
constexpr long SetupTimeoutFactor = 3;
constexpr long MinSetupTimeoutMs = 100;
// A send may take 256 x 2 bit times of the rate in ms, and never less than
// 512 ms: 853 ms at 600 baud, 10.24 s at 50 baud.
constexpr double SendTimeoutSteps = 256 * 2;

// Milliseconds per bit step of the port's rate. A port that reports no rate
// (0, or a failure) is treated as a fast one, never divided by.
double msPerStep(long baud)
{
    return baud > 0 ? MsPerSecond / static_cast<double>(baud) : 1.0;
}

long setupWriteTimeout(long baud)
{
    long t = std::max(static_cast<long>(RoundHalfEven(msPerStep(baud))), 1L);
    return std::max(t * SetupTimeoutFactor, MinSetupTimeoutMs);
}

long sendWriteTimeout(long baud)
{
    return static_cast<long>(RoundHalfEven(std::max(msPerStep(baud), 1.0) * SendTimeoutSteps));
}

std::uint32_t steadyMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // A 32-bit counter, like the system's: it wraps after 49.7 days.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

cComm::cComm(QObject *parent)
    : QObject(parent)
{
    Global::InitTables();
}

cComm::~cComm()
{
    if (m_oTimer)
        m_oTimer->stop();
    CloseComm();
}

void cComm::SetTickSource(TickSource source)
{
    m_Tick = std::move(source);
}

std::uint32_t cComm::Now() const
{
    return m_Tick ? m_Tick() : steadyMilliseconds();
}

void cComm::InitObject(QTimer *oFrmTimer)
{
    if (m_TimerConnection)
        disconnect(m_TimerConnection);
    m_oTimer = oFrmTimer;
    if (!m_oTimer)
        return;
    m_oTimer->stop();
    m_oTimer->setInterval(PollInterval);
    m_TimerConnection = connect(m_oTimer, &QTimer::timeout, this, &cComm::PollTick);
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t> &outComPortList)
{
    RefreshPortMap();
    outComPortList.assign(PortListSize, 0);
    std::int32_t count = 0;
    for (int port = 1; port <= PortListSize; ++port) {
        // A device server is listed without a connection: one on every
        // listing would take the server's only client place from whoever
        // holds it, and wait for a server that is off.
        if (IsNetworkPort(port)) {
            outComPortList[static_cast<std::size_t>(count++)] = port;
            continue;
        }
        if (sio_open(port) == SIO_OK)
            outComPortList[static_cast<std::size_t>(count++)] = port;
        sio_close(port);
    }
    return count;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity)
{
    if (m_PortOpen)
        return OpenAlreadyOpen;
    m_PortNo = ComPort;
    m_BaudRate = Baudrate;
    m_BaudCode = static_cast<std::int16_t>(Global::GetBaudCode(Baudrate));
    if (StopBit == 0)
        m_StopBitsCode = Global::STOP_1;
    else if (StopBit == 1)
        m_StopBitsCode = Global::STOP_2;
    if (Parity == 0)
        m_ParityCode = Global::P_NONE;
    else if (Parity == 1)
        m_ParityCode = Global::P_ODD;
    else if (Parity == 2)
        m_ParityCode = Global::P_EVEN;
    // A device server's line runs at the server's rate: the rate asked for
    // only sets the answer time-outs, so one that no PC port has (43000,
    // 56000) is as good as any. The code sent along is ignored there.
    if (m_BaudCode == Global::NoBaudCode && IsNetworkPort(ComPort))
        m_BaudCode = static_cast<std::int16_t>(Global::GetBaudCode(NetworkPlaceholderRate));
    if (m_BaudCode == Global::NoBaudCode) {
        m_LastOpenFailure = {OpenFailure::Reason::NoRate};
        return OpenNoBaudCode;
    }
    return OpenAndSetUp();
}

std::int32_t cComm::OpenAndSetUp()
{
    if (m_oTimer)
        m_oTimer->stop();
    const bool opened = sio_open(m_PortNo) == SIO_OK;
    // The layer's reason is taken now: listing the ports opens others later.
    m_LastOpenFailure = opened ? OpenFailure{} : PComm::LastOpenFailure();
    const int setup = opened ? SetupPort() : SIO_OPENFAIL;
    if (setup != SIO_OK) {
        if (opened)
            m_LastOpenFailure = SetupFailure(setup);
        sio_close(m_PortNo);
        return OpenFailed;
    }
    m_PortOpen = true;
    m_OverflowNoted = false;
    m_NetworkAllowance = PComm::NetworkAllowance(m_PortNo);
    m_CarriesLineTime = PComm::CarriesLineTime(m_PortNo);
    m_SpeaksModbusTcp = PComm::IsModbusTcpPort(m_PortNo);
    if (m_oTimer)
        m_oTimer->start();
    return OpenOk;
}

// A device that opens but refuses the line settings gives no reason of its
// own. One that went away meanwhile did not refuse them: an adapter pulled
// out, or a device server that took the connection and closed it at once
// (its close can come after the open, however soon).
OpenFailure cComm::SetupFailure(int result) const
{
    if (result != SIO_NODEVICE)
        return {OpenFailure::Reason::Other};
    const QString device = Ports().DevicePath(m_PortNo);
    return {IsNetworkPort(m_PortNo) ? OpenFailure::Reason::Closed : OpenFailure::Reason::Missing, device};
}

int cComm::SetupPort()
{
    if (const int result = sio_ioctl(m_PortNo, m_BaudCode, ModeValue()); result != SIO_OK)
        return result;
    const int flow = (m_HwFlow == 1 ? FlowCtsRts : 0) | (m_SwFlow == 1 ? FlowXonXoff : 0);
    if (const int result = sio_flowctrl(m_PortNo, flow); result != SIO_OK)
        return result;
    if (const int result = sio_DTR(m_PortNo, m_DtrState); result != SIO_OK)
        return result;
    // Under hardware flow control RTS belongs to the driver.
    if (const int result = m_HwFlow == 0 ? sio_RTS(m_PortNo, m_RtsState) : SIO_OK; result != SIO_OK)
        return result;
    sio_SetWriteTimeouts(m_PortNo, setupWriteTimeout(sio_getbaud(m_PortNo)));
    return SIO_OK;
}

void cComm::CloseComm()
{
    sio_close(m_PortNo);
    m_PortOpen = false;
}

void cComm::SendData(const ByteArray &arrData)
{
    if (!m_PortOpen)
        return;
    long saved = 0;
    sio_GetWriteTimeouts(m_PortNo, saved);
    sio_SetWriteTimeouts(m_PortNo, sendWriteTimeout(sio_getbaud(m_PortNo)));
    sio_write(m_PortNo, arrData.data(), static_cast<int>(arrData.size()));
    sio_SetWriteTimeouts(m_PortNo, saved);
    emit OnSend(arrData);
}

void cComm::PollTick()
{
    const int n = sio_read(m_PortNo, m_ReadChunk.data(), ReadChunkSize);
    if (n > 0) {
        const int dropped = AppendReceived(std::min(n, ReadChunkSize));
        m_RxIdle = false;
        NoteOverflow(dropped + TakeDiscarded(m_PortNo));
    }
    NoteDropped();
    if (n > 0)
        emit OnReceive();
    // The port is closed before the owner hears of anything, so that nothing
    // it does on the answer goes to the dead line. An answer collected before
    // the loss still ends as usual, on this tick or a later one.
    const bool lost = n == SIO_NODEVICE && m_PortOpen;
    if (lost)
        CloseComm();
    // Unsigned 32-bit difference: right across a wrap of the counter.
    if (!m_RxIdle && Now() - m_LastRxTick > static_cast<std::uint32_t>(m_FrameGapMs)) {
        m_RxIdle = true;
        m_OverflowNoted = false;
        emit OnComm();
    }
    if (lost)
        emit OnLost();
}

void cComm::CollectNow()
{
    if (m_PortOpen)
        PollTick();
}

// The buffer keeps the first RxBufSize bytes of an answer; anything beyond
// that (a flood, a runaway device) is dropped, never written past the end.
int cComm::AppendReceived(int n)
{
    m_LastRxTick = Now();
    if (m_DataLen == 0)
        m_FirstRxTick = m_LastRxTick;
    const int room = RxBufSize - m_DataLen;
    const int kept = std::clamp(room, 0, n);
    std::copy_n(m_ReadChunk.begin(), kept, m_RxBuf.begin() + m_DataLen);
    m_DataLen += kept;
    return n - kept;
}

// Once an answer: a flood would otherwise note every tick of its length.
void cComm::NoteOverflow(long discarded)
{
    if (discarded <= 0 || m_OverflowNoted)
        return;
    m_OverflowNoted = true;
    emit OnOverflow();
}

void cComm::NoteDropped()
{
    if (!m_SpeaksModbusTcp)
        return;
    for (const DroppedFrame &frame : TakeDropped(m_PortNo))
        emit OnDropped(frame);
}

ByteArray cComm::WireForm(const ByteArray &bytes, bool sent) const
{
    return m_PortOpen ? PComm::WireForm(m_PortNo, bytes, sent) : bytes;
}

ByteArray cComm::GetData()
{
    // With nothing received the copy still holds one byte, RxBuf[0]: callers
    // see a stale first byte rather than an empty array.
    const auto length = static_cast<std::size_t>(std::max(m_DataLen, 1));
    ByteArray copy(m_RxBuf.begin(), m_RxBuf.begin() + static_cast<std::ptrdiff_t>(length));
    m_DataLen = 0;
    return copy;
}

ByteArray cComm::TakeWaiting()
{
    // Bounded by the buffer: a flooding line does not keep the caller here.
    for (int read = 0; m_PortOpen && read < RxBufSize; ) {
        const int n = sio_read(m_PortNo, m_ReadChunk.data(), ReadChunkSize);
        if (n <= 0)
            break;
        AppendReceived(std::min(n, ReadChunkSize));
        read += n;
    }
    NoteDropped();
    ByteArray waiting = PeekData();
    m_DataLen = 0;
    m_RxIdle = true;
    return waiting;
}

ByteArray cComm::PeekData() const
{
    return ByteArray(m_RxBuf.begin(), m_RxBuf.begin() + m_DataLen);
}
