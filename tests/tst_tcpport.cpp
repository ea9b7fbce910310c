// A serial device server's TCP port behind the serial library's routines and
// the channel, against a server in this process on the loopback address.
#include "bytearraytesting.h"
#include "cautocomm.h"
#include "ccomm.h"
#include "devicefunctions.h"
#include "hostileserver.h"
#include "framecodec.h"
#include "global.h"
#include "networkaddress.h"
#include "networksearch.h"
#include "pcomm.h"
#include "portmap.h"
#include "requestengine.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <memory>

namespace {

constexpr int Generous = 5000; // ms; waits end as soon as the event comes
const ByteArray Request{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
const ByteArray Answer{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
using Reason = OpenFailure::Reason;
using Problem = NetworkAddress::Problem;

constexpr int SearchLimit = 120000;
// Floods far beyond every buffer on the way (the system's socket buffers
// included), sent at full speed; the wait covers a slow, sanitized build.
constexpr std::int64_t FloodBytes = 32 * 1024 * 1024;
constexpr int FloodLimit = 60000;

QString loopbackPath(quint16 port)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
}

// A device server: listens on the loopback address and takes one client.
struct Server
{
    QTcpServer server;
    std::unique_ptr<QTcpSocket> client;

    Server() { server.listen(QHostAddress::LocalHost); }
    QString Path() const { return loopbackPath(server.serverPort()); }
    bool Accept()
    {
        if (!server.waitForNewConnection(Generous))
            return false;
        client.reset(server.nextPendingConnection());
        return client != nullptr;
    }
    ByteArray Receive(std::size_t count)
    {
        QByteArray got;
        while (got.size() < static_cast<qsizetype>(count) && client->waitForReadyRead(Generous))
            got += client->readAll();
        return ByteArray(got.begin(), got.end());
    }
    void Send(const ByteArray &bytes)
    {
        client->write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
        client->waitForBytesWritten(Generous);
    }
};

// A loopback port that nothing listens at: a server's, closed again.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

class tst_TcpPort : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void addresses_data();
    void addresses();
    void allowanceOfThePort();
    void bytesPassUnchanged();
    void lineSettingsChangeNothing();
    void lossIsAGoneDevice();
    void openFailures_data();
    void openFailures();
    void listedWithoutConnecting();
    void searchAsksASilentServerOnce_data();
    void searchAsksASilentServerOnce();
    void floodKeepsFirstBytesOnly();
    void floodIsNotedAndLineRecovers();
};

void tst_TcpPort::init()
{
    qunsetenv(PortMap::EnvVar);
    for (int port = 1; port <= cComm::PortListSize; ++port)
        PComm::sio_close(port);
}

void tst_TcpPort::addresses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<int>("problem");

    auto ok = [](const char *name, const char *path, const char *normal) {
        QTest::newRow(name) << path << normal << int(Problem::None);
    };
    auto bad = [](const char *name, const char *path, Problem problem) {
        QTest::newRow(name) << path << "" << int(problem);
    };
    ok("IPv4", "tcp://192.0.2.7:4001", "tcp://192.0.2.7:4001");
    ok("name in lower case", "TCP://Server-1.Example.COM:4001", "tcp://server-1.example.com:4001");
    ok("IPv6 in its short form", "tcp://[FE80:0:0:0:0:0:0:1]:4001", "tcp://[fe80::1]:4001");
    ok("lowest and highest port", "tcp://host:1", "tcp://host:1");
    ok("highest port", "tcp://host:65535", "tcp://host:65535");
    ok("with its allowance", "tcp://Host:4001?TIMEOUT=0800", "tcp://host:4001?timeout=800");
    ok("no allowance", "tcp://host:4001?timeout=0", "tcp://host:4001?timeout=0");
    bad("not a network path", "/dev/ttyUSB0", Problem::NotNetwork);
    bad("no host", "tcp://:4001", Problem::NoHost);
    bad("nothing after the scheme", "tcp://", Problem::NoHost);
    bad("no port", "tcp://192.0.2.7", Problem::NoPort);
    bad("empty port", "tcp://192.0.2.7:", Problem::NoPort);
    bad("port 0", "tcp://192.0.2.7:0", Problem::BadPort);
    bad("port too high", "tcp://192.0.2.7:65536", Problem::BadPort);
    bad("port with a sign", "tcp://192.0.2.7:+4001", Problem::BadPort);
    bad("port not a number", "tcp://192.0.2.7:modbus", Problem::BadPort);
    bad("IPv6 without brackets", "tcp://fe80::1:4001", Problem::BadHost);
    bad("IPv4 cut short", "tcp://192.0.2:4001", Problem::BadHost);
    bad("IPv4 part too big", "tcp://192.0.2.300:4001", Problem::BadHost);
    bad("name with a blank", "tcp://my host:4001", Problem::BadHost);
    bad("label ending in a hyphen", "tcp://host-.example:4001", Problem::BadHost);
    bad("empty label", "tcp://host..example:4001", Problem::BadHost);
    bad("allowance not a number", "tcp://host:4001?timeout=fast", Problem::BadTimeout);
    bad("empty allowance", "tcp://host:4001?timeout=", Problem::BadTimeout);
    bad("allowance beyond a minute", "tcp://host:4001?timeout=60001", Problem::BadTimeout);
    bad("another query", "tcp://host:4001?wait=800", Problem::BadTimeout);
    // A Modbus TCP gateway's port may be left out: 502 is meant, and written.
    ok("gateway at 502", "MODBUS-TCP://Gateway", "modbus-tcp://gateway:502");
    ok("gateway's own port", "modbus-tcp://192.0.2.7:1502", "modbus-tcp://192.0.2.7:1502");
    ok("gateway on IPv6", "modbus-tcp://[fe80::1]?timeout=800", "modbus-tcp://[fe80::1]:502?timeout=800");
    bad("gateway with an empty port", "modbus-tcp://192.0.2.7:", Problem::NoPort);
    bad("gateway without a host", "modbus-tcp://", Problem::NoHost);
    bad("gateway on IPv6 without brackets", "modbus-tcp://fe80::1", Problem::BadHost);
}

void tst_TcpPort::addresses()
{
    QFETCH(QString, path);
    QFETCH(QString, normal);
    QFETCH(int, problem);

    const NetworkAddress address = NetworkAddress::FromPath(path);
    QCOMPARE(int(address.Fault()), problem);
    QCOMPARE(address.Path(), normal);
    if (address.IsValid())
        QCOMPARE(NetworkAddress::FromPath(normal).Path(), normal);
}

// The allowance a port's path names reaches the channel that opens it; a
// device server without one gets the default, a port on this machine none.
void tst_TcpPort::allowanceOfThePort()
{
    Server server;
    QTimer timer;
    cComm comm;
    comm.InitObject(&timer);
    const int plain = PComm::AddPort(server.Path());
    const int named = PComm::AddPort(server.Path() + QStringLiteral("?timeout=800"));
    QCOMPARE(PComm::NetworkAllowance(plain), NetworkAddress::DefaultAllowance);
    QCOMPARE(PComm::NetworkAllowance(named), std::chrono::milliseconds{800});
    QCOMPARE(PComm::NetworkAllowance(PComm::AddPort(QStringLiteral("/dev/ttyS0"))), std::chrono::milliseconds{0});
    QCOMPARE(comm.OpenComm(named, 9600, 0, 0), cComm::OpenOk);
    QCOMPARE(comm.NetworkAllowance(), std::chrono::milliseconds{800});
    comm.CloseComm();
}

// Through the channel as the window uses it: a request goes out byte for
// byte, the answer comes back whole and ends on the quiet gap.
void tst_TcpPort::bytesPassUnchanged()
{
    Server server;
    QTimer timer;
    cComm comm;
    comm.InitObject(&timer);
    const int port = PComm::AddPort(server.Path());
    QVERIFY(PComm::IsNetworkPort(port));
    QCOMPARE(comm.OpenComm(port, 9600, 0, 0), cComm::OpenOk);
    QVERIFY(server.Accept());

    QSignalSpy answered(&comm, &cComm::OnComm);
    comm.SendData(Request);
    QCOMPARE(server.Receive(Request.size()), Request);
    server.Send(Answer);
    QVERIFY(answered.wait(Generous));
    QCOMPARE(comm.GetData(), Answer);
    comm.CloseComm();
}

// The server's line settings are its own: every setting succeeds, and the
// rate asked for is the one the channel times its answers by.
void tst_TcpPort::lineSettingsChangeNothing()
{
    Server server;
    const int port = PComm::AddPort(server.Path());
    QCOMPARE(PComm::sio_open(port), PComm::SIO_OK);
    QCOMPARE(PComm::sio_ioctl(port, Global::GetBaudCode(2400), Global::P_EVEN | Global::BIT_7 | Global::STOP_2),
             PComm::SIO_OK);
    QCOMPARE(PComm::sio_getbaud(port), 2400L);
    QCOMPARE(PComm::sio_flowctrl(port, PComm::FlowCtsRts), PComm::SIO_OK);
    QCOMPARE(PComm::sio_RTS(port, 0), PComm::SIO_OK);
    QCOMPARE(PComm::sio_DTR(port, 0), PComm::SIO_OK);
    // A rate the library has no code for is still refused.
    QCOMPARE(PComm::sio_ioctl(port, 99, Global::BIT_8), PComm::SIO_BADPARM);
    QVERIFY(server.Accept());
    // The settings put nothing on the stream: the request is the first byte.
    QCOMPARE(PComm::sio_write(port, Request.data(), int(Request.size())), int(Request.size()));
    QCOMPARE(server.Receive(Request.size()), Request);
    std::uint8_t buffer[cComm::ReadChunkSize];
    QCOMPARE(PComm::sio_read(port, buffer, cComm::ReadChunkSize), 0);
    QCOMPARE(PComm::sio_close(port), PComm::SIO_OK);
}

// The server closing is an unplugged adapter: what it sent before still
// arrives, then the channel lets the port go and tells its owner once; below
// it every call says so until the number is closed.
void tst_TcpPort::lossIsAGoneDevice()
{
    Server server;
    QTimer timer;
    cComm comm;
    comm.InitObject(&timer);
    const int port = PComm::AddPort(server.Path());
    QCOMPARE(comm.OpenComm(port, 9600, 0, 0), cComm::OpenOk);
    QVERIFY(server.Accept());
    QSignalSpy lost(&comm, &cComm::OnLost);
    QSignalSpy answered(&comm, &cComm::OnComm);

    server.Send(Answer);
    server.client->close();
    QVERIFY(lost.wait(Generous));
    QCOMPARE(lost.count(), 1);
    QVERIFY(!comm.PortOpen());
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, Generous);
    QCOMPARE(comm.GetData(), Answer);

    // The layer below, on a second connection that the server resets.
    QCOMPARE(PComm::sio_open(port), PComm::SIO_OK);
    QVERIFY(server.Accept());
    server.client->abort();
    std::uint8_t buffer[cComm::ReadChunkSize];
    QTRY_COMPARE_WITH_TIMEOUT(PComm::sio_read(port, buffer, cComm::ReadChunkSize), PComm::SIO_NODEVICE, Generous);
    QCOMPARE(PComm::sio_write(port, Request.data(), int(Request.size())), PComm::SIO_NODEVICE);
    QCOMPARE(PComm::sio_getbaud(port), 0L);
    QCOMPARE(PComm::sio_close(port), PComm::SIO_OK);
    QCOMPARE(PComm::sio_read(port, buffer, cComm::ReadChunkSize), PComm::SIO_BADPORT);
}

void tst_TcpPort::openFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("reason");

    QTest::newRow("nothing listens") << loopbackPath(closedPort()) << int(Reason::Refused);
    QTest::newRow("port 0") << "tcp://127.0.0.1:0" << int(Reason::BadAddress);
    QTest::newRow("no port") << "tcp://127.0.0.1" << int(Reason::BadAddress);
    QTest::newRow("IPv6 without brackets") << "tcp://::1:4001" << int(Reason::BadAddress);
}

void tst_TcpPort::openFailures()
{
    QFETCH(QString, path);
    QFETCH(int, reason);

    QTimer timer;
    cComm comm;
    comm.InitObject(&timer);
    const int port = PComm::AddPort(path);
    QCOMPARE(comm.OpenComm(port, 9600, 0, 0), cComm::OpenFailed);
    QCOMPARE(int(comm.LastOpenFailure().reason), reason);
    QCOMPARE(comm.LastOpenFailure().device, path);
    QVERIFY(!comm.PortOpen());
}

// Listing never connects: a connection would take the server's one client
// place from whoever has it.
void tst_TcpPort::listedWithoutConnecting()
{
    Server server;
    const QString path = server.Path();
    qputenv(PortMap::EnvVar, path.toLocal8Bit());
    cComm comm;
    std::vector<std::int32_t> ports;
    const int count = comm.GetComPortList(ports);
    const int port = PComm::AddPort(path);
    QVERIFY(std::find(ports.begin(), ports.begin() + count, port) != ports.begin() + count);
    QCOMPARE(PComm::PortDescription(port), path + QStringLiteral(": 网络串口"));
    // The open's connection is the only one the server ever had.
    QCOMPARE(PComm::sio_open(port), PComm::SIO_OK);
    QVERIFY(server.Accept());
    QVERIFY(!server.server.waitForNewConnection(0));
    QCOMPARE(PComm::sio_close(port), PComm::SIO_OK);
}

// The rates of the search are the line's, which a device server sets itself.
// A server numbered after COM16 (behind sixteen other ports, or on Windows,
// where servers take the numbers from COM100 down) is searched too.
void tst_TcpPort::searchAsksASilentServerOnce_data()
{
    QTest::addColumn<int>("pathsBefore");
    QTest::newRow("among the sixteen") << 0;
    QTest::newRow("after the sixteen") << int{cAutoComm::LastPort};
}

void tst_TcpPort::searchAsksASilentServerOnce()
{
    QFETCH(int, pathsBefore);
    Server server;
    NetworkSearch search(server.Path(), pathsBefore);
    const int port = search.Port();
    QVERIFY(pathsBefore == 0 || port > cAutoComm::LastPort);
    int asked = 0;
    connect(&search.Search, &cAutoComm::StartDetect, this,
            [&](std::int32_t tried, std::int32_t) { asked += tried == port; });
    QSignalSpy ended(&search.Search, &cAutoComm::AllOK);
    search.Start();
    QVERIFY(ended.wait(SearchLimit));
    QCOMPARE(asked, 1);
}

QTEST_GUILESS_MAIN(tst_TcpPort)
#include "tst_tcpport.moc"

// A server that sends without end: the port keeps the first bytes, as many
// as the channel takes for one answer, and throws away the rest as it comes
// (nothing here reads the port; every call on it takes in what came).
void tst_TcpPort::floodKeepsFirstBytesOnly()
{
    HostileServer server;
    QVERIFY(server.Listening());
    const int port = PComm::AddPort(server.Path());
    server.Start(FloodBytes);
    QCOMPARE(PComm::sio_open(port), PComm::SIO_OK);
    const qint64 held = cComm::RxBufSize;
    qint64 discarded = 0;
    QDeadlineTimer deadline{std::chrono::milliseconds(FloodLimit)};
    while (!(server.Finished() && discarded + held >= server.Sent()) && !deadline.hasExpired()) {
        PComm::sio_getbaud(port);
        discarded += PComm::TakeDiscarded(port);
    }
    QVERIFY(server.Finished());
    QCOMPARE(server.Sent(), FloodBytes);
    QCOMPARE(discarded, FloodBytes - held);

    ByteArray kept;
    std::uint8_t buffer[cComm::ReadChunkSize];
    for (int n = 0; (n = PComm::sio_read(port, buffer, cComm::ReadChunkSize)) > 0;)
        kept.insert(kept.end(), buffer, buffer + n);
    ByteArray first(static_cast<std::size_t>(held));
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = HostileServer::Noise(static_cast<std::int64_t>(i));
    QCOMPARE(kept, first);
    QCOMPARE(PComm::sio_close(port), PComm::SIO_OK);
}

// Through the channel and the engine, as the window and the command line
// run them: the flood costs one note in the monitor and a buffer that never
// holds more than its cap; once it ends, the next request gets its answer.
void tst_TcpPort::floodIsNotedAndLineRecovers()
{
    HostileServer server;
    QVERIFY(server.Listening());
    QTimer timer;
    QTimer response;
    cComm comm;
    comm.InitObject(&timer);
    auto engine = std::make_unique<RequestEngine>(&comm, &response);
    QStringList monitor;
    connect(engine.get(), &RequestEngine::MonitorEntry, this, [&](const QString &text) { monitor << text; });
    int peak = 0;
    connect(&comm, &cComm::OnReceive, this, [&] { peak = std::max(peak, int(comm.DataLen())); });
    QSignalSpy ended(&comm, &cComm::OnComm);
    server.Start(FloodBytes);
    QCOMPARE(comm.OpenComm(PComm::AddPort(server.Path()), 9600, 0, 0), cComm::OpenOk);

    QTRY_VERIFY_WITH_TIMEOUT(server.Finished(), FloodLimit);
    QCOMPARE(server.Sent(), FloodBytes);
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() > 0, FloodLimit);
    QVERIFY2(peak <= cComm::RxBufSize, qPrintable(QString::number(peak)));
    const QString note = QStringLiteral("(接收缓冲区已满 %1 字节: 其后收到的字节已丢弃，本次应答不完整)").arg(cComm::RxBufSize);
    // Once an answer, not once a tick: a sender starved for more than the
    // quiet gap on a loaded machine splits the flood into two answers.
    const qsizetype notes = monitor.count(note);
    QVERIFY2(notes >= 1 && notes <= ended.count(), qPrintable(QString::number(notes)));

    // The request and its answer, seen on the channel alone.
    engine.reset();
    const int before = int(ended.count());
    comm.GetData();
    comm.SendData(Request);
    QVERIFY(server.Respond(Request.size(), Answer, std::chrono::milliseconds(Generous)));
    QTRY_COMPARE_WITH_TIMEOUT(int(ended.count()), before + 1, Generous);
    QCOMPARE(comm.GetData(), Answer);
    comm.CloseComm();
}
