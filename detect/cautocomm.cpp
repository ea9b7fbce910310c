#include "cautocomm.h"

#include "pcomm.h"
#include "portmap.h"

#include <algorithm>

#include "ccomm.h"
#include "framecodec.h"
#include "linetiming.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

using std::chrono::milliseconds;

// The search always opens with one stop bit and no parity.
constexpr int BitsPerCharacter = LineTiming::PlainBitsPerCharacter;
constexpr std::int32_t OneStopBitIndex = 0;
constexpr std::int32_t NoParityIndex = 0;
// The probe reads five registers; the answer is station, function, byte
// count, ten data bytes and the CRC.
constexpr std::size_t AnswerBytes = 15;

} // namespace

std::vector<std::int32_t> initArr_Long(const QString &sArr)
{
    std::vector<std::int32_t> values;
    const QStringList pieces = sArr.split(u',');
    values.reserve(static_cast<std::size_t>(pieces.size()));
    for (const QString &piece : pieces)
        values.push_back(piece.trimmed().toInt());
    return values;
}

milliseconds cAutoComm::ProbeWaitTime(std::size_t probeBytes, std::int32_t baudrate)
{
    return LineTiming::AnswerWaitTime(probeBytes, AnswerBytes, baudrate, BitsPerCharacter);
}

std::vector<std::int32_t> cAutoComm::SearchedPorts()
{
    std::vector<std::int32_t> ports;
    for (std::int32_t port = FirstPort; port <= LastPort; ++port)
        ports.push_back(port);
    for (const int port : PComm::Ports().NetworkPorts()) {
        if (port > LastPort)
            ports.push_back(port);
    }
    return ports;
}

int cAutoComm::StepCount()
{
    return static_cast<int>(SearchedPorts().size() * initArr_Long(BaudListText).size());
}

int cAutoComm::StepIndex(std::int32_t port, std::int32_t baudrate)
{
    const std::vector<std::int32_t> rates = initArr_Long(BaudListText);
    const auto rate = std::find(rates.begin(), rates.end(), baudrate);
    const int rateIndex = rate == rates.end() ? 0 : static_cast<int>(rate - rates.begin());
    const std::vector<std::int32_t> ports = SearchedPorts();
    const auto place = std::find(ports.begin(), ports.end(), port);
    const int portIndex = place == ports.end() ? 0 : static_cast<int>(place - ports.begin());
    return portIndex * static_cast<int>(rates.size()) + rateIndex;
}

cAutoComm::cAutoComm(QObject *parent)
    : QObject(parent)
    , m_BaudList(initArr_Long(BaudListText))
{
}

// Releasing the detector only ends its handling of the borrowed objects'
// events; the timer and the port stay as they are.
cAutoComm::~cAutoComm()
{
    DisconnectBorrowed();
}

void cAutoComm::InitComm(cComm *oFrmComm, QTimer *oFrmTimer, const ByteArray &arrSendBuff)
{
    DisconnectBorrowed();
    if (oFrmComm)
        oFrmComm->CloseComm();
    if (oFrmTimer) {
        oFrmTimer->stop();
        oFrmTimer->setInterval(SettleInterval);
    }
    oComm = oFrmComm;
    oTimer = oFrmTimer;
    ConnectBorrowed();
    m_ProbeFrame = arrSendBuff;
    m_DetectState = StateIdle;
    m_ComPort = 0;
    m_BaudIdx = -1;
}

void cAutoComm::StartAutoDetect()
{
    m_DetectState = StateTryNext;
    m_ComPort = 0;
    m_BaudIdx = -1;
    m_Ports = SearchedPorts();
    if (oTimer)
        oTimer->start();
}

std::int32_t cAutoComm::Baudrate() const
{
    if (m_BaudIdx < 0 || m_BaudIdx > LastBaudIdx())
        return 0;
    return m_BaudList[static_cast<std::size_t>(m_BaudIdx)];
}

void cAutoComm::GetCRC(const ByteArray &Data, std::int16_t Nums, std::uint8_t &crcL, std::uint8_t &crcH) const
{
    Module1::GetCRC(Data, Nums, crcL, crcH);
}

bool cAutoComm::CheckCRC(const ByteArray &Data, std::int16_t Nums) const
{
    return Module1::CheckCRC(Data, Nums);
}

QString cAutoComm::GetHEXString(const ByteArray &bData) const
{
    return Module1::GetHEXString(bData);
}

ByteArray cAutoComm::GetByteArrForHexString(const QString &inHexString, const QString &Delimiter) const
{
    return Module1::GetByteArrForHexString(inHexString, Delimiter);
}

// An owner that lends a timer it also handles itself connected its handler
// first, so Qt runs it first: it stops the timer, and this handler then
// restarts it. The module link lends a timer that only the search handles.
void cAutoComm::ConnectBorrowed()
{
    if (oComm) {
        m_Connections.push_back(connect(oComm, &cComm::OnComm, this, &cAutoComm::oComm_OnComm));
        m_Connections.push_back(connect(oComm, &cComm::OnSend, this, &cAutoComm::oComm_OnSend));
    }
    if (oTimer)
        m_Connections.push_back(connect(oTimer, &QTimer::timeout, this, &cAutoComm::oTimer_Timer));
}

void cAutoComm::DisconnectBorrowed()
{
    for (const QMetaObject::Connection &connection : m_Connections)
        disconnect(connection);
    m_Connections.clear();
}

bool cAutoComm::CombinationUnderTest() const
{
    return std::find(m_Ports.begin(), m_Ports.end(), m_ComPort) != m_Ports.end();
}

std::int32_t cAutoComm::LastBaudIdx() const
{
    return static_cast<std::int32_t>(m_BaudList.size()) - 1;
}

// Before the first combination there is no rate to credit the answer to, and
// an end of answer while the channel holds nothing collected since the probe
// went out belongs to bytes discarded before it: neither is an answer.
void cAutoComm::oComm_OnComm()
{
    if (!CombinationUnderTest() || !oComm || oComm->DataLen() == 0)
        return;
    RestartTimer(SettleInterval);
    m_DetectState = StateAnswered;
}

void cAutoComm::oComm_OnSend(const ByteArray &)
{
}

void cAutoComm::oTimer_Timer()
{
    StopTimer();
    switch (m_DetectState) {
    case StateTryNext:
        TryNextCombination();
        break;
    case StateWaiting:
        NoAnswer();
        break;
    case StateAnswered:
        AnswerArrived();
        break;
    default:
        break;
    }
}

void cAutoComm::TryNextCombination()
{
    if (m_BaudIdx == LastBaudIdx() || m_ComPort == 0) {
        m_BaudIdx = -1;
        const auto next = std::upper_bound(m_Ports.begin(), m_Ports.end(), m_ComPort);
        if (next == m_Ports.end()) {
            m_ComPort = 0;
            emit AllOK();
            return;
        }
        m_ComPort = *next;
    }
    ++m_BaudIdx;
    const QPointer<cAutoComm> alive(this);
    emit StartDetect(m_ComPort, Baudrate());
    if (!alive)
        return;
    const OpenOutcome outcome = OpenForStep();
    if (!alive)
        return;
    if (outcome == OpenOutcome::Opened) {
        SendProbe();
        return;
    }
    emit EndDetect(m_ComPort, Baudrate(), false);
    if (!alive)
        return;
    // A rate the serial library has no code for says nothing about the port:
    // only a port that does not open gives up its remaining rates.
    if (outcome == OpenOutcome::PortUnusable)
        m_BaudIdx = LastBaudIdx();
    RestartTimer(NextStepInterval);
    m_DetectState = StateTryNext;
}

// Success is judged by the channel's PortOpen, not by the status; the status
// only tells a rate without a library code from a port that will not open.
cAutoComm::OpenOutcome cAutoComm::OpenForStep()
{
    if (oComm)
        oComm->CloseComm();
    if (!LetEventsRun())
        return OpenOutcome::PortUnusable;
    std::int32_t status = cComm::OpenFailed;
    if (oComm)
        status = oComm->OpenComm(m_ComPort, Baudrate(), OneStopBitIndex, NoParityIndex);
    if (oComm && oComm->PortOpen())
        return OpenOutcome::Opened;
    return status == cComm::OpenNoBaudCode ? OpenOutcome::RateHasNoCode : OpenOutcome::PortUnusable;
}

// Whatever the channel still holds (a late answer to an earlier step, noise
// received at a wrong rate) is dropped before the probe goes out, so the
// answer handed on belongs to this step alone.
void cAutoComm::SendProbe()
{
    if (oComm) {
        oComm->GetData();
        oComm->SendData(m_ProbeFrame);
    }
    if (!LetEventsRun())
        return;
    m_DetectState = StateWaiting;
    RestartTimer(ProbeWaitTime(m_ProbeFrame.size(), Baudrate()));
}

void cAutoComm::NoAnswer()
{
    if (oComm)
        oComm->CloseComm();
    // The line behind a serial device server or a Modbus TCP gateway runs at
    // the rate set on it, not the one asked for: a silent one stays silent
    // at every other rate.
    if (PComm::IsNetworkPort(m_ComPort))
        m_BaudIdx = LastBaudIdx();
    RestartTimer(NextStepInterval);
    m_DetectState = StateTryNext;
    emit EndDetect(m_ComPort, Baudrate(), false);
}

void cAutoComm::AnswerArrived()
{
    if (oComm) {
        m_ReplyData = oComm->GetData();
        m_ReplyOnWire = oComm->WireForm(m_ReplyData, false);
    }
    m_ContinueFlag = false;
    if (oComm)
        oComm->CloseComm();
    const QPointer<cAutoComm> alive(this);
    emit RecvData(m_ReplyData, m_ContinueFlag);
    if (!alive)
        return;
    emit EndDetect(m_ComPort, Baudrate(), true);
    if (!alive)
        return;
    if (!m_ContinueFlag) {
        emit AllOK();
        return;
    }
    RestartTimer(NextStepInterval);
    m_DetectState = StateTryNext;
}

void cAutoComm::StopTimer()
{
    if (oTimer)
        oTimer->stop();
}

void cAutoComm::RestartTimer(std::chrono::milliseconds interval)
{
    if (!oTimer)
        return;
    oTimer->stop();
    oTimer->setInterval(interval);
    oTimer->start();
}

// Lets the channel's poll tick and the window run; the owner may release the
// detector meanwhile, and then nothing of it may be touched again.
bool cAutoComm::LetEventsRun()
{
    const QPointer<cAutoComm> alive(this);
    QCoreApplication::processEvents();
    return !alive.isNull();
}
