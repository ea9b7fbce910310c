// A module's whole configuration: the reader and the writer through the
// request engine against the module model on a virtual clock, and the profile
// file on real files.
#include "configurationreader.h"
#include "configurationwriter.h"
#include "enginebench.h"
#include "modbusprotocol.h"
#include "moduleregisters.h"
#include "profilefile.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <csignal>
#include <functional>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace EngineTesting;
using Kind = ConfigurationField::Kind;
using Status = FieldWriteResult::Status;

namespace {

// Arrays indexed with this count start at 0, while the configuration's channels run from 1 to 10,
// so channel k is element k - 1 throughout.
constexpr int Channels = ConfigurationField::ChannelCount;
// 24680 is 0x6068, the two bytes 60 68 in the hand-written settings answer of
// readerMarksWhatDoesNotCome.
constexpr std::uint16_t HardwareNumber = 24680;
constexpr std::int32_t StoredStation = 9;
// The module keeps a position in its list of rates, counted from 0: 300 is 0, 600 is 1 and 19200
// is 6. The configuration holds the rate itself, so this index and StoredRate must stay a pair.
constexpr std::uint16_t Baud19200Index = 6;
constexpr std::int32_t StoredRate = 19200;
// An index too, not a number of bits: 0 stands for 1 stop bit, 1 for 1.5 and 2 for 2.
constexpr std::uint16_t TwoStopBits = 2;
constexpr std::uint16_t OddParity = 1;
// Codes of the module's list, and offsets that one signed byte holds.
constexpr std::array<std::uint16_t, Channels> InputTypeCodes{16, 0, 1, 23, 10, 5, 17, 20, 8, 2};
// Tenths of a degree, with both ends of the range included: -128 is -12.8 °C and 127 is 12.7 °C.
// The test of the writer's requests relies on -128 coming first.
constexpr std::array<std::int16_t, Channels> OffsetTenths{-128, 127, -15, 0, 3, -1, 99, -100, 12, 7};
// This and the next are the standard Modbus exception codes for an illegal data address and an
// illegal data value.
constexpr std::uint8_t UnknownRegister = 0x02;
constexpr std::uint8_t ValueNotHeld = 0x03;

// The three block reads as text: station, function 03, first register, number of registers. This
// one covers the six registers 0x1E to 0x23, of which five are fields of the configuration.
const QString SettingsBlock = QStringLiteral("01 03 00 1E 00 06");
const QString InputTypeBlock = QStringLiteral("01 03 00 DC 00 0A");
// Ten registers from 0x02F8, so channel 10 lies at 0x0301, where the high byte of the address
// changes.
const QString OffsetBlock = QStringLiteral("01 03 02 F8 00 0A");

// A profile's refusals as the command line prints them in English, the
// bytes a script's log keeps: the English translation, installed while a
// test looks at them.
class EnglishMessages
{
public:
    // The translator is installed only after its file has loaded. Either step failing leaves
    // m_Installed false, which the tests check before they compare any text.
    EnglishMessages()
    {
        m_Installed = m_English.load(QStringLiteral(":/translations/htx7520_en.qm"))
            && QCoreApplication::installTranslator(&m_English);
    }
    // Taking the translator out again matters to the other tests, some of which compare the
    // untranslated Chinese messages.
    ~EnglishMessages()
    {
        if (m_Installed)
            QCoreApplication::removeTranslator(&m_English);
    }
    // The application keeps a pointer to m_English while it is installed, so the object must stay
    // where it was built.
    EnglishMessages(const EnglishMessages &) = delete;
    EnglishMessages &operator=(const EnglishMessages &) = delete;

    bool Installed() const { return m_Installed; }

private:
    QTranslator m_English;
    bool m_Installed = false;
};

// A module with a value in every register of its configuration, none of them
// the factory's.
void configureModule(ModuleModel &module)
{
    ModuleRegisterBank &registers = module.Registers();
    QCOMPARE(registers.Write(ModuleRegisters::StationAddress, StoredStation), ModbusException::None);
    QCOMPARE(registers.Write(ModuleRegisters::BaudIndex, Baud19200Index), ModbusException::None);
    QCOMPARE(registers.Write(ModuleRegisters::StopBitsIndex, TwoStopBits), ModbusException::None);
    QCOMPARE(registers.Write(ModuleRegisters::ParityIndex, OddParity), ModbusException::None);
    // The hardware number is read-only on the line, so it goes in through its own setter.
    registers.SetHardwareNumber(HardwareNumber);
    for (int k = 0; k < Channels; ++k) {
        QCOMPARE(registers.Write(ModuleRegisters::InputType1 + k, InputTypeCodes[k]), ModbusException::None);
        // A register is 16 bits without a sign, so a negative offset is stored as its two's
        // complement: -128 becomes 0xFF80.
        QCOMPARE(registers.Write(ModuleRegisters::Offset1 + k, static_cast<std::uint16_t>(OffsetTenths[k])),
                 ModbusException::None);
    }
}

// Comparing optionals makes a value that did not come fail the test, rather than pass as a zero.
void compareWithModule(const ModuleConfiguration &c)
{
    QCOMPARE(c.StationAddress().Value, std::optional<std::int32_t>(StoredStation));
    // The module was given index 6. The reader must have turned it into 19200 for this to hold.
    QCOMPARE(c.BaudRate().Value, std::optional<std::int32_t>(StoredRate));
    QCOMPARE(c.StopBits().Value, std::optional<std::int32_t>(TwoStopBits));
    QCOMPARE(c.Parity().Value, std::optional<std::int32_t>(OddParity));
    QCOMPARE(c.HardwareNumber().Value, std::optional<std::int32_t>(HardwareNumber));
    for (int channel = 1; channel <= Channels; ++channel) {
        QCOMPARE(c.InputType(channel).Value, std::optional<std::int32_t>(InputTypeCodes[channel - 1]));
        QCOMPARE(c.Offset(channel).Value, std::optional<std::int32_t>(OffsetTenths[channel - 1]));
    }
}

// A request as the module sees it, without its CRC: "01 03 00 1E 00 06".
QString requestText(const ByteArray &frame)
{
    return Module1::GetHEXString(ByteArray(frame.begin(), frame.end() - 2));
}

// The order is that of sending, and requests the module never heard are included, so the tests can
// check both the sequence and the absence of extra traffic.
QStringList writtenRequests(const EngineBench &b)
{
    QStringList requests;
    for (const auto &[port, frame] : b.backend.fake.Written)
        requests << requestText(frame);
    return requests;
}

// What the line does with a request in place of the module: none lets the
// module answer; an empty answer is silence, and the module never hears it.
using LineHook = std::function<std::optional<ByteArray>(const QString &request)>;

// The hook replaces the bench's own write handler, so it must be set before the reader or writer
// starts. The bench is held by reference and must outlive the traffic; the hook itself is copied
// into the handler.
void hookLine(EngineBench &b, LineHook hook)
{
    b.backend.fake.OnWrite = [&b, hook](int port, const ByteArray &frame) {
        const std::optional<ByteArray> replaced = hook(requestText(frame));
        // No value and an empty value differ: the first passes the frame on to the module, the
        // second drops it and leaves the engine to run into its timeout.
        if (!replaced) {
            b.Answer(port, frame);
            return;
        }
        // The answer comes after the turnaround time on the virtual clock. It is copied into the
        // callback because the local variable is gone by the time that runs.
        if (!replaced->empty())
            b.clock.At(b.clock.Now() + TurnaroundMs, [&b, port, answer = *replaced] {
                b.backend.fake.QueueRead(port, answer);
            });
    };
}

// Builds a Modbus exception answer from the request's own station and function, the function
// carrying the error flag. For "01 03 02 F8 00 0A" and code 2 the text is "01 83 02".
ByteArray exceptionAnswer(const QString &request, std::uint8_t code)
{
    const QStringList bytes = request.split(u' ');
    const int function = bytes.at(1).toInt(nullptr, 16) | ModbusException::ErrorFlag;
    return frame(QStringLiteral("%1 %2 %3").arg(bytes.at(0)).arg(function, 2, 16, QLatin1Char('0')).arg(code, 2, 16,
                                                                                                      QLatin1Char('0')));
}

using ProgressSteps = std::vector<std::pair<int, int>>;

// Runs one complete read on the virtual clock and returns the configuration by value, as the
// reader ends with this function. The steps of progress are gathered only if the caller passes a
// list.
ModuleConfiguration readWith(EngineBench &b, ProgressSteps *progress = nullptr)
{
    ConfigurationReader reader(b.engine.get());
    // The spy has to exist before Start, or an early Finished would go unseen and the wait would
    // run to its limit.
    QSignalSpy finished(&reader, &ConfigurationReader::Finished);
    QObject::connect(&reader, &ConfigurationReader::Progress, &reader, [progress](int done, int total) {
        if (progress)
            progress->emplace_back(done, total);
    });
    reader.Start(Station);
    // Running out of time only warns. The caller gets whatever had been read by then, and its
    // comparisons are what fail.
    if (!b.clock.AdvanceUntil([&] { return !finished.isEmpty(); }, Limit))
        qWarning("the reader did not finish");
    return reader.Configuration();
}

// A value for every field, none of them the factory's. The station address
// and line settings take effect only at a restart: the bench keeps talking
// to the module at station 1.
ModuleConfiguration fullConfiguration()
{
    ModuleConfiguration c;
    c.Set({Kind::StationAddress}, StoredStation);
    c.Set({Kind::BaudRate}, StoredRate);
    c.Set({Kind::StopBits}, 1);
    c.Set({Kind::Parity}, 2);
    c.Set({Kind::HardwareNumber}, HardwareNumber);
    for (int channel = 1; channel <= Channels; ++channel) {
        c.Set({Kind::InputType, channel}, InputTypeCodes[channel - 1]);
        c.Set({Kind::Offset, channel}, OffsetTenths[channel - 1]);
    }
    // A fixed offset of 3600 seconds from UTC lets the round trip check that the zone is kept as
    // +01:00, whatever zone the test machine is in.
    c.ReadAt = QDateTime(QDate(2026, 3, 9), QTime(8, 5, 7), Qt::OffsetFromUTC, 3600);
    return c;
}

// The writer's counterpart of readWith: it waits on the virtual clock for Finished and copies the
// results out before the writer is destroyed. A timeout warns and returns the results as they
// stand.
std::vector<FieldWriteResult> applyWith(EngineBench &b, const ModuleConfiguration &configuration,
                                        ConfigurationWriter::Groups groups)
{
    ConfigurationWriter writer(b.engine.get());
    QSignalSpy finished(&writer, &ConfigurationWriter::Finished);
    writer.Start(Station, configuration, groups);
    if (!b.clock.AdvanceUntil([&] { return !finished.isEmpty(); }, Limit))
        qWarning("the writer did not finish");
    return writer.Results();
}

// The reference points into the caller's vector, which must therefore outlive it. Pass a named
// vector, not a temporary.
const FieldWriteResult &resultOf(const std::vector<FieldWriteResult> &results, const ConfigurationField &field)
{
    for (const FieldWriteResult &result : results) {
        if (result.Field == field)
            return result;
    }
    // There is no result to refer to, so the whole test program ends here, not just the one test.
    qFatal("no result for %s", qPrintable(field.Name()));
}

// The members are raw JSON text without a leading comma, so a caller can pass malformed or
// repeated fields on purpose. Empty members give a profile of format and version alone.
QByteArray profileWith(const QByteArray &members)
{
    return QByteArrayLiteral(R"({"format": "htx7520-profile", "version": 1)")
        + (members.isEmpty() ? QByteArray() : ", " + members) + '}';
}

// The position counts from 0: tenEntries("1.5", 9) is nine nulls followed by 1.5, which belongs to
// channel 10. Entries are raw JSON, so a text needs its own quotes.
QByteArray tenEntries(const QByteArray &entry, int at, const QByteArray &others = "null")
{
    QByteArrayList entries;
    for (int k = 0; k < Channels; ++k)
        entries << (k == at ? entry : others);
    return '[' + entries.join(", ") + ']';
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test it is named after. The class has no fields: each test builds its own bench or profile, so
// nothing carries over from one to the next.
class tst_ModuleConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void readerTakesEveryValueFromThreeBlockReads();
    void readerFallsBackToSingleRegisters_data();
    void readerFallsBackToSingleRegisters();
    void readerMarksWhatDoesNotCome();
    void readerCancelled();
    void writerConfirmsEveryValue();
    void writerReportsEveryFieldAndSkipsNone();
    void writerCancelledBetweenValues();
    void writerLeavesTheOtherModulesOfTheLineAlone();
    void profileRoundTrip();
    void partialProfile();
    void profileRefused_data();
    void profileRefused();
    void profileFromAnyFile();
};

void tst_ModuleConfiguration::readerTakesEveryValueFromThreeBlockReads()
{
    EngineBench b;
    configureModule(b.module);
    ProgressSteps progress;
    // ReadAt comes from the real clock even though the line runs on a virtual one, so the test can
    // only enclose it between two readings.
    const QDateTime before = QDateTime::currentDateTime();
    const ModuleConfiguration c = readWith(b, &progress);
    compareWithModule(c);
    QVERIFY(c.ReadAt >= before && c.ReadAt <= QDateTime::currentDateTime());
    // An exact list: a single-register read or a repeated block would fail here too.
    QCOMPARE(writtenRequests(b), (QStringList{SettingsBlock, InputTypeBlock, OffsetBlock}));
    // One step a value settled, out of all 25.
    QCOMPARE(progress.size(), std::size_t{ConfigurationField::Count});
    // The count must rise by one from 1 to 25 with the total unchanged, even though the values
    // arrive in three blocks of 5, 10 and 10.
    for (std::size_t k = 0; k < progress.size(); ++k)
        QCOMPARE(progress[k], std::make_pair(static_cast<int>(k) + 1, int{ConfigurationField::Count}));
}

void tst_ModuleConfiguration::readerFallsBackToSingleRegisters_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<int>("exceptionCode"); // 0: the block gets no answer
    QTest::addColumn<int>("singleReads");
    const QStringList all{SettingsBlock, InputTypeBlock, OffsetBlock};
    // With all blocks refused, each field is asked for alone: 5 settings, 10 input types and 10
    // offsets make 25.
    QTest::newRow("every block: unknown register") << all << int{UnknownRegister} << 25;
    QTest::newRow("every block: no answer") << all << 0 << 25;
    QTest::newRow("every block: value not held") << all << int{ValueNotHeld} << 25;
    // Five single reads and not six, because one register of the settings block belongs to no
    // field.
    QTest::newRow("settings only") << QStringList{SettingsBlock} << int{UnknownRegister} << 5;
    QTest::newRow("offsets only: no answer") << QStringList{OffsetBlock} << 0 << 10;
}

void tst_ModuleConfiguration::readerFallsBackToSingleRegisters()
{
    QFETCH(QStringList, refused);
    QFETCH(int, exceptionCode);
    QFETCH(int, singleReads);
    EngineBench b;
    configureModule(b.module);
    // Only the exact text of a block matches. The single reads that follow are different requests
    // and reach the module as usual.
    hookLine(b, [&](const QString &request) -> std::optional<ByteArray> {
        if (!refused.contains(request))
            return std::nullopt;
        return exceptionCode == 0 ? ByteArray{} : exceptionAnswer(request, static_cast<std::uint8_t>(exceptionCode));
    });
    const ModuleConfiguration c = readWith(b);
    compareWithModule(c);
    const QStringList written = writtenRequests(b);
    // All three blocks are tried before the first single read, even when the first block has
    // already failed.
    QCOMPARE(written.mid(0, 3), (QStringList{SettingsBlock, InputTypeBlock, OffsetBlock}));
    // The sum also rules out a second attempt at an unanswered block, and single reads for blocks
    // that did come.
    QCOMPARE(written.size(), 3 + singleReads);
    // The last two bytes are the number of registers, which must be one.
    for (const QString &request : written.mid(3))
        QVERIFY2(request.endsWith(QStringLiteral("00 01")), qPrintable(request));
    // 0x02F8 + 9 is 0x0301. An address worked out in the low byte alone would end up at 0x0201.
    if (refused.contains(OffsetBlock))
        QVERIFY(written.contains(QStringLiteral("01 03 03 01 00 01"))); // channel 10's offset
}

void tst_ModuleConfiguration::readerMarksWhatDoesNotCome()
{
    EngineBench b;
    configureModule(b.module);
    // The settings block comes with a baud index past the module's list; the
    // offsets block is refused, and of the single reads that follow, the
    // third channel's gets no answer and the fourth's is refused.
    hookLine(b, [](const QString &request) -> std::optional<ByteArray> {
        // 0C announces 12 bytes, six registers. The second holds 00 0E, index 14, where the
        // module's list of 12 rates ends at 11; the fourth is 60 68, the hardware number.
        if (request == SettingsBlock)
            return frame(QStringLiteral("01 03 0C 00 09 00 0E 00 E7 60 68 00 02 00 01"));
        if (request == OffsetBlock)
            return exceptionAnswer(request, UnknownRegister);
        // Register 0x02FA is 0x02F8 + 2, channel 3; the next one below is channel 4.
        if (request == QStringLiteral("01 03 02 FA 00 01"))
            return ByteArray{};
        if (request == QStringLiteral("01 03 02 FB 00 01"))
            return exceptionAnswer(request, ValueNotHeld);
        return std::nullopt;
    });
    const ModuleConfiguration c = readWith(b);
    QCOMPARE(c.StationAddress().Value, std::optional<std::int32_t>(StoredStation));
    // One bad value spoils only its own field, not the block it came in. The module model would
    // have answered a single read of this register with 19200, so the missing value also shows
    // that no such read repaired it.
    QVERIFY(!c.BaudRate().Present());
    QCOMPARE(c.BaudRate().Error, RequestError::InvalidAnswer);
    // The message has to name the index that was received, so that a user can see what the module
    // sent.
    QVERIFY2(c.BaudRate().MissingText().contains(QStringLiteral("14")), qPrintable(c.BaudRate().MissingText()));
    QCOMPARE(c.HardwareNumber().Value, std::optional<std::int32_t>(HardwareNumber));
    QVERIFY(!c.Offset(3).Present());
    QCOMPARE(c.Offset(3).Error, RequestError::NoAnswer);
    QCOMPARE(c.Offset(4).Error, RequestError::Exception);
    QCOMPARE(c.Offset(4).ExceptionCode, ValueNotHeld);
    // No translator is installed in this test, so the text is the Chinese source text.
    QCOMPARE(c.Offset(4).MissingText(), QStringLiteral("模块拒绝: 模块不接受该值"));
    // Channels on both sides of the two failures, which shows that reading went on after them.
    for (int channel : {1, 2, 5, 10})
        QCOMPARE(c.Offset(channel).Value, std::optional<std::int32_t>(OffsetTenths[channel - 1]));
}

void tst_ModuleConfiguration::readerCancelled()
{
    EngineBench b;
    configureModule(b.module);
    ConfigurationReader reader(b.engine.get());
    QSignalSpy finished(&reader, &ConfigurationReader::Finished);
    // Cancelled once the settings block is in, while nothing else is on the
    // line yet.
    connect(&reader, &ConfigurationReader::Progress, &reader, [&reader](int done) {
        if (done == ConfigurationField::ModuleWideCount)
            reader.Cancel();
    });
    reader.Start(Station);
    // A cancelled read still ends with Finished, and callers may wait for that signal alone.
    QVERIFY(b.clock.AdvanceUntil([&] { return !finished.isEmpty(); }, Limit));
    QCOMPARE(writtenRequests(b), QStringList{SettingsBlock});
    const ModuleConfiguration &c = reader.Configuration();
    // What had been read before the cancellation is kept; the fields not yet read carry Cancelled
    // as their reason.
    QCOMPARE(c.StationAddress().Value, std::optional<std::int32_t>(StoredStation));
    for (int channel = 1; channel <= Channels; ++channel) {
        QCOMPARE(c.InputType(channel).Error, RequestError::Cancelled);
        QCOMPARE(c.Offset(channel).Error, RequestError::Cancelled);
    }
    QVERIFY(!reader.Running());
}

void tst_ModuleConfiguration::writerConfirmsEveryValue()
{
    EngineBench b;
    const ModuleConfiguration c = fullConfiguration();
    const std::vector<FieldWriteResult> results = applyWith(b, c, ConfigurationWriter::AllGroups);
    const auto fields = ConfigurationWriter::FieldsOf(ConfigurationWriter::AllGroups);
    // One result for each field, in the order FieldsOf gives, so both lists can be walked with one
    // index.
    QCOMPARE(results.size(), fields.size());
    for (std::size_t k = 0; k < results.size(); ++k) {
        QCOMPARE(results[k].Field, fields[k]);
        QVERIFY2(results[k].Confirmed(), qPrintable(results[k].Field.Name() + u' ' + results[k].Text()));
        QCOMPARE(results[k].ReadBack, c.At(fields[k]).Value);
    }
    // What the module holds now, from its registers.
    const ModuleRegisterBank &registers = b.module.Registers();
    // These are the stored settings. The module still answers at station 1 after being given 9,
    // which is why the read-backs that follow the address write succeed.
    QCOMPARE(registers.StoredSettings().Address, std::uint16_t{StoredStation});
    QCOMPARE(registers.StoredSettings().BaudIndex, Baud19200Index);
    QCOMPARE(registers.StoredSettings().StopBitsIndex, std::uint16_t{1});
    QCOMPARE(registers.StoredSettings().ParityIndex, std::uint16_t{2});
    for (int channel = 1; channel <= Channels; ++channel) {
        QCOMPARE(registers.InputType(channel), InputTypeCodes[channel - 1]);
        QCOMPARE(registers.Offset(channel), OffsetTenths[channel - 1]);
    }
    // Each write followed by its read, offsets included, at the module's
    // station; the station address and line settings last.
    const QStringList written = writtenRequests(b);
    // There are 24 fields, so 48 requests: the input types take positions 0 to 19, the offsets 20
    // to 39 and the settings 40 to 47.
    QCOMPARE(written.size(), 2 * static_cast<int>(fields.size()));
    QCOMPARE(written.mid(0, 2), (QStringList{QStringLiteral("01 06 00 DC 00 10"), QStringLiteral("01 03 00 DC 00 01")}));
    // Function 06 writes one register. FF 80 is -128, the first channel's -12.8 °C.
    QCOMPARE(written.mid(20, 2), (QStringList{QStringLiteral("01 06 02 F8 FF 80"), QStringLiteral("01 03 02 F8 00 01")}));
    // The baud rate goes out as index 6, not as 19200. Registers 0x20 and 0x21 are passed over.
    QCOMPARE(written.mid(40), (QStringList{QStringLiteral("01 06 00 1E 00 09"), QStringLiteral("01 03 00 1E 00 01"),
                                           QStringLiteral("01 06 00 1F 00 06"), QStringLiteral("01 03 00 1F 00 01"),
                                           QStringLiteral("01 06 00 22 00 01"), QStringLiteral("01 03 00 22 00 01"),
                                           QStringLiteral("01 06 00 23 00 02"), QStringLiteral("01 03 00 23 00 01")}));
    // Nothing is written for the read-only hardware number.
    QVERIFY(!written.join(u'|').contains(QStringLiteral("06 00 21")));
}

void tst_ModuleConfiguration::writerReportsEveryFieldAndSkipsNone()
{
    EngineBench b;
    ModuleConfiguration c = fullConfiguration();
    // Channel 3's offset is one the module cannot hold; channel 2's input
    // type is not in the configuration.
    constexpr std::int32_t TooLarge = 200;
    // 200 tenths do not fit a signed byte, which ends at 127. The value is still sent, and the
    // refusal comes from the module.
    c.Set({Kind::Offset, 3}, TooLarge);
    // A default value replaces the one already set, which leaves the field without a value.
    c.Set({Kind::InputType, 2}, ConfigurationValue{});
    // This rate is not in the module's list, so there is no index to send, and the field fails
    // without any traffic.
    c.Set({Kind::BaudRate}, 12345);
    // Channel 5's offset write is lost on the line; channel 7's read-back
    // brings another value; the station address is read back by nobody.
    hookLine(b, [](const QString &request) -> std::optional<ByteArray> {
        // Register 0x02FC is channel 5 and 00 03 its offset of 0.3 °C. The module never hears this
        // write, so it keeps what it had.
        if (request == QStringLiteral("01 06 02 FC 00 03"))
            return ByteArray{};
        // Only the read of channel 7 is replaced. The write before it reaches the module.
        if (request == QStringLiteral("01 03 02 FE 00 01"))
            return frame(QStringLiteral("01 03 02 00 05"));
        if (request == QStringLiteral("01 03 00 1E 00 01"))
            return ByteArray{};
        return std::nullopt;
    });
    const std::vector<FieldWriteResult> results =
        applyWith(b, c, ConfigurationWriter::Group::Offsets | ConfigurationWriter::Group::InputTypes
                            | ConfigurationWriter::Group::StationAddress | ConfigurationWriter::Group::LineSettings);
    // The four groups named above make up AllGroups, and a field that fails or is never sent still
    // gets its result.
    QCOMPARE(results.size(), ConfigurationWriter::FieldsOf(ConfigurationWriter::AllGroups).size());

    const FieldWriteResult &refused = resultOf(results, {Kind::Offset, 3});
    QCOMPARE(refused.Outcome, Status::Refused);
    QCOMPARE(refused.ExceptionCode, ValueNotHeld);
    QCOMPARE(refused.Text(), QStringLiteral("模块拒绝: 模块不接受该值"));
    // The read-back says what the module kept: its factory offset.
    QCOMPARE(refused.ReadBack, std::optional<std::int32_t>(0));
    const FieldWriteResult &lost = resultOf(results, {Kind::Offset, 5});
    QCOMPARE(lost.Outcome, Status::NoAnswer);
    // A lost write is read back as well, but the outcome stays NoAnswer: the read-back tells what
    // the module holds and does not turn the failure into another one.
    QCOMPARE(lost.ReadBack, std::optional<std::int32_t>(0));
    const FieldWriteResult &differs = resultOf(results, {Kind::Offset, 7});
    QCOMPARE(differs.Outcome, Status::ReadBackDiffers);
    QCOMPARE(differs.ReadBack, std::optional<std::int32_t>(5));
    // Both values appear in degrees: 99 tenths written, 5 tenths read back.
    QCOMPARE(differs.Text(), QStringLiteral("读回的值不同: 写入 9.9 °C, 读回 0.5 °C"));
    QCOMPARE(resultOf(results, {Kind::InputType, 2}).Outcome, Status::NotInConfiguration);
    QCOMPARE(resultOf(results, {Kind::BaudRate}).Outcome, Status::NotWritable);
    const FieldWriteResult &unconfirmed = resultOf(results, {Kind::StationAddress});
    // The write was answered and only the read-back was not, so the value may well be in the
    // module. That sets NotConfirmed apart from NoAnswer, where the write itself got no answer.
    QCOMPARE(unconfirmed.Outcome, Status::NotConfirmed);
    QCOMPARE(unconfirmed.Error, RequestError::NoAnswer);
    // Every other value was written after the refused and the lost ones, and
    // confirmed.
    int confirmed = 0;
    for (const FieldWriteResult &result : results)
        confirmed += result.Confirmed() ? 1 : 0;
    // The six are the refused, lost and differing offsets, the absent input type, the impossible
    // rate and the unconfirmed address, which leaves 18 of 24.
    QCOMPARE(confirmed, static_cast<int>(results.size()) - 6);
    for (int channel : {4, 6, 8, 9, 10})
        QCOMPARE(b.module.Registers().Offset(channel), OffsetTenths[channel - 1]);
    // The parity is written after the station address, so it shows that the missing confirmation
    // did not stop the run.
    QCOMPARE(b.module.Registers().StoredSettings().ParityIndex, std::uint16_t{2});
    // Two requests for every value with something to write.
    QCOMPARE(writtenRequests(b).size(), 2 * (static_cast<int>(results.size()) - 2));
}

void tst_ModuleConfiguration::writerCancelledBetweenValues()
{
    EngineBench b;
    ConfigurationWriter writer(b.engine.get());
    QSignalSpy finished(&writer, &ConfigurationWriter::Finished);
    // The configuration is a temporary that is gone when this statement ends, while the writer's
    // work continues on the clock afterwards.
    writer.Start(Station, fullConfiguration(), ConfigurationWriter::Group::Offsets);
    // Cancelled while the first offset's write is on the line: its read-back
    // still follows.
    QVERIFY(b.clock.AdvanceUntil([&] { return !b.backend.fake.Written.empty(); }, Limit));
    writer.Cancel();
    QVERIFY(b.clock.AdvanceUntil([&] { return !finished.isEmpty(); }, Limit));
    // A write already sent may have changed the module, so it is followed through to its
    // read-back. No second write starts.
    QCOMPARE(writtenRequests(b), (QStringList{QStringLiteral("01 06 02 F8 FF 80"), QStringLiteral("01 03 02 F8 00 01")}));
    const auto &results = writer.Results();
    // The offsets not reached are listed too, so a user can see which values were never sent.
    QCOMPARE(results.size(), std::size_t{Channels});
    QVERIFY(results.front().Confirmed());
    for (std::size_t k = 1; k < results.size(); ++k) {
        QCOMPARE(results[k].Outcome, Status::NotSent);
        QCOMPARE(results[k].Error, RequestError::Cancelled);
    }
}

void tst_ModuleConfiguration::writerLeavesTheOtherModulesOfTheLineAlone()
{
    constexpr std::int32_t Neighbour = 2;
    constexpr std::uint16_t NeighbourNumber = 4321;
    EngineBench b;
    // A bus carries several modules on one line, each answering to its own station address.
    b.line = Line::Bus;
    ModuleModel &target = b.AddModule(Station, HardwareNumber);
    ModuleModel &neighbour = b.AddModule(Neighbour, NeighbourNumber);
    const std::vector<FieldWriteResult> results =
        applyWith(b, fullConfiguration(), ConfigurationWriter::Group::Offsets | ConfigurationWriter::Group::InputTypes);
    // Confirmation comes first: the neighbour keeping its values means little unless the target
    // really received its own.
    for (const FieldWriteResult &result : results)
        QVERIFY2(result.Confirmed(), qPrintable(result.Field.Name() + u' ' + result.Text()));
    for (int channel = 1; channel <= Channels; ++channel) {
        QCOMPARE(target.Registers().Offset(channel), OffsetTenths[channel - 1]);
        QCOMPARE(target.Registers().InputType(channel), InputTypeCodes[channel - 1]);
        QCOMPARE(neighbour.Registers().Offset(channel), std::int16_t{0});
        // A newly built model supplies the factory's input types, so the test needs no list of
        // them.
        QCOMPARE(neighbour.Registers().InputType(channel), ModuleModel().Registers().InputType(channel));
    }
}

void tst_ModuleConfiguration::profileRoundTrip()
{
    ModuleConfiguration c = fullConfiguration();
    // A value that did not come is left out, whatever the reason.
    c.Set({Kind::Offset, 6}, ConfigurationValue::Invalid(QStringLiteral("?")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("module.json"));
    QString error;
    QVERIFY2(ProfileFile::Save(path, c, &error), qPrintable(error));
    const auto loaded = ProfileFile::Load(path, &error);
    QVERIFY2(loaded, qPrintable(error));
    for (const ConfigurationField &field : ConfigurationField::All())
        QCOMPARE(loaded->At(field).Value, c.At(field).Value);
    // The file does not record why a value was missing. Once loaded, the field is simply absent,
    // with no error.
    QCOMPARE(loaded->Offset(6).Error, RequestError::None);
    QCOMPARE(loaded->ReadAt, c.ReadAt);
    // Two QDateTime values are equal when they name the same instant, even in different zones, so
    // the offset needs a check of its own.
    QCOMPARE(loaded->ReadAt.offsetFromUtc(), 3600);

    // The values in their natural units.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(root.value("format").toString(), QStringLiteral("htx7520-profile"));
    QCOMPARE(root.value("version").toInt(), 1);
    QCOMPARE(root.value("read_at").toString(), QStringLiteral("2026-03-09T08:05:07+01:00"));
    QCOMPARE(root.value("baud_rate").toInt(), 19200);
    // Stored index 1 is written as the text "1.5", so the file can be read without the module's
    // tables.
    QCOMPARE(root.value("stop_bits").toString(), QStringLiteral("1.5"));
    QCOMPARE(root.value("parity").toString(), QStringLiteral("even"));
    // Position 2 is channel 3, whose -15 tenths are written as degrees.
    QCOMPARE(root.value("offsets").toArray().at(2).toDouble(), -1.5);
    // A missing channel keeps its place as null. Leaving it out would shift the channels behind
    // it.
    QVERIFY(root.value("offsets").toArray().at(5).isNull());
    // Name and code are both written, and loading checks them against each other.
    QCOMPARE(root.value("input_types").toArray().at(0).toObject(), (QJsonObject{{"name", "K"}, {"code", 16}}));

    // A failed save leaves no file behind.
    const EnglishMessages english;
    QVERIFY(english.Installed());
    // The folders above the file do not exist, and Save has to fail rather than create them. The
    // same path then gives Load a file it cannot open.
    const QString unwritable = dir.filePath(QStringLiteral("no/such/folder/module.json"));
    QVERIFY(!ProfileFile::Save(unwritable, c, &error));
    QVERIFY2(error.contains(unwritable), qPrintable(error));
    QVERIFY(!ProfileFile::Load(unwritable, &error));
    QVERIFY2(error.startsWith(QStringLiteral("cannot open")), qPrintable(error));
}

void tst_ModuleConfiguration::partialProfile()
{
    QString error;
    // Nine of the ten offsets are null, so this covers a field that is left out and a null entry
    // in one profile.
    const auto c = ProfileFile::FromJson(profileWith(R"("parity": "odd", "offsets": )" + tenEntries("1.5", 9)), &error);
    QVERIFY2(c, qPrintable(error));
    QCOMPARE(c->Parity().Value, std::optional<std::int32_t>(1));
    // 1.5 degrees become 15 tenths, the unit of the register.
    QCOMPARE(c->Offset(10).Value, std::optional<std::int32_t>(15));
    for (const ConfigurationField &field : ConfigurationField::All()) {
        if (field != ConfigurationField{Kind::Parity} && field != ConfigurationField{Kind::Offset, 10}) {
            QVERIFY2(!c->At(field).Present(), qPrintable(field.Name()));
            QCOMPARE(c->At(field).Error, RequestError::None);
        }
    }
    QVERIFY(!c->ReadAt.isValid());
    // Applying it writes what it has and says what it has not.
    EngineBench b;
    const auto results = applyWith(b, *c, ConfigurationWriter::Group::Offsets | ConfigurationWriter::Group::LineSettings);
    // Ten offsets and three line settings: baud rate, stop bits and parity. The groups decide how
    // many results there are, not what the profile holds.
    QCOMPARE(results.size(), std::size_t{Channels + 3});
    for (const FieldWriteResult &result : results) {
        const bool inProfile = result.Field == ConfigurationField{Kind::Offset, 10}
            || result.Field == ConfigurationField{Kind::Parity};
        QCOMPARE(result.Outcome, inProfile ? Status::Confirmed : Status::NotInConfiguration);
    }
    // Two values, each with a write and a read. The eleven absent ones cause no traffic.
    QCOMPARE(writtenRequests(b).size(), 4);
}

void tst_ModuleConfiguration::profileRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    // The messages contain a degree sign, so they have to be decoded as UTF-8 before they are
    // compared.
    const auto row = [](const char *name, const QByteArray &json, const char *message) {
        QTest::newRow(name) << json << QString::fromUtf8(message);
    };
    // The text is 29 bytes long, so the reported position is its end, where the object is still
    // open.
    row("not JSON", "{\"format\": \"htx7520-profile\",", "not a JSON document: unterminated object at byte 29");
    row("not an object", "[1, 2]", "not an HTX7520 profile: the document is no JSON object");
    row("another format", R"({"format": "csv", "version": 1})",
        R"(not an HTX7520 profile: format is "csv", not "htx7520-profile")");
    row("no format", R"({"version": 1})", R"(not an HTX7520 profile: format is missing, not "htx7520-profile")");
    row("newer version", R"({"format": "htx7520-profile", "version": 2})", "version 2 is newer than this tool reads (1)");
    row("version as text", R"({"format": "htx7520-profile", "version": "1"})",
        "version: must be a whole number, not a string");
    row("no version", R"({"format": "htx7520-profile"})", "version: must be a whole number, not missing");
    // A misspelt name is refused rather than ignored. Otherwise the offsets would be dropped
    // without a word.
    row("unknown field", profileWith(R"("offset": [])"), R"(unknown field "offset")");
    // This row and the next lie one step outside each end of the allowed range.
    row("station 0", profileWith(R"("station_address": 0)"), "station_address: 0 is outside 1 to 247");
    row("station 248", profileWith(R"("station_address": 248)"), "station_address: 248 is outside 1 to 247");
    row("station 7.5", profileWith(R"("station_address": 7.5)"), "station_address: must be a whole number, not 7.5");
    row("station as text", profileWith(R"("station_address": "7")"),
        "station_address: must be a whole number, not a string");
    row("rate not the module's", profileWith(R"("baud_rate": 14400)"),
        "baud_rate: 14400 is not a rate of the module (300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, "
        "56000, 57600, 115200)");
    row("stop bits 3", profileWith(R"("stop_bits": "3")"), R"(stop_bits: "3" is not one of "1", "1.5", "2")");
    // The kind of value counts as well: the text "1" is accepted, the number 1 is not.
    row("stop bits as number", profileWith(R"("stop_bits": 1)"),
        R"(stop_bits: a number is not one of "1", "1.5", "2")");
    row("parity mark", profileWith(R"("parity": "mark")"), R"(parity: "mark" is not one of "none", "odd", "even")");
    row("hardware number", profileWith(R"("hardware_number": 65536)"),
        "hardware_number: 65536 is outside 0 to 65535");
    row("read_at not a time", profileWith(R"("read_at": "yesterday")"),
        R"(read_at: "yesterday" is not an ISO 8601 time)");
    row("read_at a number", profileWith(R"("read_at": 5)"), "read_at: a number is not an ISO 8601 time");
    // The message gives the position from 0 and the channel from 1: entry 3 is CH4. 13.0 °C would
    // be 130 tenths, above the limit of 127.
    row("offset too large", profileWith("\"offsets\": " + tenEntries("13.0", 3)),
        "offsets[3] (CH4): 13.0 °C is outside -12.8 to 12.7");
    // -12.9 °C is -129 tenths, one below the lowest value. The other entries are valid zeros, so
    // only the first can be the cause.
    row("offset too small", profileWith("\"offsets\": " + tenEntries("-12.9", 0, "0")),
        "offsets[0] (CH1): -12.9 °C is outside -12.8 to 12.7");
    // 1.25 °C lies within the range but would be 12.5 tenths. It is refused, not rounded.
    row("offset finer than tenths", profileWith("\"offsets\": " + tenEntries("1.25", 9)),
        "offsets[9] (CH10): 1.25 °C is not a whole number of tenths");
    row("offset as text", profileWith("\"offsets\": " + tenEntries("\"1.0\"", 2)),
        "offsets[2] (CH3): must be a number of degrees or null, not a string");
    row("offsets not an array", profileWith(R"("offsets": 1.5)"),
        "offsets: must be an array of 10 entries, not a number");
    row("nine offsets", profileWith(R"("offsets": [0, 0, 0, 0, 0, 0, 0, 0, 0])"),
        "offsets: 9 entries, where a module has 10 channels");
    // Both parts are valid alone, but K is code 16 and PT100 is code 0. The profile is refused
    // rather than one of the two being preferred.
    row("name and code disagree", profileWith("\"input_types\": " + tenEntries(R"({"name": "PT100", "code": 16})", 2)),
        R"(input_types[2] (CH3): name "PT100" and code 16 disagree (PT100 is code 0))");
    row("unknown input type", profileWith("\"input_types\": " + tenEntries(R"({"name": "PT99", "code": 0})", 0)),
        R"(input_types[0] (CH1): "PT99" is not an input type of the module)");
    row("input type without code", profileWith("\"input_types\": " + tenEntries(R"({"name": "K"})", 4)),
        "input_types[4] (CH5): code: must be a whole number, not missing");
    row("input type code as text", profileWith("\"input_types\": " + tenEntries(R"({"name": "K", "code": "16"})", 4)),
        "input_types[4] (CH5): code: must be a whole number, not a string");
    row("input type as code alone", profileWith("\"input_types\": " + tenEntries("16", 1)),
        R"(input_types[1] (CH2): must be an object with "name" and "code", or null, not a number)");
    row("input type with more", profileWith("\"input_types\": " + tenEntries(R"({"name": "K", "code": 16, "x": 1})", 1)),
        R"(input_types[1] (CH2): unknown field "x")");
    // Qt keeps the last of two equal keys: a wrong first value would be
    // applied through the second.
    row("offsets twice", profileWith("\"offsets\": " + tenEntries("13.0", 3) + ", \"offsets\": " + tenEntries("0", 3)),
        R"(field "offsets" appears twice; a profile names each field once)");
    row("one key spelt two ways", profileWith(R"("parity": "odd", "p\u0061rity": "even")"),
        R"(field "parity" appears twice; a profile names each field once)");
    // The check reaches into nested objects as well. Here the last code, 16, agrees with K, so the
    // contradiction with the first would otherwise pass unseen.
    row("code twice in an entry", profileWith("\"input_types\": " + tenEntries(R"({"name": "K", "code": 0, "code": 16})", 2)),
        R"(input_types[2]: field "code" appears twice; a profile names each field once)");
}

void tst_ModuleConfiguration::profileRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    // The translator has to be in place before FromJson, as the message is put together during
    // that call.
    const EnglishMessages english;
    QVERIFY(english.Installed());
    QString error;
    QVERIFY(!ProfileFile::FromJson(json, &error));
    QCOMPARE(error, message);
}

// A profile comes through a pipe as well as from a file: the whole of a
// short one is read; one without end (a writer that keeps going, a device
// such as /dev/zero, whose size says 0) is refused at the limit.
void tst_ModuleConfiguration::profileFromAnyFile()
{
#ifdef _WIN32
    QSKIP("named pipes of this kind (mkfifo) are POSIX's");
#else
    // The endless writer ends on a write to a pipe nobody reads any more.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("profile"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a pipe for writing waits until someone opens it for reading. The feeding therefore
    // runs in a thread of its own while Load reads in this one.
    const auto feed = [&](const QByteArray &text, bool endless) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        if (fd < 0)
            return;
        // Spaces are allowed anywhere between JSON tokens, so the endless text gives no syntax
        // error before the size limit is reached.
        const QByteArray filler(4096, ' ');
        // A write that fails or comes up short counts as the end. For endless input this is what
        // stops the loop once the reader has closed.
        bool open = ::write(fd, text.constData(), std::size_t(text.size())) == text.size();
        while (endless && open)
            open = ::write(fd, filler.constData(), std::size_t(filler.size())) == filler.size();
        ::close(fd);
    };
    QString error;
    std::thread writer(feed, profileWith(R"("parity": "odd")"), false);
    const auto loaded = ProfileFile::Load(fifo, &error);
    // The thread is joined before the result is checked, because a failed check returns from the
    // test and destroying a thread not yet joined ends the program.
    writer.join();
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(loaded->Parity().Value, std::optional<std::int32_t>(1));

    const EnglishMessages english;
    QVERIFY(english.Installed());
    // The limit is 1 MiB, 256 fillers of 4096 bytes. An input without end has to be given up
    // there, not read to its close.
    const QString tooLong = QStringLiteral("not an HTX7520 profile: %1 holds more than 1048576 bytes");
    // The thread object can be used again only because the first run has been joined; assigning
    // over a running thread would end the program.
    writer = std::thread(feed, QByteArray("{"), true);
    QVERIFY(!ProfileFile::Load(fifo, &error));
    // This returns only if Load has closed its end of the pipe, which makes the feeder's next
    // write fail.
    writer.join();
    QCOMPARE(error, tooLong.arg(fifo));
    QVERIFY(!ProfileFile::Load(QStringLiteral("/dev/zero"), &error));
    QCOMPARE(error, tooLong.arg(QStringLiteral("/dev/zero")));
    // The earlier handling comes back, as the setting holds for the whole process and not just for
    // this test.
    std::signal(SIGPIPE, previous);
#endif
}

// Supplies main and runs the slots of the class. The moc output is included after it because the
// class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(tst_ModuleConfiguration)
#include "tst_moduleconfiguration.moc"
