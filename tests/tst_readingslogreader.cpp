// A readings log read back: logs the tool itself wrote (one station, several,
// continued with another module), a log still being written, files that are
// no such log, and the times in the form the tool writes them.
#include "isotime.h"
#include "readingslog.h"
#include "readingslogreader.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using ValueState = ReadingsSample::ValueState;

// Writes log files, partly through ReadingsLog and partly as raw bytes, and checks what
// ReadingsLogReader makes of them. Most tests go through readBack(), which gathers the rows the
// reader hands to its callback together with its final result, and then compare them with the
// samples written or with the expected refusal. Raw files are put together from header() and
// GoodRow, with one detail changed or cut off. The last tests stop a long read halfway and take
// the time format alone, without a file.
struct ReadRow
{
    ReadingsSample Sample;
    std::optional<std::int32_t> HardwareNumber;
};

// The log in the file, row by row, as the reader hands it on.
struct ReadBack
{
    // Rows fill up while the reading goes on, so there can be some even when Result is not Ok.
    ReadingsLogReader::Result Result;
    std::vector<ReadRow> Rows;
};

// The callback appends to the local result by reference, which works because Read calls it before
// returning and does not need it afterwards.
ReadBack readBack(const QString &path)
{
    ReadBack back;
    back.Result = ReadingsLogReader::Read(path, [&back](const ReadingsSample &sample, std::optional<std::int32_t> hw) {
        back.Rows.push_back({sample, hw});
    });
    return back;
}

// The fixed 42 milliseconds and the offset of one hour make times like 08:05:07.042+01:00, the
// form used in GoodRow. The second must stay within 0 to 59 for the time to be valid.
QDateTime at(int second, int offsetSeconds = 3600)
{
    return QDateTime(QDate(2026, 3, 9), QTime(8, 5, second, 42), Qt::OffsetFromUTC, offsetSeconds);
}

// Every kind of value and status the tool writes.
ReadingsSample sample(std::int32_t station, int second)
{
    ReadingsSample s;
    s.Time = at(second);
    s.Station = station;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        // Gives each value of a sample its own number, on both sides of zero: at second 0, CH1 is
        // -120 (-12.0), CH4 is -9 (-0.9) and the cold junction 250 (25.0). A mix-up of columns or
        // a lost minus sign therefore shows.
        s.Tenths[value] = static_cast<std::int16_t>(value * 37 - 120 + second);
        s.States[value] = ValueState::Measured;
    }
    s.States[2] = ValueState::OpenSensor;
    s.States[ReadingsSample::ColdJunction] = ValueState::OpenSensor;
    // Odd seconds add a missing CH6 and an error for each of the two requests; even seconds have
    // open sensors only.
    if (second % 2 == 1) {
        s.States[5] = ValueState::Missing;
        s.ChannelsError = RequestError::NoAnswer;
        s.ColdJunctionError = RequestError::InvalidAnswer;
    }
    return s;
}

void compareSamples(const ReadingsSample &read, const ReadingsSample &written)
{
    QCOMPARE(read.Time, written.Time);
    // QDateTime compares moments, so 08:05+01:00 equals 07:05 UTC; the offset needs a check of its
    // own.
    QCOMPARE(read.Time.offsetFromUtc(), written.Time.offsetFromUtc());
    QCOMPARE(read.Station, written.Station);
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        QCOMPARE(read.States[value], written.States[value]);
        // The log leaves the cell of an open or missing value empty, so the number behind it
        // cannot come back. In sample(), CH3 still holds -46 at second 0 although it is marked
        // open.
        if (written.States[value] == ValueState::Measured)
            QCOMPARE(read.Tenths[value], written.Tenths[value]);
    }
    QCOMPARE(read.ChannelsError, written.ChannelsError);
    QCOMPARE(read.ColdJunctionError, written.ColdJunctionError);
    QCOMPARE(read.StatusText(), written.StatusText());
}

// Replaces any earlier content, since some tests write the same path repeatedly. A failed check
// here returns from this helper only: the test counts as failed, but its caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// HeaderRow() comes without a line end, which is added here so that rows can follow directly.
QByteArray header()
{
    return ReadingsLog::HeaderRow().toUtf8() + '\n';
}

// A whole row of 15 cells: time, station 1, hardware number 13579, ten channels with CH3 empty,
// the cold junction and the status. Tests alter it with replace(), which changes every occurrence,
// so a text to be replaced must occur only once in it.
const QByteArray GoodRow = "2026-03-09T08:05:07.042+01:00,1,13579,21.7,-0.3,,100.0,1.0,2.0,3.0,4.0,5.0,6.0,23.1,"
                           "open sensor: CH3\n";

} // namespace

class tst_ReadingsLogReader : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatTheToolWrote();
    void continuedLogWithAnotherModule();
    void rowBeingWrittenIsLeftOut();
    void refusesWhatIsNoLog_data();
    void refusesWhatIsNoLog();
    void laterNotesInTheStatusArePassedOver();
    void readingCanBeCalledOff();
    void timesAsTheToolWritesThem_data();
    void timesAsTheToolWritesThem();

private:
    // Shared by the tests, which keep apart by using different file names; the directory goes away
    // with the test object.
    QTemporaryDir m_dir;
};

// Two stations, alternating, as the readings of a whole line log them.
void tst_ReadingsLogReader::readsWhatTheToolWrote()
{
    const QString path = m_dir.filePath(QStringLiteral("two-stations.csv"));
    std::vector<ReadRow> written;
    {
        // The block ends the log's life, so the file is read back after its writer is gone.
        ReadingsLog log;
        QString error;
        QVERIFY2(log.Open(path, ReadingsLog::OpenMode::Replace, &error), qPrintable(error));
        for (int second = 0; second < 6; ++second) {
            // Even seconds go to station 3 with a hardware number, odd ones to station 17 without.
            // Station 17's rows are thus also the ones carrying the errors from sample(), and
            // their empty hardware number must come back as none.
            const std::int32_t station = second % 2 == 0 ? 3 : 17;
            const auto hw = station == 3 ? std::optional<std::int32_t>(24680) : std::nullopt;
            written.push_back({sample(station, second), hw});
            QVERIFY(log.Write(written.back().Sample, hw, &error));
        }
    }
    const ReadBack back = readBack(path);
    QVERIFY2(back.Result.Ok, qPrintable(back.Result.Error));
    QVERIFY(!back.Result.IncompleteLastRow);
    QCOMPARE(back.Result.Rows, qint64(written.size()));
    QCOMPARE(back.Rows.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        compareSamples(back.Rows[i].Sample, written[i].Sample);
        QCOMPARE(back.Rows[i].HardwareNumber, written[i].HardwareNumber);
        // What the reader took is what the tool would write again.
        QCOMPARE(ReadingsLog::Row(back.Rows[i].Sample, back.Rows[i].HardwareNumber),
                 ReadingsLog::Row(written[i].Sample, written[i].HardwareNumber));
    }
}

// The module at station 1 was changed between two runs that continued the
// log; the first run's writer stopped in the middle of a row, which the
// continuation dropped.
void tst_ReadingsLogReader::continuedLogWithAnotherModule()
{
    const QString path = m_dir.filePath(QStringLiteral("continued.csv"));
    writeFile(path, header() + GoodRow + "2026-03-09T08:05:08.042+01:00,1,135");
    ReadingsLog log;
    QString error;
    // Appending has to cut the file back to its last line end first. Otherwise the new row would
    // continue the broken one, as in "1,1352026-03-09", and the reader would refuse the line.
    QVERIFY2(log.Open(path, ReadingsLog::OpenMode::Append, &error), qPrintable(error));
    QVERIFY(log.Write(sample(1, 30), 11111, &error));
    log.Close();
    const ReadBack back = readBack(path);
    QVERIFY2(back.Result.Ok, qPrintable(back.Result.Error));
    QCOMPARE(back.Rows.size(), std::size_t(2));
    QCOMPARE(back.Rows[0].HardwareNumber, std::optional<std::int32_t>(13579));
    QCOMPARE(back.Rows[1].HardwareNumber, std::optional<std::int32_t>(11111));
    QCOMPARE(back.Rows[0].Sample.Tenths[0], std::int16_t(217));
    // The cell reads -0.3: its whole part is zero, so the sign must not be taken from that part
    // alone.
    QCOMPARE(back.Rows[0].Sample.Tenths[1], std::int16_t(-3));
    QCOMPARE(back.Rows[0].Sample.States[2], ValueState::OpenSensor);
    compareSamples(back.Rows[1].Sample, sample(1, 30));
}

void tst_ReadingsLogReader::rowBeingWrittenIsLeftOut()
{
    const QString path = m_dir.filePath(QStringLiteral("being-written.csv"));
    // Cut anywhere in the row, even just before its line end.
    for (const qsizetype cut : {qsizetype(1), qsizetype(30), GoodRow.size() - 1}) {
        // The cuts leave one byte, the time with its comma (30 bytes), and the full row without
        // its line end. Even the last is not taken, because only the line end shows that a row is
        // finished. The read still succeeds and merely reports the incomplete row.
        writeFile(path, header() + GoodRow + GoodRow.first(cut));
        const ReadBack back = readBack(path);
        QVERIFY2(back.Result.Ok, qPrintable(back.Result.Error));
        QVERIFY(back.Result.IncompleteLastRow);
        QCOMPARE(back.Rows.size(), std::size_t(1));
    }
}

void tst_ReadingsLogReader::refusesWhatIsNoLog_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<QString>("reason");
    const QByteArray good = header() + GoodRow;
    QTest::newRow("empty") << QByteArray() << qint64(1) << QStringLiteral("缺少表头");
    QTest::newRow("another tool's csv") << QByteArray("time,value\n1,2\n") << qint64(1)
                                        << QStringLiteral("不是连续采集记录的表头");
    QTest::newRow("the test record") << QByteArray("time,action,station\n") << qint64(1)
                                     << QStringLiteral("不是连续采集记录的表头");
    QTest::newRow("binary") << QByteArray(5000, '\x01') + '\n' << qint64(1) << QStringLiteral("字节");
    // This row has 5 cells; the count is checked and reported before any cell could be blamed.
    QTest::newRow("a column short") << good + "2026-03-09T08:05:07.042+01:00,1,,1.0,ok\n" << qint64(3)
                                    << QStringLiteral("有 5 列, 应有 15 列");
    QTest::newRow("time") << good + QByteArray(GoodRow).replace("08:05:07", "25:05:07") << qint64(3)
                          << QStringLiteral("的时间 \"2026-03-09T25:05:07.042+01:00\" 无效");
    // February 30 has the right form but is no day, so the digits alone are not enough.
    QTest::newRow("day") << good + QByteArray(GoodRow).replace("03-09", "02-30") << qint64(3)
                         << QStringLiteral("的时间");
    QTest::newRow("station") << good + QByteArray(GoodRow).replace(",1,13579", ",248,13579") << qint64(3)
                             << QStringLiteral("的站地址 \"248\" 无效");
    QTest::newRow("hardware number") << good + QByteArray(GoodRow).replace("13579", "65536") << qint64(3)
                                     << QStringLiteral("的硬件编号 \"65536\" 无效");
    // A temperature has exactly one decimal as the tool writes it; 21.75 is refused rather than
    // rounded.
    QTest::newRow("two decimals") << good + QByteArray(GoodRow).replace("21.7", "21.75") << qint64(3)
                                  << QStringLiteral("的 CH1 值 \"21.75\" 不是温度");
    // A real comma would split the cell in two and be refused for its 16 columns, so a semicolon
    // takes its place here to reach the check of the value.
    QTest::newRow("decimal comma") << good + good.sliced(header().size()).replace("23.1", "23;1") << qint64(3)
                                   << QStringLiteral("的 CJ 值 \"23;1\" 不是温度");
    // 4000.0 degrees would be 40000 tenths, more than the 32767 that the signed 16-bit value can
    // hold.
    QTest::newRow("beyond a register") << good + QByteArray(GoodRow).replace("100.0", "4000.0") << qint64(3)
                                       << QStringLiteral("的 CH4 值");
}

// Refused with the line and the reason; nothing is handed on from a file
// whose header is not the log's.
void tst_ReadingsLogReader::refusesWhatIsNoLog()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, line);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("refused.csv"));
    writeFile(path, content);
    const ReadBack back = readBack(path);
    QVERIFY(!back.Result.Ok);
    QCOMPARE(back.Result.ErrorLine, line);
    // The line must be right both as a number in the result and in the message shown to the user.
    QVERIFY2(back.Result.Error.contains(QStringLiteral("第 %1 行").arg(line)), qPrintable(back.Result.Error));
    QVERIFY2(back.Result.Error.contains(reason), qPrintable(back.Result.Error));
    QVERIFY(back.Result.Error.contains(QDir::toNativeSeparators(path)));
    if (line == 1)
        QVERIFY(back.Rows.empty());
}

// A note the reader does not know neither makes the row invalid nor counts as a request error, and
// the known note after it is still understood.
void tst_ReadingsLogReader::laterNotesInTheStatusArePassedOver()
{
    const QString path = m_dir.filePath(QStringLiteral("notes.csv"));
    writeFile(path, header() + QByteArray(GoodRow).replace("open sensor: CH3", "CH1 above 20.0; open sensor: CH3"));
    const ReadBack back = readBack(path);
    QVERIFY2(back.Result.Ok, qPrintable(back.Result.Error));
    QCOMPARE(back.Rows.at(0).Sample.States[2], ValueState::OpenSensor);
    QCOMPARE(back.Rows.at(0).Sample.ChannelsError, RequestError::None);
}

void tst_ReadingsLogReader::readingCanBeCalledOff()
{
    const QString path = m_dir.filePath(QStringLiteral("long.csv"));
    QByteArray content = header();
    // Rows of about 100 bytes make a file of about 1 MB, long enough for the reader to report
    // progress twice before its end.
    constexpr int Rows = 10000;
    for (int row = 0; row < Rows; ++row)
        content += GoodRow;
    writeFile(path, content);
    int handed = 0;
    int told = 0;
    // The progress callback decides whether to go on: the first call makes told 1 and returns
    // true, the second makes it 2 and returns false.
    const auto result = ReadingsLogReader::Read(
        path, [&handed](const ReadingsSample &, std::optional<std::int32_t>) { ++handed; },
        [&told](qint64 done, qint64 total) {
            // QVERIFY returns without a value when it fails, which a lambda returning bool does
            // not allow; the inner lambda gives it a void function to return from.
            [&] { QVERIFY(done > 0 && done <= total); }();
            return ++told < 2;
        });
    QVERIFY(result.Cancelled);
    QVERIFY(!result.Ok);
    // Exactly two calls: after being told to stop, the reader must not ask again.
    QCOMPARE(told, 2);
    QVERIFY(handed > 0 && handed < Rows);
    // A cancelled read still counts the rows it had handed on.
    QCOMPARE(result.Rows, qint64(handed));
}

void tst_ReadingsLogReader::timesAsTheToolWritesThem_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("UTC") << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0, 1), Qt::UTC);
    // The offsets are in seconds: 19800 is +05:30, and below -10800 is -03:00 and 28800 is +08:00.
    // At the last millisecond of the year, rounding up would change every part of the date.
    QTest::newRow("east, half hour") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, 19800);
    QTest::newRow("west") << QDateTime(QDate(1999, 2, 28), QTime(12, 30, 5, 0), Qt::OffsetFromUTC, -10800);
    QTest::newRow("leap day") << QDateTime(QDate(2028, 2, 29), QTime(6, 0), Qt::OffsetFromUTC, 28800);
}

void tst_ReadingsLogReader::timesAsTheToolWritesThem()
{
    QFETCH(QDateTime, time);
    for (const auto precision : {IsoTime::Precision::Milliseconds, IsoTime::Precision::Seconds}) {
        const QString text = IsoTime::Text(time, precision);
        const auto parsed = IsoTime::Parse(text.toUtf8());
        QVERIFY2(parsed, qPrintable(text));
        // Writing the parsed time again shows that its offset survived, which the comparison of
        // moments below cannot tell.
        QCOMPARE(IsoTime::Text(*parsed, precision), text);
        // Seconds precision cuts the milliseconds off and does not round: 23:59:59.999 reads back
        // as 23:59:59, which is 999 ms earlier.
        const qint64 dropped = precision == IsoTime::Precision::Seconds ? time.time().msec() : 0;
        QCOMPARE(parsed->toMSecsSinceEpoch(), time.toMSecsSinceEpoch() - dropped);
    }
    const QByteArray text = IsoTime::Text(time, IsoTime::Precision::Milliseconds).toUtf8();
    // Parse takes only the form Text writes: a space for the T, an offset lacking its last digit,
    // and a Z in place of the six-character offset are all refused.
    QVERIFY(!IsoTime::Parse(QByteArray(text).replace('T', ' ')));
    QVERIFY(!IsoTime::Parse(text.chopped(1)));
    QVERIFY(!IsoTime::Parse(text.first(text.size() - 6) + "Z"));
}

// Only a QCoreApplication is created, so these tests run without a display.
QTEST_GUILESS_MAIN(tst_ReadingsLogReader)
#include "tst_readingslogreader.moc"
