/*
 * Exercises a cComm serial channel against a fake serial backend, with no hardware and no real
 * waiting. A test scripts the fake (which ports open, which calls fail, what bytes wait to be
 * read), then steps the channel's poll timer by hand and checks signals, stored codes and the
 * fake's log of calls. Time comes from a settable clock, so the gap that ends an answer can be hit
 * to the millisecond. Ticks have to be played in rising order, because the end of an answer and
 * the loss of a port are both noticed on a tick.
 */
#include "bytearraytesting.h"
#include "ccomm.h"
#include "fakeserialbackend.h"
#include "framecodec.h"
#include "global.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>


namespace {

constexpr std::uint32_t TickMs = 50;
// Seven bytes fit in a single read, so the whole answer is in the buffer after one tick. The
// leading 0x01 matters too: the tests of repeated GetData calls look for it.
const ByteArray Answer{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};

// Steps of 7 modulo 256 make neighbouring bytes differ, so lost or shifted bytes show up in a
// comparison. For example, pattern(5, 1) gives 1, 8, 15, 22, 29.
ByteArray pattern(std::size_t size, std::uint8_t first)
{
    // Parentheses make this a length; braces, as in Answer, would list the contents.
    ByteArray bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i * 7);
    return bytes;
}

// A channel on the fake library with its poll timer driven by hand: each
// tick sets the fake clock to base + 50 ms x tick and delivers the timer's
// timeout, exactly as the running timer would.
struct Channel
{
    // Member order matters. The fake is constructed before comm and destroyed after it, so comm
    // finds it in place for its whole life; timer and clock also outlive comm, which holds a
    // pointer to the one and reads the other through its tick source.
    ScopedFakeBackend backend;
    QTimer timer;
    std::uint32_t clock = 0;
    cComm comm;
    QSignalSpy onComm{&comm, &cComm::OnComm};

    Channel()
    {
        comm.InitObject(&timer);
        comm.SetTickSource([this] { return clock; });
    }

    FakeSerialBackend &fake() { return backend.fake; }

    void open(int port = 1, int baud = 9600)
    {
        // The fake refuses ports that are not in this set, so the port is registered before the
        // open is tried.
        fake().OpenablePorts.insert(port);
        QCOMPARE(comm.OpenComm(port, baud, 0, 0), cComm::OpenOk);
    }

    void tick(std::uint32_t base, int n)
    {
        // Unsigned arithmetic, so a base close to the top of the 32-bit range wraps to small
        // values instead of overflowing.
        clock = base + TickMs * static_cast<std::uint32_t>(n);
        // A direct call runs the poll handler before tick() returns, so the caller can check the
        // result on the next line. No event loop runs in these tests, so the started timer adds no
        // ticks of its own.
        QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
    }
};

} // namespace

// Qt Test runs the private slots in the order declared and takes the rows for a test from the slot
// of the same name plus _data, so the two names must be changed together. The class holds no
// fields, so nothing is carried from one test to the next through it.
class tst_cComm : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void baudCodes_data();
    void baudCodes();

    void onCommTiming_data();
    void onCommTiming();
    void getDataTwiceGivesFirstByte();
    void getDataWhileEndPending();
    void closeKeepsPendingAnswerAndPolling();
    void overflowKeepsFirstBytes();

    void openComm_data();
    void openComm();
    void setupSequence();
    void unknownIndexesKeepCodes();
    void noBaudCodeLeavesTimerAsItWas_data();
    void noBaudCodeLeavesTimerAsItWas();
    void secondOpenChangesNothing();
    void failedOpenStopsPolling();
    void openFailureReachesTheOwner();

    void setupWriteTimeout_data();
    void setupWriteTimeout();
    void sendWriteTimeout_data();
    void sendWriteTimeout();
    void sendOnClosedPortDoesNothing_data();
    void sendOnClosedPortDoesNothing();

    void lossIsReportedOnceAndLetsGo();
    void lossAndAnswerEnd_data();
    void lossAndAnswerEnd();
    void noLossReported_data();
    void noLossReported();

    void portList_data();
    void portList();

    void destructionStopsTimerAndCloses();
};

void tst_cComm::initialState()
{
    ScopedFakeBackend backend;
    QTimer timer;
    // Started on purpose with another interval: the checks after InitObject then prove that it
    // stops a running timer and replaces its interval.
    timer.start(1000);
    cComm comm;
    QVERIFY(Global::TablesFilled());
    QCOMPARE(comm.PortNo(), 1);
    QCOMPARE(comm.BaudCode(), 12);
    QCOMPARE(comm.ModeValue(), 3);
    QCOMPARE(comm.DataLen(), 0);
    QVERIFY(!comm.PortOpen());
    // With nothing received GetData still returns one byte, a zero, not an empty array. Callers
    // have to ask DataLen to know whether there is data.
    QCOMPARE(comm.GetData(), ByteArray{0x00});

    comm.InitObject(&timer);
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.intervalAsDuration(), cComm::PollInterval);
    QCOMPARE(comm.Timer(), &timer);
}

void tst_cComm::baudCodes_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("code");

    // The position in this list is the expected code, so the order must not change: 9600 sits at
    // index 12, 921600 at index 19.
    const int rates[] = {50, 75, 110, 134, 150, 300, 600, 1200, 1800, 2400,
                         4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int code = 0; code < Global::BaudTableRows; ++code)
        QTest::addRow("%d", rates[code]) << rates[code] << code;
    QTest::newRow("43000") << 43000 << -1;
    QTest::newRow("56000") << 56000 << -1;
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("-9600") << -9600 << -1;
    QTest::newRow("134.5 as 135") << 135 << -1;
}

void tst_cComm::baudCodes()
{
    QFETCH(int, rate);
    QFETCH(int, code);
    QCOMPARE(Global::GetBaudCode(rate), code);
    // The way back from code to rate is checked for real codes alone, as -1 means that the rate
    // has none.
    if (code >= 0)
        QCOMPARE(Global::BaudRateOfCode(code), rate);
}

// arrivalTicks and arrivalSizes are paired by index: {0, 2} with {5, 2} means 5 bytes before tick
// 0 and 2 bytes before tick 2. onCommTicks lists the ticks on which OnComm is expected.
void tst_cComm::onCommTiming_data()
{
    QTest::addColumn<quint32>("base");
    QTest::addColumn<QList<int>>("arrivalTicks");
    QTest::addColumn<QList<int>>("arrivalSizes");
    QTest::addColumn<QList<int>>("failedReadTicks");
    QTest::addColumn<QList<int>>("onCommTicks");

    // Tick 0 reads 2^32 - 71 and tick 2 reads 29; the unsigned difference is still 100, so the end
    // must again wait for tick 3.
    const quint32 nearWrap = 0xFFFFFFFFu - 70; // wraps between ticks 1 and 2
    // Ticks 50 ms apart: tick 2 after the last bytes has measured exactly
    // 100 ms, which is not more than the gap; tick 3 ends the answer.
    QTest::newRow("bytes at 0") << quint32(1000) << QList<int>{0} << QList<int>{7} << QList<int>{} << QList<int>{3};
    // At tick 2 exactly 100 ms have passed, so the answer is still open and the new bytes restart
    // the gap: tick 4 measures 100 ms, tick 5 measures 150 and ends it.
    QTest::newRow("5 at 0, 2 at 2: one answer") << quint32(1000) << QList<int>{0, 2} << QList<int>{5, 2} << QList<int>{}
                                                << QList<int>{5};
    QTest::newRow("5 at 0, 2 at 4: two answers") << quint32(1000) << QList<int>{0, 4} << QList<int>{5, 2} << QList<int>{}
                                                 << QList<int>{3, 7};
    // An arrival time of 0 has to count as a real time and must not be mistaken for "nothing
    // received yet".
    QTest::newRow("counter at 0") << quint32(0) << QList<int>{0} << QList<int>{7} << QList<int>{} << QList<int>{3};
    QTest::newRow("counter wraps") << nearWrap << QList<int>{0} << QList<int>{7} << QList<int>{} << QList<int>{3};
    QTest::newRow("counter wraps, pieces") << nearWrap << QList<int>{0, 2} << QList<int>{5, 2} << QList<int>{}
                                           << QList<int>{5};
    // A failed read neither restarts the gap nor hides the end: bytes come at tick 1, and tick 4
    // ends the answer 150 ms later although its own read fails.
    QTest::newRow("failed reads count as none") << quint32(1000) << QList<int>{1} << QList<int>{7} << QList<int>{0, 2, 4}
                                                << QList<int>{4};
    QTest::newRow("nothing received") << quint32(1000) << QList<int>{} << QList<int>{} << QList<int>{3}
                                      << QList<int>{};
}

// Plays eleven ticks, feeding bytes just before the tick that should read them, and notes on which
// ticks OnComm fired. The latest event expected is at tick 7, so the remaining ticks would reveal
// a surplus one.
void tst_cComm::onCommTiming()
{
    QFETCH(quint32, base);
    QFETCH(QList<int>, arrivalTicks);
    QFETCH(QList<int>, arrivalSizes);
    QFETCH(QList<int>, failedReadTicks);
    QFETCH(QList<int>, onCommTicks);

    Channel ch;
    ch.open();
    ByteArray sent;
    QList<int> raisedAt;
    for (int t = 0; t <= 10; ++t) {
        const qsizetype a = arrivalTicks.indexOf(t);
        if (a >= 0) {
            // Starting from the number of bytes sent so far plus one gives pieces different
            // contents: after 5 bytes the next piece begins with 6, where the first began with 1.
            const ByteArray piece = pattern(static_cast<std::size_t>(arrivalSizes[a]), static_cast<std::uint8_t>(sent.size() + 1));
            ch.fake().QueueRead(1, piece);
            sent.insert(sent.end(), piece.begin(), piece.end());
        }
        // Assigned on every pass, false included, so a failure meant for one tick does not reach
        // the next.
        ch.fake().FailNextRead = failedReadTicks.contains(t);
        const qsizetype before = ch.onComm.count();
        ch.tick(base, t);
        if (ch.onComm.count() != before)
            raisedAt.append(t);
    }
    QCOMPARE(raisedAt, onCommTicks);
    // Whatever arrived before the last event comes out whole, in order.
    QCOMPARE(ch.comm.DataLen(), static_cast<int>(sent.size()));
    // Skipped for the row without bytes, where GetData would return its single byte and not an
    // empty array.
    if (!sent.empty())
        QCOMPARE(ch.comm.GetData(), sent);
}

// Fetching resets the length but leaves the bytes in the buffer. A second call therefore returns
// one old byte, the first of the last answer, and DataLen is what tells it from new data.
void tst_cComm::getDataTwiceGivesFirstByte()
{
    Channel ch;
    ch.open();
    ch.fake().QueueRead(1, Answer);
    for (int t = 0; t <= 3; ++t)
        ch.tick(0, t);
    QCOMPARE(ch.onComm.count(), 1);
    QCOMPARE(ch.comm.GetData(), Answer);
    QCOMPARE(ch.comm.DataLen(), 0);
    QCOMPARE(ch.comm.GetData(), ByteArray{0x01});
}

// The bytes are fetched after tick 1, before the gap has run out. OnComm still comes, once, and
// its receiver then finds no new data, just the one leftover byte.
void tst_cComm::getDataWhileEndPending()
{
    Channel ch;
    ch.open();
    ch.fake().QueueRead(1, Answer);
    ch.tick(0, 0);
    ch.tick(0, 1);
    QCOMPARE(ch.comm.GetData(), Answer);
    for (int t = 2; t <= 6; ++t)
        ch.tick(0, t);
    // Taking the bytes does not cancel the end of the answer.
    QCOMPARE(ch.onComm.count(), 1);
    QCOMPARE(ch.comm.GetData(), ByteArray{0x01});
}

// CloseComm leaves the timer running because the end of an answer is noticed on a tick. Bytes read
// before the close are thus still announced at tick 3, with the port already closed.
void tst_cComm::closeKeepsPendingAnswerAndPolling()
{
    Channel ch;
    ch.open();
    ch.fake().QueueRead(1, Answer);
    ch.tick(0, 0);
    ch.comm.CloseComm();
    QVERIFY(!ch.comm.PortOpen());
    QVERIFY(!ch.fake().IsOpen(1));
    QVERIFY(ch.timer.isActive());
    ch.tick(0, 1);
    ch.tick(0, 2);
    QCOMPARE(ch.onComm.count(), 0);
    ch.tick(0, 3);
    QCOMPARE(ch.onComm.count(), 1);
    QCOMPARE(ch.comm.GetData(), Answer);
}

void tst_cComm::overflowKeepsFirstBytes()
{
    Channel ch;
    ch.open();
    // 23 chunks are 23552 bytes for a buffer of 20480: the first 20 fill it and the last 3 (3072
    // bytes) are dropped.
    constexpr int Chunks = 23; // 23 x 1024 > 20480
    const ByteArray flood = pattern(std::size_t(Chunks) * cComm::ReadChunkSize, 0);
    ch.fake().QueueRead(1, flood);
    QSignalSpy overflow(&ch.comm, &cComm::OnOverflow);
    int t = 0;
    for (; t < Chunks; ++t)
        ch.tick(0, t);
    // Reading goes on at one chunk a tick even when the buffer is full, so after 23 ticks nothing
    // is left waiting in the port.
    QCOMPARE(ch.fake().PendingReadBytes(1), std::size_t(0));
    QCOMPARE(ch.comm.DataLen(), cComm::RxBufSize);
    // Told once for the answer, not on every tick that drops bytes.
    QCOMPARE(overflow.count(), 1);
    // The last chunk was read at tick 22, so the answer ends at tick 25, the last one played here.
    for (int end = t + 3; t < end; ++t)
        ch.tick(0, t);
    QCOMPARE(ch.onComm.count(), 1);
    const ByteArray kept(flood.begin(), flood.begin() + cComm::RxBufSize);
    QCOMPARE(ch.comm.GetData(), kept);

    // The buffer takes the next answer from its start again.
    ch.fake().QueueRead(1, Answer);
    // Bytes read at tick 26 end at tick 29. The clock runs on from the flood, as time going back
    // would upset the gap.
    for (int end = t + 4; t < end; ++t)
        ch.tick(0, t);
    QCOMPARE(ch.onComm.count(), 2);
    QCOMPARE(ch.comm.GetData(), Answer);
    QCOMPARE(overflow.count(), 1);
}

// The expected mode is 3 with the stop and parity codes added as bits: stop index 1 adds 4, parity
// index 1 adds 8 and index 2 adds 24. "stop 2, even" is therefore 3 + 4 + 24 = 31.
void tst_cComm::openComm_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopBit");
    QTest::addColumn<int>("parity");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("baudCode");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("reason");

    constexpr int None = int(OpenFailure::Reason::None);
    constexpr int NoRate = int(OpenFailure::Reason::NoRate);
    constexpr int Missing = int(OpenFailure::Reason::Missing);
    constexpr int Other = int(OpenFailure::Reason::Other);
    QTest::newRow("9600 8N1") << 9600 << 0 << 0 << "" << 0 << 12 << 3 << None;
    QTest::newRow("stop 2, even") << 9600 << 1 << 2 << "" << 0 << 12 << 31 << None;
    QTest::newRow("odd") << 19200 << 0 << 1 << "" << 0 << 13 << 11 << None;
    QTest::newRow("stop 2, none") << 4800 << 1 << 0 << "" << 0 << 10 << 7 << None;
    QTest::newRow("50") << 50 << 0 << 0 << "" << 0 << 0 << 3 << None;
    QTest::newRow("921600") << 921600 << 0 << 2 << "" << 0 << 19 << 27 << None;
    // A rate without a code is refused with status 3, yet the request is stored all the same: the
    // code becomes -1 and the mode follows the stop and parity indexes.
    QTest::newRow("43000 has no code") << 43000 << 1 << 2 << "" << 3 << -1 << 31 << NoRate;
    QTest::newRow("56000 has no code") << 56000 << 0 << 0 << "" << 3 << -1 << 3 << NoRate;
    QTest::newRow("port does not open") << 9600 << 0 << 0 << "open" << 1 << 12 << 3 << Missing;
    QTest::newRow("ioctl fails") << 9600 << 0 << 0 << "ioctl" << 1 << 12 << 3 << Other;
    QTest::newRow("flow control fails") << 9600 << 0 << 0 << "flowctrl" << 1 << 12 << 3 << Other;
    QTest::newRow("DTR fails") << 9600 << 0 << 0 << "dtr" << 1 << 12 << 3 << Other;
    QTest::newRow("RTS fails") << 9600 << 0 << 0 << "rts" << 1 << 12 << 3 << Other;
}

void tst_cComm::openComm()
{
    QFETCH(int, baud);
    QFETCH(int, stopBit);
    QFETCH(int, parity);
    QFETCH(QString, failure);
    QFETCH(int, status);
    QFETCH(int, baudCode);
    QFETCH(int, mode);
    QFETCH(int, reason);

    Channel ch;
    FakeSerialBackend &fake = ch.fake();
    // The "open" failure has no flag of its own; it is made by leaving port 3 unregistered, which
    // the fake reports as Missing.
    if (failure != QLatin1String("open"))
        fake.OpenablePorts.insert(3);
    fake.FailIoctl = failure == QLatin1String("ioctl");
    fake.FailFlowCtrl = failure == QLatin1String("flowctrl");
    fake.FailDtr = failure == QLatin1String("dtr");
    fake.FailRts = failure == QLatin1String("rts");

    QCOMPARE(ch.comm.OpenComm(3, baud, stopBit, parity), status);
    QCOMPARE(ch.comm.PortNo(), 3);
    QCOMPARE(int(ch.comm.BaudCode()), baudCode);
    QCOMPARE(ch.comm.ModeValue(), mode);
    QCOMPARE(ch.comm.PortOpen(), status == cComm::OpenOk);
    QCOMPARE(fake.IsOpen(3), status == cComm::OpenOk);
    QCOMPARE(ch.timer.isActive(), status == cComm::OpenOk);
    QCOMPARE(int(ch.comm.LastOpenFailure().reason), reason);
    if (status == cComm::OpenOk) {
        QCOMPARE(fake.LastBaudCode(3), baudCode);
        QCOMPARE(fake.LastMode(3), mode);
    } else if (status == cComm::OpenNoBaudCode) {
        // The rate is checked before the port is touched, so the fake must not have seen a single
        // call.
        QVERIFY(fake.Calls.empty());
    } else {
        // A failed open or set-up lets go of the port again.
        QCOMPARE(fake.Calls.front(), std::string("open 3"));
        QCOMPARE(fake.Calls.back(), std::string("close 3"));
    }
}

void tst_cComm::setupSequence()
{
    Channel ch;
    ch.fake().OpenablePorts.insert(3);
    QCOMPARE(ch.comm.OpenComm(3, 9600, 1, 2), cComm::OpenOk);
    // The order is part of the check. The rate is read back before the write timeout is set
    // because the timeout is worked out from it; at 9600 it comes to the 100 ms floor.
    const std::vector<std::string> expected{
        "open 3", "ioctl 3 12 31", "flowctrl 3 0", "dtr 3 1", "rts 3 1", "getbaud 3", "setwritetimeouts 3 100",
    };
    QCOMPARE(ch.fake().Calls, expected);
}

void tst_cComm::unknownIndexesKeepCodes()
{
    Channel ch;
    ch.open(2);
    ch.comm.CloseComm();
    // Moves both codes away from the values of the first open, so that the last open can tell
    // "kept" (3 + 4 + 8 = 15) from "reset" (3).
    QCOMPARE(ch.comm.OpenComm(2, 9600, 1, 1), cComm::OpenOk);
    ch.comm.CloseComm();
    // Indexes the lists do not have leave the previous codes in place.
    QCOMPARE(ch.comm.OpenComm(2, 9600, 2, 3), cComm::OpenOk);
    QCOMPARE(ch.comm.ModeValue(), 3 | 4 | 8);
    QCOMPARE(ch.fake().LastMode(2), 15);
}

void tst_cComm::noBaudCodeLeavesTimerAsItWas_data()
{
    QTest::addColumn<bool>("polling");
    QTest::newRow("polling") << true;
    QTest::newRow("not polling") << false;
}

// A rate without a code is turned down before the timer is reached, so polling stays on or off as
// it was. An open that fails at the port is different: it stops the timer.
void tst_cComm::noBaudCodeLeavesTimerAsItWas()
{
    QFETCH(bool, polling);
    Channel ch;
    if (polling) {
        // Opening and closing is the way to get a closed channel that still polls, since CloseComm
        // does not stop the timer.
        ch.open(1);
        ch.comm.CloseComm();
    }
    ch.fake().Calls.clear();
    // Port 3 could be opened, so the refusal can come from the rate alone.
    ch.fake().OpenablePorts.insert(3);
    QCOMPARE(ch.comm.OpenComm(3, 56000, 1, 2), cComm::OpenNoBaudCode);
    QCOMPARE(ch.comm.PortNo(), 3);
    QCOMPARE(int(ch.comm.BaudCode()), -1);
    QCOMPARE(ch.comm.ModeValue(), 31);
    QCOMPARE(ch.timer.isActive(), polling);
    QVERIFY(ch.fake().Calls.empty());
    QVERIFY(!ch.comm.PortOpen());
}

void tst_cComm::secondOpenChangesNothing()
{
    Channel ch;
    ch.open(1);
    ch.fake().OpenablePorts.insert(5);
    ch.fake().Calls.clear();
    QCOMPARE(ch.comm.OpenComm(5, 19200, 1, 2), cComm::OpenAlreadyOpen);
    // A rate without a code, on a channel already open, still gives OpenAlreadyOpen: that check
    // comes first, which is why the baud code stays 12 and does not turn into -1.
    QCOMPARE(ch.comm.OpenComm(1, 43000, 1, 2), cComm::OpenAlreadyOpen);
    QCOMPARE(ch.comm.PortNo(), 1);
    QCOMPARE(int(ch.comm.BaudCode()), 12);
    QCOMPARE(ch.comm.ModeValue(), 3);
    QVERIFY(ch.comm.PortOpen());
    QVERIFY(ch.timer.isActive());
    QVERIFY(ch.fake().Calls.empty());
}

void tst_cComm::failedOpenStopsPolling()
{
    Channel ch;
    ch.open(1);
    ch.comm.CloseComm();
    QVERIFY(ch.timer.isActive());
    // Port 4 was not registered with the fake, so the open itself fails.
    QCOMPARE(ch.comm.OpenComm(4, 9600, 0, 0), cComm::OpenFailed);
    QVERIFY(!ch.timer.isActive());
    QVERIFY(!ch.comm.PortOpen());
    // The next good open starts polling again.
    QCOMPARE(ch.comm.OpenComm(1, 9600, 0, 0), cComm::OpenOk);
    QVERIFY(ch.timer.isActive());
}

// The layer's full account of a refused open reaches the window unchanged,
// and stays until the next open is tried: listing the ports tries every
// number but leaves it alone.
void tst_cComm::openFailureReachesTheOwner()
{
    Channel ch;
    const OpenFailure denied{OpenFailure::Reason::PermissionDenied, QStringLiteral("/dev/ttyUSB0"),
                             QStringLiteral("Permission denied"), QStringLiteral("dialout")};
    ch.fake().OpenFailures[3] = denied;
    QCOMPARE(ch.comm.OpenComm(3, 9600, 0, 0), cComm::OpenFailed);
    QCOMPARE(ch.comm.LastOpenFailure(), denied);

    std::vector<std::int32_t> list;
    // The scan also tries port 3 and is refused there, so a scan that recorded its failures would
    // overwrite the one kept here.
    ch.comm.GetComPortList(list);
    QCOMPARE(ch.comm.LastOpenFailure(), denied);

    // The failure entry for port 3 is still set; being registered as openable outweighs it in the
    // fake.
    ch.fake().OpenablePorts.insert(3);
    QCOMPARE(ch.comm.OpenComm(3, 9600, 0, 0), cComm::OpenOk);
    QCOMPARE(ch.comm.LastOpenFailure(), OpenFailure{});
    // Asking an open channel to open again tries nothing.
    QCOMPARE(ch.comm.OpenComm(3, 43000, 0, 0), cComm::OpenAlreadyOpen);
    QCOMPARE(ch.comm.LastOpenFailure(), OpenFailure{});
}

// The timeout is 1000 / rate, rounded, times 3, and at least 100 ms. For 16 bps that is 62 x 3 =
// 186; rounding after the multiplication would start from 187.5. Table rates all end at the floor:
// even 50 bps gives 20 x 3 = 60. A reported -1 leaves the fake answering with the rate that was
// set.
void tst_cComm::setupWriteTimeout_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("failGetBaud");
    QTest::addColumn<long>("reported");
    QTest::addColumn<long>("timeout");

    for (const Global::CodeRow &row : Global::BaudCodeTable())
        QTest::addRow("%s", qPrintable(row.Name)) << row.Name.toInt() << false << -1L << 100L;
    // Rates outside the table show the formula behind the 100 ms floor.
    QTest::newRow("reports 16 bps: 62.5 rounds to 62") << 9600 << false << 16L << 186L;
    QTest::newRow("reports 20 bps") << 9600 << false << 20L << 150L;
    QTest::newRow("reports 1 bps") << 9600 << false << 1L << 3000L;
    // A reported rate of 0 must not be divided by; it gets the floor, as does a failed query.
    QTest::newRow("reports 0") << 9600 << false << 0L << 100L;
    QTest::newRow("getbaud fails") << 9600 << true << -1L << 100L;
}

void tst_cComm::setupWriteTimeout()
{
    QFETCH(int, baud);
    QFETCH(bool, failGetBaud);
    QFETCH(long, reported);
    QFETCH(long, timeout);

    Channel ch;
    // Both settings must be in place before open(), which is when the rate is queried.
    ch.fake().FailGetBaud = failGetBaud;
    ch.fake().ReportedBaud = reported;
    ch.open(2, baud);
    QCOMPARE(ch.fake().WriteTimeoutsSet, std::vector<long>{timeout});
    QCOMPARE(ch.fake().WriteTimeout(2), timeout);
}

// While sending, the timeout is 512000 / rate, rounded to the nearest millisecond, and at least
// 512 ms: 600 bps gives 853.33, so 853; 300 bps gives 1706.67, so 1707; 1200 bps gives 427 and is
// raised to 512.
void tst_cComm::sendWriteTimeout_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("failGetBaud");
    QTest::addColumn<long>("reported");
    QTest::addColumn<long>("timeout");

    QTest::newRow("9600") << 9600 << false << -1L << 512L;
    QTest::newRow("1200") << 1200 << false << -1L << 512L;
    QTest::newRow("921600") << 921600 << false << -1L << 512L;
    QTest::newRow("600") << 600 << false << -1L << 853L;
    QTest::newRow("300") << 300 << false << -1L << 1707L;
    QTest::newRow("50") << 50 << false << -1L << 10240L;
    QTest::newRow("reports 1000") << 9600 << false << 1000L << 512L;
    QTest::newRow("reports 1 bps") << 9600 << false << 1L << 512000L;
    QTest::newRow("reports 0") << 9600 << false << 0L << 512L;
    QTest::newRow("getbaud fails") << 9600 << true << -1L << 512L;
}

// SendData lengthens the write timeout for the one write and then puts the set-up value back. At
// 50 baud the values set are 100, 10240, 100.
void tst_cComm::sendWriteTimeout()
{
    QFETCH(int, baud);
    QFETCH(bool, failGetBaud);
    QFETCH(long, reported);
    QFETCH(long, timeout);

    Channel ch;
    ch.fake().FailGetBaud = failGetBaud;
    ch.fake().ReportedBaud = reported;
    ch.open(2, baud);
    const long afterSetup = ch.fake().WriteTimeout(2);
    // Stays -1 if no write happens, which matches no expected timeout.
    long duringWrite = -1;
    // Runs inside the fake's write, the one moment at which the longer timeout can be seen in
    // force.
    ch.fake().OnWrite = [&](int port, const ByteArray &) { duringWrite = ch.fake().WriteTimeout(port); };
    QSignalSpy onSend(&ch.comm, &cComm::OnSend);

    const ByteArray frame{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    ch.comm.SendData(frame);

    QCOMPARE(duringWrite, timeout);
    QCOMPARE(ch.fake().WriteTimeout(2), afterSetup);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(ch.fake().WriteTimeoutsSet, (std::vector<long>{afterSetup, timeout, afterSetup}));
    QCOMPARE(ch.fake().Written.size(), std::size_t(1));
    QCOMPARE(ch.fake().Written[0], std::make_pair(2, frame));
    QCOMPARE(onSend.count(), 1);
    QCOMPARE(onSend.at(0).at(0).value<ByteArray>(), frame);
}

void tst_cComm::sendOnClosedPortDoesNothing_data()
{
    QTest::addColumn<bool>("openedBefore");
    QTest::newRow("never opened") << false;
    QTest::newRow("closed") << true;
}

// The window logs what OnSend reports: a frame that cannot go out is neither
// written nor reported.
void tst_cComm::sendOnClosedPortDoesNothing()
{
    QFETCH(bool, openedBefore);
    Channel ch;
    if (openedBefore) {
        ch.open(1);
        ch.comm.CloseComm();
    }
    // With the port openable, an attempt by SendData to open it again would succeed and show up in
    // Calls.
    ch.fake().OpenablePorts.insert(1);
    ch.fake().Calls.clear();
    QSignalSpy onSend(&ch.comm, &cComm::OnSend);
    ch.comm.SendData(Answer);
    QCOMPARE(onSend.count(), 0);
    QVERIFY(ch.fake().Calls.empty());
    QVERIFY(ch.fake().Written.empty());
}

// The adapter is pulled while the port is open: the next poll tick closes the
// port and tells the owner, once; nothing more goes out on it; the adapter
// plugged back in opens again.
void tst_cComm::lossIsReportedOnceAndLetsGo()
{
    Channel ch;
    ch.open(2);
    QSignalSpy onLost(&ch.comm, &cComm::OnLost);
    QSignalSpy onSend(&ch.comm, &cComm::OnSend);
    ch.tick(0, 0);
    QCOMPARE(onLost.count(), 0);

    ch.fake().Vanish(2);
    ch.tick(0, 1);
    QCOMPARE(onLost.count(), 1);
    QVERIFY(!ch.comm.PortOpen());
    QVERIFY(!ch.fake().IsOpen(2));
    for (int t = 2; t <= 5; ++t)
        ch.tick(0, t);
    QCOMPARE(onLost.count(), 1);
    ch.comm.SendData(Answer);
    QCOMPARE(onSend.count(), 0);
    QVERIFY(ch.fake().Written.empty());
    QCOMPARE(ch.comm.OpenComm(2, 9600, 0, 0), cComm::OpenFailed);
    QCOMPARE(int(ch.comm.LastOpenFailure().reason), int(OpenFailure::Reason::Missing));

    // Vanish also takes the port out of the openable set, as the Missing failure above shows, so
    // it has to be registered again to stand for the adapter plugged back in.
    ch.fake().OpenablePorts.insert(2);
    QCOMPARE(ch.comm.OpenComm(2, 9600, 0, 0), cComm::OpenOk);
    ch.fake().QueueRead(2, Answer);
    // Ticks go on from 6, with bytes read at tick 6 and the answer ended at tick 9. The loss count
    // must still be 1 after the port is open again.
    for (int t = 6; t <= 9; ++t)
        ch.tick(0, t);
    QCOMPARE(onLost.count(), 1);
    QCOMPARE(ch.onComm.count(), 1);
    QCOMPARE(ch.comm.GetData(), Answer);
}

void tst_cComm::lossAndAnswerEnd_data()
{
    QTest::addColumn<int>("vanishTick");
    QTest::addColumn<QStringList>("events");

    // Bytes arrive at tick 0; the answer ends at tick 3.
    QTest::newRow("lost while the answer comes in") << 1 << QStringList{"lost at 1, closed", "comm at 3, closed"};
    // When both fall on one tick the answer is announced first, but the port is already closed by
    // then: closing precedes both signals.
    QTest::newRow("lost on the tick that ends the answer") << 3 << QStringList{"comm at 3, closed", "lost at 3, closed"};
    QTest::newRow("lost after the answer") << 5 << QStringList{"comm at 3, open", "lost at 5, closed"};
}

// What came in before the loss is still an answer; the owner hears of the
// answer and of the loss in the order they happened, and finds the port
// closed when the loss is among them.
void tst_cComm::lossAndAnswerEnd()
{
    QFETCH(int, vanishTick);
    QFETCH(QStringList, events);

    Channel ch;
    ch.open();
    int tick = 0;
    QStringList seen;
    // Notes the tick and the port state at the moment the signal arrives, so the strings show what
    // an owner would see from inside its handler.
    const auto record = [&](const char *what) {
        seen << QStringLiteral("%1 at %2, %3").arg(QLatin1String(what)).arg(tick).arg(ch.comm.PortOpen() ? "open" : "closed");
    };
    connect(&ch.comm, &cComm::OnComm, this, [&] { record("comm"); });
    connect(&ch.comm, &cComm::OnLost, this, [&] { record("lost"); });
    ch.fake().QueueRead(1, Answer);
    for (; tick <= 6; ++tick) {
        // The device goes before the tick is played, so that same tick is the one to find the
        // loss.
        if (tick == vanishTick)
            ch.fake().Vanish(1);
        ch.tick(0, tick);
    }
    QCOMPARE(seen, events);
    QCOMPARE(ch.comm.GetData(), Answer);
}

void tst_cComm::noLossReported_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("openAfter");
    QTest::newRow("failed reads") << "failed reads" << true;
    QTest::newRow("device gone after the owner closed") << "closed first" << false;
}

// Two cases that must stay silent: reads that fail while the device is still there, which also
// leave the port open, and a device that goes after the owner has let go of the port.
void tst_cComm::noLossReported()
{
    QFETCH(QString, situation);
    QFETCH(bool, openAfter);

    Channel ch;
    ch.open();
    QSignalSpy onLost(&ch.comm, &cComm::OnLost);
    if (situation == QLatin1String("closed first")) {
        ch.comm.CloseComm();
        ch.fake().Vanish(1);
    }
    for (int t = 0; t <= 4; ++t) {
        // Armed again before every tick, so all five reads fail and not just the first.
        ch.fake().FailNextRead = situation == QLatin1String("failed reads");
        ch.tick(0, t);
    }
    QCOMPARE(onLost.count(), 0);
    QCOMPARE(ch.comm.PortOpen(), openAfter);
    QCOMPARE(ch.fake().IsOpen(1), openAfter);
}

void tst_cComm::portList_data()
{
    QTest::addColumn<QList<int>>("openable");
    QTest::addColumn<QList<int>>("listed");

    QTest::newRow("none") << QList<int>{} << QList<int>{};
    QTest::newRow("1, 3, 12") << QList<int>{12, 3, 1} << QList<int>{1, 3, 12};
    // 101 could be opened but lies past the last number tried, so it is not listed.
    QTest::newRow("100 and beyond") << QList<int>{100, 101} << QList<int>{100};
}

void tst_cComm::portList()
{
    QFETCH(QList<int>, openable);
    QFETCH(QList<int>, listed);

    Channel ch;
    ch.fake().OpenablePorts = std::set<int>(openable.begin(), openable.end());
    // Filled with junk of the wrong length to show that the list is replaced, not appended to: it
    // comes back PortListSize long, the found ports first in rising order and zeros after them.
    std::vector<std::int32_t> list{7, 7, 7};
    QCOMPARE(ch.comm.GetComPortList(list), static_cast<std::int32_t>(listed.size()));

    std::vector<std::int32_t> expected(cComm::PortListSize, 0);
    std::copy(listed.begin(), listed.end(), expected.begin());
    QCOMPARE(list, expected);
    // Every number is tried in turn and let go again, opened or not.
    std::vector<std::string> calls;
    for (int n = 1; n <= cComm::PortListSize; ++n) {
        calls.push_back("open " + std::to_string(n));
        calls.push_back("close " + std::to_string(n));
    }
    QCOMPARE(ch.fake().Calls, calls);
    for (int port : listed)
        QVERIFY(!ch.fake().IsOpen(port));
    // The scan opens ports without making them the channel's own, so the port number keeps its
    // starting value and does not end on the last one tried.
    QCOMPARE(ch.comm.PortNo(), 1);
    QVERIFY(!ch.comm.PortOpen());
}

void tst_cComm::destructionStopsTimerAndCloses()
{
    ScopedFakeBackend backend;
    backend.fake.OpenablePorts.insert(2);
    QTimer timer;
    // Held by pointer so that it can be destroyed while the timer and the fake are still alive to
    // be inspected. The timer belongs to the test; the channel stops it but does not delete it.
    auto comm = std::make_unique<cComm>();
    comm->InitObject(&timer);
    QCOMPARE(comm->OpenComm(2, 9600, 0, 0), cComm::OpenOk);
    QVERIFY(timer.isActive());
    comm.reset();
    QVERIFY(!timer.isActive());
    QVERIFY(!backend.fake.IsOpen(2));
    QCOMPARE(backend.fake.Calls.back(), std::string("close 2"));
}

// Starts a QCoreApplication, enough for timers and signals without a display. The moc include
// after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_cComm)
#include "tst_ccomm.moc"
