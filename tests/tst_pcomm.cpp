#include "bytearraytesting.h"
#include "ccomm.h"
#include "framecodec.h"
#include "global.h"
#include "pcomm.h"
#include "portmap.h"
#include "ptypair.h"
#include "systemport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <grp.h>
#include <unistd.h>

namespace {

// The file's group may read and write it, and is not root's: the group of a
// serial device (dialout) as udev sets it.
bool groupMayUse(const QString &path)
{
    if (::getuid() == 0) {
        const struct group *dialout = ::getgrnam("dialout");
        if (!dialout || ::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), dialout->gr_gid) != 0)
            return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                           | QFileDevice::WriteGroup);
}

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

    // Stops the running timer; from then on the test delivers each tick.
    void tickByHand() { timer.stop(); }
    void tick() { QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection); }
};

// How many of this process's descriptors are open on the device. A hung-up
// pseudo-terminal's node is gone: the kernel then names it "(deleted)".
int descriptorsOn(const QString &device)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    const QString deleted = device + QStringLiteral(" (deleted)");
    int count = 0;
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[PATH_MAX] = {};
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        const QString name = QString::fromLocal8Bit(target, n > 0 ? n : 0);
        if (name == device || name == deleted)
            ++count;
    }
    return count;
}

// Counts the activations of serial ports' descriptor notifiers, as the event
// loop delivers them, while it lives.
class SerialNotifications : public QObject
{
public:
    SerialNotifications() { QCoreApplication::instance()->installEventFilter(this); }
    ~SerialNotifications() override { QCoreApplication::instance()->removeEventFilter(this); }

    int Count = 0;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::SockAct && qobject_cast<QSerialPort *>(receiver->parent()))
            ++Count;
        return false;
    }
};

// "ttyUSB0", "ttyUSB0@link" (a serial/by-id link), "ttyUSB0#serial" or both,
// "ttyUSB0@link#serial": a device as the system would list it.
SystemPort fabricated(const QString &listed)
{
    static const QRegularExpression form(QStringLiteral("^([^@#]+)(?:@([^#]+))?(?:#(.+))?$"));
    const QRegularExpressionMatch m = form.match(listed);
    SystemPort port;
    port.name = m.captured(1);
    port.path = QStringLiteral("/dev/") + port.name;
    port.description = QStringLiteral("adapter ") + listed;
    if (m.hasCaptured(2))
        port.byIdLink = QStringLiteral("/dev/serial/by-id/") + m.captured(2);
    if (m.hasCaptured(3))
        port.serialNumber = m.captured(3);
    return port;
}

// A device name, a full path, or "" for a number whose adapter is away.
QString expectedPath(const QString &entry)
{
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('/')) || entry.contains(QLatin1String("://")))
        return entry;
    return QStringLiteral("/dev/") + entry;
}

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
    void lostPortAtTheLayer();

    void openFailureReasons_data();
    void openFailureReasons();
    void permissionAdviceNamesAGroupThatHelps();
    void openFailureOfSystemError_data();
    void openFailureOfSystemError();

    void numbersStayWithTheirAdapters_data();
    void numbersStayWithTheirAdapters();
    void byIdLinksLeadToTheirDevices();
};

void tst_PComm::init()
{
    // Each test lays out its own ports; none sees the previous test's map or
    // a port that a failed test left open.
    qunsetenv(PortMap::EnvVar);
    for (int port = 1; port <= cComm::PortListSize; ++port)
        PComm::sio_close(port);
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

// The other side of the pseudo-terminal closes: the same hang-up an unplugged
// USB adapter gives. The first poll tick after it lets go of the device, tells
// the owner once, and leaves nothing behind that keeps the event loop busy.
void tst_PComm::hangUpWhileOpen()
{
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    const QString device = pty.SlavePath();
    RealChannel ch;
    PComm::RefreshPortMap();
    QCOMPARE(ch.comm.OpenComm(1, 9600, 0, 0), cComm::OpenOk);
    ch.tickByHand();
    QSignalSpy onLost(&ch.comm, &cComm::OnLost);
    QSignalSpy onSend(&ch.comm, &cComm::OnSend);
    ch.tick();
    QCOMPARE(onLost.count(), 0);

    pty.Master().Close();
    QCOMPARE(descriptorsOn(device), 1);
    ch.tick();
    QCOMPARE(onLost.count(), 1);
    QVERIFY(!ch.comm.PortOpen());
    QCOMPARE(descriptorsOn(device), 0);

    constexpr int Turns = 200;
    SerialNotifications notifications;
    for (int turn = 0; turn < Turns; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(notifications.Count, 0);

    ch.tick();
    ch.tick();
    QCOMPARE(onLost.count(), 1);
    // Nothing is sent on the dead line, and nothing claims it was.
    ch.comm.SendData(Request);
    QCOMPARE(onSend.count(), 0);
    QVERIFY(PComm::sio_write(1, Request.data(), int(Request.size())) < 0);

    // A new line on the same number opens as usual.
    PtyPair again;
    QVERIFY2(again.IsOpen(), qPrintable(again.ErrorString()));
    PComm::RefreshPortMap();
    QCOMPARE(ch.comm.OpenComm(1, 9600, 0, 0), cComm::OpenOk);
    ch.comm.SendData(Request);
    QCOMPARE(onSend.count(), 1);
    QCOMPARE(again.ReadMaster(Request.size(), Generous), Request);
    ch.tick();
    QCOMPARE(onLost.count(), 1);
    ch.comm.CloseComm();
}

// Below the channel: once the device is gone, every call on the number says
// so with its own code until the number is closed.
void tst_PComm::lostPortAtTheLayer()
{
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    PComm::RefreshPortMap();
    QCOMPARE(PComm::sio_open(1), PComm::SIO_OK);
    pty.Master().Close();

    std::uint8_t buffer[cComm::ReadChunkSize];
    QCOMPARE(PComm::sio_write(1, Request.data(), int(Request.size())), PComm::SIO_NODEVICE);
    QCOMPARE(descriptorsOn(pty.SlavePath()), 0);
    QCOMPARE(PComm::sio_read(1, buffer, cComm::ReadChunkSize), PComm::SIO_NODEVICE);
    QCOMPARE(PComm::sio_ioctl(1, Global::GetBaudCode(9600), Global::BIT_8), PComm::SIO_NODEVICE);
    QCOMPARE(PComm::sio_getbaud(1), 0L);
    QCOMPARE(PComm::sio_close(1), PComm::SIO_OK);
    QCOMPARE(PComm::sio_read(1, buffer, cComm::ReadChunkSize), PComm::SIO_BADPORT);
}

void tst_PComm::openFailureReasons_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("reason");

    using Reason = OpenFailure::Reason;
    QTest::newRow("opens") << "opens" << int(Reason::None);
    QTest::newRow("no such device") << "missing" << int(Reason::Missing);
    QTest::newRow("number maps to no device") << "unmapped" << int(Reason::Missing);
    // QSerialPort's lock file refuses it, root or not.
    QTest::newRow("held by another program") << "held" << int(Reason::Busy);
    QTest::newRow("already open in this program") << "open here" << int(Reason::Busy);
}

// Through the channel on the real library layer, as the window sees it.
void tst_PComm::openFailureReasons()
{
    QFETCH(QString, situation);
    QFETCH(int, reason);

    const QString missing = QStringLiteral("/dev/htx7520-missing");
    if (situation == QLatin1String("missing"))
        qputenv(PortMap::EnvVar, missing.toLocal8Bit());
    PtyPair pty;
    QVERIFY2(pty.IsOpen(), qPrintable(pty.ErrorString()));
    RealChannel ch;
    PComm::RefreshPortMap();
    int port = 1;
    QString device = pty.SlavePath();
    QSerialPort other;
    if (situation == QLatin1String("missing")) {
        port = 2;
        device = missing;
    } else if (situation == QLatin1String("unmapped")) {
        port = PComm::Ports().Count() + 1;
        device.clear();
    } else if (situation == QLatin1String("held")) {
        other.setPortName(pty.SlavePath());
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    } else if (situation == QLatin1String("open here")) {
        QCOMPARE(PComm::sio_open(port), PComm::SIO_OK);
    }

    const bool opens = reason == int(OpenFailure::Reason::None);
    QCOMPARE(ch.comm.OpenComm(port, 9600, 0, 0), opens ? cComm::OpenOk : cComm::OpenFailed);
    const OpenFailure failure = ch.comm.LastOpenFailure();
    QCOMPARE(int(failure.reason), reason);
    QCOMPARE(failure.device, opens ? QString() : device);
    QCOMPARE(failure.systemText.isEmpty(), opens);
    QVERIFY(failure.group.isEmpty());
    // Listing the ports opens every number, and leaves the reason alone.
    listedPorts(ch.comm);
    QCOMPARE(ch.comm.LastOpenFailure(), failure);
    ch.comm.CloseComm();
    PComm::sio_close(port);
}

// The permission advice names the device's group only where joining it
// gives access: not a group without read and write on the device, nor root's.
void tst_PComm::permissionAdviceNamesAGroupThatHelps()
{
    QTemporaryFile device;
    QVERIFY(device.open());
    QVERIFY(device.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(OpenFailure::OwningGroup(device.fileName()).isEmpty());
    QVERIFY(groupMayUse(device.fileName()));
    QCOMPARE(OpenFailure::OwningGroup(device.fileName()), QFileInfo(device.fileName()).group());
    if (::getuid() != 0)
        QSKIP("only root gives a file to root's group");
    QCOMPARE(::chown(QFile::encodeName(device.fileName()).constData(), static_cast<uid_t>(-1), 0), 0);
    QVERIFY(OpenFailure::OwningGroup(device.fileName()).isEmpty());
}

void tst_PComm::openFailureOfSystemError_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("reason");

    using Reason = OpenFailure::Reason;
    QTest::newRow("EACCES") << EACCES << int(Reason::PermissionDenied);
    QTest::newRow("EPERM") << EPERM << int(Reason::PermissionDenied);
    QTest::newRow("EBUSY, opened exclusively elsewhere") << EBUSY << int(Reason::Busy);
    QTest::newRow("EAGAIN") << EAGAIN << int(Reason::Busy);
    QTest::newRow("ENOENT") << ENOENT << int(Reason::Missing);
    QTest::newRow("ENODEV, node left by an unplugged adapter") << ENODEV << int(Reason::Missing);
    QTest::newRow("ENXIO") << ENXIO << int(Reason::Missing);
    QTest::newRow("EIO") << EIO << int(Reason::Other);
    QTest::newRow("ENOTTY, not a terminal") << ENOTTY << int(Reason::Other);
}

// Root may open any device, so a refused permission is shown from the error
// number, on a file whose group is known.
void tst_PComm::openFailureOfSystemError()
{
    QFETCH(int, error);
    QFETCH(int, reason);

    QTemporaryFile device;
    QVERIFY(device.open());
    QVERIFY(groupMayUse(device.fileName()));
    const OpenFailure failure = OpenFailure::FromError(device.fileName(), error);
    QCOMPARE(int(failure.reason), reason);
    QCOMPARE(failure.device, device.fileName());
    QCOMPARE(failure.systemText, QString::fromLocal8Bit(std::strerror(error)));
    const bool denied = reason == int(OpenFailure::Reason::PermissionDenied);
    QCOMPARE(failure.group, denied ? QFileInfo(device.fileName()).group() : QString());
    QVERIFY(!failure.group.isEmpty() || !denied);
    QVERIFY(OpenFailure::OwningGroup(device.fileName() + QStringLiteral(".gone")).isEmpty());
}

void tst_PComm::numbersStayWithTheirAdapters_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QList<QStringList>>("listings");
    QTest::addColumn<QList<QStringList>>("numbering");

    using Steps = QList<QStringList>;
    QTest::newRow("first listing in natural order")
        << "" << Steps{{"ttyUSB10@A", "ttyACM0", "ttyUSB9@B", "ttyS1"}}
        << Steps{{"ttyS1", "ttyUSB9", "ttyUSB10", "ttyACM0"}};
    QTest::newRow("adapter back under another name, known by its link")
        << "" << Steps{{"ttyS0", "ttyUSB0@A", "ttyUSB1@B"}, {"ttyS0", "ttyUSB1@B"}, {"ttyS0", "ttyUSB1@B", "ttyUSB2@A"}}
        << Steps{{"ttyS0", "ttyUSB0", "ttyUSB1"}, {"ttyS0", "", "ttyUSB1"}, {"ttyS0", "ttyUSB2", "ttyUSB1"}};
    QTest::newRow("adapter back under another name, known by its serial number")
        << "" << Steps{{"ttyUSB0#S1", "ttyUSB1#S2"}, {"ttyUSB1#S2"}, {"ttyUSB0#S1", "ttyUSB1#S2"}, {"ttyUSB1#S2", "ttyUSB2#S1"}}
        << Steps{{"ttyUSB0", "ttyUSB1"}, {"", "ttyUSB1"}, {"ttyUSB0", "ttyUSB1"}, {"ttyUSB2", "ttyUSB1"}};
    // The new adapter took the freed name: the away adapter's number must
    // not open it.
    QTest::newRow("new adapter takes neither the number nor the name of an away one")
        << "" << Steps{{"ttyUSB0@A"}, {"ttyUSB0@C"}, {"ttyUSB0@C", "ttyUSB1@A"}}
        << Steps{{"ttyUSB0"}, {"", "ttyUSB0"}, {"ttyUSB1", "ttyUSB0"}};
    QTest::newRow("new adapters after the known ones, in natural order")
        << "" << Steps{{"ttyUSB5@A"}, {"ttyACM0@C", "ttyUSB5@A", "ttyUSB1@B"}}
        << Steps{{"ttyUSB5"}, {"ttyUSB5", "ttyUSB1", "ttyACM0"}};
    // Both ports carry the adapter's serial number; their links tell them
    // apart.
    QTest::newRow("ports of a two-port adapter back in the other order")
        << "" << Steps{{"ttyUSB0@X-if00#S", "ttyUSB1@X-if01#S"}, {}, {"ttyUSB2@X-if01#S", "ttyUSB3@X-if00#S"}}
        << Steps{{"ttyUSB0", "ttyUSB1"}, {"", ""}, {"ttyUSB3", "ttyUSB2"}};
    // Listed before udev made its link, the adapter first looks new.
    QTest::newRow("adapter's link made after the listing")
        << "" << Steps{{"ttyUSB0@A"}, {"ttyUSB1"}, {"ttyUSB1@A"}}
        << Steps{{"ttyUSB0"}, {"", "ttyUSB1"}, {"ttyUSB1", ""}};
    QTest::newRow("board ports and adapters without identity by name")
        << "" << Steps{{"ttyS0", "ttyUSB0"}, {"ttyS0"}, {"ttyS0", "ttyUSB0"}}
        << Steps{{"ttyS0", "ttyUSB0"}, {"ttyS0", ""}, {"ttyS0", "ttyUSB0"}};
    QTest::newRow("named ports first")
        << "/tmp/htx-sim, /dev/htx-other" << Steps{{"ttyS0", "ttyUSB0@A"}, {"ttyS0"}, {"ttyS0", "ttyUSB3@A"}}
        << Steps{{"/tmp/htx-sim", "/dev/htx-other", "ttyS0", "ttyUSB0"},
                 {"/tmp/htx-sim", "/dev/htx-other", "ttyS0", ""},
                 {"/tmp/htx-sim", "/dev/htx-other", "ttyS0", "ttyUSB3"}};
    // "+path": a port the user adds after the listing.
    QTest::newRow("added ports after the listed ones, kept across listings")
        << "" << Steps{{"ttyS0", "+/dev/custom", "+tcp://192.0.2.7:4001"}, {"ttyS0", "ttyUSB0@A"}, {"ttyUSB0@A"}}
        << Steps{{"ttyS0", "/dev/custom", "tcp://192.0.2.7:4001"},
                 {"ttyS0", "/dev/custom", "tcp://192.0.2.7:4001", "ttyUSB0"},
                 {"", "/dev/custom", "tcp://192.0.2.7:4001", "ttyUSB0"}};
    // A program handed a path maps it before any listing of the system.
    QTest::newRow("port added before the first listing keeps its number")
        << "" << Steps{{"+/dev/custom"}, {"ttyS0", "ttyUSB0@A"}}
        << Steps{{"/dev/custom"}, {"/dev/custom", "ttyS0", "ttyUSB0"}};
    QTest::newRow("adding a listed port gives its number")
        << "" << Steps{{"ttyS0", "ttyUSB0@A", "+/dev/ttyUSB0"}} << Steps{{"ttyS0", "ttyUSB0"}};
    QTest::newRow("added port listed later is not listed twice")
        << "" << Steps{{"+/dev/ttyUSB0"}, {"ttyUSB0@A", "ttyS0"}} << Steps{{"/dev/ttyUSB0"}, {"/dev/ttyUSB0", "ttyS0"}};
    // Device servers named there come after the system's ports, and keep
    // their numbers when adapters come later.
    QTest::newRow("named device servers after the system ports")
        << "tcp://192.0.2.7:4001, /tmp/htx-sim, tcp://[2001:db8::7]:4002"
        << Steps{{"ttyS0"}, {"ttyS0", "ttyUSB0@A"}}
        << Steps{{"/tmp/htx-sim", "ttyS0", "tcp://192.0.2.7:4001", "tcp://[2001:db8::7]:4002"},
                 {"/tmp/htx-sim", "ttyS0", "tcp://192.0.2.7:4001", "tcp://[2001:db8::7]:4002", "ttyUSB0"}};
    QTest::newRow("a device server named and added is one port")
        << "tcp://192.0.2.7:4001" << Steps{{"ttyS0", "+tcp://192.0.2.7:4001", "+tcp://192.0.2.8:4001"}}
        << Steps{{"ttyS0", "tcp://192.0.2.7:4001", "tcp://192.0.2.8:4001"}};
    QTest::newRow("named system port listed once")
        << "/dev/ttyUSB0" << Steps{{"ttyS0", "ttyUSB0@A"}} << Steps{{"/dev/ttyUSB0", "ttyS0"}};
}

void tst_PComm::numbersStayWithTheirAdapters()
{
    QFETCH(QString, named);
    QFETCH(QList<QStringList>, listings);
    QFETCH(QList<QStringList>, numbering);

    if (!named.isEmpty())
        qputenv(PortMap::EnvVar, named.toLocal8Bit());
    PortMap map;
    for (qsizetype step = 0; step < listings.size(); ++step) {
        std::vector<SystemPort> present;
        QStringList added;
        for (const QString &listed : listings[step]) {
            if (listed.startsWith(u'+'))
                added << listed.mid(1);
            else
                present.push_back(fabricated(listed));
        }
        map.Refresh(present);
        for (const QString &path : added) {
            const int number = map.Add(path);
            QCOMPARE(map.DevicePath(number), path);
            QCOMPARE(map.Add(path), number);
        }

        const QStringList &expected = numbering[step];
        QStringList paths;
        for (int port = 1; port <= map.Count(); ++port)
            paths << map.DevicePath(port);
        QStringList expectedPaths;
        for (const QString &entry : expected)
            expectedPaths << expectedPath(entry);
        QVERIFY2(paths == expectedPaths, qPrintable(QStringLiteral("listing %1: %2").arg(step).arg(paths.join(u' '))));
        for (int port = 1; port <= map.Count(); ++port) {
            const QString path = map.DevicePath(port);
            QCOMPARE(map.Description(port).isEmpty(), path.isEmpty());
            QVERIFY(map.Description(port).startsWith(path));
            if (path.startsWith(QLatin1String("tcp://")))
                QCOMPARE(map.Description(port), path + QStringLiteral(": 网络串口"));
        }
    }
}

void tst_PComm::byIdLinksLeadToTheirDevices()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    QVERIFY(QDir(dev.path()).mkpath(QStringLiteral("serial/by-id")));
    QFile node(dev.filePath(QStringLiteral("ttyUSB0")));
    QVERIFY(node.open(QIODevice::WriteOnly));
    const QString links = dev.filePath(QStringLiteral("serial/by-id"));
    const QString link = links + QStringLiteral("/usb-FTDI_FT232R_A10K7B2C-if00-port0");
    // udev's links are relative; one left behind by a gone adapter leads nowhere.
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB0"), link));
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB7"), links + QStringLiteral("/usb-gone-if00-port0")));

    const QHash<QString, QString> found = SystemPort::ByIdLinks(links);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.value(QFileInfo(node.fileName()).canonicalFilePath()), link);
}

QTEST_GUILESS_MAIN(tst_PComm)
#include "tst_pcomm.moc"
