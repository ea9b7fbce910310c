// The window's side of the port and baud-rate search, over the fake serial
// library on the window fixture's virtual clock: what the monitor shows and
// what gets preselected.
#include "windowfixture.h"

#include "cautocomm.h"
#include "mainshell.h"

#include "ccomm.h"
#include "framecodec.h"
#include "global.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

const QString ProbeAnswer = QStringLiteral("00 03 0A 1D 60 01 00 00 0A 00 01 00 05 D6 54");
// Sixteen ports of eleven rates at the longest waits take under a minute of
// the search's own time.
constexpr std::chrono::minutes SearchLimit{10};

QString stepLines(int port, int rate, bool answered = false)
{
    QString lines = QStringLiteral("开始检测: COM-%1, 波特率 = %2\r\n").arg(port).arg(rate);
    if (answered)
        lines += QStringLiteral("收到: \r\n    ") + ProbeAnswer + QStringLiteral("\r\n");
    return lines + QStringLiteral("完成检测: COM-%1, 波特率 = %2, %3\r\n")
                       .arg(port)
                       .arg(rate)
                       .arg(answered ? QStringLiteral("通讯正常") : QStringLiteral("通讯超时"));
}

// The module answers the probe only on this port at this rate.
void answerProbeAt(FakeSerialBackend &fake, int modulePort, int moduleRate)
{
    const ByteArray answer = Module1::GetByteArrForHexString(ProbeAnswer, QStringLiteral(" "));
    fake.OnWrite = [&fake, answer, modulePort, moduleRate](int port, const ByteArray &) {
        if (port == modulePort && Global::GetBaudCode(moduleRate) == fake.LastBaudCode(port))
            fake.QueueRead(port, answer);
    };
}

} // namespace

class tst_Search : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findsModuleAndPreselects();
    void slowRatesKeepRateSelection();
    void noModuleAnywhere();
    void fromTheMenuWithProgress();
    void cancelledFromTheMenu();
};

void tst_Search::initTestCase()
{
    WindowFixture::UseTemporarySettings();
    QVERIFY(Module1::CheckCRC(Module1::GetByteArrForHexString(ProbeAnswer, QStringLiteral(" ")), 15));
}

void tst_Search::findsModuleAndPreselects()
{
    WindowFixture f({1, 3});
    frmMain &w = f.Window();
    answerProbeAt(f.Fake(), 3, 9600);
    w.Combt->setCurrentIndex(0);
    f.Click(QStringLiteral("Command1"));
    QVERIFY(!w.Command1->isEnabled());
    QCOMPARE(w.PendingCmd(), -1);
    // The module's rate list is only reset: no rate stays chosen for 设置.
    QCOMPARE(w.bt->currentIndex(), -1);
    QCOMPARE(w.fhGPRSaddr->text(), QStringLiteral(" "));
    QVERIFY(f.Clock().AdvanceUntil([&w] { return w.Command1->isEnabled(); }, SearchLimit));

    QString expected = QStringLiteral("本软件不支持43000波特率\r\n");
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200})
        expected += stepLines(1, rate);
    expected += stepLines(2, 300);
    for (int rate : {300, 600, 1200, 2400, 4800})
        expected += stepLines(3, rate);
    expected += stepLines(3, 9600, true) + QStringLiteral("检测完成!\r\n");
    QCOMPARE(w.MonitorText(), expected);

    QCOMPARE(w.ComboPort->currentText(), QStringLiteral("COM3"));
    QCOMPARE(w.Combt->currentText(), QStringLiteral("9600"));
    QVERIFY(!w.Comm()->PortOpen());
    QVERIFY(!w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 300);
    QCOMPARE(w.PendingCmd(), -1);
    // Every probe was the same read of the probe area at station 0.
    for (const auto &[port, frame] : f.Fake().Written)
        QCOMPARE(Module1::GetHEXString(frame), QStringLiteral("00 03 00 00 00 05 84 18"));

    // The next request sets its own kind and is handled again.
    QVERIFY(f.OpenPort());
    w.Slaveaddr->setText(QStringLiteral("1"));
    f.AnswerNextWith(QStringLiteral("01 03 02 00 FA 38 07"));
    f.Click(QStringLiteral("Command41"));
    QVERIFY(f.WaitForHandling());
    QCOMPARE(w.PT_T[0]->text(), QStringLiteral("25.0"));

    // 设置 of the module's rate writes nothing until a rate is chosen.
    f.TakeWritten();
    f.Messages.clear();
    f.Click(QStringLiteral("Command6"));
    QCOMPARE(f.TakeWritten(), QStringList());
    QCOMPARE(f.Messages.size(), 1u);
    QCOMPARE(f.Messages[0].Text, QStringLiteral("请先选择\r\n"));
}

void tst_Search::slowRatesKeepRateSelection()
{
    WindowFixture f({1, 2});
    frmMain &w = f.Window();
    answerProbeAt(f.Fake(), 2, 600);
    w.Combt->setCurrentIndex(5);
    w.ComboPort->setCurrentIndex(0);
    f.Click(QStringLiteral("Command1"));
    QVERIFY(f.Clock().AdvanceUntil([&w] { return w.Command1->isEnabled(); }, SearchLimit));
    QVERIFY(w.MonitorText().contains(stepLines(2, 600, true)));
    QCOMPARE(w.ComboPort->currentText(), QStringLiteral("COM2"));
    // Neither 300 nor 600 is an entry of the port frame's rates.
    QCOMPARE(w.Combt->currentIndex(), 5);
}

void tst_Search::noModuleAnywhere()
{
    WindowFixture f(std::set<int>{});
    frmMain &w = f.Window();
    f.Click(QStringLiteral("Command1"));
    QVERIFY(f.Clock().AdvanceUntil([&w] { return w.Command1->isEnabled(); }, SearchLimit));
    QString expected = QStringLiteral("本软件不支持43000波特率\r\n");
    for (int port = 1; port <= 16; ++port)
        expected += stepLines(port, 300);
    expected += QStringLiteral("检测完成!\r\n");
    QCOMPARE(w.MonitorText(), expected);
    // The search steps on a timer of its own: the response delay is still
    // 300 ms after a search that found nothing.
    QVERIFY(!w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 300);
}

// The menu entry runs the same search with a progress window: the port and
// rate under test, and at the end what was found.
void tst_Search::fromTheMenuWithProgress()
{
    WindowFixture f({1, 3}, WindowFixture::Placement::InShell);
    frmMain &w = f.Window();
    answerProbeAt(f.Fake(), 3, 9600);
    auto *search = f.Shell().findChild<QAction *>(QStringLiteral("searchAction"));
    QVERIFY(search);
    search->trigger();
    auto *progress = f.Shell().findChild<QProgressDialog *>(QStringLiteral("searchProgress"));
    QVERIFY(progress);
    QVERIFY(f.Clock().AdvanceUntil([&] { return progress->labelText().contains(QStringLiteral("COM3")); }, SearchLimit));
    QCOMPARE(progress->labelText(), QStringLiteral("正在检测 COM3, 波特率 300"));
    QCOMPARE(progress->value(), cAutoComm::StepIndex(3, 300));
    QVERIFY(f.Clock().AdvanceUntil([&w] { return w.Command1->isEnabled(); }, SearchLimit));
    QTRY_VERIFY(!f.Shell().findChild<QProgressDialog *>(QStringLiteral("searchProgress")));
    QCOMPARE(f.Messages.size(), std::size_t{1});
    QVERIFY2(f.Messages[0].Text.contains(QStringLiteral("COM3, 波特率 9600")), qPrintable(f.Messages[0].Text));
    QCOMPARE(w.ComboPort->currentText(), QStringLiteral("COM3"));

    // As the hidden button: not while a port is open.
    QVERIFY(f.OpenPort());
    emit f.Shell().ToolsMenu()->aboutToShow();
    QVERIFY(!search->isEnabled());
}

void tst_Search::cancelledFromTheMenu()
{
    WindowFixture f({1, 3}, WindowFixture::Placement::InShell);
    frmMain &w = f.Window();
    f.Fake().OnWrite = nullptr; // no module anywhere
    f.Shell().findChild<QAction *>(QStringLiteral("searchAction"))->trigger();
    auto *progress = f.Shell().findChild<QProgressDialog *>(QStringLiteral("searchProgress"));
    QVERIFY(f.Clock().AdvanceUntil([&] { return progress->labelText().contains(QStringLiteral("COM1, 波特率 1200")); },
                                   SearchLimit));
    progress->findChild<QPushButton *>()->click(); // 取消
    QVERIFY(!w.SearchRunning());
    QVERIFY(w.Command1->isEnabled());
    QVERIFY(!w.Comm()->PortOpen());
    QVERIFY(w.MonitorText().endsWith(QStringLiteral("检测已取消\r\n")));
    const auto written = f.Fake().Written.size();
    f.Clock().Advance(std::chrono::seconds{30});
    QCOMPARE(f.Fake().Written.size(), written); // nothing more is tried
    QVERIFY(f.Messages.empty());
    // The line is the user's again: a request may go out once a port is open.
    QVERIFY(f.OpenPort());
    f.Click(QStringLiteral("Command29"));
    QCOMPARE(f.Fake().Written.size(), written + 1);
}

QTEST_MAIN(tst_Search)
#include "tst_search.moc"
