#pragma once

#include "bytearray.h"
#include "droppedframe.h"
#include "openfailure.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

// The tool's only access to the serial line: lists the openable ports, opens
// one, sends frames under a write time-out scaled to the rate, and collects
// answers by polling. A quiet gap of more than FrameGapMs after received bytes
// ends an answer, announced by OnComm. A device that goes away under the open
// port is let go on the poll tick that finds it, announced by OnLost.
class cComm : public QObject
{
    Q_OBJECT

public:
    // Milliseconds as a 32-bit counter; the default reads a monotonic clock.
    using TickSource = std::function<std::uint32_t()>;

    static constexpr std::chrono::milliseconds PollInterval{50};
    // Quiet time, more than which ends an answer.
    static constexpr std::chrono::milliseconds FrameGap{100};
    static constexpr int ReadChunkSize = 1024;
    static constexpr int RxBufSize = 0x5000; // 20480
    static constexpr int PortListSize = 100;

    enum OpenStatus : std::int32_t {
        OpenOk = 0,
        OpenFailed = 1,
        OpenAlreadyOpen = 2,
        OpenNoBaudCode = 3,
    };

    explicit cComm(QObject *parent = nullptr);
    ~cComm() override;

    void InitObject(QTimer *oFrmTimer);
    std::int32_t GetComPortList(std::vector<std::int32_t> &outComPortList);
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity);
    void CloseComm();
    // Writes nothing and raises nothing while the port is not open.
    void SendData(const ByteArray &arrData);
    ByteArray GetData();
    // Reads the port now, as a poll tick does, for an owner whose wait ends
    // between two ticks; raises the same signals as a tick.
    void CollectNow();

    std::int32_t DataLen() const { return m_DataLen; }
    // The bytes received so far, leaving them for GetData.
    ByteArray PeekData() const;
    // What was received and not taken, with what the port holds now, read
    // without raising a signal: bytes that belong to no request, taken off
    // the line before one goes out. The channel is idle afterwards.
    ByteArray TakeWaiting();
    // The channel's clock, and when the poll that found the first byte of
    // the bytes held and the last bytes ran: a byte arrived no later.
    std::uint32_t TickNow() const { return Now(); }
    std::uint32_t FirstRxTick() const { return m_FirstRxTick; }
    std::uint32_t LastRxTick() const { return m_LastRxTick; }
    // Time a serial device server's network adds to every answer: the
    // port's own (set when it opens) until a caller sets another.
    std::chrono::milliseconds NetworkAllowance() const { return m_NetworkAllowance; }
    void SetNetworkAllowance(std::chrono::milliseconds allowance) { m_NetworkAllowance = allowance; }
    // Whether a request reaches the far end only after the line's time for
    // its bytes (see PComm::CarriesLineTime), as the open port says.
    bool CarriesLineTime() const { return m_CarriesLineTime; }
    // The open port is a Modbus TCP gateway's: frames go out and come back
    // in another form than the RTU frames handed to and taken from here.
    bool SpeaksModbusTcp() const { return m_SpeaksModbusTcp; }
    // How a frame sent (sent) or bytes received on the open port looked on
    // the wire, for the monitor.
    ByteArray WireForm(const ByteArray &bytes, bool sent) const;
    bool PortOpen() const { return m_PortOpen; }
    // Why the last OpenComm failed; Reason::None after one that succeeded.
    const OpenFailure &LastOpenFailure() const { return m_LastOpenFailure; }

    // Read-only views for diagnostics and tests.
    std::int32_t PortNo() const { return m_PortNo; }
    // The rate last asked for, in bits per second: the one fact of the rate
    // that everything timed by the line reads; BaudCode is only its
    // library code.
    std::int32_t BaudRate() const { return m_BaudRate; }
    std::int16_t BaudCode() const { return m_BaudCode; }
    std::int16_t ParityCode() const { return m_ParityCode; }
    std::int16_t DataBitsCode() const { return m_DataBitsCode; }
    std::int16_t StopBitsCode() const { return m_StopBitsCode; }
    int ModeValue() const { return m_ParityCode | m_DataBitsCode | m_StopBitsCode; }
    QTimer *Timer() const { return m_oTimer; }

    void SetTickSource(TickSource source);

signals:
    void OnComm();
    void OnSend(const ByteArray &SendBytes);
    // The open port's device went away (unplugged, hung up). The port is
    // closed already: PortOpen() is false. Raised once, from a poll tick.
    void OnLost();
    // A poll tick found bytes; they are in the buffer (PeekData) before the
    // quiet gap ends the answer. For callers that know how long an answer is.
    void OnReceive();
    // Received bytes are being thrown away: the buffer (or the port's own)
    // holds RxBufSize bytes already. Raised once an answer, on the tick that
    // first throws bytes away; the answer is then incomplete.
    void OnOverflow();
    // The port took bytes off its line that answer no request on it and did
    // not hand them on (see PComm::TakeDropped).
    void OnDropped(const DroppedFrame &frame);

private:
    void PollTick();
    std::int32_t OpenAndSetUp();
    // SIO_OK, or the result of the step that failed.
    int SetupPort();
    OpenFailure SetupFailure(int result) const;
    // The bytes that did not fit.
    int AppendReceived(int n);
    void NoteOverflow(long discarded);
    void NoteDropped();
    std::uint32_t Now() const;

    std::int32_t m_PortNo = 1;
    std::int32_t m_BaudRate = 9600;
    std::int16_t m_BaudCode = 12;
    std::int16_t m_ParityCode = 0;
    std::int16_t m_DataBitsCode = 3;
    std::int16_t m_StopBitsCode = 0;
    std::int16_t m_HwFlow = 0;
    std::int16_t m_SwFlow = 0;
    std::int16_t m_DtrState = 1;
    std::int16_t m_RtsState = 1;
    std::array<std::uint8_t, ReadChunkSize> m_ReadChunk{};
    std::array<std::uint8_t, RxBufSize> m_RxBuf{};
    std::int32_t m_DataLen = 0;
    bool m_PortOpen = false;
    std::int32_t m_FrameGapMs = static_cast<std::int32_t>(FrameGap.count());
    std::uint32_t m_LastRxTick = 0;
    std::uint32_t m_FirstRxTick = 0;
    std::chrono::milliseconds m_NetworkAllowance{0};
    bool m_CarriesLineTime = true;
    bool m_SpeaksModbusTcp = false;
    bool m_RxIdle = true;
    bool m_OverflowNoted = false;
    QPointer<QTimer> m_oTimer;
    QMetaObject::Connection m_TimerConnection;
    TickSource m_Tick;
    OpenFailure m_LastOpenFailure;
};
