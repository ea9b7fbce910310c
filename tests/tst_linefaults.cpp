// A bad line, end to end: the real window over the real serial library,
// against htx7520-sim committing its line faults on a pseudo-terminal. Each
// case checks what the user sees, then that the next request works.
#include "ccomm.h"
#include "framecodec.h"
#include "frmmain.h"
#include "showmessage.h"
#include "simulatorprocess.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr int WaitMs = 20000;
// However the event loop is shared, a timer posted while noise pours in
// must fire within this.
constexpr qint64 ResponsiveMs = 2000;
// The simulator's fixed hardware number, 13579, read at station 1.
const QString HardwareNumberButton = QStringLiteral("Command29");
const QString HardwareNumberShown = QStringLiteral("13579");
const QString HardwareNumberAnswer = QStringLiteral("01 03 02 35 0B EE D3");
// How the simulator (with --verbose) reports that the request reached it.
const QByteArray RequestHeard = "htx7520-sim: in  01 03 00 21 00 01 D4 00";
const QString ReceivePrefix = QStringLiteral("接收: ");
const QString PortsVariable = QStringLiteral("HTX7520_PORTS");

QString withCrc(const char *hex)
{
    return Module1::GetHEXString(Module1::FrameWithCRC(QString::fromLatin1(hex)));
}

// The main window over the real serial library, with COM1 the given device,
// messages recorded, and the channel watched after every poll tick.
class Tool
{
public:
    explicit Tool(const QString &device)
    {
        qputenv(PortsVariable.toLatin1().constData(), device.toLocal8Bit());
        m_previousSink = SetMessageSink([this](const MessageRecord &m) { Messages.push_back(m); });
        Window = std::make_unique<frmMain>();
        Handled = std::make_unique<QSignalSpy>(Window->Timer1, &QTimer::timeout);
        // Connected after the channel's own handler, so it runs after each tick.
        QObject::connect(Window->timerPCComm, &QTimer::timeout, Window.get(), [this] { AfterTick(); });
    }

    ~Tool()
    {
        Handled.reset();
        Window.reset();
        SetMessageSink(std::move(m_previousSink));
    }

    bool Open()
    {
        Window->Slaveaddr->setText(QStringLiteral("1"));
        Window->Combt->setCurrentIndex(Window->Combt->findText(QStringLiteral("9600")));
        Window->cmdOpenPort->click();
        return Window->Comm()->PortOpen();
    }

    void Click(const QString &name)
    {
        auto *button = Window->findChild<QPushButton *>(name);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The hex line of every "接收: " entry of the monitor, in order.
    QStringList Received() const
    {
        const QStringList lines = Window->MonitorText().split(QStringLiteral("\r\n"));
        QStringList answers;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i] == ReceivePrefix)
                answers << lines[i + 1];
        }
        return answers;
    }

    std::unique_ptr<frmMain> Window;
    std::unique_ptr<QSignalSpy> Handled;
    std::vector<MessageRecord> Messages;
    int Ticks = 0;
    int PeakBuffer = 0;
    // Delay of a zero timer posted once the channel's buffer is half full,
    // in the middle of a flood.
    std::optional<qint64> ProbeLatencyMs;

private:
    void AfterTick()
    {
        ++Ticks;
        const int buffered = Window->Comm()->DataLen();
        PeakBuffer = std::max(PeakBuffer, buffered);
        if (buffered >= cComm::RxBufSize / 2 && !m_probePosted) {
            m_probePosted = true;
            m_probeClock.start();
            QTimer::singleShot(0, Window.get(), [this] { ProbeLatencyMs = m_probeClock.elapsed(); });
        }
    }

    MessageSink m_previousSink;
    bool m_probePosted = false;
    QElapsedTimer m_probeClock;
};

const QString DiscardedNote = QStringLiteral("(已丢弃线路上不属于任何请求的字节 ");

} // namespace

class tst_LineFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fault_data();
    void fault();
    void hangUpWhileOpen();

private:
    QTemporaryDir m_settings;
    std::unique_ptr<SimulatorProcess> m_sim;
};

void tst_LineFaults::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    // One module for every fault of the table: each start costs a second.
    m_sim = std::make_unique<SimulatorProcess>();
    QVERIFY2(m_sim->Start({"--verbose"}), m_sim->err.constData());
}

void tst_LineFaults::cleanupTestCase()
{
    m_sim.reset();
}

void tst_LineFaults::fault_data()
{
    QTest::addColumn<QString>("fault");
    // How many answers the faulted one makes: the window's response delay
    // runs out (and HandleResponse runs) once for each.
    QTest::addColumn<int>("handled");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<bool>("fillsBuffer");
    // Bytes come when no request waits for them: discarded, with a note.
    QTest::addColumn<bool>("discarded");

    const QStringList none;
    const QStringList good{HardwareNumberAnswer};
    QTest::newRow("whole answer") << "none" << 1 << HardwareNumberShown << good << false << false;
    QTest::newRow("dropped answer") << "drop" << 0 << " " << none << false << false;
    QTest::newRow("bad CRC") << "bad-crc" << 1 << " " << none << false << false;
    // The channel takes pieces less than its 100 ms quiet gap apart as one.
    QTest::newRow("two pieces 40 ms apart") << "split:40" << 1 << HardwareNumberShown << good << false << false;
    // Pieces further apart than the gap plus the response delay: the first
    // is the request's answer, not a whole frame, so neither shown nor
    // logged; the second comes when no request waits and is discarded.
    QTest::newRow("two pieces 1200 ms apart") << "split:1200" << 1 << " " << none << false << true;
    QTest::newRow("exception") << "exception:4" << 1 << " " << QStringList{withCrc("01 83 04")} << false << false;
    QTest::newRow("stray bytes around the answer") << "stray" << 1 << " " << none << false << false;
    // More noise than the channel's 20480-byte buffer holds: it outlasts
    // the request's time, which gives up on it; then it is discarded.
    QTest::newRow("flood") << "flood:30000" << 0 << " " << none << true << true;
}

// The faulted request, then the same request on a good line: the fault leaves
// nothing behind that spoils the next answer.
void tst_LineFaults::fault()
{
    QFETCH(QString, fault);
    QFETCH(int, handled);
    QFETCH(QString, shown);
    QFETCH(QStringList, logged);
    QFETCH(bool, fillsBuffer);
    QFETCH(bool, discarded);

    QVERIFY(m_sim->Command("fault " + fault));
    Tool tool(m_sim->device);
    QVERIFY(tool.Open());
    const qsizetype heard = m_sim->err.count(RequestHeard);
    tool.Click(HardwareNumberButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->err.count(RequestHeard) > heard, WaitMs);
    // An answer ends only after 100 ms of quiet, so a flood is over too.
    QTRY_COMPARE_WITH_TIMEOUT(tool.Handled->count(), handled, WaitMs);
    if (discarded)
        QTRY_VERIFY_WITH_TIMEOUT(tool.Window->MonitorText().contains(DiscardedNote), WaitMs);

    QCOMPARE(tool.Window->random_ID->text(), shown);
    QCOMPARE(tool.Received(), logged);
    QVERIFY(tool.Messages.empty());
    QVERIFY2(tool.PeakBuffer <= cComm::RxBufSize, qPrintable(QString::number(tool.PeakBuffer)));
    if (fillsBuffer) {
        QCOMPARE(tool.PeakBuffer, cComm::RxBufSize);
        QVERIFY(tool.ProbeLatencyMs.has_value());
        QVERIFY2(*tool.ProbeLatencyMs < ResponsiveMs, qPrintable(QString::number(*tool.ProbeLatencyMs)));
    }

    QVERIFY(m_sim->Command("fault none"));
    tool.Click(HardwareNumberButton);
    QTRY_COMPARE_WITH_TIMEOUT(tool.Window->random_ID->text(), HardwareNumberShown, WaitMs);
    QCOMPARE(tool.Handled->count(), handled + 1);
    QCOMPARE(tool.Received(), logged + QStringList{HardwareNumberAnswer});
    QVERIFY(tool.Messages.empty());
}

// The line dies under an open port (a pulled cable; here the simulator's
// pseudo-terminal hangs up) and comes back on a new device behind the same
// link. Nothing crashes or shows a value; the loss is told at once and the
// port shown closed; a request then sends nothing; the port does not open
// while the device is gone, and opens and works once it is back.
void tst_LineFaults::hangUpWhileOpen()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyHTX"));
    SimulatorProcess sim;
    QVERIFY2(sim.Start({"--verbose", "--link", link, "--fault", "hangup:2000"}), sim.err.constData());
    Tool tool(link);
    QVERIFY(tool.Open());
    const QString device = QFileInfo(link).symLinkTarget();

    tool.Click(HardwareNumberButton);
    QTRY_VERIFY_WITH_TIMEOUT(sim.err.contains("(hang-up for 2000 ms)"), WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!tool.Window->Comm()->PortOpen(), WaitMs);
    QCOMPARE(tool.Messages.size(), std::size_t{1});
    QVERIFY2(tool.Messages[0].Text.startsWith(QStringLiteral("串口已断开: COM1 (%1)").arg(link)),
             qPrintable(tool.Messages[0].Text + u' ' + device));
    QVERIFY(tool.Window->MonitorText().endsWith(QStringLiteral("串口已断开: COM1 (%1)\r\n").arg(link)));
    QVERIFY(tool.Window->cmdOpenPort->isEnabled());
    QVERIFY(!tool.Window->cmdClosePort->isEnabled());
    QCOMPARE(tool.Window->random_ID->text(), QStringLiteral(" "));
    QVERIFY(tool.Received().isEmpty());

    // A request on the lost port says so and sends nothing.
    const QString logged = tool.Window->MonitorText();
    tool.Click(HardwareNumberButton);
    QCOMPARE(tool.Messages.back().Text, QStringLiteral("串口未打开!"));
    QCOMPARE(tool.Window->MonitorText(), logged);

    // Opening while the device is gone fails, says why, and leaves the panel
    // ready. (Checked only while its node is still gone: another program may
    // take the freed pseudo-terminal number.)
    if (!QFileInfo::exists(link)) {
        const std::size_t told = tool.Messages.size();
        QVERIFY(!tool.Open());
        QVERIFY(tool.Window->cmdOpenPort->isEnabled());
        QCOMPARE(tool.Messages.size(), told + 1);
    }

    QVERIFY2(!sim.WaitForReady(1).isEmpty(), sim.out.constData());
    const std::size_t told = tool.Messages.size();
    QVERIFY(tool.Open());
    tool.Click(HardwareNumberButton);
    QTRY_COMPARE_WITH_TIMEOUT(tool.Window->random_ID->text(), HardwareNumberShown, WaitMs);
    QCOMPARE(tool.Received(), QStringList{HardwareNumberAnswer});
    QCOMPARE(tool.Messages.size(), told);
}

QTEST_MAIN(tst_LineFaults)
#include "tst_linefaults.moc"
