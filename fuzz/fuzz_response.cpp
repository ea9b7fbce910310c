// The window's handling of answers, for every function of the module's table
// that the window has (the block reads are programs' only), with arbitrary
// bytes on the line: the real main window (offscreen) over the serial library
// in memory, on a virtual clock. The first input byte picks the function (a
// row of DeviceFunctions::Table()) and the channel and list
// entries the window is set to, and when the rest arrives: as the answer
// (no sooner than the request's line time after it went out), already
// waiting on the line before the request, or after the request gave up.
// The window sends (after a quiet line, when the last request went
// unanswered), the bytes are queued, and the clock runs the poll timer, the
// response delay and the request time-out until the request has ended;
// nothing waits in real time. Then:
// - bytes waiting before the request, or arriving after it gave up, are no
//   answer: the request ends unanswered, and one monitor line names them;
// - every field and list shows only a value of its allowed form: a
//   temperature " ", "错误" or one decimal within the 16-bit range; the new
//   address " " or 0 to 255; the hardware number " " or 0 to 65535; the
//   offset "" or its shortest decimal; a list a valid entry or none (and
//   never 43000 or 56000);
// - an answer with a bad CRC (or too short for a frame) changes nothing and
//   is not logged;
// - an exception answer and an answer that fails its checks (another station,
//   another function code, a read's byte count or length other than its
//   registers', a write's answer that is not its echo) change nothing the
//   request left, and are logged as "接收: " and their hex followed by one
//   line saying why;
// - a valid answer changes only the fields of its request, each to exactly
//   the value of the bytes the module sent;
// - an RS-485 adapter's echo of the request in front of the answer is noted
//   in the monitor and left out of the answer;
// - the monitor logs the request, and one line when no bytes came at all;
// - no message is shown, but one for a write the module refused or left
//   unanswered;
// - the channel is empty afterwards.
// The expected values are worked out here from the protocol and the module's
// lists, not by the tool's own decoding.
#include "ccomm.h"
#include "confirmation.h"
#include "devicefunctions.h"
#include "fakeserialbackend.h"
#include "frmmain.h"
#include "fuzzcheck.h"
#include "linetiming.h"
#include "modulelists.h"
#include "referencecrc.h"
#include "requestengine.h"
#include "showmessage.h"
#include "virtualclock.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace {

using DeviceFunctions::Decoding;
using DeviceFunctions::DeviceFunction;
using DeviceFunctions::FunctionId;
using DeviceFunctions::StationRule;

constexpr int Port = 1;
// The station typed into 地址.
constexpr std::uint8_t Station = 1;
// Far more than any request may wait for its answer and the response delay;
// on the virtual clock it costs nothing.
constexpr std::chrono::milliseconds CycleLimit{30000};
// The channel's millisecond counter starts just before its wrap, so that the
// first answers are timed across it.
constexpr std::uint32_t CounterStart = 0xFFFFFF00u;
constexpr std::int16_t OpenSensor = -2048;
constexpr int TenthsPerDegree = 10;
// Rates the PC side has no code for, and the module's factory rate, which
// the window shows in their place.
constexpr std::int32_t UnusableRateA = 43000;
constexpr std::int32_t UnusableRateB = 56000;
constexpr std::int32_t FactoryRate = 9600;

// Modbus RTU frames as the module sends them.
constexpr std::size_t StationByte = 0;
constexpr std::size_t FunctionByte = 1;
constexpr std::size_t ByteCountByte = 2;
constexpr std::size_t FirstDataByte = 3; // of a read answer
constexpr std::size_t RegisterByte = 2;  // of a request
constexpr std::size_t CountOrValueByte = 4;
constexpr std::size_t CrcLength = 2;
constexpr std::size_t RegisterBytes = 2;
constexpr std::size_t RequestLength = 8;
constexpr std::size_t ExceptionLength = 5;
// Station, function and CRC: nothing shorter is a frame.
constexpr std::size_t ShortestFrame = 4;
constexpr std::uint8_t ExceptionFlag = 0x80;
constexpr int BitsPerByte = 8;
constexpr std::uint16_t LowByteMask = 0xFF;
constexpr std::uint8_t WriteSingleRegister = 0x06;
// A request to station 0 reaches any module, which answers with its own.
constexpr std::uint8_t AnyStation = 0;
constexpr int BitsPerCharacter = 10; // 8N1

// When the bytes after a request arrive.
enum class Arrival {
    AsAnswer,    // once the request can have reached the module
    Waiting,     // on the line before the request goes out
    AfterGiveUp, // after the request's time ran out
};
constexpr int ArrivalCount = 3;

// The table's rows that the window sends: all but the block reads that only
// programs make.
const std::vector<DeviceFunction> &windowFunctions()
{
    static const std::vector<DeviceFunction> functions = [] {
        std::vector<DeviceFunction> rows;
        for (const DeviceFunction &function : DeviceFunctions::Table()) {
            if (function.Kind != DeviceFunctions::ProgramOnly)
                rows.push_back(function);
        }
        return rows;
    }();
    return functions;
}

// The window's controls for each function: its button and, for a read, the
// controls that show the answer, one per register read.
struct WindowControls
{
    const char *button;
    std::vector<QString> shows;
};

const std::map<FunctionId, WindowControls> Controls{
    {FunctionId::ReadChannel1, {"Command41", {"PT_T1"}}},
    {FunctionId::ReadChannel2, {"Command43", {"PT_T2"}}},
    {FunctionId::ReadChannel3, {"Command2", {"PT_T3"}}},
    {FunctionId::ReadChannel4, {"Command3", {"PT_T4"}}},
    {FunctionId::ReadChannel5, {"Command8", {"PT_T5"}}},
    {FunctionId::ReadChannel6, {"Command9", {"PT_T6"}}},
    {FunctionId::ReadChannel7, {"Command12", {"PT_T7"}}},
    {FunctionId::ReadChannel8, {"Command13", {"PT_T8"}}},
    {FunctionId::ReadChannel9, {"Command14", {"PT_T9"}}},
    {FunctionId::ReadChannel10, {"Command15", {"PT_T10"}}},
    {FunctionId::ReadAllChannels,
     {"Command45", {"PT_T1", "PT_T2", "PT_T3", "PT_T4", "PT_T5", "PT_T6", "PT_T7", "PT_T8", "PT_T9", "PT_T10"}}},
    {FunctionId::ReadColdJunction, {"Command37", {"device_Temp"}}},
    {FunctionId::ReadStationAddress, {"Command20", {"fhGPRSaddr"}}},
    {FunctionId::WriteStationAddress, {"Command21", {}}},
    {FunctionId::ReadBaudIndex, {"Command7", {"bt"}}},
    {FunctionId::WriteBaudIndex, {"Command6", {}}},
    {FunctionId::ReadStopBits, {"Command65", {"usart_stop"}}},
    {FunctionId::WriteStopBits, {"Command64", {}}},
    {FunctionId::ReadParity, {"Command55", {"usart_PS"}}},
    {FunctionId::WriteParity, {"Command60", {}}},
    {FunctionId::ReadOffset, {"Command11", {"TM_User_revise"}}},
    {FunctionId::WriteOffset, {"Command10", {}}},
    {FunctionId::ReadInputType, {"Command30", {"IN_Type"}}},
    {FunctionId::WriteInputType, {"Command31", {}}},
    {FunctionId::ReadHardwareNumber, {"Command29", {"random_ID"}}},
    {FunctionId::Restart, {"Command38", {}}},
};

// What the user sees: each named field's text and each named list's entry.
struct Screen
{
    std::map<QString, QString> texts;
    std::map<QString, int> entries;
    bool operator==(const Screen &) const = default;
};

// How the bytes after a request stand by the protocol.
enum class Judged {
    Silent,   // no bytes at all
    NoFrame,  // too short for a frame, or a bad CRC
    Refused,  // the module's exception answer
    Rejected, // a frame, but not this request's answer
    Taken,
};

struct Outcome
{
    Judged judged = Judged::Silent;
    ByteArray answer; // without an adapter's echo
    bool echo = false;
};

// ---- The display forms, written from the rules the user sees ----

QString readingText(int tenths)
{
    if (tenths == OpenSensor)
        return QStringLiteral("错误");
    const int a = std::abs(tenths);
    return QStringLiteral("%1%2.%3").arg(tenths < 0 ? "-" : "").arg(a / TenthsPerDegree).arg(a % TenthsPerDegree);
}

QString offsetText(int tenths)
{
    const int a = std::abs(tenths);
    const QString whole = QStringLiteral("%1%2").arg(tenths < 0 ? "-" : "").arg(a / TenthsPerDegree);
    return a % TenthsPerDegree == 0 ? whole : whole + u'.' + QString::number(a % TenthsPerDegree);
}

std::optional<int> numberIn(const QString &text, int min, int max)
{
    static const QRegularExpression decimal(QStringLiteral("^-?(0|[1-9][0-9]{0,5})$"));
    if (!decimal.match(text).hasMatch() || text == u"-0")
        return std::nullopt;
    const int value = text.toInt();
    return value >= min && value <= max ? std::optional<int>(value) : std::nullopt;
}

bool isReadingForm(const QString &text)
{
    if (text == u" " || text == u"错误")
        return true;
    static const QRegularExpression oneDecimal(QStringLiteral("^-?[0-9]{1,4}\\.[0-9]$"));
    if (!oneDecimal.match(text).hasMatch())
        return false;
    QString digits = text;
    digits.remove(u'.');
    const int tenths = digits.toInt();
    return tenths >= INT16_MIN && tenths <= INT16_MAX && tenths != OpenSensor && readingText(tenths) == text;
}

bool isOffsetForm(const QString &text)
{
    if (text.isEmpty())
        return true;
    static const QRegularExpression shortest(QStringLiteral("^-?[0-9]{1,4}(\\.[1-9])?$"));
    if (!shortest.match(text).hasMatch())
        return false;
    bool ok = false;
    const double value = text.toDouble(&ok);
    const long tenths = std::lround(value * TenthsPerDegree);
    return ok && tenths >= INT16_MIN && tenths <= INT16_MAX && offsetText(static_cast<int>(tenths)) == text;
}

bool isListForm(const QComboBox *list)
{
    return list->currentIndex() >= -1 && list->currentIndex() < list->count();
}

int rateIndex(std::int32_t rate)
{
    const auto &rates = ModuleLists::BaudRates;
    return static_cast<int>(std::find(rates.begin(), rates.end(), rate) - rates.begin());
}

QString hexText(const ByteArray &bytes)
{
    QStringList pieces;
    for (std::uint8_t b : bytes)
        pieces << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return pieces.join(u' ');
}

std::uint16_t wordAt(const ByteArray &bytes, std::size_t position)
{
    return static_cast<std::uint16_t>(bytes[position] << BitsPerByte | bytes[position + 1]);
}

// ---- The answer checks, from the protocol ----

bool echoesWrite(const ByteArray &request, const ByteArray &answer)
{
    if (answer == request)
        return true;
    // To station 0 the module puts its own address in front (and the CRC
    // changes with it); the rest is the write itself.
    return request[StationByte] == AnyStation && answer.size() == request.size()
        && std::equal(request.begin() + FunctionByte, request.end() - CrcLength, answer.begin() + FunctionByte);
}

Judged judgeFrame(const ByteArray &request, const ByteArray &answer)
{
    if (answer.size() < ShortestFrame || !ReferenceCrc::EndsInCrc(answer.data(), answer.size()))
        return Judged::NoFrame;
    if (request[StationByte] != AnyStation && answer[StationByte] != request[StationByte])
        return Judged::Rejected;
    if (answer.size() == ExceptionLength && answer[FunctionByte] == (request[FunctionByte] | ExceptionFlag))
        return Judged::Refused;
    if (answer[FunctionByte] != request[FunctionByte])
        return Judged::Rejected;
    if (request[FunctionByte] == WriteSingleRegister)
        return echoesWrite(request, answer) ? Judged::Taken : Judged::Rejected;
    const std::size_t dataBytes = wordAt(request, CountOrValueByte) * RegisterBytes;
    const bool whole = answer.size() == FirstDataByte + dataBytes + CrcLength && answer[ByteCountByte] == dataBytes;
    return whole ? Judged::Taken : Judged::Rejected;
}

Outcome judge(const ByteArray &request, const ByteArray &received)
{
    Outcome o;
    if (received.empty())
        return o;
    // An adapter that hears its own transmission hands the request back
    // before the module's answer.
    o.echo = received.size() > request.size() && std::equal(request.begin(), request.end(), received.begin());
    o.answer = o.echo ? ByteArray(received.begin() + static_cast<std::ptrdiff_t>(request.size()), received.end())
                      : received;
    o.judged = judgeFrame(request, o.answer);
    return o;
}

// A monitor line: exactly text, or (exact false) any non-empty line holding it.
struct LineRule
{
    QString text;
    bool exact = true;

    bool Matches(const QString &line) const { return exact ? line == text : !line.isEmpty() && line.contains(text); }
};

class Harness
{
public:
    Harness()
    {
        m_fake.fake.OpenablePorts = {Port};
        SetMessageSink([this](const MessageRecord &m) { m_messages.push_back(m); });
        // A write that reaches every module asks first once several stations
        // have answered; the fuzzer's answers make them up, and a modal
        // question would stop the run. Agreeing keeps the write's path
        // under test.
        SetConfirmationSink([](const QString &) { return true; });
        m_window = new frmMain; // lives for the whole run
        m_clock.WatchAll(m_window);
        m_clock.WatchAll(m_window->Engine());
        m_requestTimeout = m_window->Engine()->findChild<QTimer *>(QStringLiteral("requestTimeout"));
        FUZZ_CHECK(m_requestTimeout != nullptr);
        QObject::connect(m_window->Timer1, &QTimer::timeout, [this] { ++m_handled; });
        QObject::connect(m_requestTimeout, &QTimer::timeout, [this] { ++m_timedOut; });
        const std::uint32_t offset = CounterStart - m_clock.Now();
        m_window->Comm()->SetTickSource([this, offset] { return m_clock.Now() + offset; });
        m_window->Combt->setCurrentIndex(m_window->Combt->findText(QString::number(FactoryRate)));
        m_window->cmdOpenPort->click();
        FUZZ_CHECK(m_window->Comm()->PortOpen());
        m_window->Slaveaddr->setText(QString::number(Station));
        CheckControls();
        // The layout's first texts ("0", "") are no answer's; one request of
        // each read, unanswered, leaves every field as a request leaves it.
        for (const DeviceFunction &function : windowFunctions()) {
            if (function.IsWrite())
                continue;
            Prepare(0);
            Send(function);
            Deliver({}, Arrival::AsAnswer);
        }
        CheckForms();
    }

    void Run(const std::uint8_t *data, std::size_t size)
    {
        if (size == 0)
            return;
        const auto &table = windowFunctions();
        const DeviceFunction &function = table[data[0] % table.size()];
        const int choice = static_cast<int>(data[0] / table.size());
        const ByteArray received(data + 1, data + size);
        const auto arrival = static_cast<Arrival>(choice % ArrivalCount);
        Prepare(choice);
        if (arrival == Arrival::Waiting && !received.empty())
            m_fake.fake.QueueRead(Port, received);
        Send(function);
        const ByteArray request = m_fake.fake.Written.back().second;
        CheckRequest(function, request);
        const Screen asRequested = Capture();

        Deliver(arrival == Arrival::Waiting ? ByteArray{} : received, arrival);

        // Bytes that are no answer leave the request unanswered.
        const Outcome outcome = arrival == Arrival::AsAnswer ? judge(request, received) : Outcome{};
        const ByteArray discarded = arrival == Arrival::AsAnswer ? ByteArray{} : received;
        CheckForms();
        const Screen expected =
            outcome.judged == Judged::Taken ? Expected(function, outcome.answer, asRequested) : asRequested;
        FUZZ_CHECK(Capture() == expected);
        CheckMonitor(request, outcome, discarded, arrival);
        CheckMessages(function, outcome);
        FUZZ_CHECK(m_window->Comm()->DataLen() == 0);
        FUZZ_CHECK(m_fake.fake.PendingReadBytes(Port) == 0);
        QCoreApplication::processEvents();
    }

private:
    QPushButton *Button(const DeviceFunction &function) const
    {
        return m_window->findChild<QPushButton *>(QLatin1String(Controls.at(function.Id).button));
    }

    // Every function of the table but the programs' own has its button, and
    // every read the controls its values go to: a new row cannot be left out
    // of the run.
    void CheckControls() const
    {
        const auto &table = windowFunctions();
        FUZZ_CHECK(Controls.size() == table.size());
        const Screen screen = Capture();
        for (const DeviceFunction &function : table) {
            FUZZ_CHECK(Controls.count(function.Id) == 1);
            FUZZ_CHECK(Button(function) != nullptr);
            const std::vector<QString> &shows = Controls.at(function.Id).shows;
            const std::size_t values = function.IsWrite() ? 0 : function.Decode == Decoding::Readings ? function.Count : 1;
            FUZZ_CHECK(shows.size() == values);
            const bool list = function.Decode == Decoding::ListPosition || function.Decode == Decoding::InputType;
            for (const QString &name : shows)
                FUZZ_CHECK(list ? screen.entries.count(name) == 1 : screen.texts.count(name) == 1);
            if (function.Decode == Decoding::ListPosition)
                FUZZ_CHECK(List(shows.front())->count() == function.ListSize);
            if (function.Decode == Decoding::InputType)
                FUZZ_CHECK(List(shows.front())->count() == static_cast<int>(ModuleLists::InputTypes.size()));
        }
    }

    QComboBox *List(const QString &name) const { return m_window->findChild<QComboBox *>(name); }

    // A state in which every request sends, set from the input alone so that
    // a failing input repeats on its own: a channel, an entry in each list
    // and numbers in the two value fields.
    void Prepare(int choice)
    {
        m_messages.clear();
        // The fake logs every call; a long run must not hoard them.
        m_fake.fake.Written.clear();
        m_fake.fake.Calls.clear();
        m_fake.fake.WriteTimeoutsSet.clear();
        m_window->Command23->click();
        for (QComboBox *list : {m_window->CHx, m_window->bt, m_window->usart_stop, m_window->usart_PS, m_window->IN_Type})
            list->setCurrentIndex(choice % list->count());
        m_window->fhGPRSaddr->setText(QString::number(choice + 1));
        m_window->TM_User_revise->setText(QStringLiteral("-0.5"));
    }

    // The request is the table's row: its station, function code, register
    // (the chosen channel's for a per-channel function) and register count.
    void CheckRequest(const DeviceFunction &function, const ByteArray &request) const
    {
        FUZZ_CHECK(request.size() == RequestLength);
        FUZZ_CHECK(ReferenceCrc::EndsInCrc(request.data(), request.size()));
        FUZZ_CHECK(request[StationByte] == (function.Station == StationRule::Any ? AnyStation : Station));
        FUZZ_CHECK(request[FunctionByte] == function.Code);
        const int channel = function.PerChannel ? m_window->CHx->currentIndex() : 0;
        FUZZ_CHECK(wordAt(request, RegisterByte) == function.Register + channel);
        if (!function.IsWrite())
            FUZZ_CHECK(wordAt(request, CountOrValueByte) == function.Count);
    }

    // Clicks the function's button; a request after one that went
    // unanswered goes out once the line has been quiet.
    void Send(const DeviceFunction &function)
    {
        Button(function)->click();
        FUZZ_CHECK(m_clock.AdvanceUntil([this] { return !m_fake.fake.Written.empty(); }, CycleLimit));
        FUZZ_CHECK(m_fake.fake.Written.size() == 1);
        m_sentAt = m_clock.Now();
    }

    // As an answer, the bytes arrive at once when the request can have
    // reached the module, the quiet gap ends them and the response delay
    // runs out; with no bytes, or bytes after that, the request's time runs
    // out first.
    void Deliver(const ByteArray &received, Arrival arrival)
    {
        m_handled = 0;
        m_timedOut = 0;
        const auto earliest = LineTiming::EarliestAnswer(RequestLength, FactoryRate, BitsPerCharacter);
        if (!received.empty() && arrival == Arrival::AsAnswer)
            m_clock.At(m_sentAt + static_cast<std::uint32_t>(earliest.count()),
                       [this, received] { m_fake.fake.QueueRead(Port, received); });
        const bool ended = m_clock.AdvanceUntil(
            [this] { return !m_window->Timer1->isActive() && !m_requestTimeout->isActive(); }, CycleLimit);
        FUZZ_CHECK(ended);
        const bool answered = !received.empty() && arrival == Arrival::AsAnswer;
        // Bytes always end as an answer, handled once; no bytes, no end.
        FUZZ_CHECK(m_handled == (answered ? 1 : 0));
        FUZZ_CHECK(m_timedOut == (answered ? 0 : 1));
        if (received.empty() || arrival != Arrival::AfterGiveUp)
            return;
        m_fake.fake.QueueRead(Port, received);
        FUZZ_CHECK(m_clock.AdvanceUntil(
            [this] { return m_fake.fake.PendingReadBytes(Port) == 0 && m_window->Comm()->DataLen() == 0; },
            CycleLimit));
        // Nothing waits on them: they were no answer.
        FUZZ_CHECK(m_handled == 0);
    }

    Screen Capture() const
    {
        Screen s;
        for (const QLineEdit *f : m_window->findChildren<QLineEdit *>()) {
            if (!f->objectName().isEmpty())
                s.texts[f->objectName()] = f->text();
        }
        for (const QComboBox *l : m_window->findChildren<QComboBox *>()) {
            if (!l->objectName().isEmpty())
                s.entries[l->objectName()] = l->currentIndex();
        }
        return s;
    }

    void CheckForms() const
    {
        for (const QLineEdit *f : m_window->PT_T)
            FUZZ_CHECK(isReadingForm(f->text()));
        FUZZ_CHECK(isReadingForm(m_window->device_Temp->text()));
        FUZZ_CHECK(m_window->fhGPRSaddr->text() == u" " || numberIn(m_window->fhGPRSaddr->text(), 0, 255));
        FUZZ_CHECK(m_window->random_ID->text() == u" " || numberIn(m_window->random_ID->text(), 0, 65535));
        FUZZ_CHECK(isOffsetForm(m_window->TM_User_revise->text()));
        for (const QComboBox *l : m_window->findChildren<QComboBox *>())
            FUZZ_CHECK(isListForm(l));
        // The PC side has no 43000 or 56000.
        FUZZ_CHECK(m_window->bt->currentIndex() != rateIndex(UnusableRateA));
        FUZZ_CHECK(m_window->bt->currentIndex() != rateIndex(UnusableRateB));
    }

    // What a valid answer leaves: the screen as the request left it, with
    // the request's controls set from exactly the bytes the module sent.
    Screen Expected(const DeviceFunction &function, const ByteArray &a, Screen s) const
    {
        const std::vector<QString> &shows = Controls.at(function.Id).shows;
        const std::uint16_t word = function.IsWrite() ? 0 : wordAt(a, FirstDataByte);
        const auto low = static_cast<std::uint8_t>(word & LowByteMask);
        switch (function.Decode) {
        case Decoding::Readings:
            for (std::size_t k = 0; k < function.Count; ++k)
                s.texts[shows[k]] = readingText(static_cast<std::int16_t>(wordAt(a, FirstDataByte + RegisterBytes * k)));
            break;
        case Decoding::StationAddress:
            s.texts[shows.front()] = QString::number(low);
            break;
        case Decoding::OffsetTenths:
            s.texts[shows.front()] = offsetText(static_cast<std::int16_t>(word));
            break;
        case Decoding::HardwareNumber:
            s.texts[shows.front()] = QString::number(word);
            break;
        case Decoding::ListPosition:
            // The module's list position is the low byte; the high one is
            // not its. A rate the PC side cannot use shows as 9600, the
            // module's factory rate.
            if (low < function.ListSize) {
                const bool unusable = function.Id == FunctionId::ReadBaudIndex
                    && (low == rateIndex(UnusableRateA) || low == rateIndex(UnusableRateB));
                s.entries[shows.front()] = unusable ? rateIndex(FactoryRate) : low;
            }
            break;
        case Decoding::InputType:
            for (std::size_t i = 0; i < ModuleLists::InputTypes.size(); ++i) {
                if (ModuleLists::InputTypes[i].Code == low)
                    s.entries[shows.front()] = static_cast<int>(i);
            }
            break;
        case Decoding::None:
        case Decoding::Words: // a program's block read: never the window's
            break;
        }
        return s;
    }

    void CheckMonitor(const ByteArray &request, const Outcome &o, const ByteArray &discarded, Arrival arrival) const
    {
        const LineRule discardedLine{QStringLiteral("(已丢弃线路上不属于任何请求的字节 %1)").arg(hexText(discarded))};
        // CLR leaves a space, and the request follows it; bytes waiting
        // before the request are named before it.
        std::vector<LineRule> rules;
        if (!discarded.empty() && arrival == Arrival::Waiting)
            rules = {{QStringLiteral(" ") + discardedLine.text}, {QStringLiteral("发送: ")}, {hexText(request)}};
        else
            rules = {{QStringLiteral(" 发送: ")}, {hexText(request)}};
        switch (o.judged) {
        case Judged::Silent:
            rules.push_back({QString(), false});
            break;
        case Judged::NoFrame:
            break;
        case Judged::Refused:
        case Judged::Rejected:
        case Judged::Taken:
            if (o.echo)
                rules.push_back({hexText(request), false});
            rules.push_back({QStringLiteral("接收: ")});
            rules.push_back({hexText(o.answer)});
            if (o.judged != Judged::Taken)
                rules.push_back({QString(), false});
            break;
        }
        if (!discarded.empty() && arrival == Arrival::AfterGiveUp)
            rules.push_back(discardedLine);
        // The last line break.
        rules.push_back({QString()});
        const QStringList lines = m_window->MonitorText().split(QStringLiteral("\r\n"));
        FUZZ_CHECK(lines.size() == static_cast<qsizetype>(rules.size()));
        for (std::size_t i = 0; i < rules.size(); ++i)
            FUZZ_CHECK(rules[i].Matches(lines[static_cast<qsizetype>(i)]));
    }

    // A refused or unanswered write must not look taken; reads say so in
    // their fields and the monitor only.
    void CheckMessages(const DeviceFunction &function, const Outcome &o) const
    {
        const bool warned = function.IsWrite() && (o.judged == Judged::Refused || o.judged == Judged::Silent);
        FUZZ_CHECK(m_messages.size() == (warned ? 1u : 0u));
        if (warned)
            FUZZ_CHECK(m_messages.front().Icon == QMessageBox::Warning);
    }

    ScopedFakeBackend m_fake;
    VirtualClock m_clock;
    frmMain *m_window = nullptr;
    QTimer *m_requestTimeout = nullptr;
    std::uint32_t m_sentAt = 0;
    int m_handled = 0;
    int m_timedOut = 0;
    std::vector<MessageRecord> m_messages;
};

Harness *harness = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(*argc, *argv);
    // Readings and offsets with a point, whatever the machine's locale.
    QLocale::setDefault(QLocale::c());
    // The window stores its port selections; keep them out of the user's.
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    harness = new Harness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    harness->Run(data, size);
    return 0;
}
