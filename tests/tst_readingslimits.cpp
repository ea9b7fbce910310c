// The user's temperature limits on the readings: which values are beyond
// them, what the log's status column says, and how they are kept.
#include "readingslimits.h"
#include "readingslog.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks the temperature limits at three levels: single values through Set and Check, a whole
// sample through StatusText and the log row, and a save and load through QSettings. Limits belong
// to a pair of station and value index, are counted in tenths of a degree, and may leave the low
// or the high side unset. Each test fills its own ReadingsLimits, so no test depends on another
// having run first.
constexpr std::int32_t Station = 3;
// Indexes count from zero while the texts count from one, so index 2 is written as CH3.
constexpr int Channel3 = 2;

// Gives all the values, the cold junction too, the same measured temperature, so that one number
// in a test row is held against every limit set. The error fields keep their defaults.
ReadingsSample sampleAt(std::int16_t tenths)
{
    ReadingsSample sample;
    sample.Time = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    sample.Station = Station;
    sample.Tenths.fill(tenths);
    sample.States.fill(ReadingsSample::ValueState::Measured);
    return sample;
}

} // namespace

class tst_ReadingsLimits : public QObject
{
    Q_OBJECT

private slots:
    void crossing_data();
    void crossing();
    void invalidLimitRefused();
    void statusColumn_data();
    void statusColumn();
    void keptInSettings();
};

void tst_ReadingsLimits::crossing_data()
{
    // An invalid QVariant stands for a side without a limit; crossing() turns it into an empty
    // optional.
    QTest::addColumn<QVariant>("low");
    QTest::addColumn<QVariant>("high");
    QTest::addColumn<int>("tenths");
    QTest::addColumn<ReadingsLimits::Crossing>("expected");
    using C = ReadingsLimits::Crossing;
    QTest::newRow("no limits") << QVariant() << QVariant() << 9999 << C::None;
    // A limit is itself still allowed: with 800 (80.0 degrees) as the high limit, 800 passes and
    // 801 is the first value above.
    QTest::newRow("on the high limit") << QVariant() << QVariant(800) << 800 << C::None;
    QTest::newRow("a tenth above") << QVariant() << QVariant(800) << 801 << C::Above;
    QTest::newRow("on the low limit") << QVariant(-50) << QVariant() << -50 << C::None;
    QTest::newRow("a tenth below") << QVariant(-50) << QVariant() << -51 << C::Below;
    QTest::newRow("between both") << QVariant(100) << QVariant(200) << 150 << C::None;
    QTest::newRow("below both") << QVariant(100) << QVariant(200) << 99 << C::Below;
}

void tst_ReadingsLimits::crossing()
{
    QFETCH(QVariant, low);
    QFETCH(QVariant, high);
    QFETCH(int, tenths);
    QFETCH(ReadingsLimits::Crossing, expected);
    const auto optionalTenths = [](const QVariant &v) {
        return v.isValid() ? std::optional<std::int16_t>(std::int16_t(v.toInt())) : std::nullopt;
    };
    ReadingsLimits limits;
    // Set must also accept a pair with both sides empty, as the "no limits" row gives it.
    QVERIFY(limits.Set({Station, Channel3}, {optionalTenths(low), optionalTenths(high)}));
    QCOMPARE(limits.Check({Station, Channel3}, std::int16_t(tenths)), expected);
    // Another station's, another channel's value: no limit of theirs.
    QCOMPARE(limits.Check({Station + 1, Channel3}, std::int16_t(tenths)), ReadingsLimits::Crossing::None);
    QCOMPARE(limits.Check({Station, Channel3 + 1}, std::int16_t(tenths)), ReadingsLimits::Crossing::None);
}

// The low limit must lie strictly below the high one: 100/200 is accepted, 200/200 and 300/200 are
// not.
void tst_ReadingsLimits::invalidLimitRefused()
{
    ReadingsLimits limits;
    QVERIFY(limits.Set({Station, 0}, {std::int16_t(100), std::int16_t(200)}));
    QVERIFY(!limits.Set({Station, 0}, {std::int16_t(200), std::int16_t(200)}));
    QVERIFY(!limits.Set({Station, 0}, {std::int16_t(300), std::int16_t(200)}));
    QCOMPARE(limits.Get({Station, 0}).HighTenths, std::optional<std::int16_t>(200));
    // Both emptied: no limit left to keep.
    QVERIFY(limits.Set({Station, 0}, {}));
    QVERIFY(!limits.Any());
}

// The limits set in statusColumn() are 80.0 as the high one for CH1 and CH3 and 0.0 as the low one
// for the cold junction. So 900 tenths crosses the two high limits but not the cold junction's,
// and -100 crosses only the cold junction's. Problems of the sample come before the crossings,
// separated by a semicolon.
void tst_ReadingsLimits::statusColumn_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<bool>("coldJunctionRefused");
    QTest::addColumn<bool>("channel3Open");
    QTest::addColumn<QString>("status");
    QTest::newRow("within") << 200 << false << false << "ok";
    QTest::newRow("above") << 900 << false << false << "above high limit: CH1 CH3";
    QTest::newRow("below") << -100 << false << false << "below low limit: CJ";
    // An open sensor is no temperature: beyond no limit.
    QTest::newRow("above, one open") << 900 << false << true << "open sensor: CH3; above high limit: CH1";
    QTest::newRow("with a problem") << 900 << true << false
                                    << "cold junction: refused; above high limit: CH1 CH3";
}

void tst_ReadingsLimits::statusColumn()
{
    QFETCH(int, tenths);
    QFETCH(bool, coldJunctionRefused);
    QFETCH(bool, channel3Open);
    QFETCH(QString, status);
    ReadingsLimits limits;
    QVERIFY(limits.Set({Station, 0}, {std::nullopt, std::int16_t(800)}));
    QVERIFY(limits.Set({Station, Channel3}, {std::nullopt, std::int16_t(800)}));
    QVERIFY(limits.Set({Station, ReadingsSample::ColdJunction}, {std::int16_t(0), std::nullopt}));
    ReadingsSample sample = sampleAt(std::int16_t(tenths));
    // The error supplies the words "cold junction: refused", and the state marks the value as
    // absent.
    if (coldJunctionRefused) {
        sample.ColdJunctionError = RequestError::Exception;
        sample.States[ReadingsSample::ColdJunction] = ReadingsSample::ValueState::Missing;
    }
    if (channel3Open)
        sample.States[Channel3] = ReadingsSample::ValueState::OpenSensor;
    QCOMPARE(limits.StatusText(sample), status);
    const QString row = ReadingsLog::Row(sample, 13579, &limits);
    // The comma in front makes the whole last cell match; without it, a status with further text
    // before the expected one would pass too.
    QVERIFY2(row.endsWith(u',' + status), qPrintable(row));
    // Without limits the row is as it always was.
    QVERIFY(ReadingsLog::Row(sample, 13579).endsWith(u',' + sample.StatusText()));
}

void tst_ReadingsLimits::keptInSettings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    ReadingsLimits limits;
    QVERIFY(limits.Set({Station, 0}, {std::int16_t(-55), std::nullopt}));
    QVERIFY(limits.Set({Station + 1, ReadingsSample::ColdJunction}, {std::int16_t(10), std::int16_t(450)}));
    {
        // The block ends this QSettings object, whose destructor writes pending changes to the
        // file, before a second one loads from it.
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("limits"));
        // Something already kept is replaced, not merged.
        settings.setValue(QStringLiteral("station_9/CH2/high_tenths"), 100);
        limits.Save(settings);
        // A hand-edited entry that is no number.
        settings.setValue(QStringLiteral("station_4/CH5/low_tenths"), QStringLiteral("warm"));
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("limits"));
    ReadingsLimits loaded;
    loaded.Load(settings);
    QCOMPARE(loaded.Get({Station, 0}), limits.Get({Station, 0}));
    QCOMPARE(loaded.Get({Station + 1, ReadingsSample::ColdJunction}),
             limits.Get({Station + 1, ReadingsSample::ColdJunction}));
    // Index 1 of station 9 is the station_9/CH2 entry that was there before Save, and index 4 of
    // station 4 below is the CH5 entry holding a word. Neither may come back as a limit.
    QVERIFY(!loaded.Get({9, 1}).IsSet());
    QVERIFY(!loaded.Get({Station + 1, 4}).IsSet());
}

QTEST_MAIN(tst_ReadingsLimits)
#include "tst_readingslimits.moc"
