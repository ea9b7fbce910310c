// The calibration procedure through the request engine against two modules
// on a simulated RS-485 bus, on a virtual clock: the offset arithmetic,
// stability with noise and drift, failures of single channels, cancel at
// every stage, and the record's rows.
#include "calibrationrecord.h"
#include "calibrationrun.h"
#include "enginebench.h"
#include "moduleregisters.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace EngineTesting;
using State = CalibrationChannel::State;
using Stage = CalibrationRun::Stage;
using Ending = CalibrationRun::Outcome::Ending;

// A Stage travels through the test table as a QVariant in cancelAtEachStage, so Qt has to know the
// type. The macro must stand at global scope, before the first addColumn or QFETCH that uses it.
Q_DECLARE_METATYPE(CalibrationRun::Stage)

namespace {

constexpr std::uint16_t HardwareNumber = 24680;
constexpr std::uint16_t NeighbourStation = 2;
constexpr std::uint16_t NeighbourNumber = 4321;
constexpr std::int16_t NeighbourOffset = 7;
// Counted on the virtual clock, so half an hour costs no real waiting; it bounds a run that stalls
// and would otherwise keep Run going.
constexpr std::chrono::minutes RunLimit{30};

QString requestText(const ByteArray &frame)
{
    // The last two bytes are the CRC. Without them a hook can match a request by its readable
    // start, such as "01 06 02 F9". The frame must hold at least two bytes.
    return Module1::GetHEXString(ByteArray(frame.begin(), frame.end() - 2));
}

// The module at station 1 and a neighbour at station 2 on the bus; the
// target's channels held at true temperatures (tenths) with offsets of its
// own. A hook may answer a request in place of the bus (an empty answer is
// silence).
struct CalibrationBench
{
    // The members below are initialised in this order: both modules and the run are built from the
    // bench, so it has to stay first.
    EngineBench bench;
    ModuleModel &target = bench.AddModule(Station, HardwareNumber);
    ModuleModel &neighbour = bench.AddModule(NeighbourStation, NeighbourNumber);
    CalibrationRun run{bench.engine.get()};
    std::function<std::optional<ByteArray>(const QString &request)> hook;
    // Three states: true confirms the offsets, false declines them, and an empty optional leaves
    // the question open so that a test can act while the run waits.
    std::optional<bool> answer = true;
    std::optional<CalibrationRun::Outcome> outcome;
    std::vector<CalibrationChannel> asked;

    CalibrationBench()
    {
        // Both the run's timers and its tick source have to come from the bench's clock. With one
        // of them left on real time, time-outs and sample times would no longer agree.
        bench.clock.WatchAll(&run);
        run.SetTickSource(bench.clock.TickSource());
        bench.backend.fake.OnWrite = [this](int port, const ByteArray &frame) { Line(port, frame); };
        for (int channel = 1; channel <= ModuleRegisters::ChannelCount; ++channel) {
            // Channel 1 is held at 20.1, channel 5 at 20.5: the temperatures differ, so a reading
            // taken for the wrong channel shows up as an error.
            Hold(channel, static_cast<std::int16_t>(200 + channel));
            // The neighbour's offsets start at a value other than 0, the result most tests expect
            // on the target, so a write that reaches the wrong module is noticed.
            neighbour.Registers().Write(ModuleRegisters::Offset1 + channel - 1, NeighbourOffset);
        }
        QObject::connect(&run, &CalibrationRun::ConfirmationRequested, &run,
                         [this](const std::vector<CalibrationChannel> &channels) {
                             asked = channels;
                             // The answer is given inside the signal, before the run's emit
                             // returns, so Confirm has to work while ConfirmationRequested is
                             // still being delivered.
                             if (answer)
                                 run.Confirm(*answer);
                         });
        QObject::connect(&run, &CalibrationRun::Finished, &run,
                         [this](const CalibrationRun::Outcome &o) { outcome = o; });
    }

    void Hold(int channel, std::int16_t tenths) { target.Registers().HoldChannelTemperature(channel, tenths); }
    void SetOffset(int channel, std::int16_t tenths)
    {
        // A negative offset goes into the register as its 16-bit two's complement, -3 as 0xFFFD. A
        // failed QCOMPARE marks the test as failed but returns from this helper alone; the test
        // body goes on.
        QCOMPARE(target.Registers().Write(ModuleRegisters::Offset1 + channel - 1, static_cast<std::uint16_t>(tenths)), 0);
    }

    void Line(int port, const ByteArray &frame)
    {
        // No value from the hook passes the request on to the bus. An empty ByteArray counts as an
        // answer, so the bus is skipped and nothing is queued below.
        std::optional<ByteArray> reply = hook ? hook(requestText(frame)) : std::nullopt;
        if (!reply)
            reply = bench.bus.HandleFrame(frame, BaudRate, Parity).Bytes();
        // The answer lands TurnaroundMs after the write, not during it. The bytes are captured by
        // value because the reply is gone by the time the clock runs the lambda.
        if (!reply->empty())
            bench.clock.At(bench.clock.Now() + TurnaroundMs,
                           [this, port, bytes = *reply] { bench.backend.fake.QueueRead(port, bytes); });
    }

    // Every channel against its true temperature.
    static CalibrationSettings Settings(std::vector<int> channels, double reference = std::nan(""))
    {
        CalibrationSettings settings;
        settings.Station = Station;
        // NaN stands for "no reference given": each point then takes the temperature its channel
        // is held at in the constructor, 20.3 for channel 3. A test that holds a channel elsewhere
        // has to mind that this value does not follow.
        for (int channel : channels)
            settings.Points.push_back({channel, std::isnan(reference) ? (200 + channel) / 10.0 : reference});
        return settings;
    }

    bool Run(const CalibrationSettings &settings)
    {
        // The constructor has already connected Finished, so an outcome reported from within Start
        // is caught too. The outcome is not cleared here: a bench serves one run, since a second
        // would find the first one's result.
        run.Start(settings);
        return bench.clock.AdvanceUntil([this] { return outcome.has_value(); }, RunLimit);
    }

    // Call it after a run has finished, as it reads the outcome unchecked. Asking for a channel
    // that was not in the settings aborts the whole test program.
    const CalibrationChannel &Channel(int channel) const
    {
        for (const CalibrationChannel &c : outcome->Channels)
            if (c.Channel == channel)
                return c;
        qFatal("no such channel");
    }

    // The offset writes that went out, as "station register value".
    QStringList OffsetWrites() const
    {
        QStringList writes;
        for (const QString &frame : bench.Written()) {
            // In "01 06 02 F8 00 00" the function code stands at 3 and the register at 6 to 10;
            // the first 17 characters leave out the CRC. Hex of fixed width sorts as text the way
            // its numbers do, so the comparison takes registers from 02 F8, channel 1's offset,
            // upwards.
            if (frame.mid(3, 2) == QLatin1String("06") && frame.mid(6, 5) >= QLatin1String("02 F8"))
                writes << frame.left(17);
        }
        return writes;
    }

    // Looks at the module model directly, not over the bus, so the check adds no frames to those a
    // test counts.
    bool NeighbourUntouched() const
    {
        for (int channel = 1; channel <= ModuleRegisters::ChannelCount; ++channel)
            if (neighbour.Registers().Offset(channel) != NeighbourOffset)
                return false;
        return true;
    }
};

} // namespace

// The arithmetic and stability tests call static functions of the run and need no bus. The others
// build a fresh CalibrationBench for each run, so no offset, hook or outcome carries over.
class tst_CalibrationRun : public QObject
{
    Q_OBJECT

private slots:
    void offsetArithmetic_data();
    void offsetArithmetic();
    void settled_data();
    void settled();
    void correctsEveryChannelAtItsOwnStation();
    void noiseSettlesDriftDoesNot();
    void channelFailuresLeaveTheOthers();
    void refusedWriteFailsItsChannel();
    void unconfirmedWritesNothing();
    void badSettingsStartNothing();
    void cancelAtEachStage_data();
    void cancelAtEachStage();
    void recordRows();
};

void tst_CalibrationRun::offsetArithmetic_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("mean");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("fits");

    // The new offset is the one held plus the rounded difference in tenths: 25.0 - 24.5 is 5
    // tenths, so 0 becomes 5.
    QTest::newRow("reads low") << 0 << 25.0 << 24.5 << 5 << true;
    QTest::newRow("reads high") << 0 << 25.0 << 25.5 << -5 << true;
    QTest::newRow("added to the offset held") << -3 << 100.0 << 99.0 << 7 << true;
    QTest::newRow("right already") << 4 << 50.0 << 50.0 << 4 << true;
    // 1.5 tenths goes to 2 and, in the next row, 0.5 tenths to 0. Neither 24.85 nor 24.95 is exact
    // in binary, so the half has to be recognised in spite of a tiny error in the difference.
    QTest::newRow("half rounds to even, up") << 0 << 25.0 << 24.85 << 2 << true;
    QTest::newRow("half rounds to even, down") << 0 << 25.0 << 24.95 << 0 << true;
    // -2.5 tenths rounds to -2, and -10 - 2 gives -12.
    QTest::newRow("negative half to even") << -10 << 0.0 << 0.25 << -12 << true;
    QTest::newRow("a typed half is a half") << 0 << 100.05 << 100.0 << 0 << true;
    QTest::newRow("a typed half is a half, odd") << 0 << 100.15 << 100.0 << 2 << true;
    QTest::newRow("below zero") << 0 << -18.2 << -17.9 << -3 << true;
    // 7 tenths on top of 120 make 127, the last offset that fits; the next row's 8 tenths make 128
    // and must be turned down, not clipped.
    QTest::newRow("highest the module holds") << 120 << 25.0 << 24.3 << 127 << true;
    QTest::newRow("one past the highest") << 120 << 25.0 << 24.2 << 128 << false;
    // The lower end reaches one further than the upper: -120 - 8 is -128 and fits, -129 does not.
    QTest::newRow("lowest the module holds") << -120 << 0.0 << 0.8 << -128 << true;
    QTest::newRow("one past the lowest") << -120 << 0.0 << 0.9 << -129 << false;
    // The difference is about 1e13 tenths, far past a 32-bit integer, so the range has to be
    // judged before the value is narrowed.
    QTest::newRow("wild reference") << 0 << 1e12 << 25.0 << 0 << false;
    // Comparisons with NaN are false, so a check that merely asks "too low or too high" would let
    // it through.
    QTest::newRow("no number") << 0 << std::numeric_limits<double>::quiet_NaN() << 25.0 << 0 << false;
}

void tst_CalibrationRun::offsetArithmetic()
{
    QFETCH(int, current);
    QFETCH(double, reference);
    QFETCH(double, mean);
    QFETCH(int, expected);
    QFETCH(bool, fits);

    const CalibrationRun::Correction correction = CalibrationRun::NewOffset(current, reference, mean);
    QCOMPARE(correction.Fits, fits);
    // Where the correction does not fit, Tenths has no agreed value; the expected figures in those
    // rows are not compared.
    if (fits)
        QCOMPARE(correction.Tenths, expected);
}

void tst_CalibrationRun::settled_data()
{
    QTest::addColumn<QList<int>>("tenths");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("band");
    QTest::addColumn<bool>("settled");

    // Equal readings are not enough: two of the three required do not count as settled.
    QTest::newRow("too few") << QList<int>{250, 250} << 3 << 0.2 << false;
    QTest::newRow("flat") << QList<int>{250, 250, 250} << 3 << 0.0 << true;
    // 249 to 251 is a spread of 2 tenths, exactly the band, and the band is inclusive. As 0.2 has
    // no exact binary form, a change to the comparison can tip this row.
    QTest::newRow("spread on the band") << QList<int>{249, 251, 250} << 3 << 0.2 << true;
    QTest::newRow("spread past the band") << QList<int>{249, 252, 250} << 3 << 0.2 << false;
    // The last three readings span 1 tenth. If the old 100 were counted as well, the spread would
    // be 151 tenths.
    QTest::newRow("only the last count") << QList<int>{100, 250, 251, 250} << 3 << 0.1 << true;
    QTest::newRow("negative") << QList<int>{-183, -182, -181} << 3 << 0.2 << true;
}

void tst_CalibrationRun::settled()
{
    QFETCH(QList<int>, tenths);
    QFETCH(int, samples);
    QFETCH(double, band);
    QFETCH(bool, settled);

    std::deque<std::int16_t> recent;
    for (int t : tenths)
        recent.push_back(static_cast<std::int16_t>(t));
    QCOMPARE(CalibrationRun::Settled(recent, samples, band), settled);
}

// Each channel reads its true temperature plus an offset of its own (signs
// both ways); afterwards it reads the reference within a tenth, and only the
// target's offsets changed, written at its own station.
void tst_CalibrationRun::correctsEveryChannelAtItsOwnStation()
{
    CalibrationBench b;
    std::vector<int> channels;
    for (int channel = 1; channel <= ModuleRegisters::ChannelCount; ++channel) {
        // Odd channels get a positive offset and even ones a negative: channel 3 reads 20.6 for a
        // true 20.3, channel 4 reads 20.0 for 20.4.
        b.SetOffset(channel, static_cast<std::int16_t>(channel % 2 ? channel : -channel));
        channels.push_back(channel);
    }
    QSignalSpy progress(&b.run, &CalibrationRun::Progress);

    QVERIFY(b.Run(CalibrationBench::Settings(channels)));
    QCOMPARE(b.outcome->End, Ending::Completed);
    QVERIFY(b.outcome->AllPassed());
    QCOMPARE(b.outcome->HardwareNumber, std::optional<std::int32_t>(HardwareNumber));
    for (int channel : channels) {
        const CalibrationChannel &c = b.Channel(channel);
        // The reference equals the held temperature, so the right offset is 0 throughout: channel
        // 3 holds 3 and is corrected by -3 tenths.
        QCOMPARE(b.target.Registers().Offset(channel), 0);
        QCOMPARE(c.OffsetAfter, std::optional<std::int32_t>(0));
        QVERIFY(c.OffsetWritten);
        // The error is reading minus reference, so a channel that reads high has a positive one,
        // 0.3 for channel 3.
        QCOMPARE(*c.AsFoundError(), (channel % 2 ? channel : -channel) / 10.0);
        QVERIFY2(std::abs(*c.AsLeftError()) <= 0.1, qPrintable(QString::number(*c.AsLeftError())));
        QCOMPARE(c.InputType.has_value(), true);
    }
    QVERIFY(b.NeighbourUntouched());
    const QStringList writes = b.OffsetWrites();
    // Each channel started away from 0 and ended at 0, so a total equal to the channel count means
    // one write apiece, with no repeats.
    QCOMPARE(writes.size(), ModuleRegisters::ChannelCount);
    for (const QString &write : writes)
        QVERIFY2(write.startsWith(QLatin1String("01 06 ")), qPrintable(write));
    // The last report has as many steps done as there are in total, so progress ends full.
    QCOMPARE(progress.last().at(0).toInt(), 30);
    QCOMPARE(progress.last().at(1).toInt(), 30);
}

// Noise within the band settles and averages out; a reading that keeps
// moving never settles and fails on the time-out with its spread, while the
// channel beside it passes.
void tst_CalibrationRun::noiseSettlesDriftDoesNot()
{
    CalibrationBench b;
    b.target.Registers().SetNoise(1, 1);
    b.SetOffset(1, 4);
    // Channel 2 rises a tenth with each sample, so n successive readings span n - 1 tenths: four
    // of them already exceed the band of 0.2.
    std::int16_t ramp = 300;
    b.Hold(2, ramp);
    QObject::connect(&b.run, &CalibrationRun::SampleTaken, &b.run, [&](const ReadingsSample &) {
        b.Hold(2, ++ramp);
    });
    // A slow drift (a tenth every 20 samples) stays within the band.
    int samples = 0;
    QObject::connect(&b.run, &CalibrationRun::SampleTaken, &b.run, [&](const ReadingsSample &) {
        if (++samples % 20 == 0)
            b.Hold(3, static_cast<std::int16_t>(203 + samples / 20));
    });
    CalibrationSettings settings = CalibrationBench::Settings({1, 2, 3});
    // Channel 2 must run into this limit. The check on its Reason below looks for the same figure,
    // so change the two together.
    settings.StabilityTimeout = std::chrono::seconds(20);
    settings.Band = 0.2;
    settings.Tolerance = 0.3;

    QVERIFY(b.Run(settings));
    QCOMPARE(b.Channel(1).Status, State::Passed);
    // The offset of 4 tenths is the expected error; the noise may move the mean by up to a tenth.
    QVERIFY(std::abs(*b.Channel(1).AsFoundError() - 0.4) <= 0.1);
    QCOMPARE(b.Channel(2).Status, State::Failed);
    QVERIFY2(b.Channel(2).Reason.contains(QLatin1String("20 s")), qPrintable(b.Channel(2).Reason));
    QVERIFY(!b.Channel(2).OffsetWritten);
    QVERIFY(b.Channel(3).AsFound.has_value());
    // The drift goes on while the reference stays at 20.3, so channel 3 may end outside the
    // tolerance. That is accepted, but a failure for any other reason, such as not settling, is
    // not.
    QVERIFY(b.Channel(3).Status != State::Failed || b.Channel(3).Reason.contains(QStringLiteral("容差")));
    QCOMPARE(b.target.Registers().Offset(2), 0);
}

// An open sensor and a correction past the module's range each fail their
// channel with the reason, and nothing is written for them.
void tst_CalibrationRun::channelFailuresLeaveTheOthers()
{
    CalibrationBench b;
    b.target.Registers().SetOpenSensor(3, true);
    b.SetOffset(4, 120);
    b.Hold(4, 200);
    // The healthy channel has an offset to correct, so the test also shows that its write still
    // goes out after the two before it have failed.
    b.SetOffset(5, 5);
    CalibrationSettings settings = CalibrationBench::Settings({3, 4, 5});
    // Reads 32.0 holding 12.0: a reference a degree higher needs 13.0.
    settings.Points[1].Reference = 33.0;

    QVERIFY(b.Run(settings));
    QCOMPARE(b.Channel(3).Status, State::Failed);
    QVERIFY2(b.Channel(3).Reason.contains(QStringLiteral("开路")), qPrintable(b.Channel(3).Reason));
    QCOMPARE(b.Channel(4).Status, State::Failed);
    // 120 held plus 10 tenths is 130, past the 127 that fits; the reason has to name the offset
    // that was needed, in degrees.
    QVERIFY2(b.Channel(4).Reason.contains(QStringLiteral("13.0")), qPrintable(b.Channel(4).Reason));
    QCOMPARE(b.Channel(5).Status, State::Passed);
    // 02 FC is four registers after 02 F8, so this is channel 5 set to 0. Comparing the whole list
    // also rules out writes for channels 3 and 4.
    QCOMPARE(b.OffsetWrites(), QStringList{QStringLiteral("01 06 02 FC 00 00")});
    QCOMPARE(b.target.Registers().Offset(4), 120);
}

void tst_CalibrationRun::refusedWriteFailsItsChannel()
{
    CalibrationBench b;
    b.SetOffset(1, 3);
    b.SetOffset(2, 3);
    // 02 F9 is channel 2's offset register. The answer is a Modbus exception: 86 is function 06
    // with its high bit set. The request does not reach the module model, so the offset there
    // stays at 3, while other requests go to the bus as usual.
    b.hook = [](const QString &request) -> std::optional<ByteArray> {
        if (request.startsWith(QLatin1String("01 06 02 F9")))
            return frame(QStringLiteral("01 86 04"));
        return std::nullopt;
    };

    QVERIFY(b.Run(CalibrationBench::Settings({1, 2})));
    QCOMPARE(b.Channel(1).Status, State::Passed);
    QCOMPARE(b.Channel(2).Status, State::Failed);
    QVERIFY(!b.Channel(2).OffsetWritten);
    // After a refusal the result gives the offset the module still holds, not the 0 that was
    // computed.
    QCOMPARE(b.Channel(2).OffsetAfter, std::optional<std::int32_t>(3));
    QVERIFY(!b.Channel(2).Reason.isEmpty());
    QCOMPARE(b.outcome->WrittenChannels(), std::vector<int>{1});
}

// Without the user's word the run measures, shows the offsets it would
// write beside the current ones, and writes nothing.
void tst_CalibrationRun::unconfirmedWritesNothing()
{
    CalibrationBench b;
    b.SetOffset(6, -4);
    b.answer = false;

    QVERIFY(b.Run(CalibrationBench::Settings({6})));
    QCOMPARE(b.outcome->End, Ending::MeasuredOnly);
    QCOMPARE(b.asked.size(), std::size_t{1});
    QCOMPARE(b.asked[0].OffsetBefore, std::optional<std::int32_t>(-4));
    // At this point OffsetAfter is a proposal: channel 6 reads 20.2 for 20.6, so 4 tenths are
    // added to -4.
    QCOMPARE(b.asked[0].OffsetAfter, std::optional<std::int32_t>(0));
    QCOMPARE(b.Channel(6).Status, State::NotWritten);
    QVERIFY(b.OffsetWrites().isEmpty());
    QCOMPARE(b.target.Registers().Offset(6), -4);
}

// Station 0 would write every module's offset; a channel out of range or
// given twice is no calibration. Nothing goes on the line.
void tst_CalibrationRun::badSettingsStartNothing()
{
    for (auto change : std::vector<std::function<void(CalibrationSettings &)>>{
             [](CalibrationSettings &s) { s.Station = 0; },
             [](CalibrationSettings &s) { s.Points.push_back(s.Points.front()); },
             [](CalibrationSettings &s) { s.Points.front().Channel = 11; },
             [](CalibrationSettings &s) { s.Points.clear(); },
             [](CalibrationSettings &s) { s.Samples = 1; },
         }) {
        // Each change needs its own bench, because the outcome of an earlier start would still be
        // set.
        CalibrationBench b;
        CalibrationSettings settings = CalibrationBench::Settings({1});
        change(settings);
        QVERIFY(b.Run(settings));
        // A refused start also reports through Finished, which is why Run returns true here.
        QCOMPARE(b.outcome->End, Ending::NotStarted);
        QVERIFY(!b.outcome->Reason.isEmpty());
        // This covers reads too: the settings are judged before the module is even identified.
        QVERIFY(b.bench.Written().isEmpty());
    }
}

void tst_CalibrationRun::cancelAtEachStage_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<int>("written");

    QTest::newRow("identifying") << Stage::Identifying << 0;
    QTest::newRow("as found") << Stage::SettlingAsFound << 0;
    QTest::newRow("asked") << Stage::AskingToWrite << 0;
    // Cancelled as the first offset's write goes out: it gets its read-back,
    // the second is not sent.
    QTest::newRow("writing") << Stage::Writing << 1;
    // Both writes are complete by then. Cancelling does not put the old offsets back, so both
    // channels count as written.
    QTest::newRow("as left") << Stage::SettlingAsLeft << 2;
}

// Nothing half-written: the run names exactly the offsets the module now
// holds anew, and nothing goes out after the request on the line.
void tst_CalibrationRun::cancelAtEachStage()
{
    QFETCH(Stage, stage);
    QFETCH(int, written);

    CalibrationBench b;
    b.SetOffset(1, 2);
    b.SetOffset(2, -2);
    // The bench's handler was connected first and runs first. With an answer set it would confirm
    // the offsets before the handler below could cancel.
    if (stage == Stage::AskingToWrite)
        b.answer.reset();
    bool cancelled = false;
    QObject::connect(&b.run, &CalibrationRun::StageChanged, &b.run, [&](Stage s) {
        // Writing is left to the next handler: cancelling as that stage begins could come before
        // any offset had gone out, and the row expects one.
        if (s == stage && stage != Stage::Writing && !cancelled) {
            cancelled = true;
            b.run.Cancel();
        }
    });
    QObject::connect(&b.run, &CalibrationRun::ChannelChanged, &b.run, [&](const CalibrationChannel &c) {
        // The flag keeps this to the first channel that reaches Written; the second must then not
        // be sent.
        if (stage == Stage::Writing && c.Status == State::Written && !cancelled) {
            cancelled = true;
            b.run.Cancel();
        }
    });
    QObject::connect(&b.run, &CalibrationRun::ConfirmationRequested, &b.run, [&] {
        if (stage == Stage::AskingToWrite)
            b.run.Cancel();
    });

    QVERIFY(b.Run(CalibrationBench::Settings({1, 2})));
    QCOMPARE(b.outcome->End, Ending::Cancelled);
    QCOMPARE(b.outcome->CancelledAt, stage);
    const std::vector<int> named = b.outcome->WrittenChannels();
    QCOMPARE(static_cast<int>(named.size()), written);
    QCOMPARE(b.OffsetWrites().size(), written);
    for (int channel : {1, 2}) {
        // The offsets start at 2 and -2 and the right value is 0, so a 0 in the module shows that
        // this channel was written.
        const bool changed = b.target.Registers().Offset(channel) == 0;
        // Compared both ways: a changed offset must be named, and a named channel must have
        // changed.
        QCOMPARE(changed, std::find(named.begin(), named.end(), channel) != named.end());
        QVERIFY(b.Channel(channel).Ended());
    }
    const auto frames = b.bench.Written().size();
    // Anything still scheduled, such as a poll or a retry, would come due in these five virtual
    // seconds and add a frame.
    b.bench.clock.Advance(std::chrono::seconds(5));
    QCOMPARE(b.bench.Written().size(), frames);
}

void tst_CalibrationRun::recordRows()
{
    CalibrationBench b;
    b.SetOffset(1, 5);
    b.target.Registers().SetOpenSensor(2, true);
    CalibrationSettings settings = CalibrationBench::Settings({1, 2});
    QVERIFY(b.Run(settings));
    // The comma and the quotation marks are there to force CSV quoting. The check further down
    // expects both fields in quotes, with the inner marks doubled.
    const CalibrationWitness witness{QStringLiteral("Li, Wei"), QStringLiteral("Fluke 9142 \"SN 1\"")};

    const QStringList rows = CalibrationRecord::Rows(*b.outcome, settings, witness);
    QCOMPARE(rows.size(), 2);
    const QStringList header = CalibrationRecord::HeaderRow().split(u',');
    // A plain split ignores quoting, so the comma inside the technician's field shifts what
    // follows it. The columns looked up below have to stand before that field.
    const QStringList pass = rows[0].split(u',');
    // A name missing from the header gives index -1, for which value() returns an empty string:
    // the comparison fails, but nothing is read out of range.
    const auto column = [&](const QStringList &row, const char *name) { return row.value(header.indexOf(QLatin1String(name))); };
    QCOMPARE(column(pass, "hardware_number"), QStringLiteral("24680"));
    QCOMPARE(column(pass, "station"), QStringLiteral("1"));
    QCOMPARE(column(pass, "channel"), QStringLiteral("1"));
    QCOMPARE(column(pass, "reference"), QStringLiteral("20.10"));
    // The held 20.1 plus the offset of 0.5.
    QCOMPARE(column(pass, "as_found_mean"), QStringLiteral("20.60"));
    QCOMPARE(column(pass, "as_found_error"), QStringLiteral("0.50"));
    QCOMPARE(column(pass, "offset_before"), QStringLiteral("0.5"));
    QCOMPARE(column(pass, "offset_after"), QStringLiteral("0.0"));
    QCOMPARE(column(pass, "offset_written"), QStringLiteral("yes"));
    QCOMPARE(column(pass, "as_left_error"), QStringLiteral("0.00"));
    QCOMPARE(column(pass, "result"), QStringLiteral("pass"));
    QVERIFY(column(pass, "input_type").startsWith(QLatin1String("PT100")));
    QVERIFY(rows[0].contains(QStringLiteral("\"Li, Wei\",\"Fluke 9142 \"\"SN 1\"\"\"")));
    QVERIFY(rows[1].contains(QStringLiteral(",fail,")));
    QVERIFY(rows[1].contains(QStringLiteral("开路")));

    // One file keeps a batch: the second run's rows follow the first's.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.csv"));
    QString error;
    CalibrationRecord record;
    QVERIFY2(record.Write(path, *b.outcome, settings, witness, &error), qPrintable(error));
    QVERIFY2(record.Write(path, *b.outcome, settings, witness, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // One header and two rows from each of the two writes.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.count(CalibrationRecord::HeaderRow()), 1);
}

// The run needs an event loop but no widgets, so this works without a display.
QTEST_GUILESS_MAIN(tst_CalibrationRun)
#include "tst_calibrationrun.moc"
