// The configuration window over the request engine, the fake serial line and
// the module model, on a virtual clock: what a read shows, an edit applied
// with read-back, the confirmation before the station address and line
// settings, the restart at the new settings, a refused profile, and the test
// record's rows.
#include "configurationwindow.h"
#include "confirmation.h"
#include "enginebench.h"
#include "modbusprotocol.h"
#include "modulelists.h"
#include "moduleregisters.h"
#include "testrecord.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace EngineTesting;
using Kind = ConfigurationField::Kind;

namespace {

// The columns of the window's table, in order; a row is found by its field's Index().
enum Column { LabelColumn, ValueColumn, ResultColumn };

constexpr std::uint16_t HardwareNumber = 24680;
// The index that the module's baud register holds, not the rate: the window must show 6 as 19200.
constexpr std::uint16_t Baud19200Index = 6;
// Stop bits and parity are indexes as well: 2 is shown as two stop bits, and 1 in the parity
// register as ODD.
constexpr std::uint16_t TwoStopBits = 2;
constexpr std::uint16_t OddParity = 1;
constexpr std::uint16_t TypeK = 16;
// Offsets are held in tenths of a degree, so -128 is -12.8 °C, the lowest the window accepts.
constexpr std::int16_t Channel1Offset = -128;
// 21.5 °C in tenths, as the test record is expected to print it.
constexpr std::int16_t Channel1Tenths = 215;
constexpr std::int32_t NewStation = 7;
// The number that the bench's own module has unless a test sets another.
constexpr std::uint16_t OtherHardwareNumber = 13579;
// Modbus exception codes: 0x03 refuses a value, 0x02 a register address.
constexpr std::uint8_t ValueNotHeld = 0x03;
constexpr std::uint8_t UnknownRegister = 0x02;

// Reads all ten offsets at once from 0x02F8. Channel n sits n - 1 registers further on, so channel
// 3 is at 0x02FA, as in the two requests below.
const QString OffsetBlock = QStringLiteral("01 03 02 F8 00 0A");
const QString Channel3OffsetRead = QStringLiteral("01 03 02 FA 00 01");
// The value 3 is an offset of 0.3 °C.
const QString Channel3OffsetWrite = QStringLiteral("01 06 02 FA 00 03");

// Cuts off the two checksum bytes, so that requests can be compared with hand-written hex; a frame
// must have at least those two.
QString requestText(const ByteArray &frame)
{
    return Module1::GetHEXString(ByteArray(frame.begin(), frame.end() - 2));
}

// Builds a refusal from the request's own text: the same station, the function with the error flag
// set, then the code. "01 03 02 F8 00 0A" refused with code 02 becomes "01 83 02".
ByteArray exceptionAnswer(const QString &request, std::uint8_t code)
{
    const QStringList bytes = request.split(u' ');
    const int function = bytes.at(1).toInt(nullptr, 16) | ModbusException::ErrorFlag;
    // Function and code are padded to two hex digits, so that 3 is written as 03.
    return frame(QStringLiteral("%1 %2 %3")
                     .arg(bytes.at(0))
                     .arg(function, 2, 16, QLatin1Char('0'))
                     .arg(code, 2, 16, QLatin1Char('0')));
}

// What the line does with a request in place of the module: none lets the
// module answer; an empty answer is silence.
using LineHook = std::function<std::optional<ByteArray>(const QString &request)>;

// The window and the bench it works through; messages and questions go to
// recorders, the restart's wait runs on the bench's clock.
struct WindowBench
{
    // Comes before the window, which is built on its engine, and therefore outlives it.
    EngineBench bench;
    ConfigurationWindow window{bench.engine.get()};
    // Counts every operation that ended since the window was built, whether done or cancelled;
    // Operation waits on this count.
    QSignalSpy finished{&window, &ConfigurationWindow::OperationFinished};
    QStringList messages;
    QStringList questions;
    // One answer for every question; it is looked up when the question is asked, so a test can
    // change it between operations.
    bool agree = true;
    // The form's 地址.
    std::int32_t station = Station;
    // The sink belongs to the program and not to a window, so the one found here is put back when
    // the bench goes.
    ConfirmationSink previousSink;

    // Replaces what would otherwise need a person or the main form: the station, the message boxes
    // and the confirmations. The recorders capture this bench, so it must stay where it was built.
    WindowBench()
    {
        bench.clock.WatchAll(&window);
        // Asked through a function and not copied once, so a test can point the window at another
        // station by changing the member.
        window.SetStationSource([this] { return std::optional<std::int32_t>(station); });
        window.SetMessenger([this](const QString &text, QMessageBox::Icon) { messages << text; });
        previousSink = SetConfirmationSink([this](const QString &text) {
            questions << text;
            return agree;
        });
    }
    // Without this the sink would go on pointing into a destroyed bench for whatever asks next.
    ~WindowBench() { SetConfirmationSink(previousSink); }

    // Takes over the line's write handler from here on; requests already sent are not affected.
    // Whatever the hook passes on goes to the bench's own answering, so the module behaves as
    // before for the rest.
    void Hook(LineHook hook)
    {
        bench.backend.fake.OnWrite = [this, hook](int port, const ByteArray &request) {
            const std::optional<ByteArray> replaced = hook(requestText(request));
            if (!replaced) {
                bench.Answer(port, request);
                return;
            }
            // Replacements arrive one turnaround later, and an empty one queues nothing, so that
            // the engine runs into its time limit.
            if (!replaced->empty())
                bench.clock.At(bench.clock.Now() + TurnaroundMs,
                               [this, port, answer = *replaced] { bench.backend.fake.QueueRead(port, answer); });
        };
    }

    // The count is the total since the window was built, not the number still to come: after a
    // first read, an apply is awaited with Operation(2). With the default, a second wait would
    // return at once.
    bool Operation(int count = 1)
    {
        return bench.clock.AdvanceUntil([&] { return finished.count() >= count; }, Limit);
    }

    // Every request the engine wrote, in order, including those a hook answered or left in
    // silence.
    QStringList Requests() const
    {
        QStringList requests;
        for (const auto &[port, frame] : bench.backend.fake.Written)
            requests << requestText(frame);
        return requests;
    }

    // Null for a cell without an editor, such as one that only shows text.
    QWidget *Editor(const ConfigurationField &field) const
    {
        return window.fieldTable->cellWidget(field.Index(), ValueColumn);
    }
    // Reads the cell as a user sees it, from a list, an entry box or a plain item, whichever the
    // field has.
    QString ValueText(const ConfigurationField &field) const
    {
        QWidget *editor = Editor(field);
        if (auto *box = qobject_cast<QComboBox *>(editor))
            return box->currentText();
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            return edit->text();
        return window.fieldTable->item(field.Index(), ValueColumn)->text();
    }
    QString Result(const ConfigurationField &field) const
    {
        return window.fieldTable->item(field.Index(), ResultColumn)->text();
    }
    // Setting the text from code does not emit editingFinished, which is what the window takes an
    // entry on, so it is emitted by hand. A failed check here ends only this helper, not the test
    // that called it, though the test is still marked failed.
    void Type(const ConfigurationField &field, const QString &text)
    {
        auto *edit = qobject_cast<QLineEdit *>(Editor(field));
        QVERIFY(edit);
        edit->setText(text);
        emit edit->editingFinished();
    }
    // As with Type, setting the index does not emit activated, so the signal is sent too. The
    // entry must match the list's text exactly.
    void Choose(const ConfigurationField &field, const QString &entry)
    {
        auto *box = qobject_cast<QComboBox *>(Editor(field));
        QVERIFY(box);
        const int index = box->findText(entry);
        QVERIFY2(index >= 0, qPrintable(entry));
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

// Writes straight into the register bank, past the serial line, so nothing here shows up among the
// requests. No restart follows, so the line settings are stored but not yet active.
void configureModule(ModuleModel &module)
{
    ModuleRegisterBank &registers = module.Registers();
    QCOMPARE(registers.Write(ModuleRegisters::BaudIndex, Baud19200Index), ModbusException::None);
    QCOMPARE(registers.Write(ModuleRegisters::StopBitsIndex, TwoStopBits), ModbusException::None);
    QCOMPARE(registers.Write(ModuleRegisters::ParityIndex, OddParity), ModbusException::None);
    QCOMPARE(registers.Write(ModuleRegisters::InputType1, TypeK), ModbusException::None);
    // The register is unsigned: -128 goes in as 0xFF80 and has to come back as a negative offset.
    QCOMPARE(registers.Write(ModuleRegisters::Offset1, static_cast<std::uint16_t>(Channel1Offset)),
             ModbusException::None);
    registers.SetHardwareNumber(HardwareNumber);
}

// A file that cannot be opened gives an empty list. The line break at the end of the file would
// add an empty last line, so empty parts are skipped.
QStringList csvLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Finds a cell by its header name. An unknown column gives a marker text, so a misspelt name
// cannot pass for an empty cell. The row is split at every comma, so this holds only for rows
// without commas inside a cell.
QString cell(const QString &row, const QString &column)
{
    const int index = TestRecord::HeaderRow().split(u',').indexOf(column);
    return index < 0 ? QStringLiteral("<no column %1>").arg(column) : row.split(u',').value(index);
}

} // namespace

// Each test builds its own window and bench, and those that need files get a temporary directory
// that is removed with them.
class tst_ConfigurationWindow : public QObject
{
    Q_OBJECT

private slots:
    void readFillsTheTableAndMarksWhatDidNotCome();
    void entriesAreChecked_data();
    void entriesAreChecked();
    void editedValuesAppliedWithEachResult();
    void stationAndLineOnlyOnceConfirmed_data();
    void stationAndLineOnlyOnceConfirmed();
    void restartReopensAtTheNewSettings();
    void tableFollowsTheModuleWritten();
    void cancelEndsEachStage_data();
    void cancelEndsEachStage();
    void refusedProfileWritesNothing();
    void testRecordKeepsOneRowPerModule();
    void recordTakenBeforeTheRestart();
    void foreignRecordRefused();
};

void tst_ConfigurationWindow::readFillsTheTableAndMarksWhatDidNotCome()
{
    WindowBench b;
    configureModule(b.bench.module);
    // The offsets block is refused, and of the single reads that follow,
    // channel 3's gets no answer.
    b.Hook([](const QString &request) -> std::optional<ByteArray> {
        // Refusing the block makes the window read the offsets one by one, which is how a single
        // channel can be missing while its neighbours have values.
        if (request == OffsetBlock)
            return exceptionAnswer(request, UnknownRegister);
        if (request == Channel3OffsetRead)
            return ByteArray{};
        return std::nullopt;
    });
    b.window.readButton->click();
    // The request is queued by the click itself, so the buttons have to change before the clock
    // moves.
    QVERIFY(b.window.Busy());
    QVERIFY(!b.window.readButton->isEnabled() && b.window.cancelButton->isEnabled());
    QVERIFY(b.Operation());
    QCOMPARE(b.ValueText({Kind::StationAddress}), QStringLiteral("1"));
    QCOMPARE(b.ValueText({Kind::BaudRate}), QStringLiteral("19200"));
    QCOMPARE(b.ValueText({Kind::StopBits}), QStringLiteral("2"));
    QCOMPARE(b.ValueText({Kind::Parity}), QStringLiteral("ODD"));
    QCOMPARE(b.ValueText({Kind::HardwareNumber}), QString::number(HardwareNumber));
    QCOMPARE(b.ValueText({Kind::InputType, 1}), ConfigurationField(Kind::InputType, 1).ValueText(TypeK));
    // Minus 128 tenths, shown with its sign and one decimal.
    QCOMPARE(b.ValueText({Kind::Offset, 1}), QStringLiteral("-12.8"));
    QCOMPARE(b.ValueText({Kind::Offset, 2}), QStringLiteral("0.0"));
    // The missing value: no number in its place, and why in 结果.
    QCOMPARE(b.ValueText({Kind::Offset, 3}), QString());
    QCOMPARE(b.Result({Kind::Offset, 3}), RequestErrorText(RequestError::NoAnswer));
    // The value is absent from the configuration, not 0: a later apply could not tell a made-up
    // 0.0 from one that was read.
    QVERIFY(!b.window.EditedConfiguration().Offset(3).Present());
    QCOMPARE(b.Result({Kind::Offset, 2}), QString());
    QVERIFY2(b.window.StatusText().contains(QStringLiteral("1 项没有值")), qPrintable(b.window.StatusText()));
    // The bar reaches its end although the fallback needed more requests than the block read and
    // one of them failed.
    QCOMPARE(b.window.progressBar->value(), b.window.progressBar->maximum());
    QVERIFY(b.window.readButton->isEnabled() && !b.window.cancelButton->isEnabled());
}

// Each row holds one entry the window must refuse and the part of the message that has to name the
// reason. The kind is passed as an int and turned back in the test.
void tst_ConfigurationWindow::entriesAreChecked_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const auto kind = [](Kind k) { return static_cast<int>(k); };
    QTest::newRow("station 0") << kind(Kind::StationAddress) << "0" << "站地址: 0 超出模块的范围 1 到 247";
    QTest::newRow("station 248") << kind(Kind::StationAddress) << "248" << "站地址: 248 超出模块的范围 1 到 247";
    QTest::newRow("station text") << kind(Kind::StationAddress) << "abc" << "站地址: \"abc\" 不是整数";
    // One tenth above the limit: 12.8 would be 128 tenths, and the highest accepted is 127.
    QTest::newRow("offset too large") << kind(Kind::Offset) << "12.8"
                                      << "CH2 偏移值: 12.8 °C 超出模块的范围 -12.8 到 12.7 °C";
    // 1.25 lies within the range but is 12.5 tenths, which the register cannot hold; it is
    // refused, not rounded.
    QTest::newRow("offset finer than tenths") << kind(Kind::Offset) << "1.25" << "精确到 0.1";
    QTest::newRow("offset text") << kind(Kind::Offset) << "x" << "精确到 0.1";
}

// A refused entry must cost exactly one message and leave both the stored value and the text in
// the cell as they were.
void tst_ConfigurationWindow::entriesAreChecked()
{
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    WindowBench b;
    // The read comes first, so that there is a value to fall back to.
    b.window.readButton->click();
    QVERIFY(b.Operation());
    const ConfigurationField field(static_cast<Kind>(kind), 2);
    const QString before = b.ValueText(field);
    const ConfigurationValue was = b.window.EditedConfiguration().At(field);
    b.Type(field, typed);
    QCOMPARE(b.messages.size(), 1);
    QVERIFY2(b.messages.front().contains(message), qPrintable(b.messages.front()));
    QCOMPARE(b.window.EditedConfiguration().At(field).Value, was.Value);
    QCOMPARE(b.ValueText(field), before);
    // A good entry is taken, with the degrees sign or without.
    b.Type({Kind::Offset, 2}, QStringLiteral("-1.5 °C"));
    // The entry of -1.5 is kept as -15 tenths.
    QCOMPARE(b.window.EditedConfiguration().Offset(2).Value, std::optional<std::int32_t>(-15));
    // Still the one message from the refused entry.
    QCOMPARE(b.messages.size(), 1);
}

// Applies edited offsets and input types and checks three places for each value: the result
// column, the module's registers and the number of requests.
void tst_ConfigurationWindow::editedValuesAppliedWithEachResult()
{
    WindowBench b;
    b.window.readButton->click();
    QVERIFY(b.Operation());
    b.Choose({Kind::InputType, 1}, ConfigurationField(Kind::InputType, 1).ValueText(TypeK));
    // Channel n gets n tenths, from 0.1 to 1.0, so each channel has a value of its own.
    for (int channel = 1; channel <= ConfigurationField::ChannelCount; ++channel)
        b.Type({Kind::Offset, channel}, QString::number(channel / 10.0, 'f', 1));
    // Channel 3's offset write is refused: it is reported, and the channels
    // after it are written all the same.
    b.Hook([](const QString &request) -> std::optional<ByteArray> {
        if (request == Channel3OffsetWrite)
            return exceptionAnswer(request, ValueNotHeld);
        return std::nullopt;
    });
    // The first read's requests are left out of the count below.
    const int before = static_cast<int>(b.Requests().size());
    b.window.applyButton->click();
    QVERIFY(b.window.Busy());
    QVERIFY(b.Operation(2));
    // Nothing to confirm: only offsets and input types were chosen.
    QVERIFY(b.questions.isEmpty());
    QCOMPARE(b.Result({Kind::Offset, 3}), QStringLiteral("模块拒绝: 模块不接受该值"));
    QCOMPARE(b.Result({Kind::InputType, 1}),
             QStringLiteral("已写入并确认: ") + ConfigurationField(Kind::InputType, 1).ValueText(TypeK));
    // Channels on both sides of the refused one, and 10, whose value has a whole degree: 10 / 10
    // and 10 % 10 give 1.0. The register holds the bare tenths.
    for (int channel : {1, 2, 4, 10}) {
        QCOMPARE(b.Result({Kind::Offset, channel}), QStringLiteral("已写入并确认: %1.%2 °C").arg(channel / 10).arg(channel % 10));
        QCOMPARE(b.bench.module.Registers().Offset(channel), std::int16_t(channel));
    }
    QCOMPARE(b.bench.module.Registers().InputType(1), TypeK);
    QCOMPARE(b.Result({Kind::StationAddress}), QString());
    // A write and a read-back for each of the twenty values.
    constexpr int Values = 2 * ConfigurationField::ChannelCount;
    // Twenty values at two requests each make 40. The refused write is included: it is read back
    // like the others.
    QCOMPARE(static_cast<int>(b.Requests().size()) - before, 2 * Values);
    QVERIFY2(b.window.StatusText().contains(QStringLiteral("19 项确认, 1 项没有确认")),
             qPrintable(b.window.StatusText()));
    // A refused value is reported in its row and in the status line, without a message box.
    QVERIFY(b.messages.isEmpty());
}

// withOffsets decides whether something is left to write once the question is declined. outOfReach
// tells whether the question must warn about the rate.
void tst_ConfigurationWindow::stationAndLineOnlyOnceConfirmed_data()
{
    QTest::addColumn<bool>("withOffsets");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("outOfReach");
    QTest::newRow("with offsets") << true << "19200" << false;
    QTest::newRow("station and line alone") << false << "19200" << false;
    // The serial library has no code for 43000: the question says so.
    QTest::newRow("to a rate the PC cannot use") << false << "43000" << true;
}

// Declines the question about station and line, then checks that none of their registers was
// written, while offsets that need no agreement still go out.
void tst_ConfigurationWindow::stationAndLineOnlyOnceConfirmed()
{
    QFETCH(bool, withOffsets);
    QFETCH(QString, rate);
    QFETCH(bool, outOfReach);
    WindowBench b;
    b.window.readButton->click();
    QVERIFY(b.Operation());
    b.Type({Kind::StationAddress}, QString::number(NewStation));
    b.Choose({Kind::BaudRate}, rate);
    b.window.offsetsBox->setChecked(withOffsets);
    b.window.inputTypesBox->setChecked(false);
    b.window.stationBox->setChecked(true);
    b.window.lineBox->setChecked(true);
    b.agree = false;
    const int before = static_cast<int>(b.Requests().size());
    b.window.applyButton->click();
    // The question is asked within the click, before any request is sent, so no clock time is
    // needed.
    QCOMPARE(b.questions.size(), 1);
    QVERIFY2(b.questions.front().contains(QStringLiteral("重启后生效"))
                 && b.questions.front().contains(QStringLiteral("只在新的站地址和通信参数下应答")),
             qPrintable(b.questions.front()));
    // Compares two yes-or-no values, so the warning has to be missing for a usable rate as well as
    // present for an unusable one.
    QCOMPARE(b.questions.front().contains(QStringLiteral("PC 端的串口不支持 %1 波特率").arg(rate)), outOfReach);
    // With offsets a second operation runs to its end; without them the declined apply leaves
    // nothing to do, and the window is free at once.
    if (withOffsets)
        QVERIFY(b.Operation(2));
    else
        QVERIFY(!b.window.Busy());
    // Time for a write that was only postponed to show itself.
    b.bench.clock.Advance(std::chrono::seconds(5));
    const QStringList sent = b.Requests().mid(before);
    // Ten offsets, each with a write and a read-back, make 20.
    QCOMPARE(sent.size(), withOffsets ? 4 * ConfigurationField::ChannelCount / 2 : 0);
    // No write reaches the station address or the line settings
    // (0x001E-0x0023).
    static const QRegularExpression settingsWrite(QStringLiteral("^.. 06 00 (1E|1F|2[0-3]) "));
    // Matches a single-register write, function 06, to any station; the reads of the same
    // registers may pass.
    for (const QString &request : sent)
        QVERIFY2(!settingsWrite.match(request).hasMatch(), qPrintable(request));
    // The module still has its old rate stored.
    QCOMPARE(b.bench.module.Registers().StoredSettings().BaudIndex, std::uint16_t{ModuleLists::Baud9600Index});
    QCOMPARE(b.questions.size(), 1);
    // The question names the station and each value it would write; the
    // declined rows say so instead of staying blank.
    for (const QString &named : {QStringLiteral("站 1"), QStringLiteral("站地址 7"), QStringLiteral("波特率 ") + rate})
        QVERIFY2(b.questions.front().contains(named), qPrintable(b.questions.front()));
    // Stop bits and parity were not edited, but they belong to the line group that was ticked, so
    // they were to be written and are marked too.
    for (const ConfigurationField &field : {ConfigurationField(Kind::StationAddress), ConfigurationField(Kind::BaudRate),
                                             ConfigurationField(Kind::StopBits), ConfigurationField(Kind::Parity)})
        QCOMPARE(b.Result(field), QStringLiteral("未写入 (已取消)"));
    if (withOffsets)
        QVERIFY2(b.window.StatusText().contains(QStringLiteral("站 1")), qPrintable(b.window.StatusText()));
}

// Takes an apply through both questions, the restart and the reopening, and checks that the module
// is then found at its new station.
void tst_ConfigurationWindow::restartReopensAtTheNewSettings()
{
    WindowBench b;
    std::optional<ConfigurationWindow::PortSettings> reopened;
    // Keeps the settings the window asks for. The module here is a single model with a time of its
    // own, not moved by the clock, so its restart has to be run out by hand before the confirming
    // read.
    b.window.SetPortReopener([&b, &reopened](const ConfigurationWindow::PortSettings &settings, QString *) {
        reopened = settings;
        // The port opens again once the module has had its restart time.
        b.bench.module.Advance(ConfigurationWindow::ModuleRestartTime);
        return true;
    });
    b.window.readButton->click();
    QVERIFY(b.Operation());
    b.Type({Kind::StationAddress}, QString::number(NewStation));
    b.Choose({Kind::Parity}, QStringLiteral("EVEN"));
    b.window.offsetsBox->setChecked(false);
    b.window.inputTypesBox->setChecked(false);
    b.window.stationBox->setChecked(true);
    b.window.lineBox->setChecked(true);
    b.window.applyButton->click();
    QVERIFY(b.Operation(2));
    // One question before the writes and a second before the restart.
    QCOMPARE(b.questions.size(), 2);
    QVERIFY2(b.questions.back().contains(QStringLiteral("重启模块")), qPrintable(b.questions.back()));
    QVERIFY(reopened);
    QCOMPARE(reopened->Station, NewStation);
    QCOMPARE(reopened->ParityIndex, std::optional<int>(2));
    // The settings are handed over complete: rate and stop bits come along although only the
    // station and the parity were edited. The stop bits are an index, where 0 is one stop bit.
    QCOMPARE(reopened->Rate, std::optional<std::int32_t>(9600));
    QCOMPARE(reopened->StopBitsIndex, std::optional<int>(0));
    const QStringList sent = b.Requests();
    // The restart went to the old station, the confirming read to the new.
    QCOMPARE(sent.at(sent.size() - 2), QStringLiteral("01 06 00 25 55 AA"));
    // Register 0x0021, the hardware number, now asked of station 7.
    QCOMPARE(sent.back(), QStringLiteral("07 03 00 21 00 01"));
    // The parity is active and not just stored, so the module did restart.
    QCOMPARE(b.bench.module.Registers().ActiveSettings().ParityIndex, std::uint16_t{2});
    QCOMPARE(b.window.StatusText(), QStringLiteral("模块已在新设置下应答: 站 7, 硬件编号 13579。"));
    // A single message, and it says the same as the status line.
    QCOMPARE(b.messages, QStringList{b.window.StatusText()});
}

// Read at station 1, written at station 2, then moved to station 3: the
// table, its hardware number and its station show the module written, never
// the one read before.
void tst_ConfigurationWindow::tableFollowsTheModuleWritten()
{
    WindowBench b;
    // With the bus in place of the single module, each request is answered by the module at its
    // station, which makes a mix-up of the two visible.
    b.bench.line = Line::Bus;
    b.bench.AddModule(1, OtherHardwareNumber);
    ModuleModel &written = b.bench.AddModule(2, HardwareNumber);
    // Here the whole bus is moved past the restart time, for the same reason as with a single
    // module.
    b.window.SetPortReopener([&b](const ConfigurationWindow::PortSettings &, QString *) {
        b.bench.bus.Advance(ConfigurationWindow::ModuleRestartTime);
        return true;
    });
    const ConfigurationField id{Kind::HardwareNumber};
    const ConfigurationField station{Kind::StationAddress};
    b.window.readButton->click();
    QVERIFY(b.Operation());
    QCOMPARE(b.ValueText(id), QString::number(OtherHardwareNumber));

    // The form now points at station 2 while the table still holds what station 1 answered; no
    // read comes in between.
    b.station = 2;
    b.window.inputTypesBox->setChecked(false);
    b.window.applyButton->click();
    QVERIFY(b.Operation(2));
    // Nobody typed this: the station shown changes because the values went there.
    QCOMPARE(b.ValueText(station), QStringLiteral("2"));
    // The number on show belonged to the module at station 1, so it is taken away and not carried
    // over to a module that was never asked.
    QCOMPARE(b.ValueText(id), QStringLiteral("(无值)"));
    QCOMPARE(b.Result(id), QStringLiteral("未从站 2 读取"));
    // Input types were not part of this apply, so those on show are still the other module's and
    // are marked as not read from station 2.
    QCOMPARE(b.Result({Kind::InputType, 1}), QStringLiteral("未从站 2 读取"));
    QVERIFY2(b.Result({Kind::Offset, 1}).startsWith(QStringLiteral("已写入并确认")), qPrintable(b.Result({Kind::Offset, 1})));
    QCOMPARE(b.window.StatusText(), QStringLiteral("已写入站 2 的 10 项, 全部读回确认。"));
    QCOMPARE(b.window.moduleLabel->text(), QStringLiteral("模块: 站 2, 硬件编号未读取"));

    // A typed station is the address to be written; the request itself still goes to station 2, as
    // the question below says.
    b.Type(station, QStringLiteral("3"));
    b.window.offsetsBox->setChecked(false);
    b.window.stationBox->setChecked(true);
    b.window.applyButton->click();
    QVERIFY(b.Operation(3));
    // Both questions belong to the second apply; writing the offsets alone asked nothing.
    QCOMPARE(b.questions.size(), 2);
    QVERIFY2(b.questions.front().contains(QStringLiteral("确定向站 2 写入 站地址 3 吗")), qPrintable(b.questions.front()));
    QVERIFY2(b.questions.back().contains(QStringLiteral("(站地址 3)")), qPrintable(b.questions.back()));
    QCOMPARE(written.Registers().ActiveSettings().Address, std::uint16_t{3});
    QCOMPARE(b.ValueText(station), QStringLiteral("3"));
    // The number is known now because the confirming read after the restart asked for it, at
    // station 3.
    QCOMPARE(b.ValueText(id), QString::number(HardwareNumber));
    QCOMPARE(b.Result(id), QString());
    QCOMPARE(b.window.moduleLabel->text(), QStringLiteral("模块: 站 3, 硬件编号 %1").arg(HardwareNumber));
}

// Where the cancel comes, and for one of them by what means: closing the window instead of
// pressing the button.
enum class CancelAt { Reading, Applying, ClosingWhileApplying, WaitingOutRestart };

// sentAfterCancel is 1 where a write was under way and 0 elsewhere. A read on the line is simply
// answered, and nothing follows it.
void tst_ConfigurationWindow::cancelEndsEachStage_data()
{
    QTest::addColumn<CancelAt>("at");
    QTest::addColumn<int>("sentAfterCancel");
    QTest::addColumn<QString>("status");

    // A request on the line when the cancel comes still gets its answer; a
    // write's read-back still follows it, so that the result is known.
    QTest::newRow("reading") << CancelAt::Reading << 0 << "读取已取消";
    QTest::newRow("applying") << CancelAt::Applying << 1 << "写入已取消";
    QTest::newRow("closing the window while applying") << CancelAt::ClosingWhileApplying << 1 << "写入已取消";
    QTest::newRow("waiting out the restart") << CancelAt::WaitingOutRestart << 0
                                             << "已取消: 模块已重启, 端口没有重新打开。";
}

// One body for all the rows: it starts the matching operation, waits for the moment to cancel, and
// then checks that the window is free again and the line stays quiet.
void tst_ConfigurationWindow::cancelEndsEachStage()
{
    QFETCH(CancelAt, at);
    QFETCH(int, sentAfterCancel);
    QFETCH(QString, status);

    WindowBench b;
    bool reopened = false;
    b.window.SetPortReopener([&reopened](const ConfigurationWindow::PortSettings &, QString *) {
        reopened = true;
        return true;
    });
    // The number of operations that must have ended by the last wait. All rows but the first need
    // a read beforehand, which makes it 2.
    int operations = 1;
    if (at != CancelAt::Reading) {
        b.window.readButton->click();
        QVERIFY(b.Operation());
        operations = 2;
        // Line settings alone lead to a restart; offsets alone are written without a question. The
        // boxes pick one path or the other.
        const bool restarting = at == CancelAt::WaitingOutRestart;
        b.window.offsetsBox->setChecked(!restarting);
        b.window.inputTypesBox->setChecked(false);
        b.window.lineBox->setChecked(restarting);
        b.window.stationBox->setChecked(false);
    }
    const int before = static_cast<int>(b.Requests().size());
    if (at == CancelAt::Reading)
        b.window.readButton->click();
    else
        b.window.applyButton->click();
    // Cancelled with the first request on the line, or in the restart's wait.
    const auto due = [&] {
        // The wait sends nothing, so only the status text can show that it has begun.
        if (at == CancelAt::WaitingOutRestart)
            return b.window.StatusText() == QStringLiteral("等待模块重启…");
        return b.Requests().size() > before;
    };
    QVERIFY(b.bench.clock.AdvanceUntil(due, Limit));
    // Counted before the cancel, so a request it set off itself would be included.
    const int atCancel = static_cast<int>(b.Requests().size());
    // The window object lives on after it is closed, so the operation can still end and be
    // counted.
    if (at == CancelAt::ClosingWhileApplying)
        b.window.close();
    else
        b.window.cancelButton->click();
    // A cancelled operation reports its end like any other.
    QVERIFY(b.Operation(operations));
    // Only the start of the text is compared, so the status may go on with details.
    QVERIFY2(b.window.StatusText().startsWith(status), qPrintable(b.window.StatusText()));
    QVERIFY(!b.window.Busy());
    QVERIFY(b.window.readButton->isEnabled() && !b.window.cancelButton->isEnabled());
    // Nothing more goes out, however long the line is watched.
    b.bench.clock.Advance(std::chrono::seconds(10));
    QCOMPARE(static_cast<int>(b.Requests().size()) - atCancel, sentAfterCancel);
    // In the restart row, the cancel during the wait must also keep the port from being reopened.
    QVERIFY(!reopened);
    QVERIFY(b.messages.isEmpty());
}

// A profile with one bad value is turned down whole: the table keeps its values and the line stays
// quiet. The second half checks that saving and loading work without the module.
void tst_ConfigurationWindow::refusedProfileWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The fourth entry, 13.0, lies above the limit of 12.7; the others are null.
    file.write(R"({"format": "htx7520-profile", "version": 1, "offsets": [null, null, null, 13.0, null, null, null,
                  null, null, null]})");
    // Closed before loading, so that the content is on disk when the window opens the file.
    file.close();
    WindowBench b;
    b.window.readButton->click();
    QVERIFY(b.Operation());
    const int before = static_cast<int>(b.Requests().size());
    QVERIFY(!b.window.LoadProfile(path));
    QCOMPARE(b.messages.size(), 1);
    // The message gives both ways of counting: entry 3 from zero is channel 4.
    QVERIFY2(b.messages.front().contains(QStringLiteral("offsets[3] (CH4): 13.0 °C 不在 -12.8 到 12.7 之间")),
             qPrintable(b.messages.front()));
    QCOMPARE(b.ValueText({Kind::Offset, 4}), QStringLiteral("0.0"));
    b.bench.clock.Advance(std::chrono::seconds(5));
    QCOMPARE(static_cast<int>(b.Requests().size()), before);
    // A good one saved and opened again gives the same table.
    const QString good = dir.filePath(QStringLiteral("good.json"));
    b.Type({Kind::Offset, 4}, QStringLiteral("1.2"));
    QVERIFY(b.window.SaveProfile(good));
    // Changed after saving, so that the 1.2 below can only have come from the file.
    b.Type({Kind::Offset, 4}, QStringLiteral("0"));
    QVERIFY(b.window.LoadProfile(good));
    QCOMPARE(b.ValueText({Kind::Offset, 4}), QStringLiteral("1.2"));
    // Neither saving nor loading sends a request.
    QCOMPARE(static_cast<int>(b.Requests().size()), before);
    // A name without a suffix is saved where the open dialog's filter finds it;
    // a suffix of the user's own stays.
    for (const auto &[given, saved] : {std::pair{"profile1", "profile1.json"}, std::pair{"dotted.", "dotted.json"},
                                       std::pair{"bench.prof", "bench.prof"}}) {
        // Saving reports success under the name as given, while the file may get a completed one:
        // "dotted." gains only "json", and "bench.prof" stays.
        QVERIFY(b.window.SaveProfile(dir.filePath(QString::fromLatin1(given))));
        QVERIFY2(QFile::exists(dir.filePath(QString::fromLatin1(saved))), saved);
    }
    // The suffix was added to the name; no second file was left under the bare one.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("profile1"))));
}

// Two windows, one after the other, write to the same file: a read and an apply for the first
// module, a read for the second. Each operation adds one row.
void tst_ConfigurationWindow::testRecordKeepsOneRowPerModule()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.csv"));
    {
        WindowBench b;
        // A temperature on channel 1 and an open sensor on channel 2, to see how each is written
        // in the record.
        b.bench.module.Registers().SetChannelTemperature(1, Channel1Tenths);
        b.bench.module.Registers().SetOpenSensor(2, true);
        b.window.SetTestRecordFile(path);
        b.window.recordBox->setChecked(true);
        b.window.readButton->click();
        QVERIFY(b.Operation());
        b.Type({Kind::Offset, 1}, QStringLiteral("0.5"));
        b.Type({Kind::Offset, 3}, QStringLiteral("0.3"));
        // Channel 3's write is refused from now on, so the apply's row has both a confirmed and a
        // refused result.
        b.Hook([](const QString &request) -> std::optional<ByteArray> {
            if (request == Channel3OffsetWrite)
                return exceptionAnswer(request, ValueNotHeld);
            return std::nullopt;
        });
        b.window.applyButton->click();
        QVERIFY(b.Operation(2));
        QVERIFY(b.messages.isEmpty());
    }
    // The next module of the batch, by another window on the same file.
    {
        WindowBench b;
        // Another number than the first module's, which tells their rows apart.
        b.bench.module.Registers().SetHardwareNumber(HardwareNumber);
        b.window.SetTestRecordFile(path);
        b.window.recordBox->setChecked(true);
        b.window.readButton->click();
        QVERIFY(b.Operation());
    }
    const QStringList lines = csvLines(path);
    // The header, two rows from the first window and one from the second: the header is not
    // written again to a file that has one.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), TestRecord::HeaderRow());
    const QString read = lines.at(1);
    const QString apply = lines.at(2);
    QCOMPARE(cell(read, QStringLiteral("action")), QStringLiteral("read"));
    QCOMPARE(cell(read, QStringLiteral("hardware_number")), QStringLiteral("13579"));
    QCOMPARE(cell(read, QStringLiteral("baud_rate")), QStringLiteral("9600"));
    QCOMPARE(cell(read, QStringLiteral("input_types[0]")), QStringLiteral("PT100"));
    QCOMPARE(cell(read, QStringLiteral("offsets[0]")), QStringLiteral("0.0"));
    QCOMPARE(cell(read, QStringLiteral("CH1")), QStringLiteral("21.5"));
    // An open sensor is recorded by a word, not by a number that might pass for a temperature.
    QCOMPARE(cell(read, QStringLiteral("CH2")), QStringLiteral("open"));
    // A read writes nothing, so its result columns stay empty.
    QCOMPARE(cell(read, QStringLiteral("result:offsets[0]")), QString());
    QVERIFY2(QDateTime::fromString(cell(read, QStringLiteral("time")), Qt::ISODateWithMs).isValid(),
             qPrintable(read));
    QCOMPARE(cell(apply, QStringLiteral("action")), QStringLiteral("apply"));
    // The configuration as read after the apply; the temperature with the
    // new offset.
    QCOMPARE(cell(apply, QStringLiteral("offsets[0]")), QStringLiteral("0.5"));
    // The refused 0.3 is not recorded as the offset; the module still has 0.0.
    QCOMPARE(cell(apply, QStringLiteral("offsets[2]")), QStringLiteral("0.0"));
    // 21.5 and the new offset of 0.5 make 22.0.
    QCOMPARE(cell(apply, QStringLiteral("CH1")), QStringLiteral("22.0"));
    QCOMPARE(cell(apply, QStringLiteral("result:offsets[0]")), QStringLiteral("confirmed"));
    QCOMPARE(cell(apply, QStringLiteral("result:offsets[2]")), QStringLiteral("refused: exception 03"));
    // Input types were not edited, but they are part of the apply and get a result; the station
    // below was not, and its cell is empty.
    QCOMPARE(cell(apply, QStringLiteral("result:input_types[0]")), QStringLiteral("confirmed"));
    QCOMPARE(cell(apply, QStringLiteral("result:station_address")), QString());
    QCOMPARE(cell(lines.at(3), QStringLiteral("hardware_number")), QString::number(HardwareNumber));
    // As many commas as the header, so the row has all its columns, empty ones included.
    QCOMPARE(lines.at(3).count(u','), TestRecord::HeaderRow().count(u','));
}

// Follows an apply that leads to a restart and looks at the file while the run is still under way.
// The row has to be written first: once restarted, the module no longer answers at the old
// settings.
void tst_ConfigurationWindow::recordTakenBeforeTheRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.csv"));
    WindowBench b;
    bool reopened = false;
    // Only notes that it was called, which must not happen here.
    b.window.SetPortReopener([&reopened](const ConfigurationWindow::PortSettings &, QString *) {
        reopened = true;
        return true;
    });
    b.window.SetTestRecordFile(path);
    b.window.recordBox->setChecked(true);
    b.window.readButton->click();
    QVERIFY(b.Operation());
    b.Choose({Kind::Parity}, QStringLiteral("EVEN"));
    b.window.offsetsBox->setChecked(false);
    b.window.inputTypesBox->setChecked(false);
    b.window.lineBox->setChecked(true);
    b.window.applyButton->click();
    // The apply's row is in the record before the restart is asked for.
    QVERIFY(b.bench.clock.AdvanceUntil([&] { return b.questions.size() == 2; }, Limit));
    // Header, read and apply: the third line is there as soon as the second question is asked.
    QCOMPARE(csvLines(path).size(), 3);
    QCOMPARE(cell(csvLines(path).at(2), QStringLiteral("result:parity")), QStringLiteral("confirmed"));
    // A cancel after the record still ends the restart's wait.
    QVERIFY(b.bench.clock.AdvanceUntil([&] { return b.window.StatusText() == QStringLiteral("等待模块重启…"); }, Limit));
    b.window.cancelButton->click();
    QVERIFY(b.Operation(2));
    QCOMPARE(b.window.StatusText(), QStringLiteral("已取消: 模块已重启, 端口没有重新打开。"));
    b.bench.clock.Advance(std::chrono::seconds(5));
    // Five more seconds go by and the port is still not reopened: the cancel ended the wait for
    // good.
    QVERIFY(!reopened);
}

// A file that is not a test record must not be added to or overwritten, and refusing it must not
// stop the window from reading a module.
void tst_ConfigurationWindow::foreignRecordRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A plain table with a header other than the record's.
    file.write("a,b\n1,2\n");
    file.close();
    WindowBench b;
    b.window.SetTestRecordFile(path);
    b.window.recordBox->setChecked(true);
    // The window takes the tick back itself, before setChecked returns, so the box never claims a
    // recording that is not made.
    QVERIFY(!b.window.recordBox->isChecked());
    QCOMPARE(b.messages.size(), 1);
    QVERIFY2(b.messages.front().contains(QStringLiteral("不是测试记录")), qPrintable(b.messages.front()));
    // With recording off the read runs as usual, and the file below must be as it was.
    b.window.readButton->click();
    QVERIFY(b.Operation());
    QCOMPARE(csvLines(path), (QStringList{QStringLiteral("a,b"), QStringLiteral("1,2")}));
}

QTEST_MAIN(tst_ConfigurationWindow)
#include "tst_configurationwindow.moc"
