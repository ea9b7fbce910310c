#pragma once

#include "bytearray.h"
#include "framelog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>

class ModuleBus;
struct ModuleAnswer;

// The modules behind a serial device server in raw TCP mode, on the loopback
// address: the server's line runs at fixed settings (the simulator's --baud
// and --parity), and RTU frames pass through the TCP stream unchanged. One
// client at a time, as such servers serve one: a second is refused (its
// connection is closed at once) while the first stays.
class TcpLine : public QObject
{
    Q_OBJECT

public:
    // Time the module takes between the end of a request and its answer.
    static constexpr std::chrono::milliseconds Turnaround{5};
    // The server hands on what it heard once the line was quiet for 3.5
    // characters; TCP may split a frame, so never sooner than this.
    static constexpr double FrameSilenceCharacters = 3.5;
    static constexpr std::chrono::milliseconds MinFrameSilence{5};

    TcpLine(ModuleBus &bus, long baudRate, char parity, QObject *parent = nullptr);

    // Listens at 127.0.0.1:port, 0 for a free port; false with a reason.
    bool Listen(std::uint16_t port, QString &error);
    // tcp://127.0.0.1:PORT, the port a client names.
    QString Address() const;
    void SetVerbose(bool verbose) { m_log.SetVerbose(verbose); }

signals:
    // After a hang-up, the server listens again at the same port.
    void Reopened(const QString &address);
    void ReopenFailed(const QString &error);

private slots:
    void Accept();
    void ReadBytes();
    void EndOfFrame();
    void SendDue();
    void ComeBack();

private:
    struct Piece
    {
        ByteArray Bytes;
        std::chrono::milliseconds PauseBefore;
    };

    void DropClient();
    void AdvanceModel();
    std::chrono::microseconds FrameSilence() const;
    void Send(const ModuleAnswer &answer);
    void HangUp(std::chrono::milliseconds downtime);

    ModuleBus &m_bus;
    long m_baudRate;
    char m_parity;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    std::uint16_t m_port = 0;
    ByteArray m_frame;
    std::deque<Piece> m_outgoing;
    QTimer m_frameTimer;
    QTimer m_sendTimer;
    QTimer m_comeBackTimer;
    QElapsedTimer m_clock;
    qint64 m_modelTimeMs = 0;
    FrameLog m_log;
};
