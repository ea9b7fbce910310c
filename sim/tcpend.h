#pragma once

#include "lineend.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>

// The line behind a serial device server in raw TCP mode, on the loopback
// address: the server's line runs at fixed settings (the simulator's --baud
// and --parity), and RTU frames pass through the TCP stream unchanged. One
// client at a time, as such servers serve one: a second is refused (its
// connection is closed at once) while the first stays.
class TcpEnd : public LineEnd
{
    Q_OBJECT

public:
    // port 0 for a free one; once listening, the end keeps the port it got.
    TcpEnd(std::uint16_t port, long baudRate, char parity, QObject *parent = nullptr);

    // Listens at 127.0.0.1 and the port.
    bool Open(QString &error) override;
    // Ends the client's connection and stops listening.
    void Close() override;
    // tcp://127.0.0.1:PORT, the port a client names.
    QString Device() const override;
    long BaudRate() const override { return m_baudRate; }
    char Parity() const override { return m_parity; }
    bool ShowsLineTiming() const override { return false; }
    qint64 Write(const std::uint8_t *data, std::size_t size) override;

private:
    void Accept();
    void ReadBytes();
    void ClientLeft();
    void DropClient();

    std::uint16_t m_port;
    long m_baudRate;
    char m_parity;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
};
