#pragma once

#include "bytearray.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

class cComm;

// Splits a comma-separated list and converts each piece to a 32-bit integer,
// one element per piece. A piece that is not a whole number (after trimming
// blanks) converts to 0, so the element count always matches the pieces.
std::vector<std::int32_t> initArr_Long(const QString &sArr);

// Finds a module when neither its port nor its rate is known: works through
// ports 1 to 16 and, on each, through a fixed list of rates, sending a probe
// at one stop bit and no parity and waiting for any answer. Driven by a
// borrowed timer so the window stays responsive; the channel is borrowed too
// (the module link lends both: ModuleLink::StartSearch).
// Every step is reported through StartDetect/EndDetect; RecvData hands the
// answer to the owner, who may set isContinue to search on; AllOK is the last
// thing a tick does, so the owner may release the detector there.
//
// The owner connects RecvData with Qt::DirectConnection so that its write to
// isContinue reaches ContinueFlag.
class cAutoComm : public QObject
{
    Q_OBJECT

public:
    enum State : std::int32_t {
        StateIdle = 0,
        StateTryNext = 1,
        StateWaiting = 2,
        StateAnswered = 3,
    };

    static constexpr std::int32_t FirstPort = 1;
    static constexpr std::int32_t LastPort = 16;
    // The rates tried on each port, in order.
    static inline const QString BaudListText =
        QStringLiteral("300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200");

    // Interval of the borrowed timer while no probe is out, and the delay
    // between an answer's end and its handling.
    static constexpr std::chrono::milliseconds SettleInterval{300};
    // Delay before the next combination is tried.
    static constexpr std::chrono::milliseconds NextStepInterval{10};

    // How long a step waits for the channel to announce an answer to a probe
    // of probeBytes at baudrate. See the constants in the implementation.
    static std::chrono::milliseconds ProbeWaitTime(std::size_t probeBytes, std::int32_t baudrate);

    // The ports searched: COM1 to COM16, then the serial device servers and
    // Modbus TCP gateways numbered after them (on Windows those take the
    // numbers from COM100 down, so they are never among the sixteen).
    static std::vector<std::int32_t> SearchedPorts();
    // The search's steps, one a port and rate, for a progress display: how
    // many there are, and which one a port and rate is.
    static int StepCount();
    static int StepIndex(std::int32_t port, std::int32_t baudrate);

    explicit cAutoComm(QObject *parent = nullptr);
    ~cAutoComm() override;

    void InitComm(cComm *oFrmComm, QTimer *oFrmTimer, const ByteArray &arrSendBuff);
    void StartAutoDetect();

    std::int32_t ComPort() const { return m_ComPort; }
    std::int32_t Baudrate() const;

    // The frame codec, for owners that hold only the detector.
    void GetCRC(const ByteArray &Data, std::int16_t Nums, std::uint8_t &crcL, std::uint8_t &crcH) const;
    bool CheckCRC(const ByteArray &Data, std::int16_t Nums) const;
    QString GetHEXString(const ByteArray &bData) const;
    ByteArray GetByteArrForHexString(const QString &inHexString, const QString &Delimiter) const;

    // Read-only views for diagnostics and tests.
    std::int32_t DetectState() const { return m_DetectState; }
    std::int32_t BaudIdx() const { return m_BaudIdx; }
    const std::vector<std::int32_t> &BaudList() const { return m_BaudList; }
    const ByteArray &ProbeFrame() const { return m_ProbeFrame; }
    const ByteArray &ReplyData() const { return m_ReplyData; }
    // The answer as it came over the wire (with a Modbus TCP gateway's
    // header), for the monitor; taken before the port closes.
    const ByteArray &ReplyOnWire() const { return m_ReplyOnWire; }

signals:
    void RecvData(const ByteArray &outData, bool &isContinue);
    void StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void AllOK();

private slots:
    void oComm_OnComm();
    void oComm_OnSend(const ByteArray &SendBytes);
    void oTimer_Timer();

private:
    enum class OpenOutcome { Opened, RateHasNoCode, PortUnusable };

    void ConnectBorrowed();
    void DisconnectBorrowed();
    bool CombinationUnderTest() const;
    std::int32_t LastBaudIdx() const;

    void TryNextCombination();
    OpenOutcome OpenForStep();
    void SendProbe();
    void NoAnswer();
    void AnswerArrived();

    void StopTimer();
    void RestartTimer(std::chrono::milliseconds interval);
    bool LetEventsRun();

    QPointer<cComm> oComm;
    QPointer<QTimer> oTimer;
    std::int32_t m_DetectState = StateIdle;
    std::vector<std::int32_t> m_BaudList;
    std::int32_t m_ComPort = 0;
    std::vector<std::int32_t> m_Ports;
    std::int32_t m_BaudIdx = -1;
    ByteArray m_ProbeFrame;
    ByteArray m_ReplyData;
    ByteArray m_ReplyOnWire;
    bool m_ContinueFlag = false;
    std::vector<QMetaObject::Connection> m_Connections;
};
