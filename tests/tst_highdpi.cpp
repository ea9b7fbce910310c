// The windows on a small screen at a high scale factor: a 1920 x 1200 pixel
// screen, at the scale factor the test is started with (HTX7520_TEST_SCALE,
// default 2). Every window lies within the screen's available area; the
// form, when it cannot fit, opens at the top and scrolls.
#include "windowfixture.h"

#include "mainshell.h"
#include "monitorview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

class tst_HighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formFitsAndScrolls();
    void everyWindowFits();
};

void tst_HighDpi::initTestCase()
{
    WindowFixture::UseTemporarySettings();
    QCOMPARE(QGuiApplication::primaryScreen()->size().height() * QGuiApplication::primaryScreen()->devicePixelRatio(),
             1200.0);
}

void tst_HighDpi::formFitsAndScrolls()
{
    WindowFixture f({1}, WindowFixture::Placement::InShell);
    MainShell &shell = f.Shell();
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    const QRect available = shell.screen()->availableGeometry();
    QVERIFY2(available.contains(shell.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(shell.frameGeometry().x())
                            .arg(shell.frameGeometry().y())
                            .arg(shell.frameGeometry().width())
                            .arg(shell.frameGeometry().height())));
    // All of the form can be reached: what the shell cannot show scrolls.
    auto *scroller = shell.findChild<QScrollArea *>(QStringLiteral("formScroller"));
    QVERIFY(scroller);
    const int hidden = shell.Form()->height() - scroller->viewport()->height();
    QCOMPARE(scroller->verticalScrollBar()->maximum(), std::max(0, hidden));
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    MonitorView *monitor = shell.Form()->txtMonitor;
    const QPoint monitorBottom = monitor->mapTo(scroller->viewport(), QPoint(0, monitor->height()));
    QVERIFY(monitorBottom.y() <= scroller->viewport()->height());
}

void tst_HighDpi::everyWindowFits()
{
    WindowFixture f({1}, WindowFixture::Placement::InShell);
    MainShell &shell = f.Shell();
    shell.show();
    const QRect available = shell.screen()->availableGeometry();
    for (QWidget *window : std::initializer_list<QWidget *>{shell.ShowReadings(), shell.ShowConfiguration(),
                                                            shell.ShowBusScan()}) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect frame = window->frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1: %2,%3 %4x%5 (minimum %6x%7)")
                                                           .arg(window->objectName())
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(window->minimumSizeHint().width())
                                                           .arg(window->minimumSizeHint().height())));
    }
}

// The screen is set before the application starts: the offscreen platform
// reads its screens from a file, the scale factor from the environment. The
// factor is handed in as HTX7520_TEST_SCALE (default 2): Wine passes no QT_
// variable on to a Windows program. The file is named relative to the
// folder it is in, since the platform's options are split at colons, a
// Windows drive's included.
int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("screens.json")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1920, "height": 1200,
                                "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    file.close();
    qputenv("QT_SCALE_FACTOR", qEnvironmentVariable("HTX7520_TEST_SCALE", QStringLiteral("2")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screens.json");
    const QString started = QDir::currentPath();
    QDir::setCurrent(folder.path());
    QApplication app(argc, argv);
    QDir::setCurrent(started);
    tst_HighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
