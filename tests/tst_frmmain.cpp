// The main window: its controls, the connection panel and the stored
// selections, over the fake serial library.
#include "windowfixture.h"

#include "confirmation.h"
#include "connectionpanel.h"
#include "everymodulequestion.h"
#include "framecodec.h"
#include "devicereply.h"
#include "pcomm.h"
#include "portmap.h"
#include "requestengine.h"

#include "appinfo.h"
#include "ccomm.h"
#include "global.h"
#include "mainshell.h"
#include "lineports.h"
#include "monitorview.h"
#include "networkportdialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>

// Each test builds its own WindowFixture, which supplies the window, the fake ports, a clock moved
// by hand and the list of messages shown. Nothing is kept in the class, so tests can be added or
// reordered freely as long as settings pass only through the fixture.
class tst_frmMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void controls_data();
    void controls();
    void windowFrameAndTimers();
    void shellCarriesTheForm();
    void closingTheShellClosesThePort();
    void shellReopensAtAModulesSettings_data();
    void shellReopensAtAModulesSettings();
    void fonts_data();
    void fonts();
    void loadWithoutPorts();
    void loadListsPortsWithTooltips();
    void loadRestoresStoredSelections_data();
    void loadRestoresStoredSelections();
    void openAndClose();
    void openWithoutRateOpensNothing_data();
    void openWithoutRateOpensNothing();
    void openWithEmptyPortListDoesNothing();
    void reopenUsesNewParity();
    void closingTheWindowClosesThePort();
    void closingDuringTheResponseDelay();
    void lostPortIsToldAndClosed();
    void portListFollowsDevices();
    void focusStartsOnThePortList();
    void keyboardOnly();
    void networkPortsCanBeRemoved();
    void everyModuleQuestionFromTheMenu();
    void offsetWriteAsksOnALineOfSeveral_data();
    void offsetWriteAsksOnALineOfSeveral();
    void longMonitorLineClearOfClr();
    void saveMonitorWritesItsText();
    void saveMonitorFailureNamesFileAndReason();
};

void tst_frmMain::initTestCase()
{
    // Runs once before the first test, so that opening ports and storing selections here does not
    // touch the settings of the user running the tests.
    WindowFixture::UseTemporarySettings();
}

void tst_frmMain::init()
{
    // Qt Test calls this before every test and again before every data row. Without it, a port or
    // rate stored by one row would be restored by the window of the next.
    WindowFixture::ClearSettings();
}

void tst_frmMain::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("shown");

    const QString baud = QStringLiteral("300|600|1200|2400|4800|9600|19200|38400|43000|56000|57600|115200");
    // The defaults stand for a control without entries or tooltip that is shown. The kind is the
    // exact class name. The geometry is relative to the parent widget, so a control in a group box
    // is placed from the corner of that box and not from the window.
    auto row = [](const char *name, const char *kind, QRect geometry, const QString &text,
                  const QString &entries = {}, const QString &toolTip = {}, bool shown = true) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << geometry << text << entries
                            << toolTip << shown;
    };
    row("Label5", "QLabel", {16, 8, 528, 41}, QStringLiteral("HTX7520调试软件"));
    row("Command38", "QPushButton", {464, 80, 89, 41}, QStringLiteral("重启模块"));
    row("StopBits", "QGroupBox", {16, 56, 254, 73}, QStringLiteral("通迅口"));
    // No entries are given because the list depends on the ports found; controls() skips the
    // comparison for this name.
    row("ComboPort", "QComboBox", {8, 16, 65, 20}, {}, {});
    row("Combt", "QComboBox", {80, 16, 81, 22}, {},
        QStringLiteral("不支持|不支持|1200|2400|4800|9600|19200|38400|43000|56000|57600|115200"),
        QStringLiteral("不支持43000"));
    row("StopBit", "QComboBox", {168, 16, 81, 22}, {}, QStringLiteral("1|2"), QStringLiteral("不支持1.5位"));
    row("Parity", "QComboBox", {168, 40, 81, 22}, {}, QStringLiteral("None|Odd|Even"), QStringLiteral("不支持43000"));
    row("cmdClosePort", "QPushButton", {32, 40, 37, 23}, QStringLiteral("关闭"));
    row("cmdOpenPort", "QPushButton", {96, 39, 39, 23}, QStringLiteral("打开"));
    // The search button is hidden, yet other tests still check when it is enabled, so its state
    // has to follow the port all the same.
    row("Command1", "QPushButton", {256, 15, 89, 49}, QStringLiteral("自动查找"), {}, QStringLiteral("请先关闭串口"), false);
    row("Frame4", "QGroupBox", {280, 72, 105, 54}, QStringLiteral("通道选择"));
    row("CHx", "QComboBox", {8, 24, 81, 22}, {}, QStringLiteral("CH1|CH2|CH3|CH4|CH5|CH6|CH7|CH8|CH9|CH10"),
        QStringLiteral("蓝色项都需要先选定通道"));
    row("Frame15", "QGroupBox", {392, 72, 65, 54}, QStringLiteral("地址"));
    row("Slaveaddr", "QLineEdit", {7, 21, 49, 25}, QStringLiteral("0"), {}, QStringLiteral("需要配置的设备的站地址"));
    row("Frame5", "QGroupBox", {16, 144, 209, 57}, QStringLiteral("站地址设置"));
    row("Command21", "QPushButton", {8, 24, 57, 25}, QStringLiteral("设置"));
    row("fhGPRSaddr", "QLineEdit", {72, 24, 57, 25}, QStringLiteral("1"), {}, QStringLiteral("1~254"));
    row("Command20", "QPushButton", {144, 24, 57, 25}, QStringLiteral("读取"));
    row("Frame7", "QGroupBox", {16, 208, 209, 57}, QStringLiteral("波特率"));
    row("Command6", "QPushButton", {8, 24, 49, 25}, QStringLiteral("设置"));
    row("bt", "QComboBox", {64, 24, 81, 22}, {}, baud, QStringLiteral("PC端不支持43000 56000"));
    row("Command7", "QPushButton", {152, 24, 49, 25}, QStringLiteral("读取"));
    row("Frame24", "QGroupBox", {16, 272, 209, 57}, QStringLiteral("停止位"));
    row("Command64", "QPushButton", {8, 24, 49, 25}, QStringLiteral("设置"));
    row("usart_stop", "QComboBox", {64, 24, 81, 22}, {}, QStringLiteral("1.0|1.5|2.0"),
        QStringLiteral("PC端不支持1.5，可使用2.0停止位测试"));
    row("Command65", "QPushButton", {152, 24, 49, 25}, QStringLiteral("读取"));
    row("Frame23", "QGroupBox", {16, 336, 209, 59}, QStringLiteral("校验"));
    row("Command60", "QPushButton", {8, 24, 49, 25}, QStringLiteral("设置"));
    row("usart_PS", "QComboBox", {64, 24, 81, 22}, {}, QStringLiteral("NONE|ODD|EVEN"));
    row("Command55", "QPushButton", {152, 24, 49, 25}, QStringLiteral("读取"));
    row("Frame1", "QGroupBox", {16, 400, 209, 57}, QStringLiteral("偏移值"));
    row("Command10", "QPushButton", {8, 24, 49, 25}, QStringLiteral("设置"));
    row("TM_User_revise", "QLineEdit", {64, 24, 57, 25}, QStringLiteral("0"), {}, QStringLiteral("-12.8~12.7"));
    row("Command11", "QPushButton", {144, 24, 49, 25}, QStringLiteral("读取"));
    row("Frame11", "QGroupBox", {16, 464, 209, 54}, QStringLiteral("ID"));
    row("random_ID", "QLineEdit", {7, 21, 113, 25}, QString(), {}, QStringLiteral("硬件随机编号"));
    row("Command29", "QPushButton", {135, 21, 57, 25}, QStringLiteral("读取"));
    row("Frame20", "QGroupBox", {240, 144, 225, 377}, QStringLiteral("实时温度"));
    // The names do not follow the channels, so their order in this array is what ties a button to
    // its channel: entry n - 1 belongs to CHn, for example Command2 to CH3.
    const char *buttons[] = {"Command41", "Command43", "Command2", "Command3", "Command8",
                             "Command9", "Command12", "Command13", "Command14", "Command15"};
    for (int n = 1; n <= 10; ++n) {
        // Rows are 32 apart from 24 on, so channel 1 lies at 24 and channel 10 at 312. With a
        // height of 25 the last one ends at 337, above the button for all channels at 344.
        const int y = 24 + 32 * (n - 1);
        const QByteArray field = "PT_T" + QByteArray::number(n);
        row(field.constData(), "QLineEdit", {8, y, 137, 25}, QStringLiteral("0"), {}, QStringLiteral("实时温度"));
        row(buttons[n - 1], "QPushButton", {152, y, 65, 25}, QStringLiteral("CH%1读取").arg(n));
    }
    row("Command45", "QPushButton", {56, 344, 89, 25}, QStringLiteral("读取全部"));
    row("txtMonitor", "MonitorView", {16, 528, 494, 107}, QStringLiteral("本软件不支持43000波特率\n"));
    row("Command23", "QPushButton", {400, 528, 55, 22}, QStringLiteral("CLR"));
    // The controls from here on exist but are not shown. Those inside a hidden group count as
    // hidden too, because isVisibleTo looks at the parents up to the given widget.
    row("Frame16", "QGroupBox", {48, 648, 225, 51}, QStringLiteral("设备温度"), {}, {}, false);
    row("device_Temp", "QLineEdit", {7, 21, 113, 25}, QString(), {}, QStringLiteral("热电偶的冷端温度"), false);
    row("Command37", "QPushButton", {152, 21, 57, 25}, QStringLiteral("读取"), {}, {}, false);
    row("Frame12", "QGroupBox", {344, 656, 209, 57}, QStringLiteral("输入类型"), {}, {}, false);
    row("Command31", "QPushButton", {8, 24, 49, 25}, QStringLiteral("设置"), {}, {}, false);
    row("IN_Type", "QComboBox", {64, 24, 81, 22}, {},
        QStringLiteral("PT100|PT1000|PT10|PT500|PT800|CU10|CU50|CU100|BA1|BA2|G53|K|J|R|S|T|E|B|N"), {}, false);
    row("Command30", "QPushButton", {152, 24, 49, 25}, QStringLiteral("读取"), {}, {}, false);
}

void tst_frmMain::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, entries);
    QFETCH(QString, toolTip);
    QFETCH(bool, shown);

    // One port is enough for a quiet start; with none, the window reports that no port was found,
    // as loadWithoutPorts checks.
    WindowFixture f({1});
    f.Window().show();
    auto *control = f.Window().findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    // The class name is that of the object itself, so a control replaced by a subclass with its
    // own Q_OBJECT fails here even if every cast below succeeds.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->toolTip(), toolTip);
    // Asked relative to the window, so the answer rests on which widgets were hidden and not on
    // whether the window has reached the screen.
    QCOMPARE(control->isVisibleTo(&f.Window()), shown);
    // Each cast below fits one kind of control, and the text column is compared with what that
    // kind shows: a caption, a title or the content. For lists the text column is not used; their
    // entries are joined with | instead.
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), text);
    if (auto *box = qobject_cast<QGroupBox *>(control))
        QCOMPARE(box->title(), text);
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        QCOMPARE(edit->text(), text);
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
    }
    if (auto *monitor = qobject_cast<MonitorView *>(control)) {
        QCOMPARE(monitor->Text(), text);
        QCOMPARE(monitor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QVERIFY(!combo->isEditable());
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        if (name != QLatin1String("ComboPort"))
            QCOMPARE(items.join(u'|'), entries);
    }

    // Inside the menu shell every control keeps its place.
    MainShell shell;
    shell.show();
    // The search starts at the shell's own form, since the fixture's window above holds controls
    // of the same names.
    auto *inShell = shell.Form()->findChild<QWidget *>(name);
    QVERIFY2(inShell, qPrintable(name));
    QCOMPARE(inShell->geometry(), geometry);
    QCOMPARE(inShell->isVisibleTo(shell.Form()), shown);
}

void tst_frmMain::windowFrameAndTimers()
{
    WindowFixture f({1});
    frmMain &w = f.Window();
    QCOMPARE(w.windowTitle(), QStringLiteral("HTX7520 调试软件 WWW.HTX7520.EXAMPLE V1.0"));
    QCOMPARE(w.size(), QSize(561, 649));
    // Equal minimum and maximum sizes keep the user from resizing the window, which the fixed
    // geometry of the controls relies on.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.Timer1->interval(), 300);
    QVERIFY(!w.Timer1->isActive());
    // The poll stands still until a port is opened; openAndClose checks that it then runs and goes
    // on after closing.
    QCOMPARE(w.timerPCComm->interval(), 50);
    QVERIFY(!w.timerPCComm->isActive());
    // Blue captions are drawn in the highlight colour, the others are not.
    const QColor highlight = w.palette().color(QPalette::Highlight);
    QCOMPARE(w.Frame4->palette().color(QPalette::WindowText), highlight);
    QCOMPARE(w.Frame1->palette().color(QPalette::WindowText), highlight);
    QCOMPARE(w.Frame12->palette().color(QPalette::WindowText), highlight);
    QVERIFY(w.Frame5->palette().color(QPalette::WindowText) != highlight);
    QCOMPARE(w.Label5->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(!w.windowIcon().isNull());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The frame, title bar included, is compared with the screen area left free by task bars. Two
    // pixels of slack cover the rounding of halved sizes.
    const QPoint offCentre = w.frameGeometry().center() - w.screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "the window opens centred on the screen");
}

void tst_frmMain::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("pointSize");
    QTest::newRow("text box") << "Slaveaddr" << 14.25;
    QTest::newRow("set button") << "Command21" << 14.25;
    QTest::newRow("restart") << "Command38" << 14.25;
    QTest::newRow("clear") << "Command23" << 14.25;
    QTest::newRow("search") << "Command1" << 14.25;
    QTest::newRow("frame caption") << "Frame5" << 10.5;
    QTest::newRow("list") << "bt" << 10.5;
    QTest::newRow("port frame list") << "Combt" << 10.5;
    QTest::newRow("channel button") << "Command41" << 10.5;
    QTest::newRow("read all") << "Command45" << 10.5;
    QTest::newRow("port frame caption") << "StopBits" << 9.0;
    QTest::newRow("port list") << "ComboPort" << 9.0;
    QTest::newRow("open") << "cmdOpenPort" << 9.0;
    QTest::newRow("monitor") << "txtMonitor" << 9.0;
    QTest::newRow("title") << "Label5" << 27.75;
}

void tst_frmMain::fonts()
{
    QFETCH(QString, name);
    QFETCH(double, pointSize);
    WindowFixture f({1});
    auto *control = f.Window().findChild<QWidget *>(name);
    QVERIFY(control);
    // pointSizeF is -1 for a font set in pixels, so this also holds the fonts to sizes given in
    // points.
    QCOMPARE(control->font().pointSizeF(), pointSize);
    // The family is the one asked for, not the one found, so the test passes on machines without
    // this font.
    QCOMPARE(control->font().family(), QStringLiteral("宋体"));
}

void tst_frmMain::loadWithoutPorts()
{
    WindowFixture f(std::set<int>{});
    // The message comes while the fixture builds the window, so it is there before any click.
    QCOMPARE(f.Messages.size(), std::size_t{1});
    QCOMPARE(f.Messages[0].Text, QStringLiteral("未发现串口!"));
    QCOMPARE(f.Messages[0].Title, QStringLiteral("警告"));
    QCOMPARE(f.Messages[0].Icon, QMessageBox::Information);
    QCOMPARE(f.Window().ComboPort->count(), 0);
    QCOMPARE(f.Window().Combt->currentIndex(), 0);
    QCOMPARE(f.Window().StopBit->currentText(), QStringLiteral("1"));
    QCOMPARE(f.Window().Parity->currentText(), QStringLiteral("None"));
    // The button stays enabled without ports; openWithEmptyPortListDoesNothing covers the click.
    QVERIFY(f.Window().cmdOpenPort->isEnabled());
    QVERIFY(!f.Window().cmdClosePort->isEnabled());
    QVERIFY(f.Window().AllowMonitor);
}

void tst_frmMain::loadListsPortsWithTooltips()
{
    WindowFixture f({1, 3, 12});
    // The place in the list is not the port number: COM12 is at index 2. The other tests and the
    // stored settings use the index.
    QComboBox *ports = f.Window().ComboPort;
    QCOMPARE(ports->count(), 3);
    QCOMPARE(ports->itemText(0), QStringLiteral("COM1"));
    QCOMPARE(ports->itemText(1), QStringLiteral("COM3"));
    QCOMPARE(ports->itemText(2), QStringLiteral("COM12"));
    QCOMPARE(ports->currentIndex(), 0);
    QVERIFY(f.Messages.empty());
    QVERIFY(ports->itemData(0, Qt::ToolTipRole).isValid());
}

void tst_frmMain::loadRestoresStoredSelections_data()
{
    QTest::addColumn<QString>("storedPort");
    QTest::addColumn<QString>("storedBaud");
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<int>("baudIndex");
    // Null strings mark values that are not to be stored at all, as on a first start.
    QTest::newRow("nothing stored") << QString() << QString() << 0 << 0;
    // Stored values are list indexes: 2 is the third port, COM12, and 5 is the sixth rate, 9600,
    // after the two 不支持 entries, 1200, 2400 and 4800.
    QTest::newRow("third port, 9600") << "2" << "5" << 2 << 5;
    // Three ports have the indexes 0 to 2, so 5 falls back to the first. Of the twelve rates 11 is
    // the last valid index, and the row below tries 12.
    QTest::newRow("past the list") << "5" << "11" << 0 << 11;
    QTest::newRow("one past the end") << "3" << "12" << 0 << 0;
    // A port list stored with nothing chosen is restored so.
    QTest::newRow("no selection stored") << "-1" << "-1" << -1 << 0;
    QTest::newRow("negative") << "-7" << "-3" << 0 << 0;
    // 9600 is a number but no valid index: the setting holds a place in the list and never a rate,
    // so it falls back to 0 like the letters.
    QTest::newRow("not numbers") << "abc" << "9600" << 0 << 0;
    QTest::newRow("huge") << "99999999999999" << "4294967296" << 0 << 0;
}

void tst_frmMain::loadRestoresStoredSelections()
{
    QFETCH(QString, storedPort);
    QFETCH(QString, storedBaud);
    QFETCH(int, portIndex);
    QFETCH(int, baudIndex);
    // The settings must be in place before the fixture is built, because the window reads them
    // while loading. isNull is used so that a row could also store an empty text.
    if (!storedPort.isNull())
        WindowFixture::StoreSetting(QStringLiteral("ComPort"), storedPort);
    if (!storedBaud.isNull())
        WindowFixture::StoreSetting(QStringLiteral("Baudrate"), storedBaud);
    WindowFixture f({1, 3, 12});
    QCOMPARE(f.Window().ComboPort->currentIndex(), portIndex);
    QCOMPARE(f.Window().Combt->currentIndex(), baudIndex);
}

void tst_frmMain::openAndClose()
{
    WindowFixture f({1, 3, 12});
    frmMain &w = f.Window();
    // Index 2 is COM12 in this list, so a mix-up of index and port number would show in the checks
    // on port 12 below.
    w.ComboPort->setCurrentIndex(2);
    w.Combt->setCurrentIndex(w.Combt->findText(QStringLiteral("9600")));
    w.StopBit->setCurrentIndex(1);
    w.Parity->setCurrentIndex(2);
    QTest::mouseClick(w.cmdOpenPort, Qt::LeftButton);

    QVERIFY(w.Comm()->PortOpen());
    QVERIFY(f.Fake().IsOpen(12));
    // The two twelves have nothing to do with each other: the argument is the port COM12, the
    // result is the serial library's code for 9600.
    QCOMPARE(f.Fake().LastBaudCode(12), 12);
    // The mode joins the data bits, stop bits and parity in one number: 3 for 8 data bits, 4 for 2
    // stop bits and 24 for even parity make 31.
    QCOMPARE(f.Fake().LastMode(12), 31);
    QVERIFY(!w.ComboPort->isEnabled());
    QVERIFY(!w.cmdOpenPort->isEnabled());
    QVERIFY(w.cmdClosePort->isEnabled());
    QVERIFY(!w.Command1->isEnabled());
    // The index is stored, 2 for COM12, in the form that loadRestoresStoredSelections reads back.
    QCOMPARE(WindowFixture::StoredSetting(QStringLiteral("ComPort")), QStringLiteral("2"));
    QCOMPARE(WindowFixture::StoredSetting(QStringLiteral("Baudrate")), QStringLiteral("5"));
    QVERIFY(w.timerPCComm->isActive());

    QTest::mouseClick(w.cmdClosePort, Qt::LeftButton);
    QVERIFY(!w.Comm()->PortOpen());
    QVERIFY(!f.Fake().IsOpen(12));
    QVERIFY(w.ComboPort->isEnabled());
    QVERIFY(w.cmdOpenPort->isEnabled());
    QVERIFY(!w.cmdClosePort->isEnabled());
    QVERIFY(w.Command1->isEnabled());
    // Closing does not stop the poll.
    QVERIFY(w.timerPCComm->isActive());
}

void tst_frmMain::openWithoutRateOpensNothing_data()
{
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<QString>("message");
    const QString chooseRate = QStringLiteral("请先选择波特率 (\"不支持\"的波特率无法打开)");
    // Both 不支持 entries stand for no rate at all, so the message asks for a choice. 43000 and 56000
    // are real entries, at indexes 8 and 9, that the serial library refuses; there the message
    // names port, rate and reason.
    QTest::newRow("first 不支持") << 0 << chooseRate;
    QTest::newRow("second 不支持") << 1 << chooseRate;
    QTest::newRow("43000") << 8 << QStringLiteral("COM3 无法以 43000 波特率打开: 串口不支持该波特率");
    QTest::newRow("56000") << 9 << QStringLiteral("COM3 无法以 56000 波特率打开: 串口不支持该波特率");
}

void tst_frmMain::openWithoutRateOpensNothing()
{
    QFETCH(int, baudIndex);
    QFETCH(QString, message);
    WindowFixture::ClearSettings();
    WindowFixture f({1, 3});
    frmMain &w = f.Window();
    w.ComboPort->setCurrentIndex(1);
    w.Combt->setCurrentIndex(baudIndex);
    // Taken after loading, so that opens made while the ports were listed do not count; the click
    // must add none.
    const int listingOpens = f.Fake().OpenCount(3);
    QTest::mouseClick(w.cmdOpenPort, Qt::LeftButton);
    QVERIFY(!w.Comm()->PortOpen());
    QCOMPARE(f.Fake().OpenCount(3), listingOpens);
    QVERIFY(w.cmdOpenPort->isEnabled());
    QVERIFY(!w.cmdClosePort->isEnabled());
    // The user is told why, and a failed open is nothing to remember.
    QCOMPARE(f.Messages.size(), std::size_t{1});
    QCOMPARE(f.Messages[0].Text, message);
    QVERIFY(WindowFixture::StoredSetting(QStringLiteral("ComPort")).isEmpty());
    QVERIFY(WindowFixture::StoredSetting(QStringLiteral("Baudrate")).isEmpty());
    QVERIFY(w.Command1->isEnabled());
}

void tst_frmMain::openWithEmptyPortListDoesNothing()
{
    WindowFixture f(std::set<int>{});
    // Were the empty choice stored here, its index -1 would come back at the next start and leave
    // no port chosen even with ports present.
    QTest::mouseClick(f.Window().cmdOpenPort, Qt::LeftButton);
    QVERIFY(!f.Window().Comm()->PortOpen());
    QVERIFY(WindowFixture::StoredSetting(QStringLiteral("ComPort")).isEmpty());
    QVERIFY(WindowFixture::StoredSetting(QStringLiteral("Baudrate")).isEmpty());
    QVERIFY(f.Window().Command1->isEnabled());
}

void tst_frmMain::reopenUsesNewParity()
{
    WindowFixture f({1});
    frmMain &w = f.Window();
    QVERIFY(f.OpenPort());
    // 8 data bits, 1 stop bit and no parity give the bare 3; odd parity adds 8 below.
    QCOMPARE(f.Fake().LastMode(1), 3);
    // The parity is changed while the port is open and takes effect with the next open, which
    // reads the lists afresh.
    w.Parity->setCurrentIndex(1);
    QTest::mouseClick(w.cmdClosePort, Qt::LeftButton);
    QTest::mouseClick(w.cmdOpenPort, Qt::LeftButton);
    QVERIFY(w.Comm()->PortOpen());
    QCOMPARE(f.Fake().LastMode(1), 3 | 8);
}

void tst_frmMain::shellCarriesTheForm()
{
    WindowFixture::ClearSettings();
    // The shell lists the machine's own ports. While another program holds
    // them all (a port search of a test running beside this one), the form
    // says "未发现串口!" in a message, which must not wait for a click here.
    struct SinkRestorer
    {
        // A failed check returns from the test at once, so the destructor is what puts the former
        // sink back on every way out.
        MessageSink previous;
        ~SinkRestorer() { SetMessageSink(std::move(previous)); }
    } restorer{SetMessageSink([](const MessageRecord &) {})};
    MainShell shell;
    frmMain *form = shell.Form();
    QCOMPARE(shell.windowTitle(), form->windowTitle());
    // Equal cache keys mean that both windows share one icon, not merely two that look alike.
    QCOMPARE(shell.windowIcon().cacheKey(), form->windowIcon().cacheKey());
    QVERIFY(!(shell.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(shell.windowFlags() & Qt::WindowMaximizeButtonHint));
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    // The height depends on style and font and is settled once the shell is shown, so it is
    // measured and not written as a number.
    const int menuHeight = shell.menuBar()->height();
    QVERIFY(menuHeight > 0);
    QCOMPARE(QRect(form->mapTo(&shell, QPoint(0, 0)), form->size()), QRect(0, menuHeight, 561, 649));
    QCOMPARE(shell.size(), QSize(561, 649 + menuHeight));
    QCOMPARE(shell.minimumSize(), shell.maximumSize());
    const QPoint offCentre = shell.frameGeometry().center() - shell.screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "the shell opens centred on the screen");

    QStringList menus;
    for (QAction *menu : shell.menuBar()->actions()) {
        QStringList entries;
        // Separators have no text of use and are skipped, so they may move freely, while the order
        // and wording of the entries are fixed by the comparison below.
        for (QAction *entry : menu->menu()->actions()) {
            if (!entry->isSeparator())
                entries << entry->text();
        }
        menus << menu->text() + u':' + entries.join(u',');
    }
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    QCOMPARE(menus, (QStringList{QStringLiteral("文件(&F):保存监视记录…,打开采集记录…,读取模块配置…,将配置写入模块…,退出"),
                                 QStringLiteral("工具(&T):打开串口,关闭串口,读取全部,连续采集…,自动搜索端口和波特率,"
                                                "扫描总线…,校准…,添加网络串口…,偏移值写入所有模块前询问"),
                                 QStringLiteral("帮助(&H):语言,关于")}));
    const QString about = MainShell::AboutText();
    // qVersion gives the Qt version running now, which can differ from the one compiled against.
    for (const QString &part : {AppInfo::Version, QStringLiteral("GPL-3.0-or-later"), QString::fromLatin1(qVersion())})
        QVERIFY2(about.contains(part), qPrintable(part));
}

void tst_frmMain::closingTheShellClosesThePort()
{
    // The fixture comes first so that the shell finds the fake ports; it is also destroyed last,
    // after the shell has gone.
    WindowFixture f({1});
    MainShell shell;
    shell.Form()->Combt->setCurrentIndex(shell.Form()->Combt->findText(QStringLiteral("9600")));
    shell.Form()->cmdOpenPort->click();
    QVERIFY(shell.Form()->Comm()->PortOpen());
    shell.show();
    QVERIFY(shell.close());
    QVERIFY(!f.Fake().IsOpen(1));
}

void tst_frmMain::shellReopensAtAModulesSettings_data()
{
    // The columns for stop bits and parity count in the module's own lists, 1.0|1.5|2.0 and
    // NONE|ODD|EVEN. The port's list has only 1 and 2 stop bits, so index 2 of the module must not
    // be used as an index there.
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("stopBitsIndex");
    QTest::addColumn<int>("parityIndex");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");

    constexpr int Bits8 = Global::BIT_8;
    QTest::newRow("19200, 2 stop bits, odd") << 19200 << 2 << 1 << (Bits8 | Global::STOP_2 | Global::P_ODD) << "";
    QTest::newRow("115200, 1 stop bit, even") << 115200 << 0 << 2 << (Bits8 | Global::STOP_1 | Global::P_EVEN) << "";
    // A PC's port has no 1.5 stop bits; 2 reach the module.
    QTest::newRow("1.5 stop bits at 2") << 4800 << 1 << 0 << (Bits8 | Global::STOP_2 | Global::P_NONE) << "";
    // 43000 is in the port's list but cannot be opened, while 300 is offered for the module only
    // and is missing from the port's list, hence two different messages. The mode 0 of both rows
    // is never compared.
    QTest::newRow("rate the serial library has no code for") << 43000 << 0 << 0 << 0 << "PC 端的串口不支持 43000 波特率";
    QTest::newRow("rate not in the list") << 300 << 0 << 0 << 0 << "波特率 300 不在列表中";
}

void tst_frmMain::shellReopensAtAModulesSettings()
{
    QFETCH(int, rate);
    QFETCH(int, stopBitsIndex);
    QFETCH(int, parityIndex);
    QFETCH(int, mode);
    QFETCH(QString, error);

    constexpr std::int32_t NewStation = 17;
    WindowFixture f({1}, WindowFixture::Placement::InShell);
    QVERIFY(f.OpenPort());
    // Counted after the first open, so that the reopening shows as exactly one more.
    const int opened = f.Fake().OpenCount(1);
    QString reason;
    const bool reopened = f.Shell().ReopenPort({NewStation, rate, stopBitsIndex, parityIndex}, &reason);
    // A null string equals an empty one here, so on success the reason may be left untouched.
    QCOMPARE(reason, error);
    QCOMPARE(reopened, error.isEmpty());
    if (!reopened) {
        // Left as it was, never opened at settings the module does not have.
        QVERIFY(f.Window().Comm()->PortOpen());
        QCOMPARE(f.Fake().OpenCount(1), opened);
        return;
    }
    QVERIFY(f.Window().Comm()->PortOpen());
    QCOMPARE(f.Fake().OpenCount(1), opened + 1);
    // QCOMPARE wants the same type on both sides, and the fake gives the rate as long.
    QCOMPARE(f.Fake().GetBaud(1), long{rate});
    QCOMPARE(f.Fake().LastMode(1), mode);
    // The module answers at its new station from now on, so the form must ask there as well.
    QCOMPARE(f.Window().Slaveaddr->text(), QString::number(NewStation));
}

void tst_frmMain::closingTheWindowClosesThePort()
{
    WindowFixture f({1});
    QVERIFY(f.OpenPort());
    f.Window().show();
    // close() returns true only if the window agreed to go, so this fails if closing is refused.
    QVERIFY(f.Window().close());
    QVERIFY(!f.Fake().IsOpen(1));
}

// The response delay may still run when the window goes: its tick must find
// nothing to handle, not a channel that is gone.
void tst_frmMain::closingDuringTheResponseDelay()
{
    WindowFixture f({1});
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    w.Slaveaddr->setText(QStringLiteral("1"));
    // The answer is lined up before the click, for the request that the click sends. It carries 00
    // FA, which is 250 or 25.0 degrees.
    f.AnswerNextWith(QStringLiteral("01 03 02 00 FA 38 07"));
    f.Click(QStringLiteral("Command41"));
    // Timer1 running means that the answer has arrived and waits for its 300 ms delay to end, the
    // moment this test is about.
    QVERIFY(f.Clock().AdvanceUntil([&w] { return w.Timer1->isActive(); }, std::chrono::seconds{5}));
    w.show();
    QVERIFY(w.close());
    // The tick is fired by name through the meta-object because QTimer::timeout is a private
    // signal that other code cannot emit.
    QVERIFY(QMetaObject::invokeMethod(w.Timer1, "timeout", Qt::DirectConnection));
    // The space is what the field was cleared to by the click, in place of its first text 0. Had
    // the late tick been handled, 25.0 would stand here.
    QCOMPARE(w.PT_T[0]->text(), QStringLiteral(" "));
}

// An adapter pulled out while open: told at once (one poll), the port shown
// closed, a program's requests ended, and the dead port polled no more than
// any closed one.
void tst_frmMain::lostPortIsToldAndClosed()
{
    WindowFixture f({1});
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    // The test owns the reply and keeps it past the loss of the port, to see that it ends with an
    // error and does not wait forever.
    std::unique_ptr<DeviceReply> reply(
        w.Engine()->Submit({{DeviceFunctions::FunctionId::ReadHardwareNumber, 1, 0, 0}}));
    // Events posted by the submit are delivered first, so that the port vanishes after them.
    QCoreApplication::sendPostedEvents();
    f.Fake().Vanish(1);
    // A single poll has to be enough to notice the loss.
    f.Clock().Advance(cComm::PollInterval);
    QVERIFY(!w.Comm()->PortOpen());
    QCOMPARE(f.Messages.size(), std::size_t{1});
    QVERIFY2(f.Messages[0].Text.startsWith(QStringLiteral("串口已断开: COM1")), qPrintable(f.Messages[0].Text));
    QVERIFY(w.MonitorText().endsWith(QStringLiteral("串口已断开: COM1 (%1)\r\n").arg(PComm::Ports().DevicePath(1))));
    QVERIFY(w.cmdOpenPort->isEnabled() && w.ComboPort->isEnabled() && !w.cmdClosePort->isEnabled());
    QVERIFY(w.Command1->isEnabled());
    QVERIFY(reply->IsFinished());
    QCOMPARE(reply->Outcomes().at(0).Error, RequestError::PortClosed);
    // Told once, however long the window stays.
    f.Clock().Advance(std::chrono::seconds{5});
    QCOMPARE(f.Messages.size(), std::size_t{1});
}

// Devices that come or go show in the list the next time it is taken; the
// chosen port stays chosen; an open port's list is left alone.
void tst_frmMain::portListFollowsDevices()
{
    WindowFixture f({1, 3});
    frmMain &w = f.Window();
    // COM3 is chosen at index 1. Once COM2 is added it stands at index 2, so the choice has to be
    // kept by port and not by index.
    w.ComboPort->setCurrentIndex(1);
    f.Fake().OpenablePorts = {1, 2, 3};
    // The click takes the list anew and opens the popup, which is closed again so that it does not
    // hold the mouse for later steps.
    QTest::mouseClick(w.ComboPort, Qt::LeftButton);
    w.ComboPort->hidePopup();
    QStringList listed;
    for (int i = 0; i < w.ComboPort->count(); ++i)
        listed << w.ComboPort->itemText(i);
    QCOMPARE(listed, (QStringList{QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3")}));
    QCOMPARE(w.ComboPort->currentText(), QStringLiteral("COM3"));

    QVERIFY(f.OpenPort());
    f.Fake().OpenablePorts = {1, 2, 3, 4};
    w.Panel()->RefreshPorts();
    // COM4 exists by now but is left out, since the list of an open port does not change.
    QCOMPARE(w.ComboPort->count(), 3);
    QVERIFY(w.Comm()->PortOpen());

    // The open adapter is pulled out: the list shows none chosen rather than
    // another port, and the adapter is chosen again when it is back.
    f.Fake().Vanish(3);
    f.Clock().Advance(cComm::PollInterval);
    QVERIFY(!w.Comm()->PortOpen());
    w.Panel()->RefreshPorts();
    // COM1, COM2 and COM4: the lost port has left and the one held back before has come in. The
    // count is the same as before, but the entries are not.
    QCOMPARE(w.ComboPort->count(), 3);
    QCOMPARE(w.ComboPort->currentIndex(), -1);
    f.Fake().OpenablePorts.insert(3);
    w.Panel()->RefreshPorts();
    QCOMPARE(w.ComboPort->currentText(), QStringLiteral("COM3"));
}

void tst_frmMain::focusStartsOnThePortList()
{
    WindowFixture f({1});
    frmMain &w = f.Window();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The port has to be chosen and opened before anything can be read, so the keyboard starts
    // there.
    QCOMPARE(QApplication::focusWidget(), w.ComboPort);
    // Tab follows the layout from there.
    QCOMPARE(w.ComboPort->nextInFocusChain(), w.Combt);
    QCOMPARE(w.Slaveaddr->nextInFocusChain(), w.Command21);
}

// The common job by keyboard: open the port, give the station, read all. The
// menus list their shortcuts; Tab passes the temperature displays, which take
// no typing, and reaches 重启模块 only last.
// A mistyped device server leaves the list, the settings and the map, from
// the port list's menu or the add dialog's list; the server added after it
// keeps its number; both changes are noted in the monitor.
void tst_frmMain::networkPortsCanBeRemoved()
{
    WindowFixture f({1}, WindowFixture::Placement::InShell);
    frmMain &w = f.Window();
    const QString mistyped = QStringLiteral("tcp://192.0.2.7:4001");
    const QString kept = QStringLiteral("tcp://192.0.2.8:4001");
    // The shell hands out a port number for the address, and the list keeps that number as the
    // data of the entry. The checks below search by it, since indexes shift when an entry goes.
    const std::int32_t wrong = f.Shell().AddNetworkPort(NetworkAddress::FromPath(mistyped));
    const std::int32_t right = f.Shell().AddNetworkPort(NetworkAddress::FromPath(kept));
    // Device servers are listed without connecting to them.
    QVERIFY(w.ComboPort->findData(wrong) >= 0 && w.ComboPort->findData(right) >= 0);
    QVERIFY2(w.MonitorText().contains(QStringLiteral("已添加网络串口 COM%1 (%2)。").arg(wrong).arg(mistyped)),
             qPrintable(w.MonitorText()));

    w.ComboPort->setCurrentIndex(w.ComboPort->findData(1));
    // The caller owns the menu that PortListMenu returns, so even this one, expected to be null,
    // goes into a unique_ptr.
    QVERIFY2(!std::unique_ptr<QMenu>(w.Panel()->PortListMenu()), "a serial port is not the user's to remove");
    w.ComboPort->setCurrentIndex(w.ComboPort->findData(wrong));
    std::unique_ptr<QMenu> menu(w.Panel()->PortListMenu());
    QVERIFY(menu);
    auto *remove = menu->findChild<QAction *>(QStringLiteral("removeNetworkPortAction"));
    QVERIFY(remove);
    // One trigger has to clear the address from the settings, the list and the number map, and
    // note it in the monitor; the next checks take these in turn.
    remove->trigger();
    QCOMPARE(ConnectionPanel::RememberedNetworkPorts(), QStringList{kept});
    QCOMPARE(w.ComboPort->findData(wrong), -1);
    QVERIFY(w.ComboPort->findData(right) >= 0);
    // The number of the kept server must still lead to its address; numbering the rest anew would
    // point it elsewhere.
    QCOMPARE(LinePorts::DevicePath(right), kept);
    QVERIFY(w.MonitorText().contains(QStringLiteral("已移除网络串口 %1。").arg(mistyped)));

    NetworkPortDialog dialog;
    dialog.SetRememberedPorts(ConnectionPanel::RememberedNetworkPorts());
    QSignalSpy removal(&dialog, &NetworkPortDialog::RemoveRequested);
    // Nothing is selected yet, so there is nothing to remove.
    QVERIFY(!dialog.RemoveButton->isEnabled());
    dialog.PortList->setCurrentRow(0);
    QTest::mouseClick(dialog.RemoveButton, Qt::LeftButton);
    // The dialog only reports the wish with the address; removing is done by the panel, called
    // directly below.
    QCOMPARE(removal.size(), 1);
    QCOMPARE(removal.front().front().toString(), kept);
    QVERIFY(w.Panel()->RemoveNetworkPort(kept));
    QVERIFY(ConnectionPanel::RememberedNetworkPorts().isEmpty());
    // The second call finds nothing to remove and says so with false.
    QVERIFY(!w.Panel()->RemoveNetworkPort(kept));
}

void tst_frmMain::offsetWriteAsksOnALineOfSeveral_data()
{
    // A question is expected once two different stations have answered, and the write goes out
    // unless a question was asked and declined. The two answers of station 01 in the second row
    // count as one module.
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<bool>("agree");
    QTest::addColumn<bool>("stopAsking");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("sent");
    const QStringList one{QStringLiteral("01")};
    const QStringList two{QStringLiteral("01"), QStringLiteral("02")};
    QTest::newRow("nothing heard yet") << QStringList{} << false << false << false << true;
    QTest::newRow("one module, asked twice") << (one + one) << false << false << false << true;
    QTest::newRow("two modules, declined") << two << false << false << true << false;
    QTest::newRow("two modules, agreed") << two << true << false << true << true;
    QTest::newRow("two modules, not to be asked again") << two << true << true << true << true;
    // No with the box ticked: nothing written, and asked again next time.
    QTest::newRow("two modules, declined with the box ticked") << two << false << true << true << false;
}

// The offset write goes to station 0, which every module on the line takes:
// once two modules have answered on this line, the user is asked first.
void tst_frmMain::offsetWriteAsksOnALineOfSeveral()
{
    QFETCH(QStringList, answering);
    QFETCH(bool, agree);
    QFETCH(bool, stopAsking);
    QFETCH(bool, asked);
    QFETCH(bool, sent);
    WindowFixture f({1});
    QStringList questions;
    // The sink stands in for the dialog: it notes the question and answers as the row says. The
    // former sink is kept and put back at the end.
    const OptOutSink previous = SetOptOutSink([&](const QString &text) {
        questions << text;
        return ConfirmationAnswer{agree, stopAsking};
    });
    QVERIFY(f.OpenPort());
    frmMain &w = f.Window();
    for (const QString &station : answering) {
        w.Slaveaddr->setText(station);
        // The same station text fills the address field and starts the answer, so the answer comes
        // from the module that was asked. FrameWithCRC adds the CRC, which spares the table one
        // for each station.
        f.AnswerNextWith(Module1::GetHEXString(Module1::FrameWithCRC(station + QStringLiteral(" 03 02 30 39"))));
        f.Click(QStringLiteral("Command29"));
        // Each answer has to be handled before the next request, or the station would not yet
        // count as heard.
        QVERIFY(f.WaitForHandling());
    }
    w.CHx->setCurrentIndex(0);
    w.TM_User_revise->setText(QStringLiteral("1.2"));
    // Empties the record of what was sent, so that the reads above do not appear next to the
    // offset write.
    f.TakeWritten();
    f.Click(QStringLiteral("Command10"));
    // Station 00, function 06, register 02F8 and value 000C: the offset 1.2 is sent in tenths, as
    // 12. The address field still holds the last station asked, yet the frame goes to 0.
    const QStringList offsetWrite{Module1::GetHEXString(Module1::FrameWithCRC(QStringLiteral("00 06 02 F8 00 0C")))};
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked)
        QVERIFY2(questions.front().contains(QStringLiteral("%1 个模块").arg(answering.size())), qPrintable(questions.front()));
    QCOMPARE(f.TakeWritten(), sent ? offsetWrite : QStringList{});
    // Only agreeing with the box ticked turns the question off. The box alone, with a no, changes
    // nothing.
    QCOMPARE(EveryModuleQuestion::Asking(), !(agree && stopAsking));

    // Once told not to ask, the next write goes without a question.
    questions.clear();
    f.Click(QStringLiteral("Command10"));
    // Rows that were asked before are asked once more, except the one that agreed and ticked the
    // box. Rows with fewer than two modules stay at no question.
    QCOMPARE(questions.size(), asked && !(agree && stopAsking) ? 1 : 0);
    SetOptOutSink(previous);
}

// 工具 shows whether the form asks, and turns the question on again after
// 不再询问.
void tst_frmMain::everyModuleQuestionFromTheMenu()
{
    WindowFixture f({1}, WindowFixture::Placement::InShell);
    auto *ask = f.Shell().findChild<QAction *>(QStringLiteral("askEveryModuleAction"));
    QVERIFY(ask);
    // Turned off behind the menu's back, so the entry can only be right if it reads the setting
    // again.
    EveryModuleQuestion::SetAsking(false);
    // Sends the signal that comes before a menu opens, without opening it; the entry is brought up
    // to date at that moment.
    emit f.Shell().ToolsMenu()->aboutToShow();
    QVERIFY(!ask->isChecked());
    ask->trigger();
    QVERIFY(EveryModuleQuestion::Asking());
    emit f.Shell().ToolsMenu()->aboutToShow();
    QVERIFY(ask->isChecked());
}

void tst_frmMain::keyboardOnly()
{
    WindowFixture f({1}, WindowFixture::Placement::InShell);
    MainShell &shell = f.Shell();
    frmMain &w = *shell.Form();
    shell.show();
    // Shortcuts and focus work only in the active window, so the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(&shell));
    const std::pair<QMenu *, Qt::Key> mnemonics[]{
        {shell.FileMenu(), Qt::Key_F}, {shell.ToolsMenu(), Qt::Key_T}, {shell.HelpMenu(), Qt::Key_H}};
    // The letter after & in a title becomes Alt with that key, so a translated or edited title
    // without its & fails here.
    for (const auto &[menu, key] : mnemonics)
        QCOMPARE(QKeySequence::mnemonic(menu->title()), QKeySequence(Qt::ALT | key));
    const std::pair<const char *, QKeySequence> shortcuts[]{
        {"openPortAction", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"closePortAction", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"readAllAction", QKeySequence(Qt::Key_F5)},
        {"readingsAction", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"saveMonitorAction", QKeySequence::keyBindings(QKeySequence::Save).value(0)}};
    for (const auto &[name, keys] : shortcuts) {
        auto *action = shell.findChild<QAction *>(QString::fromLatin1(name));
        // An action that no menu or widget holds cannot be reached, even if its shortcut is right.
        QVERIFY2(action && !action->associatedObjects().isEmpty(), name);
        QCOMPARE(action->shortcut(), keys);
    }

    // A fresh start has 不支持 chosen, with which nothing opens, so a rate is needed before the
    // shortcut.
    w.Combt->setCurrentIndex(w.Combt->findText(QStringLiteral("9600")));
    QTest::keyClick(&shell, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(w.Comm()->PortOpen());
    QCOMPARE(QApplication::focusWidget(), w.Slaveaddr);
    // Selects the 0 that stands in the field, so that the typed 1 replaces it and does not join
    // it.
    QTest::keyClick(w.Slaveaddr, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.Slaveaddr, QStringLiteral("1"));
    QCOMPARE(w.Slaveaddr->text(), QStringLiteral("1"));
    // Function 03 with 14 hex, or 20, data bytes: ten registers of two bytes each. The last is
    // 0103, which is 259 tenths, so the tenth display must show 25.9.
    f.AnswerNextWith(QStringLiteral("01 03 14 00 FA 00 FB 00 FC 00 FD 00 FE 00 FF 01 00 01 01 01 02 01 03 B9 38"));
    QTest::keyClick(&shell, Qt::Key_F5);
    QVERIFY(f.WaitForHandling());
    QCOMPARE(w.PT_T[9]->text(), QStringLiteral("25.9"));

    for (QLineEdit *display : w.PT_T) {
        QVERIFY(display->isReadOnly());
        // Only the Tab part of the policy is tested, so a display may still take focus by mouse,
        // for copying its text.
        QVERIFY(!(display->focusPolicy() & Qt::TabFocus));
    }
    QVERIFY(w.device_Temp->isReadOnly());
    QWidget *last = w.Command23;
    // The restart button follows the clear button, so Tab comes to it after the other controls.
    QCOMPARE(last->nextInFocusChain(), w.Command38);
    QTest::keyClick(&shell, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!w.Comm()->PortOpen());
}

// A line longer than the monitor is wide can be scrolled until its end
// stands clear of CLR, drawn over the monitor's upper right.
void tst_frmMain::longMonitorLineClearOfClr()
{
    WindowFixture f({1});
    frmMain &w = f.Window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString line = QStringLiteral("COM3 (tcp://192.168.127.254:4001) 已连接。") + QString(60, u'x');
    // The text gets 60 letters added to make it wider than the monitor on any usual font, so there
    // is something to scroll.
    w.txtMonitor->SetText(line);
    QScrollBar *sideways = w.txtMonitor->horizontalScrollBar();
    sideways->setValue(sideways->maximum());
    QWidget *view = w.txtMonitor->viewport();
    // The distance from the left edge at which the monitor's text is taken to begin; it enters the
    // position of the line's end below.
    constexpr int TextMargin = 4;
    // Scrolling right moves the text left, so the scroll value is taken off: with text 700 wide
    // and a scroll of 400 the end lies at 4 - 400 + 700 = 304 in the view.
    const int endInView = TextMargin - sideways->value() + w.txtMonitor->fontMetrics().horizontalAdvance(line);
    // An end at or left of 0 would pass the next check while being scrolled out of sight.
    QVERIFY(endInView > 0);
    // View and button have different parents, so the end is turned into window coordinates first.
    // The button starts at 400, while the monitor reaches from 16 to 510.
    const int endInForm = view->mapTo(&w, QPoint(endInView, 0)).x();
    QVERIFY2(endInForm < w.Command23->x(), qPrintable(QStringLiteral("%1 >= %2").arg(endInForm).arg(w.Command23->x())));
}

void tst_frmMain::saveMonitorWritesItsText()
{
    WindowFixture f({1});
    frmMain &w = f.Window();
    // The monitor already holds its first line on the unsupported rate, so the file must begin
    // with that and then carry this text.
    w.AppendMonitor(QStringLiteral("发送: \r\n01 03 00 28 00 01 04 02"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("monitor.txt"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older and longer file that the save replaces as a whole");
    // Closed before saving, so that the old text is on disk and no handle is left open on the file
    // to be replaced.
    old.close();

    QString error;
    QVERIFY2(w.SaveMonitor(path, &error), qPrintable(error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Read as raw bytes, so line ends count: the monitor's lone \n becomes \r\n, the last line
    // gets one too, and the text is UTF-8. Comparing the whole file also shows that nothing of the
    // old text is left.
    QCOMPARE(saved.readAll(), QStringLiteral("本软件不支持43000波特率\r\n发送: \r\n01 03 00 28 00 01 04 02\r\n").toUtf8());
}

void tst_frmMain::saveMonitorFailureNamesFileAndReason()
{
    WindowFixture f({1});
    QTemporaryDir folder;
    // A file where the path wants a folder: no user can write there, root
    // included.
    QFile plain(folder.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString path = folder.filePath(QStringLiteral("plain/monitor.txt"));

    QString error;
    // A failed save returns false and fills the error text, which has to name the file in the form
    // the platform writes paths.
    QVERIFY(!f.Window().SaveMonitor(path, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
#ifdef Q_OS_WIN
    // Windows words the reason itself ("path not found").
    QVERIFY2(error.size() > QDir::toNativeSeparators(path).size() + 2, qPrintable(error));
#else
    // The reason is the system's own wording for a path that runs through something other than a
    // folder.
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))), qPrintable(error));
#endif
    // A failed save must not leave an empty or partial file behind.
    QVERIFY(!QFile::exists(path));
}

// Creates the QApplication that widgets need before any test runs.
QTEST_MAIN(tst_frmMain)
#include "tst_frmmain.moc"
