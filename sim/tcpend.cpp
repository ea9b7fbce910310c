/*
 * Carries the line's bytes over one TCP socket. Open has to succeed before Device gives a usable
 * address, because a requested port 0 is replaced there by the port the system chose. After that
 * Accept adopts a client, ReadBytes passes its bytes on as Received in whatever chunks TCP
 * delivers, and Write sends the other way. ClientLeft and Close both end the connection through
 * DropClient.
 */
#include "tcpend.h"

#include <QHostAddress>

TcpEnd::TcpEnd(std::uint16_t port, long baudRate, char parity, QObject *parent)
    : LineEnd(parent)
    , m_port(port)
    , m_baudRate(baudRate)
    , m_parity(parity)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpEnd::Accept);
}

bool TcpEnd::Open(QString &error)
{
    if (!m_server.listen(QHostAddress::LocalHost, m_port)) {
        error = m_server.errorString();
        return false;
    }
    m_port = m_server.serverPort();
    return true;
}

void TcpEnd::Close()
{
    DropClient();
    m_server.close();
}

QString TcpEnd::Device() const
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port);
}

void TcpEnd::Accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_client) {
            emit Event(QStringLiteral("(second client refused)"));
            socket->close();
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &TcpEnd::ReadBytes);
        connect(socket, &QTcpSocket::disconnected, this, &TcpEnd::ClientLeft);
        emit Event(QStringLiteral("(client connected)"));
    }
}

void TcpEnd::ReadBytes()
{
    if (!m_client)
        return;
    const QByteArray bytes = m_client->readAll();
    if (!bytes.isEmpty())
        emit Received(ByteArray(bytes.begin(), bytes.end()));
}

// The place is free for the next client.
void TcpEnd::ClientLeft()
{
    // Gone tells of a client that left by itself; Close drops the client without that signal.
    DropClient();
    emit Gone();
}

void TcpEnd::DropClient()
{
    if (!m_client)
        return;
    // The signals are cut first because abort() emits disconnected, which would run ClientLeft,
    // and so this method, a second time.
    m_client->disconnect(this);
    m_client->abort();
    // Deletion waits for the event loop, since this may be running inside a signal of the same
    // socket.
    m_client->deleteLater();
    m_client = nullptr;
    emit Event(QStringLiteral("(client gone)"));
}

// The socket takes all and sends it as the stream allows.
qint64 TcpEnd::Write(const std::uint8_t *data, std::size_t size)
{
    if (!m_client)
        return -1;
    return m_client->write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
}
