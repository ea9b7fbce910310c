// The monitor's ring of lines: order, line breaks, the cap, and a model that
// item views can trust through every change.
#include "monitorlines.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

// Runs MonitorLines as a list model and checks its rows, its joined text and the signals it sends.
// The cases build a small ring, feed it entries from numberedEntries or from a data table, and
// compare what linesOf reads back. In three of them a QAbstractItemModelTester watches the changes
// as they happen. The expected lists rest on one rule: an entry continues the last line, and a
// break at its end opens an empty line, which takes up a place under the cap.
class tst_MonitorLines : public QObject
{
    Q_OBJECT

private slots:
    void appends_data();
    void appends();
    void fullRingDropsOneLineForOne();
    void capacityChangeKeepsNewest();
    void clearAfterWrapping();
};

namespace {

// Reads through index() and data() in the default display role, as an item view does, so a wrong
// step from row to stored line shows up here.
QStringList linesOf(const MonitorLines &lines)
{
    QStringList rows;
    for (int row = 0; row < lines.Count(); ++row)
        rows << lines.data(lines.index(row)).toString();
    return rows;
}

// Both ends are included and each entry ends in a break: (1, 4) gives four entries but five lines,
// the last one empty.
QStringList numberedEntries(int first, int last)
{
    QStringList entries;
    for (int n = first; n <= last; ++n)
        entries << QStringLiteral("%1\r\n").arg(n);
    return entries;
}

} // namespace

void tst_MonitorLines::appends_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("request as logged") << 10 << QStringLiteral("本软件不支持43000波特率\n")
                                       << QStringList{QStringLiteral("发送: \r\n01 03 00 28 00 01 04 02\r\n")}
                                       << QStringList{QStringLiteral("本软件不支持43000波特率"), QStringLiteral("发送: "),
                                                      QStringLiteral("01 03 00 28 00 01 04 02"), QString()};
    // The break after "a" opens a line that "b" starts and "c" continues, so three entries leave
    // two lines and an empty one.
    QTest::newRow("goes on from the last line") << 10 << QStringLiteral(" ") << QStringList{"a\r\n", "b", "c\r\n"}
                                                << QStringList{" a", "bc", ""};
    QTest::newRow("LF and CR alone break too") << 10 << QString() << QStringList{"a\nb\rc\r\n\r\nd"}
                                               << QStringList{"a", "b", "c", "", "d"};
    QTest::newRow("cap keeps the newest") << 3 << QString() << numberedEntries(1, 4) << QStringList{"3", "4", ""};
    QTest::newRow("ring wraps several times") << 4 << QString() << numberedEntries(1, 11) + QStringList{"x"}
                                              << QStringList{"9", "10", "11", "x"};
    // Two breaks add two lines to the one already there, which fills the cap exactly, so "x1"
    // stays.
    QTest::newRow("entry one line short of the cap") << 3 << QStringLiteral("x") << QStringList{"1\r\n2\r\n3"}
                                                     << QStringList{"x1", "2", "3"};
    // The closing break opens a fourth line, so "x1" has to go.
    QTest::newRow("entry as long as the cap") << 3 << QStringLiteral("x") << QStringList{"1\r\n2\r\n3\r\n"}
                                              << QStringList{"2", "3", ""};
    // "1" joins "c", then four new lines push out all three old ones and "2" as well.
    QTest::newRow("entry longer than the cap, ring full") << 3 << QStringLiteral("a\nb\nc")
                                                          << QStringList{"1\r\n2\r\n3\r\n4\r\n5"}
                                                          << QStringList{"3", "4", "5"};
    QTest::newRow("start longer than the cap") << 2 << QStringLiteral("a\nb\nc") << QStringList{}
                                               << QStringList{"b", "c"};
    // "ab" goes as soon as "c" opens a line; "d" still continues "c", the one line kept.
    QTest::newRow("cap of one") << 1 << QStringLiteral("a") << QStringList{"b\r\nc", "d"} << QStringList{"cd"};
}

void tst_MonitorLines::appends()
{
    QFETCH(int, capacity);
    QFETCH(QString, start);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);

    MonitorLines lines(capacity);
    // Attached before the first change, so that SetText and each Append are checked; in QtTest
    // mode a broken model rule fails this test.
    QAbstractItemModelTester tester(&lines, QAbstractItemModelTester::FailureReportingMode::QtTest);
    lines.SetText(start);
    for (const QString &entry : entries)
        lines.Append(entry);
    QCOMPARE(linesOf(lines), expected);
    QCOMPARE(lines.Count(), expected.size());
    QCOMPARE(lines.Text(u"\r\n"), expected.join(QStringLiteral("\r\n")));
}

// The view keeps its selection and scroll place through these signals: one
// row out at the top, one in at the bottom, the rows between untouched.
void tst_MonitorLines::fullRingDropsOneLineForOne()
{
    MonitorLines lines(3);
    for (const QString &entry : numberedEntries(1, 5))
        lines.Append(entry);
    // The ring is full by now with "4", "5" and an empty line. The spies start here too, so the
    // counts below belong to the single Append.
    QAbstractItemModelTester tester(&lines, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy removed(&lines, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&lines, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&lines, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&lines, &QAbstractItemModel::modelReset);

    lines.Append(QStringLiteral("6\r\n"));

    QCOMPARE(linesOf(lines), (QStringList{"5", "6", ""}));
    QCOMPARE(removed.size(), 1);
    // Argument 0 is the parent index; 1 and 2 are the first and last row.
    QCOMPARE(removed[0][1].toInt(), 0);
    QCOMPARE(removed[0][2].toInt(), 0);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 2);
    QCOMPARE(inserted[0][2].toInt(), 2);
    QCOMPARE(changed.size(), 1);
    // "6" fills the empty line while that is still row 2; once row 0 is gone, the same line is row
    // 1.
    QCOMPARE(changed[0][0].toModelIndex().row(), 2);
    QCOMPARE(reset.size(), 0);
}

void tst_MonitorLines::capacityChangeKeepsNewest()
{
    MonitorLines lines(5);
    QAbstractItemModelTester tester(&lines, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const QString &entry : numberedEntries(1, 7))
        lines.Append(entry);
    lines.SetCapacity(2);
    // Five lines, "4" to "7" and the empty one, shrink to the last two.
    QCOMPARE(linesOf(lines), (QStringList{"7", ""}));
    lines.SetCapacity(4);
    for (const QString &entry : numberedEntries(8, 11))
        lines.Append(entry);
    QCOMPARE(lines.Capacity(), 4);
    // The larger cap brings no dropped line back, and appending goes on after "7" until four lines
    // are held.
    QCOMPARE(linesOf(lines), (QStringList{"9", "10", "11", ""}));
}

void tst_MonitorLines::clearAfterWrapping()
{
    MonitorLines lines(4);
    for (const QString &entry : numberedEntries(1, 9))
        lines.Append(entry);
    // The ring has dropped lines by now, so its oldest line need not be first in storage; the new
    // text must still start at row 0.
    lines.SetText(QStringLiteral(" "));
    QCOMPARE(lines.Count(), 1);
    QCOMPARE(lines.Text(u"\r\n"), QStringLiteral(" "));
    for (const QString &entry : numberedEntries(1, 5))
        lines.Append(entry);
    QCOMPARE(linesOf(lines), (QStringList{"3", "4", "5", ""}));
    QCOMPARE(lines.Line(0), QStringLiteral("3"));
    // Rows run from 0 to 3 here; one past the end gives an empty string.
    QCOMPARE(lines.Line(4), QString());
}

QTEST_GUILESS_MAIN(tst_MonitorLines)
#include "tst_monitorlines.moc"
