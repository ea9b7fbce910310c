// The real window against htx7520-sim behind a simulated serial device
// server, over a loopback TCP connection: adding the port, reading the
// module, losing the connection, and the failures a user is told of.
#include "simulatorprocess.h"

#include "ccomm.h"
#include "connectionpanel.h"
#include "frmmain.h"
#include "mainshell.h"
#include "networkaddress.h"
#include "networkportdialog.h"
#include "pcomm.h"
#include "portmap.h"
#include "showmessage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QRadioButton>
#include <QtTest>

#include <memory>

namespace {

// Upper bounds in milliseconds. QTRY_VERIFY_WITH_TIMEOUT ends as soon as its condition holds, so a
// larger value only delays a failing run.
constexpr int HandlingTimeoutMs = 10000;
constexpr int LossTimeoutMs = 10000;
constexpr int ChannelCount = 10;
using Problem = NetworkAddress::Problem;

// The last answer the simulator sent, from its --verbose log.
QStringList lastAnswer(const QByteArray &log)
{
    // The log arrives as one block of many lines, so the multiline option is needed for ^ and $ to
    // match at each line. A line with anything but hex digits and blanks after "out " is passed
    // over.
    static const QRegularExpression out(QStringLiteral("^htx7520-sim: out ([0-9A-F ]+)$"),
                                        QRegularExpression::MultilineOption);
    // Stays empty when no line matches. The split then gives an empty list, which the callers'
    // value() and size() calls can take.
    QString last;
    for (auto it = out.globalMatch(QString::fromLocal8Bit(log)); it.hasNext();)
        last = it.next().captured(1).trimmed();
    return last.split(u' ', Qt::SkipEmptyParts);
}

// A register of an answer in tenths of a degree, worked out here.
QString tenthsAt(const QStringList &answer, int position)
{
    // High byte first. A position past the end reads as an empty string and so counts as 0, which
    // is why the caller checks the answer's size before comparing values.
    const int raw = answer.value(position).toInt(nullptr, 16) * 256 + answer.value(position + 1).toInt(nullptr, 16);
    // Values from 0x8000 up are negative in two's complement: 00 FA is 250 and gives "25.0", FF F6
    // is 65526 - 65536 = -10 and gives "-1.0".
    return QString::asprintf("%.1f", (raw >= 0x8000 ? raw - 0x10000 : raw) / 10.0);
}

quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one. The number is read before
    // the local server is destroyed, and its destruction closes the port again.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

// Each test that needs the window starts its simulator or sets the port list variable first, then
// calls StartShell, and Open works on the window that left in m_shell. The dialog tests need
// neither. What the user would be told collects in m_messages through a sink set once for the
// whole run, so the counts hold only because StartShell and cleanup empty it. cleanup runs after
// every test and every data row.
class tst_TcpEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void readsTheModuleOverTcp();
    void connectionLossIsTold();
    void openFailuresAreTold_data();
    void openFailuresAreTold();
    void dialogChecksTheAddress_data();
    void dialogChecksTheAddress();
    void dialogTakesTheAllowance_data();
    void dialogTakesTheAllowance();
    void dialogOffersBothKinds();
    void readsTheModuleThroughAGateway();

private:
    MainShell &StartShell();
    // Needs StartShell first, since it uses m_shell unchecked. Returns whether the port is open
    // after the click.
    bool Open(std::int32_t port);

    // One directory for the whole run, removed with the test object. cleanup does not empty it, so
    // settings written by one test are still there for the next.
    QTemporaryDir m_settings;
    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<MainShell> m_shell;
    std::vector<MessageRecord> m_messages;
};

void tst_TcpEndToEnd::initTestCase()
{
    // Keeps the run away from the user's own settings. It must come before the first window,
    // because setPath does not affect QSettings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    SetMessageSink([this](const MessageRecord &record) { m_messages.push_back(record); });
}

void tst_TcpEndToEnd::cleanup()
{
    // The window goes before the simulator. The other way round, a port still open would lose its
    // server and report a loss. The messages are cleared after both, so nothing told during
    // teardown counts in the next test.
    m_shell.reset();
    m_simulator.reset();
    m_messages.clear();
    // Two tests set this variable. Left in place, it would carry their port over into the next
    // test's window.
    qunsetenv(PortMap::EnvVar);
}

MainShell &tst_TcpEndToEnd::StartShell()
{
    m_shell = std::make_unique<MainShell>();
    // Drops whatever was told while the window was being built, so the tests count only what
    // follows.
    m_messages.clear();
    return *m_shell;
}

bool tst_TcpEndToEnd::Open(std::int32_t port)
{
    frmMain &w = *m_shell->Form();
    // findData gives -1 for a port that is not listed, which leaves nothing selected.
    w.ComboPort->setCurrentIndex(w.ComboPort->findData(port));
    w.Combt->setCurrentIndex(w.Combt->findText(QStringLiteral("9600")));
    QTest::mouseClick(w.cmdOpenPort, Qt::LeftButton);
    // The click is delivered before mouseClick returns, so this reads the state right after the
    // button's handler, without waiting.
    return w.Comm()->PortOpen();
}

// Added from the menu, the port is listed with its number and tooltip,
// chosen, remembered; opened, the window says the line settings are the
// server's; all ten channels read are the simulator's.
void tst_TcpEndToEnd::readsTheModuleOverTcp()
{
    m_simulator = std::make_unique<SimulatorProcess>();
    // The address must match the one typed into Slaveaddr below, and --verbose supplies the log
    // lines that lastAnswer reads.
    QVERIFY2(m_simulator->StartOnTcp({QStringLiteral("--verbose"), QStringLiteral("--address"), QStringLiteral("7")}),
             m_simulator->err.constData());
    QVERIFY(m_simulator->device.startsWith(QStringLiteral("tcp://127.0.0.1:")));
    MainShell &shell = StartShell();
    frmMain &w = *shell.Form();

    const std::int32_t port = shell.AddNetworkPort(NetworkAddress::FromPath(m_simulator->device));
    QCOMPARE(w.ComboPort->currentData().toInt(), port);
    QCOMPARE(w.ComboPort->currentText(), QStringLiteral("COM%1").arg(port));
    QCOMPARE(w.ComboPort->itemData(w.ComboPort->currentIndex(), Qt::ToolTipRole).toString(),
             m_simulator->device + QStringLiteral(": 网络串口"));
    // Expects exactly one remembered port, so this must run before the gateway test, which adds
    // another through the same call. Qt Test runs the slots in the order they are declared.
    QCOMPARE(ConnectionPanel::RememberedNetworkPorts(), QStringList{m_simulator->device});
    // Taken before the port opens, to show after closing that the server's note has gone from the
    // tooltip again.
    const QString rateTip = w.Combt->toolTip();

    QVERIFY(Open(port));
    QVERIFY(w.MonitorText().contains(QStringLiteral("设备服务器上设置")));
    QVERIFY(w.Combt->toolTip().contains(QStringLiteral("设备服务器上设置")));
    QVERIFY(w.Parity->toolTip().contains(QStringLiteral("设备服务器上设置")));

    w.Slaveaddr->setText(QStringLiteral("7"));
    QSignalSpy handled(w.Timer1, &QTimer::timeout);
    // Drops the log up to here, so that lastAnswer can only find an answer sent after the click.
    m_simulator->err.clear();
    QTest::mouseClick(w.Command45, Qt::LeftButton);
    // Waits for the last channel's field to change from its single blank. The other nine are then
    // compared without a wait of their own.
    QTRY_VERIFY_WITH_TIMEOUT(w.PT_T[ChannelCount - 1]->text() != QStringLiteral(" "), HandlingTimeoutMs);
    const QStringList answer = lastAnswer(m_simulator->err);
    QCOMPARE(answer.value(0), QStringLiteral("07"));
    // Address, function and byte count, two bytes for each channel, and two of CRC: 3 + 20 + 2 =
    // 25.
    QCOMPARE(answer.size(), 3 + 2 * ChannelCount + 2);
    // The data starts at index 3, so channel 1 is at 3 and 4 and channel 10 at 21 and 22, just
    // before the CRC at 23 and 24.
    for (int channel = 1; channel <= ChannelCount; ++channel)
        QCOMPARE(w.PT_T[channel - 1]->text(), tenthsAt(answer, 2 * channel + 1));
    QVERIFY(m_messages.empty());

    QTest::mouseClick(w.cmdClosePort, Qt::LeftButton);
    QCOMPARE(w.Combt->toolTip(), rateTip);
}

// The server goes away under the open port (the simulator killed): as for
// an unplugged adapter, the port is closed and the user told once.
void tst_TcpEndToEnd::connectionLossIsTold()
{
    m_simulator = std::make_unique<SimulatorProcess>();
    QVERIFY2(m_simulator->StartOnTcp({}), m_simulator->err.constData());
    // Set before the window is built, so that the window lists the port. AddPort below then gives
    // the number to select it by.
    qputenv(PortMap::EnvVar, m_simulator->device.toLocal8Bit());
    MainShell &shell = StartShell();
    frmMain &w = *shell.Form();
    const std::int32_t port = PComm::AddPort(m_simulator->device);
    const QString rateTip = w.Combt->toolTip();
    QVERIFY(Open(port));

    m_simulator->process.kill();
    // The wait keeps the event loop running, which the window needs to notice the loss.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Comm()->PortOpen(), LossTimeoutMs);
    QCOMPARE(m_messages.size(), std::size_t{1});
    const QString lost = QStringLiteral("串口已断开: COM%1 (%2)").arg(port).arg(m_simulator->device);
    QVERIFY2(m_messages[0].Text.startsWith(lost), qPrintable(m_messages[0].Text));
    QVERIFY(m_messages[0].Text.contains(QStringLiteral("设备服务器")));
    // The monitor gets only the first part. The hint about the device server, checked above, is in
    // the message alone.
    QVERIFY(w.MonitorText().endsWith(lost + QStringLiteral("\r\n")));
    QVERIFY(w.cmdOpenPort->isEnabled());
    QCOMPARE(w.Combt->toolTip(), rateTip);
}

void tst_TcpEndToEnd::openFailuresAreTold_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("told");

    QTest::newRow("nothing listens") << QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort())
                                     << QStringLiteral("127.0.0.1 拒绝连接");
    // The address is wrong, yet the port is still listed under a number; only opening it fails.
    QTest::newRow("no such port number") << QStringLiteral("tcp://127.0.0.1:70000")
                                         << QStringLiteral("网络地址无效，应为 tcp://主机:端口 或 modbus-tcp://主机[:端口] (端口 1-65535)");
}

void tst_TcpEndToEnd::openFailuresAreTold()
{
    QFETCH(QString, path);
    QFETCH(QString, told);

    qputenv(PortMap::EnvVar, path.toLocal8Bit());
    MainShell &shell = StartShell();
    const std::int32_t port = PComm::AddPort(path);
    QVERIFY(shell.Form()->ComboPort->findData(port) >= 0);
    QVERIFY(!Open(port));
    QCOMPARE(m_messages.size(), std::size_t{1});
    const QString text = m_messages[0].Text;
    QVERIFY2(text.startsWith(QStringLiteral("COM%1 (%2) 无法打开").arg(port).arg(path)), qPrintable(text));
    QVERIFY2(text.contains(told), qPrintable(text));
}

void tst_TcpEndToEnd::dialogChecksTheAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("path");

    QTest::newRow("IPv4") << " 192.0.2.7 " << "4001" << int(Problem::None) << "tcp://192.0.2.7:4001";
    QTest::newRow("name") << "Moxa-Line1.local" << " 4002" << int(Problem::None) << "tcp://moxa-line1.local:4002";
    QTest::newRow("IPv6 in brackets") << "[::1]" << "950" << int(Problem::None) << "tcp://[::1]:950";
    // The host has a field of its own, so a bare IPv6 address is unambiguous here and gets its
    // brackets in the path. Written bare in a whole path, it is refused as a bad host.
    QTest::newRow("IPv6 bare") << "2001:db8::7" << "4001" << int(Problem::None) << "tcp://[2001:db8::7]:4001";
    QTest::newRow("no host") << "  " << "4001" << int(Problem::NoHost) << "";
    QTest::newRow("host with a blank") << "device server" << "4001" << int(Problem::BadHost) << "";
    QTest::newRow("address cut short") << "192.0.2" << "4001" << int(Problem::BadHost) << "";
    // The host field is not split at the colon, even though the port field agrees with it.
    QTest::newRow("host with a port") << "192.0.2.7:4001" << "4001" << int(Problem::BadHost) << "";
    QTest::newRow("no port") << "192.0.2.7" << "" << int(Problem::NoPort) << "";
    QTest::newRow("port 0") << "192.0.2.7" << "0" << int(Problem::BadPort) << "";
    // One above the highest port; the row before is one below the lowest.
    QTest::newRow("port too high") << "192.0.2.7" << "65536" << int(Problem::BadPort) << "";
    QTest::newRow("port not a number") << "192.0.2.7" << "40a1" << int(Problem::BadPort) << "";
}

// OK takes only an address; a wrong one is named in a message and the
// dialog stays open.
void tst_TcpEndToEnd::dialogChecksTheAddress()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(int, problem);
    QFETCH(QString, path);

    NetworkPortDialog dialog;
    dialog.show();
    dialog.HostEdit->setText(host);
    dialog.PortEdit->setText(port);
    dialog.accept();
    const bool accepted = problem == int(Problem::None);
    // Rejected is also the result of a dialog that has not been finished, so a refused accept()
    // leaves it as it was. The visibility check below shows that the dialog really stayed open.
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(dialog.Address().Path(), path);
    if (accepted) {
        QVERIFY(m_messages.empty());
        return;
    }
    QCOMPARE(m_messages.size(), std::size_t{1});
    QCOMPARE(m_messages[0].Text, NetworkPortDialog::ProblemText(NetworkAddress::Problem(problem)));
    // Without this, a problem that has no text would pass the comparison above as empty against
    // empty.
    QVERIFY(!m_messages[0].Text.isEmpty());
}

void tst_TcpEndToEnd::dialogTakesTheAllowance_data()
{
    QTest::addColumn<QString>("allowance");
    QTest::addColumn<QString>("path");

    QTest::newRow("blank: the default") << "" << "tcp://192.0.2.7:4001";
    // Blanks around the number are dropped, and the value becomes the path's timeout query. A
    // blank field leaves the query out.
    QTest::newRow("set") << " 800 " << "tcp://192.0.2.7:4001?timeout=800";
    QTest::newRow("not a number") << "8oo" << "";
    // One millisecond over the limit of 60000.
    QTest::newRow("beyond a minute") << "60001" << "";
}

// The network allowance goes with the address into the port's path; a wrong
// one is named and its field taken up again.
void tst_TcpEndToEnd::dialogTakesTheAllowance()
{
    QFETCH(QString, allowance);
    QFETCH(QString, path);

    NetworkPortDialog dialog;
    dialog.show();
    dialog.HostEdit->setText(QStringLiteral("192.0.2.7"));
    dialog.PortEdit->setText(QStringLiteral("4001"));
    dialog.AllowanceEdit->setText(allowance);
    dialog.accept();
    // A wrong allowance empties the whole path, although host and port are good.
    QCOMPARE(dialog.Address().Path(), path);
    if (!path.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(m_messages.empty());
        return;
    }
    QCOMPARE(m_messages.size(), std::size_t{1});
    QCOMPARE(m_messages[0].Text, NetworkPortDialog::ProblemText(Problem::BadTimeout));
    QCOMPARE(dialog.focusWidget(), dialog.AllowanceEdit);
}

// A gateway's port may be left blank: Modbus TCP's 502 is meant. A device
// server has no such port.
void tst_TcpEndToEnd::dialogOffersBothKinds()
{
    NetworkPortDialog dialog;
    dialog.show();
    QVERIFY(dialog.RawTcpButton->isChecked());
    dialog.HostEdit->setText(QStringLiteral("192.0.2.7"));
    // The port field is still empty here. The same fields become a complete address once the
    // gateway kind is chosen below.
    QCOMPARE(int(dialog.Address().Fault()), int(Problem::NoPort));
    dialog.ModbusTcpButton->click();
    // The 502 is only a placeholder. The field itself stays empty, and a typed port takes its
    // place, as 1502 does below.
    QCOMPARE(dialog.PortEdit->placeholderText(), QStringLiteral("502"));
    QCOMPARE(dialog.Address().Path(), QStringLiteral("modbus-tcp://192.0.2.7:502"));
    dialog.PortEdit->setText(QStringLiteral("1502"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Address().Path(), QStringLiteral("modbus-tcp://192.0.2.7:1502"));
    QVERIFY(m_messages.empty());
}

// The window through a Modbus TCP gateway: the values arrive, and the
// monitor shows the frames as they went over the network.
void tst_TcpEndToEnd::readsTheModuleThroughAGateway()
{
    m_simulator = std::make_unique<SimulatorProcess>();
    QVERIFY2(m_simulator->Start({QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--modbus-tcp"),
                                 QStringLiteral("0")}),
             m_simulator->err.constData());
    MainShell &shell = StartShell();
    frmMain &w = *shell.Form();
    // The address to connect to is read back from the simulator, not fixed here.
    const std::int32_t port = shell.AddNetworkPort(NetworkAddress::FromPath(m_simulator->device));
    QCOMPARE(w.ComboPort->itemData(w.ComboPort->currentIndex(), Qt::ToolTipRole).toString(),
             m_simulator->device + QStringLiteral(": Modbus TCP 网关"));
    QVERIFY(Open(port));
    QVERIFY(w.MonitorText().contains(QStringLiteral("Modbus TCP 端口")));
    // The line settings are the gateway's, and the window says so.
    QVERIFY(w.MonitorText().contains(QStringLiteral("在网关上设置")));
    // The two kinds of server have their own wording, and the device server's must not show up for
    // a gateway.
    QVERIFY(!w.MonitorText().contains(QStringLiteral("设备服务器")));
    QVERIFY(w.Combt->toolTip().contains(QStringLiteral("在网关上设置")));

    w.Slaveaddr->setText(QStringLiteral("7"));
    QTest::mouseClick(w.Command45, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.PT_T[ChannelCount - 1]->text() != QStringLiteral(" "), HandlingTimeoutMs);
    // Transaction 1, six bytes, unit 7, ten registers from 0x0028; no CRC.
    QVERIFY2(w.MonitorText().contains(QStringLiteral("00 01 00 00 00 06 07 03 00 28 00 0A\r\n")),
             qPrintable(w.MonitorText()));
    // The answer repeats transaction 1. Its length 0x17 is 23: unit, function and byte count, then
    // 0x14 = 20 bytes for the ten registers.
    QVERIFY(w.MonitorText().contains(QStringLiteral("00 01 00 00 00 17 07 03 14 ")));
    QVERIFY(m_messages.empty());
}

// Makes the QApplication that the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_TcpEndToEnd)
#include "tst_tcpendtoend.moc"
