/*
 * Turns a TCP byte stream into request frames for the bus and sends the answers back with their
 * pauses, all driven by timers. ReadBytes gathers bytes in m_frame until m_frameTimer sees a
 * silence; EndOfFrame then hands the frame to the bus, and Send queues the answer's pieces in
 * m_outgoing for SendDue to write one by one. An answer may instead be a hang-up, which drops the
 * client and closes the server until ComeBack listens again.
 */
#include "tcpline.h"

#include "modulebus.h"

#include <QHostAddress>

#include <algorithm>
#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Nothing longer than an RTU frame can be one; a babbling master must not
// make the module hoard its bytes.
constexpr std::size_t MaxGatheredBytes = 4096;

int roundUpToMs(microseconds wait)
{
    return static_cast<int>(std::chrono::ceil<milliseconds>(wait).count());
}

} // namespace

TcpLine::TcpLine(ModuleBus &bus, long baudRate, char parity, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_baudRate(baudRate)
    , m_parity(parity)
{
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &TcpLine::EndOfFrame);
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sendTimer, &QTimer::timeout, this, &TcpLine::SendDue);
    m_comeBackTimer.setSingleShot(true);
    connect(&m_comeBackTimer, &QTimer::timeout, this, &TcpLine::ComeBack);
    connect(&m_server, &QTcpServer::newConnection, this, &TcpLine::Accept);
    // The clock starts while m_modelTimeMs is 0, so the first AdvanceModel covers the time since
    // construction.
    m_clock.start();
}

bool TcpLine::Listen(std::uint16_t port, QString &error)
{
    if (!m_server.listen(QHostAddress::LocalHost, port)) {
        error = m_server.errorString();
        return false;
    }
    m_port = m_server.serverPort();
    return true;
}

QString TcpLine::Address() const
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port);
}

void TcpLine::Accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_client) {
            m_log.Write(QStringLiteral("---"), {}, QStringLiteral("(second client refused)"));
            // No signal of this socket was connected, so closing it cannot reach DropClient and
            // end the first client's connection.
            socket->close();
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &TcpLine::ReadBytes);
        connect(socket, &QTcpSocket::disconnected, this, &TcpLine::DropClient);
        m_log.Write(QStringLiteral("---"), {}, QStringLiteral("(client connected)"));
    }
}

// The client went: what it left half sent and what was still to answer go
// with it, and the place is free for the next client.
void TcpLine::DropClient()
{
    m_frameTimer.stop();
    m_sendTimer.stop();
    m_frame.clear();
    m_outgoing.clear();
    if (m_client) {
        // Without this, the disconnected signal from abort() would call DropClient again from
        // within itself.
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
        m_client = nullptr;
        m_log.Write(QStringLiteral("---"), {}, QStringLiteral("(client gone)"));
    }
}

void TcpLine::ReadBytes()
{
    if (!m_client)
        return;
    const QByteArray bytes = m_client->readAll();
    if (bytes.isEmpty())
        return;
    // The check comes before the new bytes are added: 4096 gathered bytes are kept, 4097 are
    // dropped, and the buffer may pass the limit by one read.
    if (m_frame.size() > MaxGatheredBytes)
        m_frame.clear();
    m_frame.insert(m_frame.end(), bytes.begin(), bytes.end());
    // Every arrival restarts the wait, so the frame ends only when a whole silence has passed
    // since the last bytes.
    m_frameTimer.start(roundUpToMs(FrameSilence()));
}

microseconds TcpLine::FrameSilence() const
{
    const microseconds character = m_bus.Module(0).ActiveSettings().CharacterTime();
    // The cast drops the fraction: a character of 4583 µs gives 16040 µs, which the timer rounds
    // up to 17 ms. A character of 1000 µs gives 3500 µs, so the 5 ms minimum applies.
    const auto silence = microseconds(static_cast<microseconds::rep>(character.count() * FrameSilenceCharacters));
    return std::max<microseconds>(silence, MinFrameSilence);
}

void TcpLine::EndOfFrame()
{
    ByteArray frame;
    // Swapping leaves m_frame empty, so bytes that arrive later begin a new frame.
    frame.swap(m_frame);
    // The model's time moves only here, when a frame ends, and it must catch up before the bus
    // works out the answer.
    AdvanceModel();
    const ModuleAnswer answer = m_bus.HandleFrame(frame, m_baudRate, m_parity);
    m_log.Write(QStringLiteral("in "), frame, answer.IsSilent() ? QStringLiteral("(no answer)") : QString());
    Send(answer);
}

void TcpLine::AdvanceModel()
{
    const qint64 now = m_clock.elapsed();
    m_bus.Advance(milliseconds(now - m_modelTimeMs));
    m_modelTimeMs = now;
}

// The device server paces the answer on its line and hands it on as it comes;
// over TCP only the module's turnaround and a split answer's gap remain.
void TcpLine::Send(const ModuleAnswer &answer)
{
    if (answer.HangUp) {
        HangUp(answer.Downtime);
        return;
    }
    // Each pause counts from the piece before: three pieces with a gap of 20 ms wait 5, 20 and 20
    // ms.
    milliseconds pause = Turnaround;
    for (const ByteArray &piece : answer.Pieces) {
        if (answer.Flood)
            m_log.Write(QStringLiteral("out"), {}, QStringLiteral("(flood of %1 bytes)").arg(piece.size()));
        else
            m_log.Write(QStringLiteral("out"), piece);
        m_outgoing.push_back({piece, pause});
        pause = answer.Gap;
    }
    // A running timer is left alone, since restarting it would delay the piece already waiting;
    // SendDue goes on through the queue by itself.
    if (!m_outgoing.empty() && !m_sendTimer.isActive())
        m_sendTimer.start(m_outgoing.front().PauseBefore);
}

void TcpLine::SendDue()
{
    if (m_outgoing.empty())
        return;
    // A copy, because pop_front destroys the element before its bytes are written.
    const Piece piece = m_outgoing.front();
    m_outgoing.pop_front();
    if (m_client)
        m_client->write(reinterpret_cast<const char *>(piece.Bytes.data()), static_cast<qint64>(piece.Bytes.size()));
    if (!m_outgoing.empty())
        m_sendTimer.start(m_outgoing.front().PauseBefore);
}

// As a device server that loses power: the connection ends and nobody can
// connect until it is back.
void TcpLine::HangUp(milliseconds downtime)
{
    m_log.Write(QStringLiteral("---"), {}, QStringLiteral("(hang-up for %1 ms)").arg(downtime.count()));
    DropClient();
    // m_port keeps its value, which lets ComeBack listen at the address the client already knows.
    m_server.close();
    m_comeBackTimer.start(downtime);
}

void TcpLine::ComeBack()
{
    QString error;
    if (!Listen(m_port, error)) {
        emit ReopenFailed(error);
        return;
    }
    emit Reopened(Address());
}
