// The real window on the real serial layer against htx7520-sim on a
// pseudo-terminal: what a technician sees when talking to a module.
#include "simulatorprocess.h"

#include "busscanner.h"
#include "ccomm.h"
#include "devicereply.h"
#include "frmmain.h"
#include "requestengine.h"
#include "showmessage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Bounds a single clicked request in Request() and also the whole four-request batch in
// programRequestsShareTheLine, including the wait for a station that does not answer.
constexpr int HandlingTimeoutMs = 10000;
// The module is deaf for a second while it restarts.
constexpr int RestartTimeoutMs = 10000;
constexpr int SearchTimeoutMs = 180000;
// A scan of 210 stations at 115200 baud takes about half a minute.
constexpr int ScanTimeoutMs = 180000;

// Index channel - 1 holds the button that reads that channel, the same indexing as PT_T, so the
// order must not change: Command43 at index 1 reads channel 2.
const char *const ChannelButtons[] = {"Command41", "Command43", "Command2", "Command3", "Command8",
                                      "Command9", "Command12", "Command13", "Command14", "Command15"};

// The last answer the simulator sent, from its --verbose log.
QStringList lastAnswer(const QByteArray &log)
{
    // MultilineOption makes ^ and $ match at every line of the log, not just at its two ends.
    static const QRegularExpression out(QStringLiteral("^htx7520-sim: out ([0-9A-F ]+)$"),
                                        QRegularExpression::MultilineOption);
    QString last;
    // Runs through all matches so that the latest one is left; a log without an answer leaves the
    // string empty.
    for (auto it = out.globalMatch(QString::fromLocal8Bit(log)); it.hasNext();)
        last = it.next().captured(1).trimmed();
    // SkipEmptyParts turns an empty string into an empty list, so callers using value() get empty
    // strings for missing bytes.
    return last.split(u' ', Qt::SkipEmptyParts);
}

// A register of an answer, worked out here without the tool's decoding.
QString tenthsAt(const QStringList &answer, int position)
{
    // High byte first: "00" and "FA" give 0 * 256 + 250 = 250, shown as 25.0. A position past the
    // end counts as 0, because value() yields an empty string there.
    const int raw = answer.value(position).toInt(nullptr, 16) * 256 + answer.value(position + 1).toInt(nullptr, 16);
    // Reads the 16 bits as two's complement: FF F1 is 65521, which becomes 65521 - 65536 = -15,
    // shown as -1.5.
    const int value = raw >= 0x8000 ? raw - 0x10000 : raw;
    // F8 00, or 63488 - 65536 = -2048, marks a failed sensor and is shown as a word, not as
    // -204.8.
    if (value == -2048)
        return QStringLiteral("错误");
    return QString::asprintf("%.1f", value / 10.0);
}

} // namespace

// QtTest calls the private slots in order of declaration. Each test starts its own simulator and
// window through StartWindow, so nothing learned by one module carries over into the next test.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void readsTemperatures();
    void newAddressAfterRestart();
    void newRateAfterRestart();
    void offsetChangesTheReading();
    void hardwareNumber();
    void programRequestsShareTheLine();
    void searchFindsTheModule_data();
    void searchFindsTheModule();
    void busScanFindsTheModules();

private:
    // The reference points into m_window and holds until cleanup() destroys the window.
    frmMain &StartWindow(const QStringList &simulatorOptions);
    bool Open(const QString &rate);
    bool Request(const char *button);

    QTemporaryDir m_settings;
    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<frmMain> m_window;
    // Counts timeouts of the window's Timer1, which Request() takes as the sign that an answer has
    // been handled.
    std::unique_ptr<QSignalSpy> m_handled;
    // Collects what the message sink receives; tests that expect no message check that it is
    // empty.
    std::vector<MessageRecord> m_messages;
};

void tst_EndToEnd::initTestCase()
{
    // Has to run before the first window is built, since a changed path does not affect QSettings
    // objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    SetMessageSink([this](const MessageRecord &record) { m_messages.push_back(record); });
}

void tst_EndToEnd::cleanup()
{
    // The spy watches the window's timer and the window talks to the simulator's device, so they
    // go in the reverse order of their creation.
    m_handled.reset();
    m_window.reset();
    m_simulator.reset();
    m_messages.clear();
    qunsetenv("HTX7520_PORTS");
}

frmMain &tst_EndToEnd::StartWindow(const QStringList &simulatorOptions)
{
    m_simulator = std::make_unique<SimulatorProcess>();
    // The verbose log is what lastAnswer() parses. A failed start ends the whole run, as there
    // would be no window to return a reference to.
    if (!m_simulator->Start(simulatorOptions + QStringList{QStringLiteral("--verbose")}))
        qFatal("htx7520-sim did not start");
    // Set before the window is constructed; the tests then expect the simulator's device under the
    // name COM1.
    qputenv("HTX7520_PORTS", m_simulator->device.toLocal8Bit());
    m_window = std::make_unique<frmMain>();
    m_handled = std::make_unique<QSignalSpy>(m_window->Timer1, &QTimer::timeout);
    return *m_window;
}

bool tst_EndToEnd::Open(const QString &rate)
{
    // An unknown name makes findText return -1, which clears the selection.
    m_window->ComboPort->setCurrentIndex(m_window->ComboPort->findText(QStringLiteral("COM1")));
    m_window->Combt->setCurrentIndex(m_window->Combt->findText(rate));
    QTest::mouseClick(m_window->cmdOpenPort, Qt::LeftButton);
    return m_window->Comm()->PortOpen();
}

// Clicks a request's button and waits until its answer has been handled;
// false as soon as the tool has given up on an answer.
bool tst_EndToEnd::Request(const char *button)
{
    auto *control = m_window->findChild<QPushButton *>(QString::fromLatin1(button));
    // Created anew for each call, so only this request can count as given up.
    QSignalSpy givenUp(m_window->Engine(), &RequestEngine::NotAnswered);
    // Leftovers from an earlier request would end the wait at once; clearing the log as well means
    // lastAnswer() sees only answers sent from here on.
    m_handled->clear();
    m_simulator->err.clear();
    // Asks whether the button would show if the window did, so it also works with a window not on
    // screen. Buttons hidden within the window are triggered directly.
    if (control->isVisibleTo(m_window.get()))
        QTest::mouseClick(control, Qt::LeftButton);
    else
        control->click();
    // Giving up ends the wait early, and the second check then returns false because nothing was
    // handled.
    return QTest::qWaitFor([&] { return !m_handled->isEmpty() || !givenUp.isEmpty(); }, HandlingTimeoutMs)
        && !m_handled->isEmpty();
}

void tst_EndToEnd::readsTemperatures()
{
    // The open sensor on channel 4 provides the error reading that is checked below.
    frmMain &w = StartWindow({QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--open-sensor"),
                              QStringLiteral("4")});
    QCOMPARE(w.ComboPort->itemText(0), QStringLiteral("COM1"));
    QVERIFY(Open(QStringLiteral("9600")));
    w.Slaveaddr->setText(QStringLiteral("7"));

    for (int channel = 1; channel <= 10; ++channel) {
        QVERIFY2(Request(ChannelButtons[channel - 1]), ChannelButtons[channel - 1]);
        // Station, function and byte count take positions 0 to 2, so the register starts at
        // position 3.
        const QStringList answer = lastAnswer(m_simulator->err);
        QCOMPARE(answer.value(0), QStringLiteral("07"));
        QCOMPARE(w.PT_T[channel - 1]->text(), tenthsAt(answer, 3));
    }
    QCOMPARE(w.PT_T[3]->text(), QStringLiteral("错误"));

    QVERIFY(Request("Command45"));
    const QStringList all = lastAnswer(m_simulator->err);
    // 3 leading bytes, 10 registers of 2 bytes and a 2-byte checksum make 25. Channel n starts at
    // 2 * n + 1: channel 1 at 3, channel 10 at 21.
    QCOMPARE(all.size(), 25);
    for (int channel = 1; channel <= 10; ++channel)
        QCOMPARE(w.PT_T[channel - 1]->text(), tenthsAt(all, 2 * channel + 1));
    QVERIFY(w.MonitorText().endsWith(QStringLiteral("接收: \r\n") + all.join(u' ') + QStringLiteral("\r\n")));

    QVERIFY(Request("Command37"));
    QCOMPARE(w.device_Temp->text(), tenthsAt(lastAnswer(m_simulator->err), 3));
    QVERIFY(m_messages.empty());
}

void tst_EndToEnd::newAddressAfterRestart()
{
    frmMain &w = StartWindow({});
    QVERIFY(Open(QStringLiteral("9600")));
    w.Slaveaddr->setText(QStringLiteral("1"));
    w.fhGPRSaddr->setText(QStringLiteral("9"));
    // Command21 writes the new address and Command38 restarts the module; both still go to station
    // 1.
    QVERIFY(Request("Command21"));
    QVERIFY(Request("Command38"));
    w.Slaveaddr->setText(QStringLiteral("9"));
    // Silent while it restarts; the request is simply repeated, as a
    // technician would.
    QTRY_VERIFY_WITH_TIMEOUT((Request("Command41"), w.PT_T[0]->text() != QStringLiteral(" ")), RestartTimeoutMs);
    // The answer's first byte is the station, which shows that the module itself now uses the new
    // address.
    QCOMPARE(lastAnswer(m_simulator->err).value(0), QStringLiteral("09"));
    QVERIFY(Request("Command20"));
    QCOMPARE(w.fhGPRSaddr->text(), QStringLiteral("9"));
}

void tst_EndToEnd::newRateAfterRestart()
{
    frmMain &w = StartWindow({});
    QVERIFY(Open(QStringLiteral("9600")));
    w.Slaveaddr->setText(QStringLiteral("1"));
    // bt holds the rate to write into the module, while Combt, set by Open(), is the rate the tool
    // itself uses.
    w.bt->setCurrentIndex(w.bt->findText(QStringLiteral("19200")));
    QVERIFY(Request("Command6"));
    QVERIFY(Request("Command38"));
    // The port has to be reopened at the new rate, since the restarted module no longer talks at
    // 9600.
    QTest::mouseClick(w.cmdClosePort, Qt::LeftButton);
    QVERIFY(Open(QStringLiteral("19200")));
    QTRY_VERIFY_WITH_TIMEOUT((Request("Command41"), w.PT_T[0]->text() != QStringLiteral(" ")), RestartTimeoutMs);
    QVERIFY(Request("Command7"));
    QCOMPARE(w.bt->currentText(), QStringLiteral("19200"));
}

void tst_EndToEnd::offsetChangesTheReading()
{
    // The simulated sensor drifts by at most a tenth a second: each reading
    // is taken right after putting channel 2 back to 25.0.
    frmMain &w = StartWindow({});
    QVERIFY(Open(QStringLiteral("9600")));
    w.Slaveaddr->setText(QStringLiteral("1"));
    w.CHx->setCurrentIndex(1);
    // The simulator takes tenths of a degree, so 250 is 25.0.
    QVERIFY(m_simulator->Command(QStringLiteral("temperature 2 250")));
    QVERIFY(Request("Command43"));
    // The tolerance covers one drift step of 0.1 and leaves room for floating-point rounding.
    QVERIFY(qAbs(w.PT_T[1]->text().toDouble() - 25.0) <= 0.15);

    w.TM_User_revise->setText(QStringLiteral("-1.5"));
    QVERIFY(Request("Command10"));
    // -1.5 goes out as -15 tenths, which is FF F1.
    QVERIFY(w.MonitorText().contains(QStringLiteral("00 06 02 F9 FF F1")));
    // Overwritten so that -1.5 can only reappear by being read back from the module.
    w.TM_User_revise->setText(QStringLiteral("x"));
    QVERIFY(Request("Command11"));
    QCOMPARE(w.TM_User_revise->text(), QStringLiteral("-1.5"));
    QVERIFY(m_simulator->Command(QStringLiteral("temperature 2 250")));
    QVERIFY(Request("Command43"));
    QVERIFY2(qAbs(w.PT_T[1]->text().toDouble() - 23.5) <= 0.15, qPrintable(w.PT_T[1]->text()));
}

void tst_EndToEnd::hardwareNumber()
{
    frmMain &w = StartWindow({});
    QVERIFY(Open(QStringLiteral("9600")));
    w.Slaveaddr->setText(QStringLiteral("1"));
    QVERIFY(Request("Command29"));
    QCOMPARE(w.random_ID->text(), QStringLiteral("13579"));
}

// A program's requests through the window's engine: they wait for the
// window's request on the line, each is checked, and a silent station costs
// only the time the line needs.
void tst_EndToEnd::programRequestsShareTheLine()
{
    using namespace DeviceFunctions;
    frmMain &w = StartWindow({QStringLiteral("--address"), QStringLiteral("3")});
    QVERIFY(Open(QStringLiteral("9600")));
    w.Slaveaddr->setText(QStringLiteral("3"));
    // Cleared so that the count checked below covers the window's own request alone; the program's
    // four requests must not add to it.
    m_handled->clear();
    QTest::mouseClick(w.Command29, Qt::LeftButton);
    constexpr std::int32_t Absent = 9;
    constexpr std::int32_t TooLargeOffset = 200;
    // Submitted right after the click, with no wait for the window's answer, so that the batch has
    // to queue behind it.
    std::unique_ptr<DeviceReply> reply(w.Engine()->Submit({
        {FunctionId::ReadAllChannels, 3, 0, 0},
        {FunctionId::WriteOffset, 3, 1, TooLargeOffset},
        {FunctionId::ReadHardwareNumber, Absent, 0, 0},
        {FunctionId::ReadOffset, 3, 1, 0},
    }));
    QTRY_VERIFY_WITH_TIMEOUT(reply->IsFinished(), HandlingTimeoutMs);
    QCOMPARE(m_handled->count(), 1);
    QCOMPARE(w.random_ID->text(), QStringLiteral("13579"));

    const auto &o = reply->Outcomes();
    QVERIFY2(o[0].Ok(), qPrintable(o[0].ErrorText()));
    QCOMPARE(o[0].Value.Readings.size(), std::size_t{10});
    // The module refuses the offset of 200 with exception 3, and the batch carries on with the
    // requests after it.
    QCOMPARE(o[1].Error, RequestError::Exception);
    QCOMPARE(o[1].ExceptionCode, std::uint8_t{3});
    QCOMPARE(o[2].Error, RequestError::NoAnswer);
    // The offset is still 0, so the refused write changed nothing.
    QCOMPARE(o[3].Value.Value, std::optional<std::int32_t>(0));

    // One request at a time: the window's request and its answer come before
    // the program's first request.
    const QString monitor = w.MonitorText();
    // 35 0B is 53 * 256 + 11 = 13579, the hardware number the window asked for.
    const auto windowAnswer = monitor.indexOf(QStringLiteral("接收: \r\n03 03 02 35 0B"));
    const auto programRequest = monitor.indexOf(QStringLiteral("发送: \r\n03 03 00 28 00 0A"));
    // indexOf gives -1 for missing text; as the first position must be at least 0, the second
    // comparison also proves that the program's request was found.
    QVERIFY(windowAnswer >= 0 && programRequest > windowAnswer);
    QVERIFY(monitor.contains(QStringLiteral("无应答: ")));
}

// Each row gets its own simulator and window, because cleanup() runs after every row.
void tst_EndToEnd::searchFindsTheModule_data()
{
    QTest::addColumn<QString>("rate");
    QTest::newRow("2400") << "2400";
    QTest::newRow("115200") << "115200";
}

void tst_EndToEnd::searchFindsTheModule()
{
    QFETCH(QString, rate);
    frmMain &w = StartWindow({QStringLiteral("--baud"), rate});
    w.Combt->setCurrentIndex(0);
    w.Command1->click();
    // The enabled button marks the end of the search. The condition is tested before any waiting,
    // so this relies on the click disabling the button at once.
    QTRY_VERIFY_WITH_TIMEOUT(w.Command1->isEnabled(), SearchTimeoutMs);
    QVERIFY(w.MonitorText().contains(QStringLiteral("完成检测: COM-1, 波特率 = %1, 通讯正常").arg(rate)));
    QVERIFY(w.MonitorText().endsWith(QStringLiteral("检测完成!\r\n")));
    QCOMPARE(w.ComboPort->currentText(), QStringLiteral("COM1"));
    QCOMPARE(w.Combt->currentText(), rate);

    // What the search found opens and reads.
    QVERIFY(Open(rate));
    w.Slaveaddr->setText(QStringLiteral("1"));
    QVERIFY(Request("Command41"));
    QVERIFY(w.PT_T[0]->text() != QStringLiteral(" "));
}

// Three modules at scattered stations on one line: the scan over a range
// that covers them finds each with its hardware number, and nothing else.
void tst_EndToEnd::busScanFindsTheModules()
{
    // Each --module value is station:hardware number, matching the pairs expected in Found.
    frmMain &w = StartWindow({QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--module"),
                              QStringLiteral("3:1003"), QStringLiteral("--module"), QStringLiteral("17:1017"),
                              QStringLiteral("--module"), QStringLiteral("200:1200")});
    QVERIFY(Open(QStringLiteral("115200")));
    BusScanner scanner(w.Engine());
    bool finished = false;
    // Connected before Start() so that the signal cannot be missed.
    connect(&scanner, &BusScanner::Finished, this, [&finished] { finished = true; });
    QVERIFY(scanner.Start(1, 210));
    QTRY_VERIFY_WITH_TIMEOUT(finished, ScanTimeoutMs);

    const BusScanResult &result = scanner.Result();
    QCOMPARE(result.Ended, RequestError::None);
    // Vectors compare in order and by length, so a duplicate, an extra station or a different
    // order fails too.
    QCOMPARE(result.Found, (std::vector<BusStation>{{3, 1003}, {17, 1017}, {200, 1200}}));
    // Gathered as text so that a failure names each odd station and its error.
    QStringList odd;
    for (const RequestOutcome &outcome : result.Odd)
        odd << QStringLiteral("%1: %2").arg(outcome.Request.Station).arg(outcome.ErrorText());
    QVERIFY2(odd.isEmpty(), qPrintable(odd.join(QStringLiteral("; "))));
    QVERIFY(m_messages.empty());
}

// The moc file is included because the Q_OBJECT class is defined in this source file, not in a
// header.
QTEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
