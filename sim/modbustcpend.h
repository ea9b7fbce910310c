#pragma once

#include "lineend.h"
#include "tcpend.h"

#include <QTimer>

#include <chrono>
#include <cstdint>

// The line behind a Modbus TCP gateway on the loopback address: the gateway
// takes each ADU off the TCP connection, puts it on its RS-485 line as an
// RTU frame (unit identifier as the station, a CRC added), gathers what the
// line answers until it falls silent, and sends back an answer whose CRC
// holds as an ADU with the request's transaction identifier. An answer with
// a bad CRC, or noise, is dropped, so the client hears nothing, as from a
// silent module. The connection itself is a TcpEnd's: one client at a time.
class ModbusTcpEnd : public LineEnd
{
    Q_OBJECT

public:
    // The silence on the gateway's line after which an answer has ended.
    static constexpr std::chrono::milliseconds AnswerSilence{20};

    ModbusTcpEnd(std::uint16_t port, long baudRate, char parity, QObject *parent = nullptr);

    bool Open(QString &error) override;
    void Close() override;
    // modbus-tcp://127.0.0.1:PORT, the gateway a client names.
    QString Device() const override;
    long BaudRate() const override { return m_tcp.BaudRate(); }
    char Parity() const override { return m_tcp.Parity(); }
    bool ShowsLineTiming() const override { return false; }
    // Takes the modules' answer off the gateway's line.
    qint64 Write(const std::uint8_t *data, std::size_t size) override;

private:
    void TakeRequests(const ByteArray &bytes);
    void AnswerEnded();
    void Forget();

    TcpEnd m_tcp;
    QTimer m_silence;
    // ADU bytes from the client that make no whole ADU yet.
    ByteArray m_requests;
    // The modules' answer so far.
    ByteArray m_answer;
    std::uint16_t m_transaction = 0;
};
