/*
 * Checks a simulated Modbus module by handing it whole request frames and comparing its answers
 * byte for byte, both written as hex text. Text becomes bytes, goes through
 * ModuleModel::HandleFrame, and the answer is turned back into text for the comparison. Time
 * passes only when a test calls Advance, so restart silence and temperature drift need no real
 * waiting. Each test, and each data row, builds its own model or bus, while frames sent within one
 * test share that model's registers and settings. Later tests add faults on the answer, several
 * modules sharing a line, and the parsing and timing helpers.
 */
#include "framecodec.h"
#include "modulebus.h"
#include "modulefault.h"
#include "modulemodel.h"
#include "modbusprotocol.h"
#include "moduleregisters.h"

#include <QtTest>

#include <set>

#include <utility>

using namespace std::chrono_literals;

// One request and the exact answer it must get; an empty answer is silence.
using Exchange = std::pair<QString, QString>;
using Exchanges = QList<Exchange>;

// Lets a test column carry the list inside a QVariant. The macro takes a single argument, so it
// needs the alias: the comma in the pair's template arguments would split it. It has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Exchanges)

namespace {

// An empty text returns here, so the parser is not asked to make sense of it.
ByteArray bytes(const QString &hex)
{
    return hex.isEmpty() ? ByteArray{} : Module1::GetByteArrForHexString(hex, QStringLiteral(" "));
}

// The expected strings depend on this exact format: upper-case digit pairs with single spaces. An
// empty frame must give an empty string, because that is how the tests recognise silence.
QString hex(const ByteArray &frame)
{
    return Module1::GetHEXString(frame);
}

// Channel temperatures chosen to cover the display cases: 25.0, -0.5, 123.4,
// 0.0 and a few ordinary values; channel 7 has an open sensor.
constexpr std::array<std::int16_t, 10> Temperatures{250, -5, 1234, 0, 999, -182, 372, 850, 652, 1250};
// Counts from 1, as the registers do. The channel still has a raw value of 372 in the table above,
// but it is read as -2048 (F8 00).
constexpr int OpenChannel = 7;
// In tenths of a degree: 268 is 26.8 degrees, 01 0C on the line.
constexpr std::int16_t ColdJunction = 268;

// An ordinary helper that Qt Test does not call by itself: a test that expects the values above
// must call it on its own model first.
void setUp(ModuleModel &model)
{
    // Channels run from 1 and the array from 0, so channel 10 takes Temperatures[9]. The table
    // must have at least ChannelCount entries.
    for (int channel = 1; channel <= ModuleRegisters::ChannelCount; ++channel)
        model.Registers().SetChannelTemperature(channel, Temperatures[static_cast<std::size_t>(channel - 1)]);
    model.Registers().SetColdJunctionTemperature(ColdJunction);
    model.Registers().SetOpenSensor(OpenChannel, true);
}

// Gives the answer as one run of bytes. Tests that care about pieces, gaps, flooding or hanging up
// look at the ModuleAnswer itself instead. The model is passed by reference, so a write made here
// is seen by the next call.
QString answerTo(ModuleModel &model, const QString &request)
{
    return hex(model.HandleFrame(bytes(request)).Bytes());
}

} // namespace

class tst_ModuleModel : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void restartAppliesWrittenSettingsAfterSilence();
    void temperaturesDriftDeterministicallyWithinBounds();
    void heldTemperatureWithNoiseAndOffset();
    void faultsOnAnAnswer_data();
    void faultsOnAnAnswer();
    void floodAndHangUp();
    void busStationsAnswerApartAndCollideAtStation0();
    void faultText_data();
    void faultText();
    void characterTime_data();
    void characterTime();
};

// Exchanges in one row run in order on one model, so a write followed by a read shows what was
// stored. Frames are written out whole, with the CRC low byte first; changing any byte of a
// request means working out its CRC again, or the row only tests silence.
void tst_ModuleModel::answers_data()
{
    QTest::addColumn<Exchanges>("exchanges");

    QTest::newRow("read one channel") << Exchanges{{"01 03 00 28 00 01 04 02", "01 03 02 00 FA 38 07"}};
    // The byte count 14 hex is 20, two for each of ten registers. Negative values are two's
    // complement: -0.5 degrees is -5, sent as FF FB. Channel 7 comes back as F8 00.
    QTest::newRow("read all ten channels, open sensor on 7") << Exchanges{{"01 03 00 28 00 0A 45 C5", "01 03 14 00 FA FF FB 04 D2 00 00 03 E7 FF 4A F8 00 03 52 02 8C 04 E2 EE F4"}};
    QTest::newRow("cold junction") << Exchanges{{"01 03 00 20 00 01 85 C0", "01 03 02 01 0C B9 D1"}};
    QTest::newRow("hardware number") << Exchanges{{"01 03 00 21 00 01 D4 00", "01 03 02 35 0B EE D3"}};
    QTest::newRow("communication settings in one read") << Exchanges{{"01 03 00 1E 00 02 A4 0D", "01 03 04 00 01 00 05 6B F0"}};
    // The last two of the five registers are the station and the baud index in effect, here 1 and
    // 5. The answer repeats the 0 it was asked with, so the module's own address shows only in the
    // data.
    QTest::newRow("search probe at station 0") << Exchanges{{"00 03 00 00 00 05 84 18", "00 03 0A 1D 60 01 03 00 0A 00 01 00 05 E5 54"}};
    QTest::newRow("station 0 read of a channel") << Exchanges{{"00 03 00 29 00 01 54 13", "00 03 02 FF FB 85 F7"}};
    // Station 0 reaches the module whatever its address, and unlike a usual Modbus broadcast it is
    // answered. The offset is added on reading: 250 + 12 = 262, which is 01 06.
    QTest::newRow("offset write at station 0 is applied to the reading") << Exchanges{{"00 06 02 F8 00 0C 08 57", "00 06 02 F8 00 0C 08 57"}, {"01 03 00 28 00 01 04 02", "01 03 02 01 06 39 D6"}, {"01 03 02 F8 00 01 04 43", "01 03 02 00 0C B8 41"}};
    // Offsets lie in channel order from 02F8, so channel 10 is at 0301. There 1250 - 5 = 1245,
    // which is 04 DD.
    QTest::newRow("negative offset on channel 10") << Exchanges{{"00 06 03 01 FF FB D9 EC", "00 06 03 01 FF FB D9 EC"}, {"01 03 00 31 00 01 D5 C5", "01 03 02 04 DD 7A DD"}};
    QTest::newRow("offset does not hide an open sensor") << Exchanges{{"00 06 02 FE 00 05 28 50", "00 06 02 FE 00 05 28 50"}, {"01 03 00 2E 00 01 E4 03", "01 03 02 F8 00 FB 84"}};
    // The limits are 127 and -128 tenths, the range of a signed byte held in a 16-bit register.
    // The rows further down refuse the next value on either side, 128 and -129.
    QTest::newRow("offset limits are accepted") << Exchanges{{"01 06 02 F9 00 7F 19 A3", "01 06 02 F9 00 7F 19 A3"}, {"01 06 02 FA FF 80 E8 13", "01 06 02 FA FF 80 E8 13"}, {"01 03 02 F9 00 02 15 82", "01 03 04 00 7F FF 80 8B BB"}};
    QTest::newRow("input type write and read back") << Exchanges{{"01 06 00 DD 00 17 59 FE", "01 06 00 DD 00 17 59 FE"}, {"01 03 00 DC 00 02 05 F1", "01 03 04 00 00 00 17 BA 3D"}};
    QTest::newRow("restart register reads as zero") << Exchanges{{"01 03 00 25 00 01 95 C1", "01 03 02 00 00 B8 44"}};

    // An exception answer repeats the function with its top bit set, 04 becoming 84, followed by
    // the code.
    QTest::newRow("unknown function: exception 01") << Exchanges{{"01 04 00 28 00 01 B1 C2", "01 84 01 82 C0"}};
    QTest::newRow("unknown function at station 0: exception 01") << Exchanges{{"00 10 00 28 00 01 02 00 00 AD E8", "00 90 01 DC 00"}};
    QTest::newRow("unknown register: exception 02") << Exchanges{{"01 03 00 24 00 01 C4 01", "01 83 02 C0 F1"}};
    // Registers 0023 and 0025 exist but 0024 does not. One missing register refuses the whole
    // read, with no partial data.
    QTest::newRow("read across a gap: exception 02") << Exchanges{{"01 03 00 23 00 03 F4 01", "01 83 02 C0 F1"}};
    QTest::newRow("read past the last offset: exception 02") << Exchanges{{"01 03 03 01 00 02 95 8F", "01 83 02 C0 F1"}};
    QTest::newRow("read past address FFFF: exception 02") << Exchanges{{"01 03 FF FF 00 02 C4 2F", "01 83 02 C0 F1"}};
    // This register can be read, yet a write gets 02 for the address and not 03 for the value. The
    // next two rows hold the same rule for other read-only registers.
    QTest::newRow("write to a temperature: exception 02") << Exchanges{{"01 06 00 28 00 01 C8 02", "01 86 02 C3 A1"}};
    QTest::newRow("write to the hardware number: exception 02") << Exchanges{{"01 06 00 21 00 01 18 00", "01 86 02 C3 A1"}};
    QTest::newRow("write to the probe area: exception 02") << Exchanges{{"01 06 00 00 00 01 48 0A", "01 86 02 C3 A1"}};
    QTest::newRow("read of no register: exception 03") << Exchanges{{"01 03 00 28 00 00 C5 C2", "01 83 03 01 31"}};
    // Modbus allows at most 125 registers in one read, so 126 is the first count too many. Like a
    // count of 0, it is refused as a bad value.
    QTest::newRow("read of 126 registers: exception 03") << Exchanges{{"01 03 00 28 00 7E 45 E2", "01 83 03 01 31"}};

    // A write the module cannot hold is refused with 03 and changes nothing.
    QTest::newRow("station address 0 refused") << Exchanges{{"01 06 00 1E 00 00 E9 CC", "01 86 03 02 61"}, {"01 03 00 1E 00 01 E4 0C", "01 03 02 00 01 79 84"}};
    QTest::newRow("station address 255 refused") << Exchanges{{"01 06 00 1E 00 FF A9 8C", "01 86 03 02 61"}, {"01 03 00 1E 00 01 E4 0C", "01 03 02 00 01 79 84"}};
    // Index 12 is one past 115200, which is index 11. The read that follows must still show 5, the
    // index for 9600.
    QTest::newRow("baud index past the list refused") << Exchanges{{"01 06 00 1F 00 0C B8 09", "01 86 03 02 61"}, {"01 03 00 1F 00 01 B5 CC", "01 03 02 00 05 78 47"}};
    QTest::newRow("stop-bits index past the list refused") << Exchanges{{"01 06 00 22 00 03 69 C1", "01 86 03 02 61"}, {"01 03 00 22 00 01 24 00", "01 03 02 00 00 B8 44"}};
    QTest::newRow("parity index past the list refused") << Exchanges{{"01 06 00 23 00 03 38 01", "01 86 03 02 61"}, {"01 03 00 23 00 01 75 C0", "01 03 02 00 00 B8 44"}};
    QTest::newRow("input type code 11 refused") << Exchanges{{"01 06 00 DC 00 0B 09 F7", "01 86 03 02 61"}, {"01 03 00 DC 00 01 45 F0", "01 03 02 00 00 B8 44"}};
    QTest::newRow("input type code 24 refused") << Exchanges{{"01 06 00 DC 00 18 48 3A", "01 86 03 02 61"}};
    QTest::newRow("offset 12.8 refused") << Exchanges{{"00 06 02 F8 00 80 09 F2", "00 86 03 53 A1"}, {"01 03 02 F8 00 01 04 43", "01 03 02 00 00 B8 44"}};
    QTest::newRow("offset -12.9 refused") << Exchanges{{"00 06 02 F8 FF 7F 08 42", "00 86 03 53 A1"}};
    // Only 55 AA restarts the module. The temperature read after the refusal proves that it did
    // not go deaf.
    QTest::newRow("restart with another value refused") << Exchanges{{"01 06 00 25 12 34 95 76", "01 86 03 02 61"}, {"01 03 00 28 00 01 04 02", "01 03 02 00 FA 38 07"}};
    // Written settings read back at once; the probe area shows those in effect.
    QTest::newRow("stored settings read back before restart") << Exchanges{{"01 06 00 1E 00 05 29 CF", "01 06 00 1E 00 05 29 CF"}, {"01 03 00 1E 00 01 E4 0C", "01 03 02 00 05 78 47"}, {"01 03 00 03 00 01 74 0A", "01 03 02 00 01 79 84"}};

    // A frame for another station must get silence and not an exception, since on a shared line
    // any answer would disturb the station that was meant.
    QTest::newRow("other station: no answer") << Exchanges{{"02 03 00 28 00 01 04 31", ""}};
    QTest::newRow("bad CRC: no answer") << Exchanges{{"01 03 00 28 00 01 04 03", ""}};
    QTest::newRow("too short: no answer") << Exchanges{{"01 03", ""}};
    // The CRC of this nine-byte frame is correct, as is that of the seven-byte write below.
    // Silence here therefore comes from the length check and not from the CRC check.
    QTest::newRow("read of wrong length: no answer") << Exchanges{{"01 03 00 28 00 01 00 03 C3", ""}};
    QTest::newRow("write of wrong length: no answer") << Exchanges{{"01 06 00 1E 00 10 E8", ""}};
}

// The model is new for each row but kept through the row's exchanges, so writes do not leak from
// one row to another.
void tst_ModuleModel::answers()
{
    QFETCH(Exchanges, exchanges);
    ModuleModel model;
    setUp(model);
    for (const auto &[request, answer] : exchanges)
        QCOMPARE(answerTo(model, request), answer);
}

// Written settings are only stored at first. They take effect together when the silence after the
// restart write ends, so all four writes and the restart itself still go to station 1.
void tst_ModuleModel::restartAppliesWrittenSettingsAfterSilence()
{
    ModuleModel model;
    setUp(model);
    // Station 5, 19200 baud, 2 stop bits, even parity, written at station 1.
    QCOMPARE(answerTo(model, "01 06 00 1E 00 05 29 CF"), QString("01 06 00 1E 00 05 29 CF"));
    QCOMPARE(answerTo(model, "01 06 00 1F 00 06 38 0E"), QString("01 06 00 1F 00 06 38 0E"));
    QCOMPARE(answerTo(model, "01 06 00 22 00 02 A8 01"), QString("01 06 00 22 00 02 A8 01"));
    QCOMPARE(answerTo(model, "01 06 00 23 00 02 F9 C1"), QString("01 06 00 23 00 02 F9 C1"));
    // Index 6, 19200 baud, is already stored, but the line must still run at the old rate or the
    // restart write could not arrive.
    QCOMPARE(model.ActiveSettings().BaudRate(), 9600L);

    // The restart write is answered, then the module is deaf for a second.
    QCOMPARE(answerTo(model, "01 06 00 25 55 AA 27 2E"), QString("01 06 00 25 55 AA 27 2E"));
    QVERIFY(model.IsRestarting());
    model.Advance(ModuleModel::RestartSilence - 1ms);
    // One millisecond before the end, both the old and the new address are tried, since silence
    // from one alone could just mean that the other is in effect.
    QCOMPARE(answerTo(model, "01 03 00 21 00 01 D4 00"), QString());
    QCOMPARE(answerTo(model, "05 03 00 21 00 01 D5 84"), QString());
    QCOMPARE(model.ActiveSettings().Address, std::uint16_t{1});

    // Completes the silence exactly: separate calls to Advance add up, and the end point itself
    // counts as restarted.
    model.Advance(1ms);
    QVERIFY(!model.IsRestarting());
    QCOMPARE(answerTo(model, "01 03 00 21 00 01 D4 00"), QString());
    QCOMPARE(answerTo(model, "05 03 00 21 00 01 D5 84"), QString("05 03 02 35 0B 1F 13"));
    // The probe area now reports station 5 at baud index 6.
    QCOMPARE(answerTo(model, "00 03 00 00 00 05 84 18"), QString("00 03 0A 1D 60 01 03 00 0A 00 05 00 06 E4 94"));
    QCOMPARE(model.ActiveSettings().BaudRate(), 19200L);
    QCOMPARE(model.ActiveSettings().Parity(), 'E');
    // Counted in half bits so that one and a half stop bits is a whole number too; two stop bits
    // give 4.
    QCOMPARE(model.ActiveSettings().StopHalfBitsCount(), 4);
}

void tst_ModuleModel::temperaturesDriftDeterministicallyWithinBounds()
{
    // The same seed and the same total time must give the same temperatures. The first model gets
    // its step in two parts and the second in one, so how the time is cut up must not matter.
    ModuleModel first(42);
    ModuleModel second(42);
    setUp(first);
    setUp(second);
    // Below one drift step nothing moves; steps add up across calls.
    first.Advance(TemperatureDrift::StepInterval - 1ms);
    QCOMPARE(first.Registers().ChannelTemperature(1), Temperatures[0]);
    first.Advance(1ms);
    second.Advance(TemperatureDrift::StepInterval);
    for (int channel = 1; channel <= ModuleRegisters::ChannelCount; ++channel)
        QCOMPARE(first.Registers().ChannelTemperature(channel), second.Registers().ChannelTemperature(channel));

    bool moved = false;
    for (int step = 0; step < 3600; ++step) {
        first.Advance(TemperatureDrift::StepInterval);
        for (int channel = 1; channel <= ModuleRegisters::ChannelCount; ++channel) {
            // Measured from the temperature that was set, not from the previous step, so slow
            // wandering in one direction would be caught as well.
            const int away = first.Registers().ChannelTemperature(channel) - Temperatures[static_cast<std::size_t>(channel - 1)];
            QVERIFY2(std::abs(away) <= TemperatureDrift::MaxExcursion, qPrintable(QString::number(away)));
            moved = moved || away != 0;
        }
        QVERIFY(std::abs(first.Registers().ColdJunctionTemperature() - ColdJunction) <= TemperatureDrift::MaxExcursion);
    }
    // Without this, a model that never drifted would pass the limits above.
    QVERIFY(moved);
    // The open sensor keeps reporting -2048 however the raw value moves.
    QCOMPARE(answerTo(first, "01 03 00 2E 00 01 E4 03"), QString("01 03 02 F8 00 FB 84"));
}

// A calibrator holds the true temperature; the reading is it plus the
// stored offset plus noise within its amplitude, fresh on every read, and
// none once the noise is set back to 0.
void tst_ModuleModel::heldTemperatureWithNoiseAndOffset()
{
    ModuleModel module;
    ModuleRegisterBank &registers = module.Registers();
    registers.HoldChannelTemperature(2, 250);
    // Channel 2 has the second offset register, hence the + 1. The cast turns -7 into the 16-bit
    // pattern FFF9, as a write from the line would carry it.
    QCOMPARE(int{registers.Write(ModuleRegisters::Offset1 + 1, static_cast<std::uint16_t>(-7))}, int{ModbusException::None});
    module.Advance(TemperatureDrift::StepInterval * 100);
    // The held temperature stays at 250 through a hundred drift steps; only the reading includes
    // the offset, 250 - 7 = 243.
    QCOMPARE(registers.ChannelTemperature(2), std::int16_t{250});
    QCOMPARE(registers.ChannelReading(2), std::int16_t{243});

    registers.SetNoise(2, 3);
    std::set<int> seen;
    for (int read = 0; read < 200; ++read) {
        const int reading = registers.ChannelReading(2);
        QVERIFY2(std::abs(reading - 243) <= 3, qPrintable(QString::number(reading)));
        seen.insert(reading);
    }
    // Noise of 3 around 243 allows 240 to 246, seven whole values. With the limit checked in the
    // loop, a count of seven means that each was seen, both ends included. Far fewer reads could
    // miss one by chance.
    QCOMPARE(seen.size(), std::size_t{7});
    registers.SetNoise(2, 0);
    QCOMPARE(registers.ChannelReading(2), std::int16_t{243});
    // Setting the temperature lets it wander again.
    registers.SetChannelTemperature(2, 250);
    bool moved = false;
    // One step may leave the value where it was, so up to a hundred are tried and the loop stops
    // at the first change.
    for (int step = 0; step < 100 && !moved; ++step) {
        module.Advance(TemperatureDrift::StepInterval);
        moved = registers.ChannelTemperature(2) != 250;
    }
    QVERIFY(moved);
}

// The carriedOut column separates faults that spoil only the answer from those where the module
// refuses the request. After a dropped answer the write has still been made, so the sender cannot
// take silence as a sign that nothing changed.
void tst_ModuleModel::faultsOnAnAnswer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("carriedOut");

    // Every row writes station address 5 with 01 06 00 1E 00 05 29 CF.
    QTest::newRow("none") << "none" << QStringList{"01 06 00 1E 00 05 29 CF"} << 0 << true;
    QTest::newRow("drop") << "drop" << QStringList{} << 0 << true;
    // Both CRC bytes are inverted, 29 CF becoming D6 30; the rest of the echo stays intact.
    QTest::newRow("bad-crc") << "bad-crc" << QStringList{"01 06 00 1E 00 05 D6 30"} << 0 << true;
    QTest::newRow("split, default gap") << "split" << QStringList{"01 06 00 1E", "00 05 29 CF"} << 50 << true;
    QTest::newRow("split:120") << "split:120" << QStringList{"01 06 00 1E", "00 05 29 CF"} << 120 << true;
    QTest::newRow("exception, default code") << "exception" << QStringList{"01 86 04 43 A3"} << 0 << false;
    QTest::newRow("exception:6") << "exception:6" << QStringList{"01 86 06 C2 62"} << 0 << false;
    // Noise surrounds a correct frame, three bytes before it and two after, so a receiver has to
    // find the frame inside what it hears.
    QTest::newRow("stray") << "stray" << QStringList{"FF 00 A5 01 06 00 1E 00 05 29 CF 5A FF"} << 0 << true;
}

void tst_ModuleModel::faultsOnAnAnswer()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, pieces);
    QFETCH(int, gapMs);
    QFETCH(bool, carriedOut);

    ModuleModel model;
    const std::optional<ModuleFaultSetting> setting = ModuleFaultSetting::Parse(fault);
    // Must come before the setting is dereferenced, since Parse returns an empty optional for text
    // it refuses.
    QVERIFY(setting);
    model.SetFault(*setting);
    const ModuleAnswer answer = model.HandleFrame(bytes("01 06 00 1E 00 05 29 CF"));

    QStringList got;
    for (const ByteArray &piece : answer.Pieces)
        got << hex(piece);
    QCOMPARE(got, pieces);
    // The gap has a meaning only between pieces, so the 0 in the single-piece rows is not
    // compared.
    if (pieces.size() > 1)
        QCOMPARE(answer.Gap.count(), gapMs);
    QVERIFY(!answer.Flood && !answer.HangUp);
    // Looks at the stored address and not the active one, because no restart follows the write.
    QCOMPARE(model.Registers().StoredSettings().Address, std::uint16_t(carriedOut ? 5 : 1));
    // A fault is the module's, not the line's: silence for others stays silence.
    QVERIFY(model.HandleFrame(bytes("02 03 00 28 00 01 04 31")).IsSilent());
}

void tst_ModuleModel::floodAndHangUp()
{
    ModuleModel model;
    model.SetFault(*ModuleFaultSetting::Parse("flood:1000"));
    ModuleAnswer answer = model.HandleFrame(bytes("01 06 00 1E 00 05 29 CF"));
    QVERIFY(answer.Flood);
    QCOMPARE(answer.Pieces.size(), std::size_t{1});
    QCOMPARE(answer.Pieces.front().size(), std::size_t{1000});
    // The write in the flooded request was not carried out: the address is still 1.
    QCOMPARE(model.Registers().StoredSettings().Address, std::uint16_t{1});

    model.SetFault(*ModuleFaultSetting::Parse("hangup:2500"));
    // Only a frame for this module sets off the hang-up.
    QVERIFY(model.HandleFrame(bytes("02 03 00 28 00 01 04 31")).IsSilent());
    answer = model.HandleFrame(bytes("01 03 00 21 00 01 D4 00"));
    QVERIFY(answer.HangUp);
    QVERIFY(answer.Pieces.empty());
    // The model only reports how long the line should be down. It does not wait itself: the next
    // frame is answered with no call to Advance, and the fault has been used up by this one
    // hang-up.
    QCOMPARE(answer.Downtime.count(), 2500);
    // Back on the line, the module answers again.
    QCOMPARE(model.Fault().Mode, ModuleFault::None);
    QCOMPARE(answerTo(model, "01 03 00 21 00 01 D4 00"), QString("01 03 02 35 0B EE D3"));
}

void tst_ModuleModel::busStationsAnswerApartAndCollideAtStation0()
{
    constexpr long Line = 9600;
    constexpr long OtherRate = 19200;
    ModuleBus bus;
    // Sets up a module whose settings hold at once, without the restart that settings written over
    // the line need. The lambda has to return void because QVERIFY contains a plain return.
    const auto add = [&bus](std::uint16_t station, std::uint16_t hardwareNumber, long baud) {
        ModuleModel &module = bus.Add(station);
        ModuleLineSettings settings;
        settings.Address = station;
        settings.BaudIndex = static_cast<std::uint16_t>(ModuleLineSettings::BaudIndexOf(baud));
        QVERIFY(module.Registers().SetLineSettings(settings));
        module.Registers().SetHardwareNumber(hardwareNumber);
    };
    add(3, 0x03EB, Line);
    add(17, 0x03F9, Line);
    add(5, 0x03ED, OtherRate);
    // Requests are given without a CRC, which is added here. The rate is the one the sender uses,
    // and parity is fixed at none.
    const auto answer = [&bus](const QString &request, long baud) {
        return hex(bus.HandleFrame(Module1::FrameWithCRC(request), baud, 'N').Bytes());
    };
    const auto framed = [](const QString &frame) { return hex(Module1::FrameWithCRC(frame)); };

    // Stations are hex in the frames: 03 is station 3 and 11 is station 17.
    QCOMPARE(answer("03 03 00 21 00 01", Line), framed("03 03 02 03 EB"));
    QCOMPARE(answer("11 03 00 21 00 01", Line), framed("11 03 02 03 F9"));
    // A module at another rate hears the line as noise, and answers at its own.
    QCOMPARE(answer("05 03 00 21 00 01", Line), QString());
    QCOMPARE(answer("05 03 00 21 00 01", OtherRate), framed("05 03 02 03 ED"));

    // Both answers to station 0 start together: the line carries their
    // wired-AND, which fails its CRC.
    const ByteArray first = bytes(framed("00 03 02 03 EB"));
    const ByteArray second = bytes(framed("00 03 02 03 F9"));
    // On a wired-AND line a 0 bit wins. The hardware numbers end in EB and F9, so that byte is
    // heard as E9, and the two CRC bytes are combined the same way. Both answers are equally long,
    // so one index serves for both.
    ByteArray collided(first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        collided[i] = first[i] & second[i];
    const ByteArray heard = bytes(answer("00 03 00 21 00 01", Line));
    QCOMPARE(hex(heard), hex(collided));
    QVERIFY(!Module1::CheckCRC(heard, static_cast<std::int16_t>(heard.size())));
    // A write's echoes are the same bytes: they come through whole, and every
    // module on the line took the write.
    QCOMPARE(answer("00 06 02 F8 00 05", Line), framed("00 06 02 F8 00 05"));
    QCOMPARE(bus.AtStation(3).front()->Registers().Offset(1), std::int16_t{5});
    QCOMPARE(bus.AtStation(17).front()->Registers().Offset(1), std::int16_t{5});
    // Station 5 listens at 19200, so the write sent at 9600 did not reach it.
    QCOMPARE(bus.AtStation(5).front()->Registers().Offset(1), std::int16_t{0});
}

// Accepted text is compared in its full form: defaults are filled in and numbers become decimal,
// so exception:0x0B gives exception:11. Mode names are case-sensitive, and an argument is refused
// where the mode takes none.
void tst_ModuleModel::faultText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalised"); // empty when refused

    QTest::newRow("none") << "none" << "none";
    QTest::newRow("drop") << "drop" << "drop";
    QTest::newRow("bad-crc") << "bad-crc" << "bad-crc";
    QTest::newRow("split default") << "split" << "split:50";
    QTest::newRow("split gap") << "split:250" << "split:250";
    QTest::newRow("exception hex code") << "exception:0x0B" << "exception:11";
    QTest::newRow("flood size") << "flood:64" << "flood:64";
    QTest::newRow("hangup default") << "hangup" << "hangup:3000";
    QTest::newRow("unknown mode") << "jam" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("argument to a plain mode") << "drop:1" << "";
    QTest::newRow("exception code 0") << "exception:0" << "";
    QTest::newRow("exception code over a byte") << "exception:256" << "";
    QTest::newRow("empty flood") << "flood:0" << "";
    QTest::newRow("negative gap") << "split:-5" << "";
    QTest::newRow("gap not a number") << "split:soon" << "";
    QTest::newRow("upper case") << "DROP" << "";
}

void tst_ModuleModel::faultText()
{
    QFETCH(QString, text);
    QFETCH(QString, normalised);
    const std::optional<ModuleFaultSetting> setting = ModuleFaultSetting::Parse(text);
    // A refused text becomes a null string here, which compares equal to the empty one in the
    // table.
    QCOMPARE(setting ? setting->ToString() : QString(), normalised);
}

void tst_ModuleModel::characterTime_data()
{
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<int>("stopIndex");
    QTest::addColumn<int>("parityIndex");
    QTest::addColumn<qint64>("micros");

    // A character is a start bit, eight data bits, the parity bit if there is one, and the stop
    // bits. Ten bits at 9600 baud take 1041.67 microseconds, rounded to the nearest whole one,
    // 1042.
    QTest::newRow("9600 8N1: 10 bits") << 5 << 0 << 0 << qint64(1042);
    QTest::newRow("9600 8E2: 12 bits") << 5 << 2 << 2 << qint64(1250);
    // Stop-bits index 1 means one and a half: 1 + 8 + 1 + 1.5 = 11.5 bits. At 300 baud that is
    // 38333.3 microseconds, rounded down.
    QTest::newRow("300 8O1.5: 11.5 bits") << 0 << 1 << 1 << qint64(38333);
    QTest::newRow("115200 8N1") << 11 << 0 << 0 << qint64(87);
}

void tst_ModuleModel::characterTime()
{
    QFETCH(int, baudIndex);
    QFETCH(int, stopIndex);
    QFETCH(int, parityIndex);
    QFETCH(qint64, micros);
    ModuleLineSettings settings;
    settings.BaudIndex = static_cast<std::uint16_t>(baudIndex);
    settings.StopBitsIndex = static_cast<std::uint16_t>(stopIndex);
    settings.ParityIndex = static_cast<std::uint16_t>(parityIndex);
    QCOMPARE(settings.CharacterTime().count(), micros);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ModuleModel)
#include "tst_modulemodel.moc"
