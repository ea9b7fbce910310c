#include "bytearraytesting.h"
#include "ccomm.h"
#include "framecodec.h"
#include "global.h"
#include "pcomm.h"
#include "portmap.h"
#include "ptypair.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>


namespace {

constexpr int Generous = 5000; // ms; waits end as soon as the event comes
const ByteArray Request{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
const ByteArray Answer{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};

// The channel the way the main window uses it, on the real library layer and
// a running 50 ms poll timer.
struct RealChannel
{
    QTimer timer;
    cComm comm;

    RealChannel() { comm.InitObject(&timer); }
};

std::vector<std::int32_t> listedPorts(cComm &comm)
{
    std::vector<std::int32_t> list;
    const int count = comm.GetComPortList(list);
    list.resize(static_cast<std::size_t>(count));
    return list;
}

bool listed(cComm &comm, int port)
{
    const std::vector<std::int32_t> list = listedPorts(comm);
    return std::find(list.begin(), list.end(), port) != list.end();
}

} // namespace

class tst_PComm : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void naturalOrder_data();
    void naturalOrder();
    void envListSplitting();

    void portMapListsPseudoTerminalFirst();
    void lineSettingsReachTheLine();
    void modeReachesTheLine_data();
    void modeReachesTheLine();
    void everyRateOfTheTableOpens_data();
    void everyRateOfTheTableOpens();
    void sentBytesArrive();
    void answerRaisesOnCommAfterQuietGap();
    void readSeesBytesWithoutEventLoop();
    void portHeldElsewhereIsNotListed();
    void hangUpWhileOpen();
};

void tst_PComm::init()
{
    // Each test lays out its own ports; none sees the previous test's map.
    qunsetenv(PortMap::EnvVar);
}

void tst_PComm::naturalOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ordered");

    QTest::newRow("numbers by value") << QStringList{"ttyS10", "ttyS2", "ttyS1"}
                                      << QStringList{"ttyS1", "ttyS2", "ttyS10"};
    QTest::newRow("board, USB, modem") << QStringList{"ttyACM0", "ttyUSB1", "ttyS3", "ttyUSB0", "ttyS0"}
                                       << QStringList{"ttyS0", "ttyS3", "ttyUSB0", "ttyUSB1", "ttyACM0"};
    QTest::newRow("USB numbers by value") << QStringList{"ttyUSB10", "ttyUSB9"} << QStringList{"ttyUSB9", "ttyUSB10"};
    QTest::newRow("other kinds last") << QStringList{"ttyAMA0", "rfcomm0", "ttyACM1", "ttyS0"}
                                      << QStringList{"ttyS0", "ttyACM1", "rfcomm0", "ttyAMA0"};
    QTest::newRow("numbers inside names") << QStringList{"cu.usbserial-10", "cu.usbserial-2"}
                                          << QStringList{"cu.usbserial-2", "cu.usbserial-10"};
    QTest::newRow("leading zeros") << QStringList{"ttyS010", "ttyS9"} << QStringList{"ttyS9", "ttyS010"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void tst_PComm::naturalOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, ordered);
    QCOMPARE(PortMap::NaturalOrder(names), ordered);
}

void tst_PComm::envListSplitting()
{
    QCOMPARE(PortMap::SplitEnvList(QStringLiteral(" /dev/pts/3, ,/tmp/htx-sim ,")),
             (QStringList{"/dev/pts/3", "/tmp/htx-sim"}));
    QCOMPARE(PortMap::SplitEnvList(QString()), QStringList{});
}

void tst_PComm::portMapListsPseudoTerminalFirst()
{
    qputenv(PortMap::EnvVar, "/dev/htx7520-missing");
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    RealChannel ch;

    const std::vector<std::int32_t> list = listedPorts(ch.comm);
    const PortMap &map = PComm::Ports();
    QCOMPARE(map.DevicePath(1), pty.SlavePath());
    QVERIFY(PComm::PortDescription(1).contains(pty.SlavePath()));
    // A named device that is not there keeps its number but is not listed.
    QCOMPARE(map.DevicePath(2), QStringLiteral("/dev/htx7520-missing"));
    QVERIFY(!list.empty());
    QCOMPARE(list.front(), 1);
    QVERIFY(std::find(list.begin(), list.end(), 2) == list.end());
    QVERIFY(map.DevicePath(map.Count() + 1).isEmpty());
    QVERIFY(map.DevicePath(0).isEmpty());
}

void tst_PComm::lineSettingsReachTheLine()
{
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    RealChannel ch;
    PComm::RefreshPortMap();

    struct Step
    {
        int baud, stopBit, parity;
        long rate;
        char parityLetter;
        int stopBits;
    };
    // Close and reopen between steps, as the connection panel does.
    const Step steps[] = {
        {9600, 0, 0, 9600, 'N', 1},
        {19200, 1, 2, 19200, 'E', 2},
        {4800, 0, 1, 4800, 'O', 1},
    };
    for (const Step &s : steps) {
        // The pseudo-terminal has no modem lines; that is no failure.
        QCOMPARE(ch.comm.OpenComm(1, s.baud, s.stopBit, s.parity), cComm::OpenOk);
        QCOMPARE(pty.Master().BaudRate(), s.rate);
        QCOMPARE(pty.Master().Parity(), s.parityLetter);
        QCOMPARE(pty.Master().StopBits(), s.stopBits);
        QCOMPARE(PComm::sio_getbaud(1), s.rate);
        long timeout = 0;
        QCOMPARE(PComm::sio_GetWriteTimeouts(1, timeout), PComm::SIO_OK);
        QCOMPARE(timeout, 100L);
        ch.comm.CloseComm();
        QCOMPARE(PComm::sio_getbaud(1), 0L);
    }
}

void tst_PComm::modeReachesTheLine_data()
{
    QTest::addColumn<int>("baudCode");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("stopBits");

    using namespace Global;
    QTest::newRow("none, 1 stop") << 12 << (P_NONE | BIT_8 | STOP_1) << 0 << 'N' << 1;
    QTest::newRow("even, 2 stop") << 12 << (P_EVEN | BIT_8 | STOP_2) << 0 << 'E' << 2;
    QTest::newRow("odd") << 13 << (P_ODD | BIT_8 | STOP_1) << 0 << 'O' << 1;
    QTest::newRow("mark") << 13 << (P_MRK | BIT_8 | STOP_1) << 0 << 'M' << 1;
    QTest::newRow("space") << 13 << (P_SPC | BIT_8 | STOP_2) << 0 << 'S' << 2;
    QTest::newRow("7 bits, even") << 12 << (P_EVEN | BIT_7 | STOP_1) << 0 << 'E' << 1;
    // A refused setting leaves the line as it was: odd, 2 stop bits.
    QTest::newRow("no such parity") << 12 << (16 | BIT_8) << int(PComm::SIO_BADPARM) << 'O' << 2;
    QTest::newRow("no such baud code") << 20 << int(BIT_8) << int(PComm::SIO_BADPARM) << 'O' << 2;
}

// Each setting replaces the previous one (odd, 2 stop) on the open port.
void tst_PComm::modeReachesTheLine()
{
    QFETCH(int, baudCode);
    QFETCH(int, mode);
    QFETCH(int, result);
    QFETCH(char, parity);
    QFETCH(int, stopBits);

    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    PComm::RefreshPortMap();
    QCOMPARE(PComm::sio_open(1), PComm::SIO_OK);
    QCOMPARE(PComm::sio_ioctl(1, Global::GetBaudCode(9600), Global::P_ODD | Global::BIT_8 | Global::STOP_2), 0);
    QCOMPARE(PComm::sio_ioctl(1, baudCode, mode), result);
    QCOMPARE(pty.Master().Parity(), parity);
    QCOMPARE(pty.Master().StopBits(), stopBits);
    QCOMPARE(PComm::sio_getbaud(1), result == 0 ? Global::BaudRateOfCode(baudCode) : 9600L);
    PComm::sio_close(1);
}

void tst_PComm::everyRateOfTheTableOpens_data()
{
    QTest::addColumn<int>("rate");
    for (const Global::CodeRow &row : Global::BaudCodeTable())
        QTest::addRow("%s", qPrintable(row.Name)) << row.Name.toInt();
}

void tst_PComm::everyRateOfTheTableOpens()
{
    QFETCH(int, rate);
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    RealChannel ch;
    PComm::RefreshPortMap();
    QCOMPARE(ch.comm.OpenComm(1, rate, 0, 0), cComm::OpenOk);
    QCOMPARE(PComm::sio_getbaud(1), long(rate));
    // The master knows the standard rates by name; 7200 is set as a custom one.
    const long seen = pty.Master().BaudRate();
    if (seen != 0)
        QCOMPARE(seen, long(rate));
    ch.comm.CloseComm();
}

void tst_PComm::sentBytesArrive()
{
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    RealChannel ch;
    PComm::RefreshPortMap();
    QCOMPARE(ch.comm.OpenComm(1, 9600, 0, 0), cComm::OpenOk);
    QSignalSpy onSend(&ch.comm, &cComm::OnSend);

    ch.comm.SendData(Request);
    QCOMPARE(onSend.count(), 1);
    QCOMPARE(pty.ReadMaster(Request.size(), Generous), Request);
    // The send time-out is in force only during the write.
    long timeout = 0;
    PComm::sio_GetWriteTimeouts(1, timeout);
    QCOMPARE(timeout, 100L);
    ch.comm.CloseComm();
}

void tst_PComm::answerRaisesOnCommAfterQuietGap()
{
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    RealChannel ch;
    PComm::RefreshPortMap();
    QCOMPARE(ch.comm.OpenComm(1, 9600, 0, 0), cComm::OpenOk);
    QSignalSpy onComm(&ch.comm, &cComm::OnComm);

    QElapsedTimer sinceWrite;
    sinceWrite.start();
    QVERIFY(pty.Master().Write(Answer));
    QVERIFY(onComm.wait(Generous));
    // The answer ends only after more than 100 ms without new bytes.
    QCOMPARE_GT(sinceWrite.elapsed(), 100);
    QCOMPARE(ch.comm.GetData(), Answer);
    QCOMPARE(onComm.count(), 1);
    ch.comm.CloseComm();
}

void tst_PComm::readSeesBytesWithoutEventLoop()
{
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    PComm::RefreshPortMap();
    QCOMPARE(PComm::sio_open(1), PComm::SIO_OK);
    QVERIFY(pty.Master().Write(Answer));

    // No event is processed here: only the read itself may collect the bytes.
    ByteArray got;
    const QDeadlineTimer deadline(Generous);
    std::uint8_t buffer[cComm::ReadChunkSize];
    while (got.size() < Answer.size() && !deadline.hasExpired()) {
        const int n = PComm::sio_read(1, buffer, 3);
        QVERIFY(n >= 0 && n <= 3);
        got.insert(got.end(), buffer, buffer + n);
    }
    QCOMPARE(got, Answer);
    QCOMPARE(PComm::sio_read(1, buffer, cComm::ReadChunkSize), 0);
    PComm::sio_close(1);
    QVERIFY(PComm::sio_read(1, buffer, cComm::ReadChunkSize) <= 0);
}

void tst_PComm::portHeldElsewhereIsNotListed()
{
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    RealChannel ch;
    QVERIFY(listed(ch.comm, 1));

    QSerialPort other;
    other.setPortName(pty.SlavePath());
    QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    QVERIFY(!listed(ch.comm, 1));
    QCOMPARE(ch.comm.OpenComm(1, 9600, 0, 0), cComm::OpenFailed);

    other.close();
    QVERIFY(listed(ch.comm, 1));
    QCOMPARE(ch.comm.OpenComm(1, 9600, 0, 0), cComm::OpenOk);
    ch.comm.CloseComm();
}

void tst_PComm::hangUpWhileOpen()
{
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    RealChannel ch;
    PComm::RefreshPortMap();
    QCOMPARE(ch.comm.OpenComm(1, 9600, 0, 0), cComm::OpenOk);
    QSignalSpy onSend(&ch.comm, &cComm::OnSend);

    pty.Master().Close();
    std::uint8_t buffer[cComm::ReadChunkSize];
    QVERIFY(PComm::sio_read(1, buffer, cComm::ReadChunkSize) <= 0);
    // Polling goes on against the dead line; a few ticks of the real timer.
    QSignalSpy ticks(&ch.timer, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, Generous);
    QVERIFY(PComm::sio_write(1, Request.data(), int(Request.size())) < 0);
    ch.comm.SendData(Request);
    QCOMPARE(onSend.count(), 1);
    QCOMPARE(ch.comm.DataLen(), 0);
    QVERIFY(ch.comm.PortOpen());

    ch.comm.CloseComm();
    QVERIFY(!ch.comm.PortOpen());

    // A new line on the same number opens as usual.
    PtyPair again;
    QVERIFY2(again.IsOpen(), qPrintable(again.ErrorString()));
    PComm::RefreshPortMap();
    QCOMPARE(ch.comm.OpenComm(1, 9600, 0, 0), cComm::OpenOk);
    ch.comm.SendData(Request);
    QCOMPARE(again.ReadMaster(Request.size(), Generous), Request);
    ch.comm.CloseComm();
}

QTEST_GUILESS_MAIN(tst_PComm)
#include "tst_pcomm.moc"
