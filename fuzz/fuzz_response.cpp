// HandleResponse for every request kind with arbitrary answers, through the
// real main window (offscreen) over the serial library in memory. The first
// input byte picks the request button (and a channel or list entry); the rest
// is the module's answer. The window sends, the answer is queued on the line,
// the poll timer and Timer1 tick by hand on a fake clock, and then:
// - every field and list shows only a value of its allowed form: a
//   temperature " ", "错误" or one decimal within the 16-bit range; the new
//   address " " or 0 to 255; the hardware number " " or 0 to 65535; the
//   offset "" or its shortest decimal; a list a valid entry or none (and
//   never 43000 or 56000);
// - an answer with a bad CRC, an exception answer and the answer to a write
//   change nothing the request left; a valid answer changes only the fields
//   of its request, and each to exactly the value of the bytes the module
//   sent; a word whose bytes are not in the answer's data leaves its field
//   blank;
// - the monitor logs the request, and the answer exactly when its CRC holds;
// - the channel is empty afterwards and no message is shown.
#include "ccomm.h"
#include "fakeserialbackend.h"
#include "frmmain.h"
#include "fuzzcheck.h"
#include "referencecrc.h"
#include "showmessage.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr int Port = 1;
constexpr std::uint32_t PollStepMs = 50;
constexpr int QuietTicks = 3; // ticks after the last bytes that end an answer
constexpr std::int16_t OpenSensor = -2048;
constexpr int AnswerData = 3;  // first data byte of a 03 answer
constexpr int CrcLength = 2;
constexpr std::array<int, 19> InputTypeCodes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20, 21, 22, 23};

enum class Shows { Nothing, Reading, AllReadings, ColdJunction, Address, Baud, StopBits, Parity, Offset, HardwareNumber, InputType };

struct Request
{
    const char *button;
    Shows shows;
    int channel; // the PT_T field of a single reading, 0-based
};

// Every request button; writes show nothing.
constexpr std::array<Request, 26> Requests{{
    {"Command41", Shows::Reading, 0}, {"Command43", Shows::Reading, 1}, {"Command2", Shows::Reading, 2},
    {"Command3", Shows::Reading, 3},  {"Command8", Shows::Reading, 4},  {"Command9", Shows::Reading, 5},
    {"Command12", Shows::Reading, 6}, {"Command13", Shows::Reading, 7}, {"Command14", Shows::Reading, 8},
    {"Command15", Shows::Reading, 9}, {"Command45", Shows::AllReadings, 0}, {"Command37", Shows::ColdJunction, 0},
    {"Command20", Shows::Address, 0}, {"Command7", Shows::Baud, 0},     {"Command65", Shows::StopBits, 0},
    {"Command55", Shows::Parity, 0},  {"Command11", Shows::Offset, 0},  {"Command29", Shows::HardwareNumber, 0},
    {"Command30", Shows::InputType, 0},
    {"Command21", Shows::Nothing, 0}, {"Command6", Shows::Nothing, 0},  {"Command64", Shows::Nothing, 0},
    {"Command60", Shows::Nothing, 0}, {"Command10", Shows::Nothing, 0}, {"Command38", Shows::Nothing, 0},
    {"Command31", Shows::Nothing, 0},
}};

// What the user sees: the text of each field and the entry of each list.
struct Screen
{
    std::vector<QString> texts;
    std::vector<int> entries;
    bool operator==(const Screen &) const = default;
};

// ---- The display forms, written from the rules the user sees ----

QString readingText(int tenths)
{
    if (tenths == OpenSensor)
        return QStringLiteral("错误");
    const int a = std::abs(tenths);
    return QStringLiteral("%1%2.%3").arg(tenths < 0 ? "-" : "").arg(a / 10).arg(a % 10);
}

QString offsetText(int tenths)
{
    const int a = std::abs(tenths);
    const QString whole = QStringLiteral("%1%2").arg(tenths < 0 ? "-" : "").arg(a / 10);
    return a % 10 == 0 ? whole : whole + u'.' + QString::number(a % 10);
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
    const long tenths = std::lround(value * 10);
    return ok && tenths >= INT16_MIN && tenths <= INT16_MAX && offsetText(static_cast<int>(tenths)) == text;
}

bool isListForm(const QComboBox *list)
{
    return list->currentIndex() >= -1 && list->currentIndex() < list->count();
}

QString hexText(const ByteArray &bytes)
{
    QStringList pieces;
    for (std::uint8_t b : bytes)
        pieces << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return pieces.join(u' ');
}

class Harness
{
public:
    Harness()
    {
        m_fake.fake.OpenablePorts = {Port};
        SetMessageSink([this](const MessageRecord &m) { m_messages.push_back(m); });
        m_window = new frmMain; // lives for the whole run
        m_window->Comm()->SetTickSource([this] { return m_clock; });
        m_window->Combt->setCurrentIndex(m_window->Combt->findText(QStringLiteral("9600")));
        m_window->cmdOpenPort->click();
        FUZZ_CHECK(m_window->Comm()->PortOpen());
        // Ticks come from here only, never from the event loop.
        m_window->timerPCComm->stop();
        m_window->Slaveaddr->setText(QStringLiteral("1"));
        m_window->CHx->setCurrentIndex(0);
        // The layout's first texts ("0", "") are no answer's; one request of
        // each kind, unanswered, leaves every field as a request leaves it.
        for (const Request &r : Requests) {
            if (r.shows != Shows::Nothing)
                m_window->findChild<QPushButton *>(QLatin1String(r.button))->click();
        }
        CheckForms();
    }

    void Run(const std::uint8_t *data, std::size_t size)
    {
        if (size == 0)
            return;
        const Request &request = Requests[data[0] % Requests.size()];
        const int choice = data[0] / static_cast<int>(Requests.size());
        const ByteArray answer(data + 1, data + size);
        Prepare(choice);
        m_window->findChild<QPushButton *>(QLatin1String(request.button))->click();
        FUZZ_CHECK(m_fake.fake.Written.size() == 1);
        const ByteArray frame = m_fake.fake.Written.back().second;
        FUZZ_CHECK(ReferenceCrc::EndsInCrc(frame.data(), frame.size()));
        const Screen asRequested = Capture();

        Deliver(answer);

        CheckForms();
        CheckShown(request, answer, asRequested);
        CheckMonitor(frame, answer);
        FUZZ_CHECK(m_window->Comm()->DataLen() == 0);
        FUZZ_CHECK(m_fake.fake.PendingReadBytes(Port) == 0);
        FUZZ_CHECK(m_messages.empty());
        QCoreApplication::processEvents();
    }

private:
    // A state in which every request sends: a station, a channel, a selection
    // in each list and numbers in the two value fields.
    void Prepare(int choice)
    {
        m_messages.clear();
        // The fake logs every call; a long run must not hoard them.
        m_fake.fake.Written.clear();
        m_fake.fake.Calls.clear();
        m_fake.fake.WriteTimeoutsSet.clear();
        m_window->findChild<QPushButton *>(QStringLiteral("Command23"))->click();
        m_window->CHx->setCurrentIndex(choice % m_window->CHx->count());
        for (QComboBox *list : {m_window->bt, m_window->usart_stop, m_window->usart_PS, m_window->IN_Type}) {
            if (list->currentIndex() < 0)
                list->setCurrentIndex(choice % list->count());
        }
        if (!numberIn(m_window->fhGPRSaddr->text(), 0, 255))
            m_window->fhGPRSaddr->setText(QString::number(choice + 1));
        if (m_window->TM_User_revise->text().isEmpty())
            m_window->TM_User_revise->setText(QStringLiteral("-0.5"));
    }

    // The answer arrives, the quiet gap ends it, and the response delay runs
    // out: all on the fake clock.
    void Deliver(const ByteArray &answer)
    {
        m_fake.fake.QueueRead(Port, answer);
        const std::size_t ticks = QuietTicks + 1 + answer.size() / cComm::ReadChunkSize;
        for (std::size_t i = 0; i < ticks && !m_window->Timer1->isActive(); ++i) {
            m_clock += PollStepMs;
            QMetaObject::invokeMethod(m_window->timerPCComm, "timeout", Qt::DirectConnection);
        }
        // An answer always ends; no bytes, no end.
        FUZZ_CHECK(m_window->Timer1->isActive() == !answer.empty());
        if (m_window->Timer1->isActive())
            QMetaObject::invokeMethod(m_window->Timer1, "timeout", Qt::DirectConnection);
        FUZZ_CHECK(!m_window->Timer1->isActive());
    }

    std::vector<QLineEdit *> Fields() const
    {
        std::vector<QLineEdit *> fields(m_window->PT_T.begin(), m_window->PT_T.end());
        fields.insert(fields.end(), {m_window->device_Temp, m_window->fhGPRSaddr, m_window->random_ID,
                                     m_window->TM_User_revise, m_window->Slaveaddr});
        return fields;
    }

    std::vector<QComboBox *> Lists() const
    {
        return {m_window->bt, m_window->usart_stop, m_window->usart_PS, m_window->IN_Type, m_window->CHx,
                m_window->ComboPort, m_window->Combt, m_window->StopBit, m_window->Parity};
    }

    Screen Capture() const
    {
        Screen s;
        for (const QLineEdit *f : Fields())
            s.texts.push_back(f->text());
        for (const QComboBox *l : Lists())
            s.entries.push_back(l->currentIndex());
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
        for (const QComboBox *l : Lists())
            FUZZ_CHECK(isListForm(l));
        // The PC side has no 43000 or 56000.
        FUZZ_CHECK(m_window->bt->currentIndex() != 8 && m_window->bt->currentIndex() != 9);
    }

    // What a valid answer must leave: the request's blank fields, each one
    // whose bytes the answer carries set from exactly those bytes.
    Screen Expected(const Request &r, const ByteArray &a, Screen s) const
    {
        const int dataEnd = static_cast<int>(a.size()) - CrcLength;
        const auto has = [&](int position) { return position < dataEnd; };
        const auto word = [&](int p) { return static_cast<std::int16_t>(a[p] << 8 | a[p + 1]); };
        const int low = AnswerData + 1;
        // Field positions as Fields() and Lists() order them.
        constexpr int ColdJunctionField = 10, AddressField = 11, HardwareField = 12, OffsetField = 13;
        constexpr int BaudList = 0, StopList = 1, ParityList = 2, TypeList = 3;
        switch (r.shows) {
        case Shows::Reading:
            if (has(low))
                s.texts[r.channel] = readingText(word(AnswerData));
            break;
        case Shows::AllReadings:
            for (int k = 1; k <= 10; ++k) {
                if (has(2 * k + 2))
                    s.texts[k - 1] = readingText(word(2 * k + 1));
            }
            break;
        case Shows::ColdJunction:
            if (has(low))
                s.texts[ColdJunctionField] = readingText(word(AnswerData));
            break;
        case Shows::Address:
            if (has(low))
                s.texts[AddressField] = QString::number(a[low]);
            break;
        case Shows::HardwareNumber:
            if (has(low))
                s.texts[HardwareField] = QString::number(a[AnswerData] * 256 + a[low]);
            break;
        case Shows::Offset:
            if (has(low))
                s.texts[OffsetField] = offsetText(word(AnswerData));
            break;
        case Shows::Baud:
            if (has(low) && a[low] < 12)
                s.entries[BaudList] = (a[low] == 8 || a[low] == 9) ? 5 : a[low];
            break;
        case Shows::StopBits:
            if (has(low) && a[low] < 3)
                s.entries[StopList] = a[low];
            break;
        case Shows::Parity:
            if (has(low) && a[low] < 3)
                s.entries[ParityList] = a[low];
            break;
        case Shows::InputType:
            for (std::size_t i = 0; has(low) && i < InputTypeCodes.size(); ++i) {
                if (InputTypeCodes[i] == a[low])
                    s.entries[TypeList] = static_cast<int>(i);
            }
            break;
        case Shows::Nothing:
            break;
        }
        return s;
    }

    void CheckShown(const Request &r, const ByteArray &a, const Screen &asRequested) const
    {
        const bool valid = ReferenceCrc::EndsInCrc(a.data(), a.size());
        const bool exception = a.size() > 1 && (a[1] & 0x80) != 0;
        // A bad CRC, an exception or a write: nothing is shown.
        const Screen expected = valid && !exception ? Expected(r, a, asRequested) : asRequested;
        FUZZ_CHECK(Capture() == expected);
    }

    void CheckMonitor(const ByteArray &frame, const ByteArray &answer) const
    {
        QString log = QStringLiteral(" 发送: \r\n") + hexText(frame) + QStringLiteral("\r\n");
        if (ReferenceCrc::EndsInCrc(answer.data(), answer.size()))
            log += QStringLiteral("接收: \r\n") + hexText(answer) + QStringLiteral("\r\n");
        FUZZ_CHECK(m_window->MonitorText() == log);
    }

    ScopedFakeBackend m_fake;
    frmMain *m_window = nullptr;
    std::vector<MessageRecord> m_messages;
    std::uint32_t m_clock = 0xFFFFFF00u; // the counter wraps during the first answers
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
