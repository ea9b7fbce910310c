// The splash screen with its timer driven by hand: a stand-in main window, the
// desktop's "open" call recorded instead of starting a browser.

#include "appinfo.h"
#include "frmsplash.h"
#include "modopenfile.h"
#include "module1.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Timer events of the real clock never reach the splash's timer, so the only
// ticks are the ones a test runs.
class RealTimeBlocker : public QObject
{
public:
    // Returning true stops the event before QTimer sees it, so the timer never times out by
    // itself. Events of other types pass, and since starting and stopping are plain calls,
    // isActive() still tells what the splash asked for.
    bool eventFilter(QObject *, QEvent *e) override { return e->type() == QEvent::Timer; }
};

struct ShellOpenCall
{
    QString file;
    QString dir;
    int showMode = 0;
};

} // namespace

class tst_frmSplash : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layoutAsDesigned();
    void ticksOpenMainWindowThenClose();
    void timerRunsOnlyWhileSplashActive();
    void clickEffects_data();
    void clickEffects();
    void linkClickOpensWebAddress();
    void linkColourFollowsMouse();

private:
    void ShowSplash();
    void RunTicks(int count);
    void SendMouseMove(QWidget *target);

    std::unique_ptr<frmSplash> splash;
    // Owned here, while the splash gets only raw pointers. Holding each window through a
    // unique_ptr keeps those pointers valid when the vector grows.
    std::vector<std::unique_ptr<QWidget>> mainWindows;
    std::vector<ShellOpenCall> shellOpens;
    // What SetShellOpenHandler returned in init(); cleanup() puts it back, because the recording
    // handler captures this test object.
    ModOpenFile::ShellOpenHandler previousShellOpen;
    RealTimeBlocker blocker;
};

void tst_frmSplash::init()
{
    // The flag is global and ends up false once a test reaches tick 15, so each test has to set it
    // again before it builds a splash.
    Module1::SplashActive = true;
    shellOpens.clear();
    previousShellOpen = ModOpenFile::SetShellOpenHandler([this](const QString &file, const QString &dir, int mode) {
        shellOpens.push_back({file, dir, mode});
    });
    // The splash calls this to get its main window. Each call adds one entry, so the size of
    // mainWindows tells how often the splash asked for one.
    splash = std::make_unique<frmSplash>([this] {
        mainWindows.push_back(std::make_unique<QWidget>());
        return mainWindows.back().get();
    });
    splash->Timer1->installEventFilter(&blocker);
}

void tst_frmSplash::cleanup()
{
    // The splash goes first, while the windows handed to it still exist.
    splash.reset();
    mainWindows.clear();
    ModOpenFile::SetShellOpenHandler(previousShellOpen);
}

void tst_frmSplash::ShowSplash()
{
    splash->show();
    QVERIFY(splash->isVisible());
}

void tst_frmSplash::RunTicks(int count)
{
    // Calls the tick handler directly, so ticks count whether or not the timer is active; the
    // tests check the timer's state separately.
    for (int i = 0; i < count; ++i)
        splash->Timer1_Timer();
}

void tst_frmSplash::SendMouseMove(QWidget *target)
{
    // The event is delivered synchronously and the real pointer stays where it is. No button is
    // held, so this is a hover and not a drag.
    const QPointF at(2, 2);
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

void tst_frmSplash::layoutAsDesigned()
{
    QCOMPARE(splash->size(), QSize(801, 712));
    QCOMPARE(splash->windowTitle(), QStringLiteral("Form1"));
    QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash->windowType(), Qt::SplashScreen); // kept out of the task bar
    // Qt drops splash windows from the "last window closed" rule; a click
    // before the main window appears must still end the program.
    QVERIFY(splash->testAttribute(Qt::WA_QuitOnClose));
    // The picture ends at row 640 and Frame1 starts at 642, so the band lies below the picture;
    // its last row, 642 + 67 - 1 = 708, is still inside the height of 712.
    QCOMPARE(QPixmap(QStringLiteral(":/app/splash.png")).size(), QSize(800, 641));

    QCOMPARE(splash->Frame1->title(), QStringLiteral("版权信息"));
    QCOMPARE(splash->Frame1->geometry(), QRect(0, 642, 802, 67));
    QCOMPARE(splash->Label1->geometry(), QRect(9, 18, 484, 19));
    QVERIFY(!splash->Label1->text().isEmpty());
    QCOMPARE(splash->Label1->font().pointSize(), 9);
    QCOMPARE(splash->labURL->text(), AppInfo::MakerWebLink);
    QCOMPARE(splash->labURL->pos(), QPoint(346, 36));
    QCOMPARE(splash->labURL->size(), splash->labURL->sizeHint());
    QVERIFY(splash->labURL->alignment().testFlag(Qt::AlignRight));
    QCOMPARE(splash->labURL->font().pointSize(), 9);
    QCOMPARE(splash->Timer1->intervalAsDuration(), frmSplash::TickInterval);
}

void tst_frmSplash::ticksOpenMainWindowThenClose()
{
    ShowSplash();
    QVERIFY(splash->Timer1->isActive());

    // One tick short of the limit: after 14 ticks nothing has opened, and the next one opens the
    // window and clears the flag.
    RunTicks(14);
    QVERIFY(mainWindows.empty());
    QVERIFY(Module1::SplashActive);

    RunTicks(1);
    QCOMPARE(mainWindows.size(), std::size_t{1});
    QVERIFY(mainWindows.front()->isVisible());
    QVERIFY(!Module1::SplashActive);
    QVERIFY(splash->isVisible());

    // Ticks 16 to 19 leave the splash over the open main window; tick 20 closes it, stops the
    // timer and sets the counter back to 0.
    RunTicks(4);
    QVERIFY(splash->isVisible());
    QVERIFY(splash->Timer1->isActive());

    RunTicks(1);
    QVERIFY(!splash->isVisible());
    QVERIFY(!splash->Timer1->isActive());
    QCOMPARE(splash->SplashTicks(), 0);
    // Still one window: ticks 16 to 20 must not ask for another.
    QCOMPARE(mainWindows.size(), std::size_t{1});
    QVERIFY(mainWindows.front()->isVisible());
}

// Every activation applies the rule: the timer runs exactly while the splash
// has not yet opened the main window.
void tst_frmSplash::timerRunsOnlyWhileSplashActive()
{
    // With the flag already cleared, showing the splash must not start the timer.
    Module1::SplashActive = false;
    ShowSplash();
    QVERIFY(!splash->Timer1->isActive());

    Module1::SplashActive = true;
    // Sent by hand, so the rule is checked without relying on the window system to activate the
    // window; the same event object serves for both sends.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(splash.get(), &activate);
    QVERIFY(splash->Timer1->isActive());

    // The fifteenth tick clears SplashActive, and the next activation then has to stop the timer.
    // That is why the splash stays up instead of closing at tick 20.
    RunTicks(15);
    QApplication::sendEvent(splash.get(), &activate);
    QVERIFY(!splash->Timer1->isActive());
    QVERIFY(splash->isVisible()); // it now waits for a click
}

void tst_frmSplash::clickEffects_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<bool>("splashCloses");
    // The number of main windows at the end of the row, not at the moment of the click.
    QTest::addColumn<int>("mainWindows");
    QTest::newRow("face at once: no main window ever") << "face" << 0 << true << 0;
    QTest::newRow("face at tick 14: no main window ever") << "face" << 14 << true << 0;
    QTest::newRow("face after the main window: only the splash closes") << "face" << 16 << true << 1;
    QTest::newRow("legal-notice band does nothing") << "Frame1" << 3 << false << 1;
    QTest::newRow("notice text does nothing") << "Label1" << 3 << false << 1;
}

void tst_frmSplash::clickEffects()
{
    QFETCH(QString, target);
    QFETCH(int, ticksBefore);
    QFETCH(bool, splashCloses);
    // This local hides the member of the same name, hence this->mainWindows below.
    QFETCH(int, mainWindows);
    ShowSplash();
    RunTicks(ticksBefore);

    // The point (400, 300) is on the picture, well above Frame1 at y = 642, so the splash itself
    // gets the click. Other targets are found by object name.
    if (target == "face")
        QTest::mouseClick(splash.get(), Qt::LeftButton, {}, QPoint(400, 300));
    else
        QTest::mouseClick(splash->findChild<QWidget *>(target), Qt::LeftButton, {}, QPoint(5, 5));

    QCOMPARE(!splash->isVisible(), splashCloses);
    QCOMPARE(splash->Timer1->isActive(), !splashCloses);
    // What happens to the main window afterwards: a closed splash ticks no
    // more; an open one still opens the main window at tick 15.
    if (!splashCloses)
        RunTicks(frmSplash::MainWindowTick - ticksBefore);
    // The rows that stay open click at tick 3 and then run 15 - 3 = 12 more ticks, which gives one
    // window. For a closed splash the count is what it was at the click: 0 after 0 or 14 ticks, 1
    // after 16.
    QCOMPARE(int(this->mainWindows.size()), mainWindows);
    for (const auto &window : this->mainWindows)
        QVERIFY(window->isVisible());
}

void tst_frmSplash::linkClickOpensWebAddress()
{
    ShowSplash();
    RunTicks(5);
    QTest::mouseClick(splash->labURL, Qt::LeftButton, {}, QPoint(3, 3));

    QCOMPARE(shellOpens.size(), std::size_t{1});
    QCOMPARE(shellOpens.front().file, AppInfo::MakerWebLink);
    QCOMPARE(shellOpens.front().dir, QString());
    QCOMPARE(shellOpens.front().showMode, ModOpenFile::SW_SHOWNOACTIVATE);
    // A click on the link must not act like a click on the face: the splash stays, the timer runs
    // on and the count is still 5, so 10 more ticks reach 15.
    QVERIFY(splash->isVisible());
    QVERIFY(splash->Timer1->isActive());
    QCOMPARE(splash->SplashTicks(), 5);

    RunTicks(10);
    QCOMPARE(mainWindows.size(), std::size_t{1});
}

void tst_frmSplash::linkColourFollowsMouse()
{
    ShowSplash();
    // Read before any mouse event, to prove that the blue found later comes from the move.
    const QColor idle = splash->labURL->palette().color(QPalette::WindowText);
    QVERIFY(idle != QColor(Qt::blue));

    SendMouseMove(splash->labURL);
    QCOMPARE(splash->labURL->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // The label gets no event when the pointer is elsewhere, so the move over the frame has to
    // turn the link black again.
    SendMouseMove(splash->Frame1);
    QCOMPARE(splash->labURL->palette().color(QPalette::WindowText), QColor(Qt::black));
    SendMouseMove(splash->labURL);
    QCOMPARE(splash->labURL->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // Hovering alone must not open the address.
    QVERIFY(shellOpens.empty());
}

QTEST_MAIN(tst_frmSplash)
#include "tst_frmsplash.moc"
