// The Windows serial back end on real COM ports. Run under Wine by
// packaging/windows/test.sh, which maps two COM ports to module simulators on
// pseudo-terminals: HTX7520_TEST_COM answers at 9600 8N1, and
// HTX7520_TEST_HANGUP_COM closes its line at the first request, as an
// adapter pulled out does.
#include "framecodec.h"
#include "global.h"
#include "pcomm.h"
#include "portmap.h"
#include "systemport.h"
#include "winserialbackend.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <windows.h>

#include <algorithm>

using namespace PComm;

namespace {

constexpr std::chrono::milliseconds Generous{5000}; // waits end as soon as the event comes
constexpr std::chrono::milliseconds PollStep{10};
// CH1 at station 1, and the length of its answer.
const ByteArray Request{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
constexpr int AnswerLength = 7;
// No such port on a test machine.
constexpr int AbsentPort = 250;
const int Mode8N1 = Global::BIT_8 | Global::STOP_1 | Global::P_NONE;

} // namespace

// The COM port that packaging/windows/test.sh mapped to a simulator; the
// test is skipped where none is.
#define REQUIRE_PORT(port, variable)                                                                    \
    const int port = qEnvironmentVariableIntValue(variable);                                           \
    if (port <= 0)                                                                                     \
        QSKIP(variable " names no COM port (packaging/windows/test.sh maps one to the simulator)")

class tst_WinSerialBackend : public QObject
{
    Q_OBJECT

private slots:
    void openFailureReasons_data();
    void openFailureReasons();
    void absentPortIsMissing();
    void secondOpenIsRefusedAsInUse();
    void requestAndAnswer();
    void badLineSettingsAreRefused();
    void rtsBelongsToHardwareFlowControl();
    void closedLineIsALostDevice();
    void portsListedWithTheirNumbers();
    void networkPortsTakeNumbersFromTheTop();

private:
    PortMap m_ports;
};

void tst_WinSerialBackend::openFailureReasons_data()
{
    QTest::addColumn<unsigned long>("error");
    QTest::addColumn<OpenFailure::Reason>("reason");
    // Windows gives a port to one holder: another program's hold shows as
    // access denied, which is "in use", not a missing right.
    QTest::newRow("access denied") << 5ul << OpenFailure::Reason::Busy;
    QTest::newRow("sharing violation") << 32ul << OpenFailure::Reason::Busy;
    QTest::newRow("no such port") << 2ul << OpenFailure::Reason::Missing;
    QTest::newRow("path not found") << 3ul << OpenFailure::Reason::Missing;
    QTest::newRow("adapter gone") << 1167ul << OpenFailure::Reason::Missing;
    QTest::newRow("general failure") << 31ul << OpenFailure::Reason::Other;
}

void tst_WinSerialBackend::openFailureReasons()
{
    QFETCH(unsigned long, error);
    QFETCH(OpenFailure::Reason, reason);
    const OpenFailure failure = WinSerialBackend::FailureOf(QStringLiteral("COM3"), error);
    QCOMPARE(failure.reason, reason);
    QCOMPARE(failure.device, QStringLiteral("COM3"));
    QVERIFY(!failure.systemText.isEmpty());
}

void tst_WinSerialBackend::absentPortIsMissing()
{
    WinSerialBackend backend(m_ports);
    QCOMPARE(backend.Open(AbsentPort), SIO_OPENFAIL);
    QCOMPARE(backend.LastOpenFailure().reason, OpenFailure::Reason::Missing);
    QCOMPARE(backend.LastOpenFailure().device, QStringLiteral("COM%1").arg(AbsentPort));
    QCOMPARE(backend.Read(AbsentPort, nullptr, 0), SIO_BADPORT);
}

void tst_WinSerialBackend::secondOpenIsRefusedAsInUse()
{
    REQUIRE_PORT(port, "HTX7520_TEST_COM");
    WinSerialBackend backend(m_ports);
    QCOMPARE(backend.Open(port), SIO_OK);
    QCOMPARE(backend.Open(port), SIO_OPENFAIL);
    QCOMPARE(backend.LastOpenFailure().reason, OpenFailure::Reason::Busy);
    QCOMPARE(backend.Close(port), SIO_OK);
    QCOMPARE(backend.Close(port), SIO_BADPORT);
    QCOMPARE(backend.Open(port), SIO_OK);
    QVERIFY(!backend.LastOpenFailure().Failed());
}

void tst_WinSerialBackend::requestAndAnswer()
{
    REQUIRE_PORT(port, "HTX7520_TEST_COM");
    WinSerialBackend backend(m_ports);
    QCOMPARE(backend.Open(port), SIO_OK);
    QCOMPARE(backend.Ioctl(port, Global::GetBaudCode(9600), Mode8N1), SIO_OK);
    QCOMPARE(backend.GetBaud(port), 9600L);
    // A pseudo-terminal behind Wine has no modem lines: no failure.
    QCOMPARE(backend.SetDtr(port, 1), SIO_OK);
    QCOMPARE(backend.SetRts(port, 1), SIO_OK);

    std::uint8_t answer[64] = {};
    // Nothing asked, nothing there: the read returns at once with none.
    QCOMPARE(backend.Read(port, answer, sizeof answer), 0);
    QCOMPARE(backend.Write(port, Request.data(), static_cast<int>(Request.size())), static_cast<int>(Request.size()));
    int got = 0;
    const QDeadlineTimer deadline(Generous);
    while (got < AnswerLength && !deadline.hasExpired()) {
        const int n = backend.Read(port, answer + got, static_cast<int>(sizeof answer) - got);
        QVERIFY2(n >= 0, qPrintable(QStringLiteral("read failed: %1").arg(n)));
        got += n;
        QTest::qWait(static_cast<int>(PollStep.count()));
    }
    QCOMPARE(got, AnswerLength);
    const ByteArray frame(answer, answer + got);
    QVERIFY(Module1::CheckCRC(frame, AnswerLength));
    QCOMPARE(Module1::GetHEXString(ByteArray(frame.begin(), frame.begin() + 3)), QStringLiteral("01 03 02"));
}

void tst_WinSerialBackend::badLineSettingsAreRefused()
{
    REQUIRE_PORT(port, "HTX7520_TEST_COM");
    WinSerialBackend backend(m_ports);
    QCOMPARE(backend.Open(port), SIO_OK);
    constexpr int NoSuchParity = 0x30;
    QCOMPARE(backend.Ioctl(port, Global::NoBaudCode, Mode8N1), SIO_BADPARM);
    QCOMPARE(backend.Ioctl(port, Global::GetBaudCode(9600), NoSuchParity), SIO_BADPARM);
    QCOMPARE(backend.SetWriteTimeouts(port, -1), SIO_BADPARM);
    long ms = 0;
    QCOMPARE(backend.SetWriteTimeouts(port, 250), SIO_OK);
    QCOMPARE(backend.GetWriteTimeouts(port, ms), SIO_OK);
    QCOMPARE(ms, 250L);
}

void tst_WinSerialBackend::rtsBelongsToHardwareFlowControl()
{
    REQUIRE_PORT(port, "HTX7520_TEST_COM");
    WinSerialBackend backend(m_ports);
    QCOMPARE(backend.Open(port), SIO_OK);
    QCOMPARE(backend.FlowCtrl(port, FlowCtsRts), SIO_OK);
    QCOMPARE(backend.SetRts(port, 1), SIO_OUTCONTROL);
    QCOMPARE(backend.SetDtr(port, 1), SIO_OK);
    QCOMPARE(backend.FlowCtrl(port, 0), SIO_OK);
    QCOMPARE(backend.SetRts(port, 1), SIO_OK);
}

// The simulator closes its pseudo-terminal instead of answering: Wine's port
// then fails as a Windows driver does for an unplugged adapter.
void tst_WinSerialBackend::closedLineIsALostDevice()
{
    REQUIRE_PORT(port, "HTX7520_TEST_HANGUP_COM");
    WinSerialBackend backend(m_ports);
    QCOMPARE(backend.Open(port), SIO_OK);
    QCOMPARE(backend.Ioctl(port, Global::GetBaudCode(9600), Mode8N1), SIO_OK);
    QCOMPARE(backend.Write(port, Request.data(), static_cast<int>(Request.size())), static_cast<int>(Request.size()));
    std::uint8_t buffer[64] = {};
    int result = 0;
    const QDeadlineTimer deadline(Generous);
    while (result >= 0 && !deadline.hasExpired()) {
        result = backend.Read(port, buffer, sizeof buffer);
        QTest::qWait(static_cast<int>(PollStep.count()));
    }
    QCOMPARE(result, SIO_NODEVICE);
    // The number stays taken until the channel closes it.
    QCOMPARE(backend.Write(port, Request.data(), static_cast<int>(Request.size())), SIO_NODEVICE);
    QCOMPARE(backend.GetBaud(port), 0L);
    QCOMPARE(backend.Close(port), SIO_OK);
}

void tst_WinSerialBackend::portsListedWithTheirNumbers()
{
    REQUIRE_PORT(port, "HTX7520_TEST_COM");
    const QString name = QStringLiteral("COM%1").arg(port);
    const std::vector<SystemPort> present = SystemPort::Present();
    QVERIFY(std::any_of(present.begin(), present.end(), [&](const SystemPort &p) { return p.path == name; }));
    m_ports.Refresh();
    QCOMPARE(m_ports.DevicePath(port), name);
    QVERIFY(m_ports.Description(port).startsWith(name));
}

// A COM port's number is its name; serial device servers take the numbers the
// port list tries last, and keep them when the list is taken again.
void tst_WinSerialBackend::networkPortsTakeNumbersFromTheTop()
{
    const QString first = QStringLiteral("tcp://192.0.2.1:4001");
    const QString second = QStringLiteral("tcp://192.0.2.2:4001");
    const SystemPort com3{QStringLiteral("COM3"), QStringLiteral("COM3"), QStringLiteral("\\Device\\Serial2"), {}, {}};
    PortMap ports;
    ports.Refresh({com3});
    QCOMPARE(ports.Add(first), 100);
    QCOMPARE(ports.Add(second), 99);
    QCOMPARE(ports.Add(first), 100);
    ports.Refresh({com3});
    QCOMPARE(ports.DevicePath(3), QStringLiteral("COM3"));
    QCOMPARE(ports.DevicePath(99), second);
    QCOMPARE(ports.DevicePath(100), first);
    QCOMPARE(ports.DevicePath(98), QStringLiteral("COM98"));
    QCOMPARE(ports.Add(QStringLiteral("COM7")), 7);
    QCOMPARE(ports.DevicePath(99), second);
}

QTEST_GUILESS_MAIN(tst_WinSerialBackend)
#include "tst_winserialbackend.moc"
