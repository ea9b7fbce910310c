// A Modbus TCP gateway's port: the MBAP framing as a table of golden frames,
// and the port behind the serial library's routines and the module link,
// against a gateway in this process on the loopback address.
#include "bytearraytesting.h"
#include "ccomm.h"
#include "devicefunctions.h"
#include "devicereply.h"
#include "framecodec.h"
#include "hostileserver.h"
#include "mbapframe.h"
#include "modbustcpport.h"
#include "modulelink.h"
#include "networksearch.h"
#include "pcomm.h"
#include "portmap.h"
#include "requestengine.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

constexpr int Generous = 5000; // ms; waits end as soon as the event comes
// CH1 of station 1, and its answer (25.0 °C), as the engine's RTU frames.
const ByteArray Request{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
const ByteArray Answer{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
// The same on the network, first transaction.
const ByteArray RequestAdu{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x28, 0x00, 0x01};
const ByteArray AnswerAdu{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0xFA};
using Status = MbapFrame::Status;
using Reason = DroppedFrame::Reason;
constexpr int NoneDropped = -1;
// An ADU is its RTU frame without the CRC, after six bytes of header.
constexpr std::size_t HeaderBeyondRtu = MbapFrame::CountedFrom - 2;

ByteArray operator+(ByteArray a, const ByteArray &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A gateway: listens on the loopback address and takes one client.
struct Gateway
{
    QTcpServer server;
    std::unique_ptr<QTcpSocket> client;

    Gateway() { server.listen(QHostAddress::LocalHost); }
    // A small network allowance: the tests wait on answers that never come.
    QString Path() const { return QStringLiteral("modbus-tcp://127.0.0.1:%1?timeout=50").arg(server.serverPort()); }
    bool Accept()
    {
        if (!client && !server.waitForNewConnection(Generous))
            return false;
        if (!client)
            client.reset(server.nextPendingConnection());
        return client != nullptr;
    }
    // Lets the tool's event loop run meanwhile: a program's request goes out
    // from there.
    ByteArray Arrive(std::size_t count)
    {
        if (!QTest::qWaitFor([&] { return client->bytesAvailable() >= static_cast<qint64>(count); }, Generous))
            return {};
        const QByteArray got = client->read(static_cast<qint64>(count));
        return ByteArray(got.begin(), got.end());
    }
    ByteArray Receive(std::size_t count)
    {
        QByteArray got;
        while (got.size() < static_cast<qsizetype>(count) && client->waitForReadyRead(Generous))
            got += client->read(static_cast<qint64>(count) - got.size());
        return ByteArray(got.begin(), got.end());
    }
    // Opens the port and sends the first request through it.
    bool FirstRequestArrives(int port)
    {
        return PComm::sio_open(port) == PComm::SIO_OK && Accept()
            && PComm::sio_write(port, Request.data(), int(Request.size())) == int(Request.size())
            && Receive(RequestAdu.size()) == RequestAdu;
    }
    void Send(const ByteArray &bytes)
    {
        client->write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
        client->waitForBytesWritten(Generous);
    }
};

// What the port handed on and dropped, once it has dealt with the bytes
// a test expects.
struct Taken
{
    ByteArray Handed;
    std::vector<DroppedFrame> Dropped;
};

Taken takeUntil(int port, std::size_t handed, std::size_t dropped)
{
    Taken taken;
    std::array<std::uint8_t, cComm::ReadChunkSize> buffer{};
    // Cases that expect nothing end at the limit, with nothing.
    static_cast<void>(QTest::qWaitFor([&] {
        const int n = PComm::sio_read(port, buffer.data(), static_cast<int>(buffer.size()));
        if (n > 0)
            taken.Handed.insert(taken.Handed.end(), buffer.begin(), buffer.begin() + n);
        for (DroppedFrame &frame : PComm::TakeDropped(port))
            taken.Dropped.push_back(std::move(frame));
        return taken.Handed.size() >= handed && taken.Dropped.size() >= dropped;
    }, Generous));
    return taken;
}

} // namespace

class tst_ModbusTcpPort : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fromRtu_data();
    void fromRtu();
    void toRtu_data();
    void toRtu();
    void requestsCarryTheNextTransaction();
    void onlyTheRequestsAnswerIsHandedOn_data();
    void onlyTheRequestsAnswerIsHandedOn();
    void unfinishedAnswerGoesWithTheNextRequest();
    void lateAnswerNeverAnswersTheNextRequest();
    void floodIsNotedOnceAndLineRecovers();
    void searchHandsOnTheAnswerAsItCame();
};

void tst_ModbusTcpPort::init()
{
    qunsetenv(PortMap::EnvVar);
    for (int port = 1; port <= cComm::PortListSize; ++port)
        PComm::sio_close(port);
}

void tst_ModbusTcpPort::fromRtu_data()
{
    QTest::addColumn<ByteArray>("rtu");
    QTest::addColumn<int>("transaction");
    QTest::addColumn<ByteArray>("adu");

    QTest::newRow("CH1 read, first transaction") << Request << 1 << RequestAdu;
    QTest::newRow("transaction at its top")
        << Request << 0xFFFF << ByteArray{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x28, 0x00, 0x01};
    // Station 0 goes as unit identifier 0: the gateway decides what it means.
    QTest::newRow("write at station 0")
        << Module1::FrameWithCRC(QStringLiteral("00 06 00 1E 00 05")) << 0x1234
        << ByteArray{0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x00, 0x06, 0x00, 0x1E, 0x00, 0x05};
    QTest::newRow("too short for a frame") << ByteArray{0x01, 0x03, 0x40} << 1 << ByteArray{};
}

void tst_ModbusTcpPort::fromRtu()
{
    QFETCH(ByteArray, rtu);
    QFETCH(int, transaction);
    QFETCH(ByteArray, adu);
    QCOMPARE(MbapFrame::FromRtu(rtu, static_cast<std::uint16_t>(transaction)), adu);
}

void tst_ModbusTcpPort::toRtu_data()
{
    QTest::addColumn<ByteArray>("stream");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("transaction");
    QTest::addColumn<ByteArray>("rtu");

    auto row = [](const char *name, const ByteArray &stream, Status status, int transaction, const ByteArray &rtu) {
        QTest::newRow(name) << stream << int(status) << transaction << rtu;
    };
    row("read answer", AnswerAdu, Status::Complete, 1, Answer);
    // The published exception frame of slave 1 refusing function 03.
    row("exception answer", {0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02}, Status::Complete, 7,
        {0x01, 0x83, 0x02, 0xC0, 0xF1});
    row("first of two answers", AnswerAdu + AnswerAdu, Status::Complete, 1, Answer);
    row("short header", {0x00, 0x01, 0x00, 0x00, 0x00}, Status::Incomplete, 1, {});
    row("header without its PDU", {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03}, Status::Incomplete, 1, {});
    row("length without a function", {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01}, Status::BadLength, 1, {});
    row("length beyond any PDU", {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x01}, Status::BadLength, 1, {});
    row("another protocol", {0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0xFA}, Status::BadProtocol, 1,
        {});
    // Refused at once, not waited on for a length.
    row("RTU bytes where an ADU belongs", {0x01, 0x03, 0x02, 0x00}, Status::BadProtocol, 0x0103, {});
}

void tst_ModbusTcpPort::toRtu()
{
    QFETCH(ByteArray, stream);
    QFETCH(int, status);
    QFETCH(int, transaction);
    QFETCH(ByteArray, rtu);

    const MbapFrame::Header header = MbapFrame::Peek(stream);
    QCOMPARE(int(header.State), status);
    if (header.State == Status::Incomplete)
        return;
    QCOMPARE(int(header.Transaction), transaction);
    if (header.State == Status::Complete)
        QCOMPARE(MbapFrame::ToRtu(stream, header), rtu);
}

void tst_ModbusTcpPort::requestsCarryTheNextTransaction()
{
    Gateway gateway;
    const int port = PComm::AddPort(gateway.Path());
    QVERIFY(PComm::IsModbusTcpPort(port));
    QVERIFY(gateway.FirstRequestArrives(port));
    QCOMPARE(PComm::WireForm(port, Request, true), RequestAdu);
    QCOMPARE(PComm::sio_write(port, Request.data(), int(Request.size())), int(Request.size()));
    ByteArray second = RequestAdu;
    second[1] = 0x02;
    QCOMPARE(gateway.Receive(RequestAdu.size()), second);
}

void tst_ModbusTcpPort::onlyTheRequestsAnswerIsHandedOn_data()
{
    QTest::addColumn<ByteArray>("reply");
    QTest::addColumn<ByteArray>("handed");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<ByteArray>("droppedBytes");

    ByteArray earlier = AnswerAdu;
    earlier[1] = 0x00;
    ByteArray later = AnswerAdu;
    later[1] = 0x09;
    const ByteArray exception{0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02};
    const ByteArray otherProtocol{0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0xFA};
    const ByteArray oversized{0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x03};
    const ByteArray undersized{0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01};

    QTest::newRow("its answer") << AnswerAdu << Answer << NoneDropped << ByteArray{};
    QTest::newRow("exception answer") << exception << ByteArray{0x01, 0x83, 0x02, 0xC0, 0xF1} << NoneDropped
                                      << ByteArray{};
    QTest::newRow("answer to an earlier request") << earlier << ByteArray{} << int(Reason::WrongTransaction) << earlier;
    QTest::newRow("another transaction, then its own")
        << later + AnswerAdu << Answer << int(Reason::WrongTransaction) << later;
    QTest::newRow("another protocol") << otherProtocol << ByteArray{} << int(Reason::BadHeader) << otherProtocol;
    QTest::newRow("oversized header") << oversized << ByteArray{} << int(Reason::BadHeader) << oversized;
    QTest::newRow("length without a function") << undersized << ByteArray{} << int(Reason::BadHeader) << undersized;
}

void tst_ModbusTcpPort::onlyTheRequestsAnswerIsHandedOn()
{
    QFETCH(ByteArray, reply);
    QFETCH(ByteArray, handed);
    QFETCH(int, dropped);
    QFETCH(ByteArray, droppedBytes);

    Gateway gateway;
    const int port = PComm::AddPort(gateway.Path());
    QVERIFY(gateway.FirstRequestArrives(port));
    gateway.Send(reply);

    const Taken taken = takeUntil(port, handed.size(), dropped == NoneDropped ? 0 : 1);
    QCOMPARE(taken.Handed, handed);
    QCOMPARE(int(taken.Dropped.size()), dropped == NoneDropped ? 0 : 1);
    if (dropped != NoneDropped) {
        QCOMPARE(int(taken.Dropped.front().Why), dropped);
        QCOMPARE(taken.Dropped.front().Bytes, droppedBytes);
    }
    // The monitor sees the answer as it came over the network.
    if (!handed.empty())
        QCOMPARE(PComm::WireForm(port, handed, false), ByteArray(reply.end() - std::ptrdiff_t(handed.size() + HeaderBeyondRtu), reply.end()));
}

// Bytes of an answer that stopped half-way would be glued to the next one.
void tst_ModbusTcpPort::unfinishedAnswerGoesWithTheNextRequest()
{
    Gateway gateway;
    const int port = PComm::AddPort(gateway.Path());
    QVERIFY(gateway.FirstRequestArrives(port));
    const ByteArray half(AnswerAdu.begin(), AnswerAdu.begin() + 8);
    gateway.Send(half);
    QCOMPARE(PComm::sio_write(port, Request.data(), int(Request.size())), int(Request.size()));
    const Taken taken = takeUntil(port, 0, 1);
    QCOMPARE(int(taken.Dropped.size()), 1);
    QCOMPARE(taken.Dropped.front().Why, Reason::Unfinished);
    QCOMPARE(taken.Dropped.front().Bytes, half);
    QCOMPARE(gateway.Receive(RequestAdu.size())[1], std::uint8_t{0x02});
}

// A gateway that answers a request after the tool gave up on it: the answer
// arrives during the next request to the same station, with a valid frame
// and the right station and function, and only its transaction tells it
// apart. The value shown is the one the module sent for the request.
void tst_ModbusTcpPort::lateAnswerNeverAnswersTheNextRequest()
{
    Gateway gateway;
    ModuleLink link;
    QStringList monitor;
    connect(link.Engine(), &RequestEngine::MonitorEntry, this, [&](const QString &text) { monitor << text; });
    const int port = PComm::AddPort(gateway.Path());
    QVERIFY(link.Open({port, 9600, 0, 0}));
    QVERIFY(gateway.Accept());
    const DeviceFunctions::DeviceRequest read{DeviceFunctions::FunctionId::ReadChannel1, 1, 0, 0};

    std::unique_ptr<DeviceReply> first(link.Engine()->Submit({read}));
    QCOMPARE(gateway.Arrive(RequestAdu.size()), RequestAdu);
    QTRY_VERIFY_WITH_TIMEOUT(first->IsFinished(), Generous);
    QCOMPARE(first->Outcomes().front().Error, RequestError::NoAnswer);

    std::unique_ptr<DeviceReply> second(link.Engine()->Submit({read}));
    ByteArray secondAdu = RequestAdu;
    secondAdu[1] = 0x02;
    QCOMPARE(gateway.Arrive(RequestAdu.size()), secondAdu);
    const ByteArray late{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x09, 0x99};
    ByteArray own = AnswerAdu;
    own[1] = 0x02;
    gateway.Send(late + own);
    QTRY_VERIFY_WITH_TIMEOUT(second->IsFinished(), Generous);
    QVERIFY(second->Outcomes().front().Ok());
    QCOMPARE(second->Outcomes().front().Answer, Answer);

    const QString log = monitor.join(u'\n');
    QVERIFY2(monitor.front().contains(QStringLiteral("Modbus TCP")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("00 02 00 00 00 06 01 03 00 28 00 01")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("00 02 00 00 00 05 01 03 02 00 FA")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Modbus TCP 应答 00 01 00 00 00 05 01 03 02 09 99")), qPrintable(log));
}

// A gateway that floods the connection with noise for as long as it likes:
// every read returns (it takes at most what the port holds), the monitor
// hears of the noise once, not once a chunk, and when the noise stops the
// next request gets its answer.
void tst_ModbusTcpPort::floodIsNotedOnceAndLineRecovers()
{
    constexpr int ReadsDuringFlood = 200;
    HostileServer server;
    QVERIFY(server.Listening());
    server.Start(-1);
    const int port = PComm::AddPort(server.Path().replace(QStringLiteral("tcp://"), QStringLiteral("modbus-tcp://")));
    QCOMPARE(PComm::sio_open(port), PComm::SIO_OK);
    // Noise waits in the system's buffers before the first read.
    QTRY_VERIFY_WITH_TIMEOUT(server.Sent() > std::int64_t{4 * cComm::RxBufSize}, Generous);
    std::array<std::uint8_t, cComm::ReadChunkSize> buffer{};
    std::vector<DroppedFrame> dropped;
    for (int k = 0; k < ReadsDuringFlood; ++k) {
        QCOMPARE(PComm::sio_read(port, buffer.data(), int(buffer.size())), 0);
        for (DroppedFrame &frame : PComm::TakeDropped(port))
            dropped.push_back(std::move(frame));
    }
    server.StopFlood();
    QTRY_VERIFY_WITH_TIMEOUT((PComm::sio_read(port, buffer.data(), int(buffer.size())), server.Finished()), Generous);
    for (DroppedFrame &frame : PComm::TakeDropped(port))
        dropped.push_back(std::move(frame));
    QVERIFY(!dropped.empty());
    QVERIFY2(dropped.size() <= ModbusTcpPort::MaxDroppedKept, qPrintable(QString::number(dropped.size())));
    QVERIFY(server.Sent() > std::int64_t{cComm::RxBufSize});

    QCOMPARE(PComm::sio_write(port, Request.data(), int(Request.size())), int(Request.size()));
    QVERIFY(server.Respond(RequestAdu.size(), AnswerAdu, std::chrono::milliseconds(Generous)));
    QCOMPARE(takeUntil(port, Answer.size(), 0).Handed, Answer);
}

// The port search through a gateway: its probe goes out as an ADU, and the
// answer it hands to the window is there as it came over the network too,
// taken before the search closes the port.
void tst_ModbusTcpPort::searchHandsOnTheAnswerAsItCame()
{
    constexpr int SearchLimit = 60000;
    Gateway gateway;
    NetworkSearch search(gateway.Path());
    // Station 1's identity block: model 7520, firmware 1.03, ten channels,
    // station 1, baud index 5.
    const ByteArray identity{0x00, 0x01, 0x00, 0x00, 0x00, 0x0D, 0x01, 0x03, 0x0A, 0x1D, 0x60,
                             0x01, 0x03, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x05};
    const ByteArray probe{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05};
    ByteArray asked;
    connect(&gateway.server, &QTcpServer::newConnection, this, [&] {
        gateway.client.reset(gateway.server.nextPendingConnection());
        connect(gateway.client.get(), &QTcpSocket::readyRead, this, [&] {
            const QByteArray got = gateway.client->readAll();
            asked.insert(asked.end(), got.begin(), got.end());
            if (asked.size() >= probe.size())
                gateway.client->write(reinterpret_cast<const char *>(identity.data()), qint64(identity.size()));
        });
    });
    QSignalSpy ended(&search.Search, &cAutoComm::AllOK);
    search.Start();
    QVERIFY(ended.wait(SearchLimit));
    QCOMPARE(asked, probe);
    QCOMPARE(search.Search.ReplyOnWire(), identity);
    QCOMPARE(search.Search.ReplyData(),
             Module1::FrameWithCRC(ByteArray(identity.begin() + MbapFrame::UnitPosition, identity.end())));
}

QTEST_GUILESS_MAIN(tst_ModbusTcpPort)
#include "tst_modbustcpport.moc"
