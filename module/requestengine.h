#pragma once

#include "answercheck.h"
#include "bytearray.h"
#include "devicefunctions.h"
#include "devicereply.h"
#include "networkaddress.h"
#include "stationsheard.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class cComm;

// The one owner of the line: every request, from the window or a program,
// goes through here, one at a time, and every frame is logged through
// MonitorEntry.
//
// The window's cycle: a typed request is sent at once (after a program's
// request on the line); the channel's end of answer starts the response delay
// (the borrowed timer), and its tick checks the answer against the window's
// last request and decodes it by that request's kind (PendingCmd when it was
// sent). A request made while the last answer waits out its delay handles
// that answer first.
//
// Every answer belongs to its request: bytes waiting on the line before a
// request, or arriving while none is on it, are discarded and noted; bytes
// that began to arrive before the request could have reached the module are
// discarded as a stale answer; after a request to a station went unanswered,
// the next one to that station (or to station 0, which every module takes)
// first waits until the line has been quiet for QuietBeforeRetry, at most
// MaxQuietWait. Requests to other stations go at once: the station check
// refuses a late answer of another station.
//
// Programs: Submit queues a list of table requests behind whatever is on the
// line. Each has a time-out worked out from the line rate; its answer is taken
// as soon as the bytes its request implies are in with a valid CRC, or when
// the quiet gap ends a shorter one, and is checked before it is decoded. At
// its due time (AnswerWaitTime) the port is read at once: nothing there is no
// answer, without waiting for a poll tick or the quiet gap; an answer under
// way is given the rest of its time.
class RequestEngine : public QObject
{
    Q_OBJECT

public:
    enum class SendResult {
        Sent,
        Waiting,    // a program's request is on the line; this one follows it
        PortClosed, // nothing sent, nothing logged
    };

    // Connects to the channel and to the response timer at once; the module
    // link builds it before anyone else can connect to either.
    RequestEngine(cComm *comm, QTimer *responseTimer, QObject *parent = nullptr);
    ~RequestEngine() override;

    // ---- The window's request cycle ----
    // A late answer comes within this of the time-out that gave up on it;
    // the line must have been quiet this long before the station is asked
    // again.
    static constexpr std::chrono::milliseconds QuietBeforeRetry{500};
    // A line that never falls quiet (noise, a flood) delays a request no
    // longer than this; what it holds then is discarded before the request.
    static constexpr std::chrono::milliseconds MaxQuietWait{2000};

    // The most a serial device server's network may add to every answer's
    // wait, whoever sets it (the port's path, the command line).
    static constexpr std::chrono::milliseconds MaxNetworkAllowance = NetworkAddress::MaxAllowance;

    // The kind of the window's last request, or Detecting from the start of
    // a port search until the next request.
    std::int32_t PendingCmd() const { return m_PendingCmd; }
    const ByteArray &RespData() const { return m_RespData; }
    SendResult SendCommand(const DeviceFunctions::DeviceRequest &request);
    // While the port search holds the line, programs are refused.
    void SetSearching(bool searching);

    // ---- Programs ----
    // The caller owns the reply; deleting it drops its requests still waiting.
    DeviceReply *Submit(std::vector<DeviceFunctions::DeviceRequest> requests);
    // The port was closed or lost: whatever waits or is on the line ends so.
    void AbandonAll(RequestError why);
    // The port just opened: the monitor hears what kind of port it is when
    // that changes what it shows (a Modbus TCP gateway's).
    void PortOpened();

    // The stations that answered on the line since it was opened, whoever
    // asked them.
    const StationsHeard &Heard() const { return m_Heard; }
    void ForgetStations() { m_Heard.Forget(); }

    // How long a program's request of requestBytes whose answer may be
    // answerBytes long waits at the channel's current rate and framing before
    // it counts as not answered: what a silent station costs.
    // A serial device server's network allowance included.
    std::chrono::milliseconds AnswerWaitTime(std::size_t requestBytes, std::size_t answerBytes) const;

    // Whether a monitor entry is a frame sent or received (FrameLogged tells
    // those as bytes too), not a note.
    static bool IsFrameEntry(const QString &text);

signals:
    void MonitorEntry(const QString &text);
    // Each frame the monitor shows, its bytes in hex, for a log in another
    // form.
    void FrameLogged(bool sent, const QString &hex);
    // A window request's answer, checked and decoded.
    void Answered(const DeviceFunctions::DeviceFunction &function, const DeviceFunctions::DecodedAnswer &answer);
    // The module refused a window request (an exception answer).
    void Refused(bool write, const QString &meaning);
    // A window request got no answer within its time.
    void NotAnswered(bool write);

private:
    // A window's request with the kind of answer it expects.
    struct WindowRequest
    {
        ByteArray Frame;
        std::int32_t Kind = DeviceFunctions::WriteOnly;
    };

    void oComm_OnComm();
    void oComm_OnReceive();
    void Timer1_Timer();
    void HandleResponse();
    void TakeAnswer();
    void HandleCheckedResponse();
    void LineTimeUp();
    void ProgramAnswerDue();

    // ---- Answers tied to their requests ----
    void Transmit(const ByteArray &frame);
    void DiscardWaiting();
    bool DiscardStale();
    void DiscardUnsolicited();
    void MarkUnanswered(const ByteArray &frame);
    bool AwaitQuietLine(const ByteArray &frame);
    void ScheduleQuietCheck();
    void QuietCheck();

    void TransmitWindowFrame(const WindowRequest &request);
    void HandleCollectedAnswer();
    void TransmitProgramRequest(DeviceReply *reply, const ByteArray &frame);
    void FinishProgramRequest(const ByteArray &received);
    RequestOutcome CheckProgramAnswer(const ByteArray &received, const AnswerCheck::Result &check) const;
    void NoteStation(const AnswerCheck::Result &check);
    void LogProgramAnswer(const ByteArray &received, const AnswerCheck::Result &check, const RequestOutcome &outcome);
    void DispatchNext();
    void DispatchLater();
    bool LineBusy() const { return m_WindowOnLine || m_ProgramOnLine || m_AwaitingQuiet; }
    bool PortOpen() const;
    int BitsPerCharacter() const;
    std::int32_t BaudRate() const;
    // The window's wait: until the channel announces the end of its answer.
    std::chrono::milliseconds WindowWaitTime(std::size_t requestBytes, std::size_t answerBytes) const;
    std::chrono::milliseconds NetworkAllowance() const;
    std::uint32_t Now() const;
    void StartLineTimer(std::chrono::milliseconds wait);
    void LogSend(const ByteArray &frame);
    void LogReceive(const ByteArray &answer);
    // Received bytes as the wire carried them.
    ByteArray Received(const ByteArray &bytes) const;
    void DropQueuedReplies(RequestError why);

    QPointer<cComm> oComm;
    QPointer<QTimer> Timer1;
    QTimer m_LineTimer;
    QTimer m_QuietTimer;

    // The request last put on the line: when, and how soon its answer can
    // begin to arrive.
    std::uint32_t m_SentAt = 0;
    std::chrono::milliseconds m_Earliest{0};
    // The station of the last request that went unanswered, until the line
    // has been quiet before the next request to it.
    std::optional<std::uint8_t> m_UnansweredStation;
    StationsHeard m_Heard;
    // When the line last carried bytes of no request (or gave up on one).
    std::uint32_t m_QuietSince = 0;
    std::uint32_t m_QuietWaitStart = 0;
    bool m_AwaitingQuiet = false;

    std::int32_t m_PendingCmd = 0;
    ByteArray m_RespData;
    // The window's request last on the line: its answer is checked against
    // it and decoded by its kind.
    WindowRequest m_WindowRequest;
    bool m_WindowOnLine = false;
    std::deque<WindowRequest> m_HeldWindowFrames;
    bool m_Searching = false;

    std::deque<QPointer<DeviceReply>> m_Queue;
    QPointer<DeviceReply> m_OnLineReply;
    ByteArray m_ProgramFrame;
    bool m_ProgramOnLine = false;
    // Bytes were in at the request's due time: its answer is under way.
    bool m_ProgramAnswerUnderWay = false;
    // Counts the program's requests put on the line, so that a handler run
    // from within the engine can tell whether the one on the line changed.
    std::uint64_t m_ProgramSerial = 0;
    bool m_ProgramFramesLogged = true;
    bool m_DispatchQueued = false;
};
