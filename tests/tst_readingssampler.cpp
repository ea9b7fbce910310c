// Continuous readings and their CSV log: the sampler through the request
// engine against the module model on a virtual clock, and the log's file
// handling on real files.
#include "enginebench.h"
#include "fulldisk.h"
#include "readingslog.h"
#include "readingssampler.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTesting;
using namespace std::chrono_literals;

namespace {

// In tenths of a degree, the unit of the registers and of Tenths: 231 must come back from Degrees
// as 23.1.
constexpr std::int16_t ColdJunctionTenths = 231;
// Counted from 1, as in the text "CH3"; the arrays of a sample count from 0, so this channel is at
// index 2.
constexpr int OpenChannel = 3;
constexpr std::uint16_t HardwareNumber = 24680;

// Gives each channel a different value, so that two channels read in the wrong order would show.
// Channel 1 gives 100 - 355 = -255 (-25.5 degrees) and channel 10 gives 645 (64.5 degrees), so
// both signs are covered.
std::int16_t channelTenths(int channel)
{
    return static_cast<std::int16_t>(channel * 100 - 355);
}

void setFixedTemperatures(ModuleModel &module)
{
    for (int channel = 1; channel <= ReadingsSample::ChannelCount; ++channel)
        module.Registers().SetChannelTemperature(channel, channelTenths(channel));
    // The loop has already given this channel a temperature, -55 tenths. The sample must report
    // the open sensor all the same and offer no degrees for it.
    module.Registers().SetOpenSensor(OpenChannel, true);
    module.Registers().SetColdJunctionTemperature(ColdJunctionTenths);
    module.Registers().SetHardwareNumber(HardwareNumber);
}

// Unpacks the first argument of each recorded SampleTaken signal, in the order the signals came. A
// QVariant that does not hold a ReadingsSample would give a default-constructed one, so the type
// has to be known to the meta-type system.
std::vector<ReadingsSample> samplesOf(const QSignalSpy &spy)
{
    std::vector<ReadingsSample> samples;
    for (const QList<QVariant> &arguments : spy)
        samples.push_back(arguments.at(0).value<ReadingsSample>());
    return samples;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. The callers
// compare with text that is not empty, so a missing file still fails them.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replaces whatever the file held. The QFile closes when the helper returns, so all the bytes are
// written out before a log opens the same path.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

// Lets a QVariant carry the sample, which QSignalSpy and samplesOf rely on. The macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ReadingsSample)

class tst_ReadingsSampler : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests: QSignalSpy can record a signal's argument only if its type
    // is registered.
    void initTestCase() { qRegisterMetaType<ReadingsSample>(); }
    void samplesCarryTheModulesValuesAtTheInterval();
    void lateTimersDoNotAddUp();
    void slowLineIsSaidNotPiledUp();
    void severalStationsInTurn();
    void pausedBetweenTwoStations();
    void stationLists_data();
    void stationLists();
    void closedPortEndsTheReadings();
    void pollingKeptOutOfTheMonitor();
    void logRowsAndHeader();
    void logAppendsAfterTheLastWholeRow_data();
    void logAppendsAfterTheLastWholeRow();
    void logRefusesForeignFilesAndReportsFailures();
    void fullDiskLeavesWholeRows();
};

// Runs three samples against a module with known registers, then checks both the values and the
// times at which the requests were written.
void tst_ReadingsSampler::samplesCarryTheModulesValuesAtTheInterval()
{
    EngineBench b;
    setFixedTemperatures(b.module);
    ReadingsSampler sampler(b.engine.get());
    b.clock.WatchAll(&sampler);
    sampler.SetTickSource(b.clock.TickSource());
    sampler.SetStation(Station);
    QSignalSpy started(&sampler, &ReadingsSampler::Started);
    QSignalSpy taken(&sampler, &ReadingsSampler::SampleTaken);
    sampler.Start();
    // Waiting for the third sample makes sure that the requests up to index 5, the first of that
    // sample, have been written when the times are compared below.
    QVERIFY(b.clock.AdvanceUntil([&] { return taken.count() >= 3; }, Limit));
    // Started carries the hardware number read from the module by the identity request, before any
    // sample is taken.
    QCOMPARE(started.at(0).at(0).value<std::optional<std::int32_t>>(), std::optional<std::int32_t>(HardwareNumber));
    for (const ReadingsSample &sample : samplesOf(taken)) {
        QCOMPARE(sample.Station, Station);
        // Channels run from 1 in the module and from 0 in the sample, hence channel - 1 in each
        // check.
        for (int channel = 1; channel <= ReadingsSample::ChannelCount; ++channel) {
            if (channel == OpenChannel) {
                QCOMPARE(sample.States[channel - 1], ReadingsSample::ValueState::OpenSensor);
                QVERIFY(!sample.Degrees(channel - 1));
            } else {
                QCOMPARE(sample.Tenths[channel - 1], channelTenths(channel));
                QCOMPARE(sample.Degrees(channel - 1), std::optional<double>(channelTenths(channel) / 10.0));
            }
        }
        QCOMPARE(sample.Degrees(ReadingsSample::ColdJunction), std::optional<double>(23.1));
        QCOMPARE(sample.StatusText(), QStringLiteral("open sensor: CH3"));
    }
    // Identity, then two requests a sample; samples start an interval apart.
    QCOMPARE(b.Written().at(1), Module1::GetHEXString(frame(QStringLiteral("01 03 00 28 00 0A"))));
    // Index 0 is the identity request, 1 and 2 belong to the first sample, 3 and 4 to the second.
    // The gap between 1 and 3 is therefore start to start, and the time the answers take must not
    // be added to it.
    QCOMPARE(b.writtenAt.at(3) - b.writtenAt.at(1), std::uint32_t{1000});
    QCOMPARE(b.writtenAt.at(5) - b.writtenAt.at(3), std::uint32_t{1000});
    QVERIFY(sampler.KeepingUp());
}

// Each interval timer fires 3 ms late by the wall clock: the next interval is
// shortened by as much, so the samples stay on their schedule.
void tst_ReadingsSampler::lateTimersDoNotAddUp()
{
    EngineBench b;
    ReadingsSampler sampler(b.engine.get());
    b.clock.WatchAll(&sampler);
    sampler.SetTickSource(b.clock.TickSource());
    constexpr std::uint32_t Lateness = 3;
    // Grows by 3 ms with each reading of the tick source: 3, 6, 9 and so on. A fixed offset would
    // cancel out between two readings and show no lateness at all.
    std::uint32_t lateSoFar = 0;
    // Takes the place of the source set above. The virtual clock itself stays exact, so writtenAt
    // still holds true times while the sampler sees late ones.
    sampler.SetTickSource([&] { return b.clock.Now() + (lateSoFar += Lateness); });
    QSignalSpy taken(&sampler, &ReadingsSampler::SampleTaken);
    sampler.Start();
    QVERIFY(b.clock.AdvanceUntil([&] { return taken.count() >= 4; }, Limit));
    // Identity, then two requests a sample.
    QCOMPARE(b.writtenAt.at(3) - b.writtenAt.at(1), std::uint32_t{1000});
    // 997 ms on the virtual clock and the 3 ms added by one more reading make the full 1000 ms on
    // the sampler's own clock. The first gap is a whole interval because no lateness has been seen
    // before it.
    QCOMPARE(b.writtenAt.at(5) - b.writtenAt.at(3), std::uint32_t{1000 - Lateness});
    QCOMPARE(b.writtenAt.at(7) - b.writtenAt.at(5), std::uint32_t{1000 - Lateness});
}

// With a silent line a sample takes longer than the interval. The sampler must say so once, go on
// taking samples marked as unanswered, and keep a single request on the line.
void tst_ReadingsSampler::slowLineIsSaidNotPiledUp()
{
    EngineBench b;
    b.line = Line::Silent;
    ReadingsSampler sampler(b.engine.get());
    b.clock.WatchAll(&sampler);
    sampler.SetTickSource(b.clock.TickSource());
    sampler.SetInterval(10ms); // raised to the shortest interval
    QCOMPARE(sampler.Interval(), ReadingsSampler::ShortestInterval);
    QSignalSpy pace(&sampler, &ReadingsSampler::PaceChanged);
    QSignalSpy taken(&sampler, &ReadingsSampler::SampleTaken);
    sampler.Start();
    QVERIFY(b.clock.AdvanceUntil([&] { return taken.count() >= 3; }, Limit));
    // Three samples miss the pace, but the signal tells of the change only, not of each late
    // sample.
    QCOMPARE(pace.count(), 1);
    QCOMPARE(pace.at(0).at(0).toBool(), false);
    const ReadingsSample sample = samplesOf(taken).back();
    QCOMPARE(sample.StatusText(), QStringLiteral("channels: no answer; cold junction: no answer"));
    QCOMPARE(sample.States[0], ReadingsSample::ValueState::Missing);
    // Each request waits out its whole time before the next goes: one on the
    // line at a time, none queued up behind. The next to the silent station
    // goes once the line has been quiet, so that a late answer is not taken.
    const auto quiet = static_cast<std::uint32_t>(RequestEngine::QuietBeforeRetry.count());
    // The numbers are the bytes of request and answer. A read request has 8; the answer has 3
    // bytes of head, 2 per register and 2 of checksum: 3 + 20 + 2 = 25 for ten channels, 3 + 2 + 2
    // = 7 for the cold junction.
    const auto channelsWait = static_cast<std::uint32_t>(b.engine->AnswerWaitTime(8, 25).count()) + quiet;
    const auto coldJunctionWait = static_cast<std::uint32_t>(b.engine->AnswerWaitTime(8, 7).count()) + quiet;
    // The request at index 2 is the first sample's cold junction, so the gap up to index 3 is the
    // wait for that answer; the next gap is the wait for the channels. Even numbers are cold
    // junctions from there on, odd ones channels.
    QCOMPARE(b.writtenAt.at(3) - b.writtenAt.at(2), coldJunctionWait);
    QCOMPARE(b.writtenAt.at(4) - b.writtenAt.at(3), channelsWait);
    QCOMPARE(b.writtenAt.at(5) - b.writtenAt.at(4), coldJunctionWait);
}

// Two modules and an empty station on one line: each station's sample in
// list order, with its own hardware number; the silent one
// costs its wait and says so, the others are read all the same.
void tst_ReadingsSampler::severalStationsInTurn()
{
    EngineBench b;
    b.line = Line::Bus;
    // The two modules differ in the sign and size of channel 1, so a sample filed under the wrong
    // station would be noticed.
    b.AddModule(3, 24680).Registers().SetChannelTemperature(1, 215);
    b.AddModule(17, 13579).Registers().SetChannelTemperature(1, -40);
    ReadingsSampler sampler(b.engine.get());
    b.clock.WatchAll(&sampler);
    sampler.SetTickSource(b.clock.TickSource());
    // Deliberately not in ascending order, with the empty station in the middle: this tells list
    // order from address order and shows that the station after the silent one is still read.
    sampler.SetStations({17, 5, 3});
    QSignalSpy taken(&sampler, &ReadingsSampler::SampleTaken);
    // A round is told once its last station's sample is, a silent one too.
    std::vector<qsizetype> takenAtRound;
    // Notes how many samples had been taken when each round was reported. The expected 3 and 6
    // mean that the signal follows the third sample of a round, with silent station 5 counted.
    connect(&sampler, &ReadingsSampler::RoundTaken, this, [&] { takenAtRound.push_back(taken.count()); });
    sampler.Start();
    QVERIFY(b.clock.AdvanceUntil([&] { return taken.count() >= 6; }, Limit));
    QCOMPARE(takenAtRound, (std::vector<qsizetype>{3, 6}));
    const std::vector<ReadingsSample> samples = samplesOf(taken);
    const std::vector<std::int32_t> order{17, 5, 3, 17, 5, 3};
    for (std::size_t i = 0; i < order.size(); ++i)
        QCOMPARE(samples[i].Station, order[i]);
    QCOMPARE(samples[0].Tenths[0], std::int16_t(-40));
    QCOMPARE(samples[2].Tenths[0], std::int16_t(215));
    QCOMPARE(samples[0].StatusText(), QStringLiteral("ok"));
    QCOMPARE(samples[1].StatusText(), QStringLiteral("channels: no answer; cold junction: no answer"));
    QCOMPARE(sampler.HardwareNumberOf(3), std::optional<std::int32_t>(24680));
    QCOMPARE(sampler.HardwareNumberOf(17), std::optional<std::int32_t>(13579));
    // A station that never answered has no number, which is kept apart from any real value.
    QCOMPARE(sampler.HardwareNumberOf(5), std::nullopt);
    // Asked without a station, the sampler here gives the number of station 17, the first in the
    // list.
    QCOMPARE(sampler.HardwareNumber(), std::optional<std::int32_t>(13579));
}

// The window pauses from within a station's sample: the round's other
// stations are not asked, and nothing is left to answer into.
void tst_ReadingsSampler::pausedBetweenTwoStations()
{
    EngineBench b;
    b.line = Line::Bus;
    b.AddModule(3, 24680);
    b.AddModule(17, 13579);
    ReadingsSampler sampler(b.engine.get());
    b.clock.WatchAll(&sampler);
    sampler.SetTickSource(b.clock.TickSource());
    sampler.SetStations({3, 17});
    QSignalSpy taken(&sampler, &ReadingsSampler::SampleTaken);
    // Both ends are the same object in one thread, so Stop runs directly inside the emission of
    // SampleTaken, while the sampler is still in the middle of its round.
    connect(&sampler, &ReadingsSampler::SampleTaken, &sampler, &ReadingsSampler::Stop);
    sampler.Start();
    QVERIFY(b.clock.AdvanceUntil([&] { return taken.count() >= 1; }, Limit));
    const auto written = b.backend.fake.Written.size();
    // Ten seconds is ten intervals of 1000 ms: a request still due to station 17, or a new round,
    // would have been written by then.
    b.clock.Advance(10s);
    QCOMPARE(taken.count(), 1);
    QCOMPARE(b.backend.fake.Written.size(), written);
    QVERIFY(!sampler.Running());
}

// An empty error column marks a list that must be accepted; otherwise the column holds a piece of
// the message expected, and the stations column is not looked at.
void tst_ReadingsSampler::stationLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<std::int32_t>>("stations");
    QTest::addColumn<QString>("error");
    using List = std::vector<std::int32_t>;
    QTest::newRow("one") << QStringLiteral(" 7 ") << List{7} << QString();
    QTest::newRow("commas, spaces, semicolons")
        << QStringLiteral("17, 3;200  1") << List{17, 3, 200, 1} << QString();
    // Repeats are dropped and the first mention keeps its place, so 3,3,4,3 becomes 3, 4.
    QTest::newRow("twice is once") << QStringLiteral("3,3,4,3") << List{3, 4} << QString();
    // Station 0 is accepted only by itself. Beside others it is refused because, as the message
    // says, all modules on the line would answer at once.
    QTest::newRow("station 0 alone") << QStringLiteral("0") << List{0} << QString();
    QTest::newRow("station 0 among others") << QStringLiteral("1, 0") << List{}
                                            << QStringLiteral("站地址 0 让线路上所有模块同时应答");
    // 247 is the highest Modbus station address, so 248 is the first one out of range.
    QTest::newRow("beyond") << QStringLiteral("1, 248") << List{} << QStringLiteral("站地址 \"248\" 无效");
    QTest::newRow("a word") << QStringLiteral("1, x") << List{} << QStringLiteral("站地址 \"x\" 无效");
    QTest::newRow("nothing") << QStringLiteral(" , ") << List{} << QStringLiteral("没有站地址");
    QStringList many;
    // One station more than the limit, 1 to 33. Each is valid and different, so nothing but their
    // number can be the reason for the refusal.
    for (int station = 1; station <= int(ReadingsSampler::MostStations) + 1; ++station)
        many << QString::number(station);
    QTest::newRow("too many") << many.join(u',') << List{} << QStringLiteral("最多同时采集 32 个站");
}

void tst_ReadingsSampler::stationLists()
{
    QFETCH(QString, text);
    QFETCH(std::vector<std::int32_t>, stations);
    QFETCH(QString, error);
    QString said;
    const auto parsed = ReadingsSampler::ParseStations(text, &said);
    // The list must be parsed exactly when no error is expected. For a refusal, only part of the
    // message is compared, so its other wording may change.
    QCOMPARE(parsed.has_value(), error.isEmpty());
    if (parsed)
        QCOMPARE(*parsed, stations);
    else
        QVERIFY2(said.contains(error), qPrintable(said));
}

void tst_ReadingsSampler::closedPortEndsTheReadings()
{
    EngineBench b;
    ReadingsSampler sampler(b.engine.get());
    b.clock.WatchAll(&sampler);
    sampler.SetTickSource(b.clock.TickSource());
    QSignalSpy taken(&sampler, &ReadingsSampler::SampleTaken);
    QSignalSpy stopped(&sampler, &ReadingsSampler::Stopped);
    sampler.Start();
    QVERIFY(b.clock.AdvanceUntil([&] { return taken.count() >= 1; }, Limit));
    // The test plays the loss of the port itself: it closes the port, then has the engine abandon
    // its requests with that reason. Stopped must pass the same reason on.
    b.comm.CloseComm();
    b.engine->AbandonAll(RequestError::PortClosed);
    QVERIFY(b.clock.AdvanceUntil([&] { return !stopped.isEmpty(); }, Limit));
    QCOMPARE(stopped.at(0).at(0).value<RequestError>(), RequestError::PortClosed);
    QVERIFY(!sampler.Running());
    // Counted after the stop, so that any request written in the ten seconds that follow shows up
    // as a difference.
    const auto written = b.Written().size();
    b.clock.Advance(10s);
    QCOMPARE(b.Written().size(), written);
    QCOMPARE(taken.count(), 1);
}

void tst_ReadingsSampler::pollingKeptOutOfTheMonitor()
{
    EngineBench b;
    ReadingsSampler sampler(b.engine.get());
    b.clock.WatchAll(&sampler);
    sampler.SetTickSource(b.clock.TickSource());
    sampler.SetFramesLogged(false);
    QSignalSpy taken(&sampler, &ReadingsSampler::SampleTaken);
    sampler.Start();
    // Two samples cover the identity request as well as the repeated polling; none of it may reach
    // the monitor. Stray lines are printed if the check fails.
    QVERIFY(b.clock.AdvanceUntil([&] { return taken.count() >= 2; }, Limit));
    QVERIFY2(b.monitor.isEmpty(), qPrintable(b.monitor.join(u'|')));
}

void tst_ReadingsSampler::logRowsAndHeader()
{
    ReadingsSample sample;
    // 42 ms and an offset of 3600 s check the padding to ".042" and the "+01:00" of the time text.
    sample.Time = QDateTime(QDate(2026, 3, 9), QTime(8, 5, 7, 42), Qt::OffsetFromUTC, 3600);
    sample.Station = 7;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        // Runs from -9 to 61 tenths. Index 1 gives -2, written as -0.2: a value whose whole part
        // is zero must keep its sign.
        sample.Tenths[value] = static_cast<std::int16_t>(value * 7 - 9);
        sample.States[value] = ReadingsSample::ValueState::Measured;
    }
    // Index 4 is CH5. Its tenths stay at 19, but the state decides: the cell is left empty and 1.9
    // must not appear.
    sample.States[4] = ReadingsSample::ValueState::OpenSensor;
    QCOMPARE(ReadingsLog::HeaderRow(),
             QStringLiteral("time,station,hardware_number,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8,CH9,CH10,CJ,status"));
    QCOMPARE(ReadingsLog::Row(sample, 13579),
             QStringLiteral("2026-03-09T08:05:07.042+01:00,7,13579,-0.9,-0.2,0.5,1.2,,2.6,3.3,4.0,4.7,5.4,6.1,"
                            "open sensor: CH5"));
    // UTC and offsets west of it have the same form.
    QCOMPARE(ReadingsLog::TimeText(QDateTime(QDate(2026, 3, 9), QTime(8, 5, 7), Qt::UTC)),
             QStringLiteral("2026-03-09T08:05:07.000+00:00"));
    // -(10800 + 1800) s is three and a half hours west, so the minutes of the offset are checked
    // too.
    QCOMPARE(ReadingsLog::TimeText(QDateTime(QDate(2026, 3, 9), QTime(8, 5, 7), Qt::OffsetFromUTC, -(3 * 3600 + 1800))),
             QStringLiteral("2026-03-09T08:05:07.000-03:30"));
    // The failed channel read empties the ten channel cells, and CH5 is no longer named as open.
    // The cold junction was read separately and keeps its 6.1; the unknown hardware number is an
    // empty cell, so the columns do not shift.
    sample.ChannelsError = RequestError::NoAnswer;
    for (int value = 0; value < ReadingsSample::ChannelCount; ++value)
        sample.States[value] = ReadingsSample::ValueState::Missing;
    QCOMPARE(ReadingsLog::Row(sample, std::nullopt),
             QStringLiteral("2026-03-09T08:05:07.042+01:00,7,,,,,,,,,,,,6.1,channels: no answer"));
}

// Each case gives the file's content before opening and the part that must still stand, or be
// completed, ahead of the new row.
void tst_ReadingsSampler::logAppendsAfterTheLastWholeRow_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("kept");
    const QByteArray header = ReadingsLog::HeaderRow().toUtf8() + '\n';
    const QByteArray row = QByteArrayLiteral("2026-03-09T08:05:07.042+01:00,1,,1.0,,,,,,,,,,,ok\n");
    QTest::newRow("new file") << QByteArray() << header;
    QTest::newRow("header only") << header << header;
    QTest::newRow("header cut before its end") << header.chopped(1) << header;
    QTest::newRow("whole rows") << header + row + row << header + row + row;
    // 20 bytes end inside the time cell, without a line end. Were this rest kept, the next row
    // would be glued to it.
    QTest::newRow("last row cut short") << header + row + row.left(20) << header + row;
}

void tst_ReadingsSampler::logAppendsAfterTheLastWholeRow()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    // For the "new file" case nothing is written, so the log has to create the file itself.
    if (!before.isEmpty())
        writeFile(path, before);
    ReadingsLog log;
    QString error;
    QVERIFY2(log.Open(path, ReadingsLog::OpenMode::Append, &error), qPrintable(error));
    ReadingsSample sample;
    sample.Time = QDateTime::currentDateTime();
    QVERIFY2(log.Write(sample, std::nullopt, &error), qPrintable(error));
    // Each row is in the file at once, before the log is closed.
    QCOMPARE(readAll(path), QString::fromUtf8(kept) + ReadingsLog::Row(sample, std::nullopt) + u'\n');
}

// Append accepts only a file that starts as a log does. A refusal must leave the file as it was,
// which the comparison after it checks.
void tst_ReadingsSampler::logRefusesForeignFilesAndReportsFailures()
{
    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("notes.csv"));
    writeFile(foreign, QByteArrayLiteral("a,b,c\n1,2,3\n"));
    ReadingsLog log;
    QString error;
    QVERIFY(!log.Open(foreign, ReadingsLog::OpenMode::Append, &error));
    QVERIFY2(error.contains(QStringLiteral("不是连续采集记录")), qPrintable(error));
    QCOMPARE(readAll(foreign), QStringLiteral("a,b,c\n1,2,3\n"));
    // Replacing was the user's choice: the file becomes a new log.
    QVERIFY2(log.Open(foreign, ReadingsLog::OpenMode::Replace, &error), qPrintable(error));
    // The header is in the file as soon as Open returns, before any row.
    QCOMPARE(readAll(foreign), ReadingsLog::HeaderRow() + u'\n');
    log.Close();

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/log.csv"));
    // Folders that do not exist are not created: opening fails, and the message names the file.
    QVERIFY(!log.Open(missing, ReadingsLog::OpenMode::Append, &error));
    QVERIFY2(error.contains(QStringLiteral("无法打开")) && error.contains(QStringLiteral("log.csv")), qPrintable(error));
}

// The disk fills up in the middle of a row: the row is taken back, the file
// ends in the last whole row, the message gives the system's reason in a
// sentence, and once there is room the log goes on from there.
void tst_ReadingsSampler::fullDiskLeavesWholeRows()
{
    FullDisk disk;
    QVERIFY(disk.IsValid());
    const QString path = disk.FilePath(QStringLiteral("log.csv"));
    ReadingsLog log;
    QString error;
    // Opened while there is still room, so that the header is complete and only rows meet the full
    // disk.
    QVERIFY2(log.Open(path, ReadingsLog::OpenMode::Append, &error), qPrintable(error));
    ReadingsSample sample;
    sample.Time = QDateTime::currentDateTime();
    if (!disk.Fill())
        QSKIP("neither a tmpfs nor a file-size limit can be had here");
    // Bounds the loop, so that a disk that never fills fails the test rather than keeping it
    // running.
    constexpr int MostRows = 10000;
    int rows = 0;
    // Only rows reported as written are counted; the one that failed is not, so the file must hold
    // exactly this many.
    while (rows < MostRows && log.Write(sample, 13579, &error))
        ++rows;
    QVERIFY2(rows < MostRows, "the disk never filled");
    QCOMPARE(error, QStringLiteral("无法写入连续采集记录 %1: %2。").arg(path, disk.Reason()));
    // LastError holds the system's reason alone, while the error text wraps it in a sentence with
    // the path.
    QCOMPARE(log.LastError(), disk.Reason());
    const QString row = ReadingsLog::Row(sample, 13579) + u'\n';
    // The same sample was written each time, so the expected content is one row repeated. A
    // leftover piece of the failed row would break the match.
    QCOMPARE(readAll(path), ReadingsLog::HeaderRow() + u'\n' + row.repeated(rows));

    disk.Free();
    // The same log object writes on without being opened again, and the new row must follow the
    // last whole one directly.
    QVERIFY2(log.Write(sample, 13579, &error), qPrintable(error));
    QCOMPARE(readAll(path), ReadingsLog::HeaderRow() + u'\n' + row.repeated(rows + 1));
}

QTEST_MAIN(tst_ReadingsSampler)
#include "tst_readingssampler.moc"
