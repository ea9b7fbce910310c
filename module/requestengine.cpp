#include "requestengine.h"

#include "ccomm.h"
#include "framecodec.h"
#include "global.h"
#include "linetiming.h"
#include "modbusprotocol.h"

#include <QCoreApplication>
#include <algorithm>

using namespace DeviceFunctions;

namespace {

const QString SendPrefix = QStringLiteral("发送: \r\n");
const QString ReceivePrefix = QStringLiteral("接收: \r\n");
// Fewer bytes than this are no answer at all: dropped without a trace.
constexpr std::size_t MinAnswerLength = 2;
constexpr int StartAndDataBits = 9;

QString noAnswerText(std::chrono::milliseconds waited)
{
    return QCoreApplication::translate("RequestEngine", "无应答: 模块在 %1 ms 内没有应答").arg(waited.count());
}

QString discardedText(const ByteArray &bytes)
{
    return QCoreApplication::translate("RequestEngine", "(已丢弃线路上不属于任何请求的字节 %1)")
        .arg(Module1::GetHEXString(bytes));
}

QString staleText(const ByteArray &bytes)
{
    return QCoreApplication::translate("RequestEngine", "(已丢弃在请求到达模块之前就开始的应答 %1)")
        .arg(Module1::GetHEXString(bytes));
}

QString echoRemovedText(const ByteArray &request)
{
    return QCoreApplication::translate("RequestEngine", "(已去除适配器回显的请求 %1)").arg(Module1::GetHEXString(request));
}

QString droppedText(const DroppedFrame &frame)
{
    const QString bytes = Module1::GetHEXString(frame.Bytes);
    switch (frame.Why) {
    case DroppedFrame::Reason::WrongTransaction:
        return QCoreApplication::translate("RequestEngine", "(已丢弃事务标识与请求不符的 Modbus TCP 应答 %1)").arg(bytes);
    case DroppedFrame::Reason::BadHeader:
        return QCoreApplication::translate("RequestEngine", "(已丢弃报头无效的 Modbus TCP 数据 %1)").arg(bytes);
    case DroppedFrame::Reason::Unfinished:
        return QCoreApplication::translate("RequestEngine", "(已丢弃未收完的 Modbus TCP 应答 %1)").arg(bytes);
    }
    return {};
}

QString modbusTcpText()
{
    return QCoreApplication::translate(
        "RequestEngine", "(Modbus TCP 端口: 请求带 MBAP 报头、以站地址为单元标识符、不带 CRC 发出; 监视器显示网络上的原样字节)");
}

QString overflowText()
{
    return QCoreApplication::translate("RequestEngine", "(接收缓冲区已满 %1 字节: 其后收到的字节已丢弃，本次应答不完整)")
        .arg(cComm::RxBufSize);
}

bool isWriteFrame(const ByteArray &frame)
{
    return frame.size() > ModbusFrame::FunctionPosition
        && frame[ModbusFrame::FunctionPosition] == ModbusFunction::WriteSingleRegister;
}

// The longest answer a request can bring: its normal answer, or an exception.
std::size_t longestAnswer(const ByteArray &request)
{
    return std::max(AnswerCheck::ExpectedLength(request), ModbusFrame::ExceptionAnswerLength);
}

} // namespace

RequestEngine::RequestEngine(cComm *comm, QTimer *responseTimer, QObject *parent)
    : QObject(parent)
    , oComm(comm)
    , Timer1(responseTimer)
{
    m_LineTimer.setObjectName(QStringLiteral("requestTimeout"));
    m_LineTimer.setParent(this);
    m_LineTimer.setSingleShot(true);
    m_LineTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_LineTimer, &QTimer::timeout, this, &RequestEngine::LineTimeUp);
    m_QuietTimer.setObjectName(QStringLiteral("quietLineCheck"));
    m_QuietTimer.setParent(this);
    m_QuietTimer.setSingleShot(true);
    connect(&m_QuietTimer, &QTimer::timeout, this, &RequestEngine::QuietCheck);
    if (oComm) {
        connect(oComm, &cComm::OnComm, this, &RequestEngine::oComm_OnComm);
        connect(oComm, &cComm::OnReceive, this, &RequestEngine::oComm_OnReceive);
        connect(oComm, &cComm::OnOverflow, this, [this] { emit MonitorEntry(overflowText()); });
        connect(oComm, &cComm::OnDropped, this,
                [this](const DroppedFrame &frame) { emit MonitorEntry(droppedText(frame)); });
    }
    if (Timer1)
        connect(Timer1, &QTimer::timeout, this, &RequestEngine::Timer1_Timer);
}

RequestEngine::~RequestEngine() = default;

bool RequestEngine::PortOpen() const
{
    return oComm && oComm->PortOpen();
}

std::int32_t RequestEngine::BaudRate() const
{
    return oComm ? oComm->BaudRate() : 0;
}

// Without a channel the rate is unknown: the longest character is assumed.
int RequestEngine::BitsPerCharacter() const
{
    if (!oComm)
        return LineTiming::LongestBitsPerCharacter;
    const int parityBits = oComm->ParityCode() == Global::P_NONE ? 0 : 1;
    const int stopBits = oComm->StopBitsCode() == Global::STOP_2 ? 2 : 1;
    return StartAndDataBits + parityBits + stopBits;
}

std::chrono::milliseconds RequestEngine::NetworkAllowance() const
{
    return oComm ? oComm->NetworkAllowance() : std::chrono::milliseconds{0};
}

std::uint32_t RequestEngine::Now() const
{
    return oComm ? oComm->TickNow() : 0;
}

std::chrono::milliseconds RequestEngine::AnswerWaitTime(std::size_t requestBytes, std::size_t answerBytes) const
{
    return LineTiming::AnswerDueTime(requestBytes, answerBytes, BaudRate(), BitsPerCharacter()) + NetworkAllowance();
}

std::chrono::milliseconds RequestEngine::WindowWaitTime(std::size_t requestBytes, std::size_t answerBytes) const
{
    return LineTiming::AnswerWaitTime(requestBytes, answerBytes, BaudRate(), BitsPerCharacter()) + NetworkAllowance();
}

// ---- Answers tied to their requests ----

void RequestEngine::Transmit(const ByteArray &frame)
{
    DiscardWaiting();
    // Taken before the write: the request cannot have reached the module
    // sooner than its line time after this.
    m_SentAt = Now();
    // A device server's line runs at its own rate, and a pseudo-terminal
    // has none: there only the time-out and the quiet line guard answers.
    m_Earliest = oComm->CarriesLineTime() ? LineTiming::EarliestAnswer(frame.size(), BaudRate(), BitsPerCharacter())
                                          : std::chrono::milliseconds{0};
    oComm->SendData(frame);
}

// Bytes on the line before a request (a late answer, a stale one left by an
// interrupted run, noise) would be taken for its answer.
void RequestEngine::DiscardWaiting()
{
    const ByteArray waiting = oComm->TakeWaiting();
    if (!waiting.empty())
        emit MonitorEntry(discardedText(Received(waiting)));
}

// The channel knows when the poll that found the first byte ran: bytes found
// before the request could have reached the module began to arrive sooner.
bool RequestEngine::DiscardStale()
{
    if (oComm->DataLen() == 0 || oComm->FirstRxTick() - m_SentAt >= static_cast<std::uint32_t>(m_Earliest.count()))
        return false;
    emit MonitorEntry(staleText(Received(oComm->GetData())));
    return true;
}

// Bytes that ended while no request waited for them answer nothing.
void RequestEngine::DiscardUnsolicited()
{
    m_QuietSince = oComm->LastRxTick();
    emit MonitorEntry(discardedText(Received(oComm->GetData())));
}

void RequestEngine::MarkUnanswered(const ByteArray &frame)
{
    if (frame.empty())
        return;
    m_UnansweredStation = frame[ModbusFrame::StationPosition];
    m_QuietSince = Now();
}

// A late answer of the unanswered station, or of any module to station 0,
// passes every check of the next request to it: the line must be quiet first.
bool RequestEngine::AwaitQuietLine(const ByteArray &frame)
{
    if (m_AwaitingQuiet)
        return true;
    if (!m_UnansweredStation || frame.empty())
        return false;
    const std::uint8_t station = frame[ModbusFrame::StationPosition];
    constexpr std::uint8_t AnyStation = 0;
    if (station != *m_UnansweredStation && station != AnyStation && *m_UnansweredStation != AnyStation)
        return false;
    m_AwaitingQuiet = true;
    m_QuietWaitStart = Now();
    ScheduleQuietCheck();
    return true;
}

void RequestEngine::ScheduleQuietCheck()
{
    const auto now = Now();
    const auto quietLeft = QuietBeforeRetry.count() - static_cast<std::int64_t>(now - m_QuietSince);
    const auto boundLeft = MaxQuietWait.count() - static_cast<std::int64_t>(now - m_QuietWaitStart);
    m_QuietTimer.start(std::chrono::milliseconds{std::max<std::int64_t>(0, std::min(quietLeft, boundLeft))});
}

void RequestEngine::QuietCheck()
{
    if (!m_AwaitingQuiet || !oComm)
        return;
    const ByteArray waiting = oComm->TakeWaiting();
    if (!waiting.empty()) {
        emit MonitorEntry(discardedText(Received(waiting)));
        m_QuietSince = Now();
    }
    const auto now = Now();
    const bool quiet = now - m_QuietSince >= static_cast<std::uint32_t>(QuietBeforeRetry.count());
    if (!quiet && now - m_QuietWaitStart < static_cast<std::uint32_t>(MaxQuietWait.count())) {
        ScheduleQuietCheck();
        return;
    }
    m_AwaitingQuiet = false;
    m_UnansweredStation.reset();
    DispatchNext();
}

// ---- The window's request cycle ----

RequestEngine::SendResult RequestEngine::SendCommand(const DeviceRequest &request)
{
    m_PendingCmd = Function(request.Function).Kind;
    if (!PortOpen())
        return SendResult::PortClosed;
    const WindowRequest windowRequest{RequestFrame(request), m_PendingCmd};
    if (m_ProgramOnLine || m_AwaitingQuiet || !m_HeldWindowFrames.empty() || AwaitQuietLine(windowRequest.Frame)) {
        m_HeldWindowFrames.push_back(windowRequest);
        return SendResult::Waiting;
    }
    TransmitWindowFrame(windowRequest);
    return SendResult::Sent;
}

void RequestEngine::TransmitWindowFrame(const WindowRequest &request)
{
    HandleCollectedAnswer();
    Transmit(request.Frame);
    LogSend(request.Frame);
    m_WindowRequest = request;
    m_WindowOnLine = true;
    const auto delay = Timer1 ? Timer1->intervalAsDuration() : std::chrono::milliseconds{0};
    StartLineTimer(WindowWaitTime(request.Frame.size(), longestAnswer(request.Frame)) + delay);
}

// A new request while the last one's answer is in but not yet handled (its
// delay runs, or its quiet gap has not ended): the answer is handled now,
// under its own request, so that it is neither glued to the next answer nor
// taken for it.
void RequestEngine::HandleCollectedAnswer()
{
    if (!oComm || oComm->DataLen() == 0 || m_PendingCmd == Detecting)
        return;
    if (!m_WindowOnLine && !(Timer1 && Timer1->isActive()))
        return;
    if (Timer1)
        Timer1->stop();
    TakeAnswer();
}

void RequestEngine::SetSearching(bool searching)
{
    m_Searching = searching;
    if (!searching)
        return;
    // The search's probes and answers are its own business until the window
    // asks again.
    m_PendingCmd = Detecting;
    AbandonAll(RequestError::SearchRunning);
}

void RequestEngine::oComm_OnComm()
{
    if (!oComm || oComm->DataLen() == 0)
        return; // the bytes were taken already: nothing is left to handle
    if (m_ProgramOnLine) {
        // The quiet gap ended an answer shorter than the request implies.
        FinishProgramRequest(oComm->GetData());
        return;
    }
    if (m_PendingCmd == Detecting || !Timer1)
        return;
    if (!m_WindowOnLine) {
        DiscardUnsolicited();
        return;
    }
    // The answer is in; the line is free once the delay has passed.
    m_LineTimer.stop();
    // Restart so that the delay counts from this end of answer.
    Timer1->stop();
    Timer1->start();
}

void RequestEngine::Timer1_Timer()
{
    if (Timer1)
        Timer1->stop();
    // A program's request went out since (the window's had given up): what
    // the channel holds now is the program's.
    if (m_PendingCmd != Detecting && !m_ProgramOnLine)
        HandleResponse();
}

void RequestEngine::HandleResponse()
{
    // The window may be closing: the channel can be gone before the delay ends.
    if (m_PendingCmd == Detecting || !oComm)
        return;
    TakeAnswer();
    DispatchNext();
}

void RequestEngine::TakeAnswer()
{
    m_RespData = oComm->GetData();
    m_WindowOnLine = false;
    // The CRC is the answer's, after an adapter's echo of the request.
    const ByteArray answer = AnswerCheck::WithoutEcho(m_WindowRequest.Frame, m_RespData);
    if (answer.size() >= MinAnswerLength && Module1::CheckCRC(answer, static_cast<std::int16_t>(answer.size())))
        HandleCheckedResponse();
}

void RequestEngine::HandleCheckedResponse()
{
    AnswerCheck::Result check;
    check.Outcome = AnswerCheck::Verdict::Valid;
    check.Answer = m_RespData;
    if (!m_WindowRequest.Frame.empty())
        check = AnswerCheck::Check(m_WindowRequest.Frame, m_RespData);
    if (check.Outcome == AnswerCheck::Verdict::TooShort || check.Outcome == AnswerCheck::Verdict::BadCrc)
        return;
    NoteStation(check);
    m_RespData = check.Answer;
    // Decoded by the kind of the request it answers: the window may have asked
    // for something else since, without sending it.
    if (check.Outcome == AnswerCheck::Verdict::Valid) {
        const std::int32_t kind = m_WindowRequest.Frame.empty() ? m_PendingCmd : m_WindowRequest.Kind;
        if (const DeviceFunction *function = ReadOfKind(kind))
            emit Answered(*function, Decode(*function, m_RespData));
    }
    if (check.EchoRemoved)
        emit MonitorEntry(echoRemovedText(m_WindowRequest.Frame));
    LogReceive(m_RespData);
    if (check.Outcome == AnswerCheck::Verdict::Valid)
        return;
    emit MonitorEntry(AnswerCheck::VerdictText(check));
    if (check.Outcome == AnswerCheck::Verdict::Exception)
        emit Refused(isWriteFrame(m_WindowRequest.Frame), AnswerCheck::ExceptionMeaning(check.ExceptionCode));
}

void RequestEngine::LineTimeUp()
{
    if (m_ProgramOnLine && !m_ProgramAnswerUnderWay) {
        ProgramAnswerDue();
        return;
    }
    if (m_ProgramOnLine) {
        FinishProgramRequest(oComm && oComm->DataLen() > 0 ? oComm->GetData() : ByteArray{});
        return;
    }
    if (!m_WindowOnLine)
        return;
    m_WindowOnLine = false;
    MarkUnanswered(m_WindowRequest.Frame);
    const auto waited = m_LineTimer.intervalAsDuration();
    emit MonitorEntry(noAnswerText(waited));
    emit NotAnswered(isWriteFrame(m_WindowRequest.Frame));
    DispatchNext();
}

// A prompt answer is in the port by now, but the poll may not have read it
// yet: the port is read at once rather than on the next tick. Reading can
// finish the request (the whole answer was there) or end it (the device went
// away), and then another may be on the line already.
void RequestEngine::ProgramAnswerDue()
{
    const std::uint64_t serial = m_ProgramSerial;
    if (oComm)
        oComm->CollectNow();
    if (!m_ProgramOnLine || serial != m_ProgramSerial)
        return;
    if (!oComm || oComm->DataLen() == 0) {
        FinishProgramRequest({});
        return;
    }
    // Bytes came, but not a whole answer: a slow module, noise, or an answer
    // that is not the request's. The quiet gap ends it, or the rest of the
    // line's time.
    m_ProgramAnswerUnderWay = true;
    StartLineTimer(LineTiming::AnswerEndTime(longestAnswer(m_ProgramFrame), BaudRate(), BitsPerCharacter()));
}

void RequestEngine::StartLineTimer(std::chrono::milliseconds wait)
{
    m_LineTimer.setInterval(wait);
    m_LineTimer.start();
}

// The monitor shows what went over the wire: on a Modbus TCP gateway's port
// that is not the RTU frame the engine works with.
void RequestEngine::LogSend(const ByteArray &frame)
{
    const ByteArray wire = oComm ? oComm->WireForm(frame, true) : frame;
    const QString hex = Module1::GetHEXString(wire);
    emit FrameLogged(true, hex);
    emit MonitorEntry(SendPrefix + hex);
}

void RequestEngine::LogReceive(const ByteArray &answer)
{
    const QString hex = Module1::GetHEXString(Received(answer));
    emit FrameLogged(false, hex);
    emit MonitorEntry(ReceivePrefix + hex);
}

bool RequestEngine::IsFrameEntry(const QString &text)
{
    return text.startsWith(SendPrefix) || text.startsWith(ReceivePrefix);
}

ByteArray RequestEngine::Received(const ByteArray &bytes) const
{
    return oComm ? oComm->WireForm(bytes, false) : bytes;
}

void RequestEngine::PortOpened()
{
    if (oComm && oComm->SpeaksModbusTcp())
        emit MonitorEntry(modbusTcpText());
}

// ---- Programs ----

DeviceReply *RequestEngine::Submit(std::vector<DeviceRequest> requests)
{
    auto *reply = new DeviceReply(std::move(requests));
    m_Queue.push_back(reply);
    // Never answered from within Submit: the caller connects first.
    DispatchLater();
    return reply;
}

void RequestEngine::DispatchLater()
{
    if (m_DispatchQueued)
        return;
    m_DispatchQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_DispatchQueued = false;
            DispatchNext();
        },
        Qt::QueuedConnection);
}

void RequestEngine::DispatchNext()
{
    if (LineBusy())
        return;
    if (!m_HeldWindowFrames.empty()) {
        if (PortOpen() && AwaitQuietLine(m_HeldWindowFrames.front().Frame))
            return;
        const WindowRequest request = m_HeldWindowFrames.front();
        m_HeldWindowFrames.pop_front();
        if (PortOpen())
            TransmitWindowFrame(request);
        return;
    }
    while (!m_Queue.empty()) {
        DeviceReply *reply = m_Queue.front();
        if (!reply || reply->IsFinished()) {
            m_Queue.pop_front();
            continue;
        }
        RequestError refusal = RequestError::None;
        if (reply->CancelRequested())
            refusal = RequestError::Cancelled;
        else if (m_Searching)
            refusal = RequestError::SearchRunning;
        else if (!PortOpen())
            refusal = RequestError::PortClosed;
        if (refusal == RequestError::None) {
            const ByteArray frame = RequestFrame(reply->NextRequest());
            if (!AwaitQuietLine(frame))
                TransmitProgramRequest(reply, frame);
            return;
        }
        reply->Record(RequestOutcome{reply->NextRequest(), refusal, 0, {}, {}, {}});
    }
}

void RequestEngine::TransmitProgramRequest(DeviceReply *reply, const ByteArray &frame)
{
    m_ProgramFrame = frame;
    Transmit(m_ProgramFrame);
    m_ProgramFramesLogged = reply->FramesLogged();
    if (m_ProgramFramesLogged)
        LogSend(m_ProgramFrame);
    m_OnLineReply = reply;
    m_ProgramOnLine = true;
    m_ProgramAnswerUnderWay = false;
    ++m_ProgramSerial;
    StartLineTimer(AnswerWaitTime(m_ProgramFrame.size(), longestAnswer(m_ProgramFrame)));
}

void RequestEngine::oComm_OnReceive()
{
    if (!oComm || m_Searching)
        return;
    if ((m_ProgramOnLine || m_WindowOnLine) && DiscardStale())
        return;
    if (!m_ProgramOnLine)
        return;
    if (!AnswerCheck::IsComplete(m_ProgramFrame, oComm->PeekData()))
        return;
    FinishProgramRequest(oComm->GetData());
}

void RequestEngine::FinishProgramRequest(const ByteArray &received)
{
    m_LineTimer.stop();
    m_ProgramOnLine = false;
    DeviceReply *reply = m_OnLineReply;
    m_OnLineReply = nullptr;
    const AnswerCheck::Result check = AnswerCheck::Check(m_ProgramFrame, received);
    NoteStation(check);
    RequestOutcome outcome = CheckProgramAnswer(received, check);
    if (outcome.Error == RequestError::NoAnswer || outcome.Error == RequestError::InvalidAnswer)
        MarkUnanswered(m_ProgramFrame);
    // A request kept out of the monitor that failed is shown with its frames:
    // a failure is never silent.
    if (!m_ProgramFramesLogged && !outcome.Ok())
        LogSend(m_ProgramFrame);
    if (m_ProgramFramesLogged || !outcome.Ok())
        LogProgramAnswer(received, check, outcome);
    if (reply) {
        outcome.Request = reply->NextRequest();
        if (outcome.Ok())
            outcome.Value = Decode(Function(outcome.Request.Function), check.Answer);
        reply->Record(outcome);
    }
    DispatchNext();
}

RequestOutcome RequestEngine::CheckProgramAnswer(const ByteArray &received, const AnswerCheck::Result &check) const
{
    RequestOutcome outcome;
    outcome.Answer = check.Answer;
    if (received.empty()) {
        outcome.Error = RequestError::NoAnswer;
    } else if (check.Outcome == AnswerCheck::Verdict::Exception) {
        outcome.Error = RequestError::Exception;
        outcome.ExceptionCode = check.ExceptionCode;
    } else if (check.Outcome != AnswerCheck::Verdict::Valid) {
        outcome.Error = RequestError::InvalidAnswer;
        outcome.Detail = AnswerCheck::VerdictText(check);
    }
    return outcome;
}

void RequestEngine::LogProgramAnswer(const ByteArray &received, const AnswerCheck::Result &check,
                                     const RequestOutcome &outcome)
{
    if (received.empty()) {
        emit MonitorEntry(noAnswerText(m_LineTimer.intervalAsDuration()));
        return;
    }
    if (check.EchoRemoved)
        emit MonitorEntry(echoRemovedText(m_ProgramFrame));
    LogReceive(check.Answer);
    if (!outcome.Ok())
        emit MonitorEntry(AnswerCheck::VerdictText(check));
}

// A module's own answer, or its refusal, tells that it is on the line.
void RequestEngine::NoteStation(const AnswerCheck::Result &check)
{
    const bool fromModule =
        check.Outcome == AnswerCheck::Verdict::Valid || check.Outcome == AnswerCheck::Verdict::Exception;
    if (fromModule && !check.Answer.empty())
        m_Heard.Heard(check.Answer.front());
}

void RequestEngine::AbandonAll(RequestError why)
{
    m_LineTimer.stop();
    // Another port, or the same one later: its line starts afresh.
    m_QuietTimer.stop();
    m_AwaitingQuiet = false;
    m_UnansweredStation.reset();
    m_HeldWindowFrames.clear();
    m_WindowOnLine = false;
    if (m_ProgramOnLine) {
        m_ProgramOnLine = false;
        if (DeviceReply *reply = m_OnLineReply)
            reply->Record(RequestOutcome{reply->NextRequest(), why, 0, {}, {}, {}});
        m_OnLineReply = nullptr;
    }
    DropQueuedReplies(why);
}

void RequestEngine::DropQueuedReplies(RequestError why)
{
    // Recording can run a program's handler that submits again: take the
    // queue first.
    std::deque<QPointer<DeviceReply>> queue;
    queue.swap(m_Queue);
    for (const QPointer<DeviceReply> &reply : queue) {
        while (reply && !reply->IsFinished())
            reply->Record(RequestOutcome{reply->NextRequest(), why, 0, {}, {}, {}});
    }
}
