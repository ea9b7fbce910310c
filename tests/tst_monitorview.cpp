// The window's traffic monitor as a user has it: selecting lines with the
// mouse and keys, copying them, the newest line in sight, long lines.
#include "windowfixture.h"

#include "monitorview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

// Drives the MonitorView inside a real window with mouse, key and context menu events, then reads
// the outcome from its selected text, its scroll bars and the clipboard. Settings are redirected
// once before the first window is built, and the clipboard gets a marker text before each test and
// data row. Each test then makes its own ShownMonitor, which shows the window, fills the view and
// gives it the focus, so no selection or scroll position passes from one test to the next.
class tst_MonitorView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void clicksSelect_data();
    void clicksSelect();
    void dragSelects();
    void selectAllAndCopyKeys();
    void contextMenuCopiesAndSelectsAll();
    void newestLineStaysInSight();
    void selectionStaysOnItsLinesAsTheOldestGo();
    void longLinesReadable();
};

namespace {

// One letter per row, from "a" at row 0 to "e" at row 4, so a copied text tells which rows were
// selected.
const QStringList Letters{"a", "b", "c", "d", "e"};
// Matches no line used here: finding it later proves that nothing was copied.
const QString Untouched = QStringLiteral("(clipboard before)");

// The window's monitor, shown, holding exactly these lines.
class ShownMonitor
{
public:
    explicit ShownMonitor(const QStringList &lines)
    {
        // The window has to be shown and active before the view can take the keyboard focus and
        // before row positions can be relied on for clicks.
        m_window.Window().show();
        QVERIFY(QTest::qWaitForWindowActive(&m_window.Window()));
        View().SetText(lines.join(u'\n'));
        View().setFocus();
    }

    // The view belongs to the window held here, so the reference must not outlive this object.
    MonitorView &View() { return *m_window.Window().txtMonitor; }

    void Click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // Events go to the viewport, the child widget that receives the mouse in a scroll area,
        // and LineRect is used in its coordinates. The row must be in sight to be hit.
        QTest::mouseClick(View().viewport(), Qt::LeftButton, modifiers, View().LineRect(row).center());
    }

private:
    WindowFixture m_window;
};

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace

void tst_MonitorView::initTestCase()
{
    WindowFixture::UseTemporarySettings();
}

void tst_MonitorView::init()
{
    QGuiApplication::clipboard()->setText(Untouched);
}

void tst_MonitorView::clicksSelect_data()
{
    QTest::addColumn<QList<int>>("rows");
    // Pairs with "rows" by position: click i uses modifiers[i], so both lists need the same
    // length.
    QTest::addColumn<QList<int>>("modifiers");
    QTest::addColumn<QString>("copied");

    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("click") << QList<int>{1} << QList<int>{none} << "b";
    QTest::newRow("another click starts over") << QList<int>{1, 3} << QList<int>{none, none} << "d";
    QTest::newRow("Shift extends down") << QList<int>{1, 3} << QList<int>{none, shift} << "b\nc\nd";
    QTest::newRow("Shift extends up") << QList<int>{3, 1} << QList<int>{none, shift} << "b\nc\nd";
    // The first plain click stays the anchor: 2 to 4 is replaced by 2 to 0, and "d" and "e" drop
    // out.
    QTest::newRow("Shift again moves the end") << QList<int>{2, 4, 0} << QList<int>{none, shift, shift} << "a\nb\nc";
    QTest::newRow("Ctrl adds") << QList<int>{0, 3} << QList<int>{none, ctrl} << "a\nd";
    QTest::newRow("Ctrl takes out") << QList<int>{0, 4, 2} << QList<int>{none, shift, ctrl} << "a\nb\nd\ne";
    // The Ctrl click on row 2 adds it and moves the anchor there; the last click adds 2 to 4 and
    // keeps row 0.
    QTest::newRow("Ctrl+Shift adds a range") << QList<int>{0, 2, 4} << QList<int>{none, ctrl, ctrl | shift}
                                             << "a\nc\nd\ne";
    QTest::newRow("click after Ctrl starts over") << QList<int>{0, 3, 1} << QList<int>{none, ctrl, none} << "b";
}

void tst_MonitorView::clicksSelect()
{
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, modifiers);
    QFETCH(QString, copied);

    ShownMonitor monitor(Letters);
    for (qsizetype i = 0; i < rows.size(); ++i)
        monitor.Click(rows[i], Qt::KeyboardModifiers(modifiers[i]));
    QCOMPARE(monitor.View().SelectedText(), copied);
    QTest::keyClick(&monitor.View(), Qt::Key_C, Qt::ControlModifier);
    // The marker set in init() rules out text left over from an earlier row.
    QCOMPARE(clipboardText(), copied);
}

void tst_MonitorView::dragSelects()
{
    ShownMonitor monitor(Letters);
    MonitorView &view = monitor.View();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, view.LineRect(3).center());
    // A move has no button of its own, hence NoButton; the left button in the next argument says
    // it is still held, which makes this a drag.
    QMouseEvent move(QEvent::MouseMove, view.LineRect(1).center(), view.viewport()->mapToGlobal(view.LineRect(1).center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, view.LineRect(1).center());
    // Dragged upwards from row 3 to row 1, yet the text comes in row order.
    QCOMPARE(view.SelectedText(), QStringLiteral("b\nc\nd"));
}

void tst_MonitorView::selectAllAndCopyKeys()
{
    ShownMonitor monitor(Letters);
    QTest::keyClick(&monitor.View(), Qt::Key_C, Qt::ControlModifier);
    // Copying with nothing selected must leave the clipboard alone, not empty it.
    QCOMPARE(clipboardText(), Untouched);
    QTest::keyClick(&monitor.View(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&monitor.View(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardText(), QStringLiteral("a\nb\nc\nd\ne"));
}

void tst_MonitorView::contextMenuCopiesAndSelectsAll()
{
    ShownMonitor monitor(Letters);
    MonitorView &view = monitor.View();
    QList<QAction *> offered;
    // Queued before the event is sent, because the menu runs its own event loop and sendEvent
    // returns only after it closes. The timer fires inside that loop, notes the actions and closes
    // the menu; without it the test would hang there.
    QTimer::singleShot(0, &view, [&offered] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            offered = menu->actions();
            menu->close();
        }
    });
    const QPoint at = view.LineRect(1).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);

    // Also guards the indexing below: if no menu came up, the list is still empty and the test
    // stops here.
    QCOMPARE(offered.size(), 2);
    QCOMPARE(offered[0]->text(), QStringLiteral("复制"));
    QCOMPARE(offered[1]->text(), QStringLiteral("全选"));
    // Triggered after the menu has closed, so the actions must outlive it. Selecting comes first,
    // since copying needs a selection.
    offered[1]->trigger();
    offered[0]->trigger();
    QCOMPARE(clipboardText(), QStringLiteral("a\nb\nc\nd\ne"));
}

// However far the user has scrolled back, an entry brings the newest line
// into sight, as the text box did.
void tst_MonitorView::newestLineStaysInSight()
{
    ShownMonitor monitor({});
    MonitorView &view = monitor.View();
    for (int i = 0; i < 40; ++i)
        view.Append(QStringLiteral("entry %1\r\n").arg(i));
    QScrollBar *bar = view.verticalScrollBar();
    // Without more lines than fit, the checks below would prove nothing.
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0);
    QVERIFY(!view.viewport()->rect().contains(view.LineRect(view.LineCount() - 1)));

    // The last entry ended in a break, so this text fills the empty last line: the view has to
    // scroll down even though no row is added.
    view.Append(QStringLiteral("newest"));

    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(view.viewport()->rect().contains(view.LineRect(view.LineCount() - 1)));
    QCOMPARE(view.Line(view.LineCount() - 1), QStringLiteral("newest"));
}

void tst_MonitorView::selectionStaysOnItsLinesAsTheOldestGo()
{
    ShownMonitor monitor(Letters);
    MonitorView &view = monitor.View();
    view.SetMaximumLineCount(Letters.size());
    monitor.Click(2);
    // The leading break ends "e", and two new lines push out "a" and "b". The selected "c" moves
    // from row 2 to row 0, and the selection must move with it.
    view.Append(QStringLiteral("\r\nf\r\ng"));
    QCOMPARE(view.Text(), QStringLiteral("c\nd\ne\nf\ng"));
    QCOMPARE(view.SelectedText(), QStringLiteral("c"));
    view.Append(QStringLiteral("\r\nh"));
    // "c" itself is dropped now, and its selection must not pass to "d", which takes over row 0.
    QCOMPARE(view.SelectedText(), QString());
    monitor.Click(0);
    // Row 0 exists before and after, but the new text must not inherit the selection of the old
    // line.
    view.SetText(QStringLiteral(" "));
    QCOMPARE(view.SelectedText(), QString());
}

// A read-all answer, the longest line of bytes the tool logs, shows whole
// within the monitor's width; a longer line can be scrolled to its end.
void tst_MonitorView::longLinesReadable()
{
    ShownMonitor monitor({});
    MonitorView &view = monitor.View();
    // 25 bytes, which makes 74 characters with the blanks between them.
    const QString readAll = QStringLiteral("01 03 14 00 FA 00 FB 00 FC 00 FD 00 FE 00 FF 01 00 01 01 01 02 01 03 8A 5C");
    view.Append(QStringLiteral("接收: \r\n") + readAll + QStringLiteral("\r\n"));
    const QFontMetrics metrics(view.font());
    QVERIFY2(metrics.horizontalAdvance(readAll) < view.viewport()->width(),
             qPrintable(QStringLiteral("%1 px of text in %2 px").arg(metrics.horizontalAdvance(readAll))
                            .arg(view.viewport()->width())));
    // Stricter than the width check above, as it also covers any margin the view adds around the
    // text.
    QCOMPARE(view.horizontalScrollBar()->maximum(), 0);

    const QString twice = readAll + u' ' + readAll;
    view.Append(twice);
    QScrollBar *bar = view.horizontalScrollBar();
    // The bar may appear only after pending layout events, so this keeps trying while they are
    // processed.
    QTRY_VERIFY(bar->isVisible());
    // Scrolled fully right, the view shows up to maximum plus viewport width, which must lie
    // beyond the end of the text.
    QVERIFY2(bar->maximum() + view.viewport()->width() > metrics.horizontalAdvance(twice),
             qPrintable(QString::number(bar->maximum())));
}

// Widgets and the clipboard need a full QApplication, so the guiless main will not do here.
QTEST_MAIN(tst_MonitorView)
#include "tst_monitorview.moc"
