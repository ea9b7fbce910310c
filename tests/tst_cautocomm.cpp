// The port and baud-rate search, run on a virtual clock: the channel's poll
// timer and the borrowed Timer1 fire only when the test says so, at the times
// they would fire on a real machine, and the module's answer lands on the
// fake line when its last byte would have arrived.

#include "cautocomm.h"
#include "ccomm.h"
#include "fakeserialbackend.h"
#include "framecodec.h"
#include "global.h"
#include "virtualclock.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

const ByteArray Probe = Module1::FrameWithCRC(QStringLiteral("00 03 00 00 00 05"));
// A module's answer to the probe: five registers.
const ByteArray Answer = Module1::FrameWithCRC(QStringLiteral("01 03 0A 00 FA 00 FB 01 00 00 05 00 01"));
const ByteArray Noise{0x5A, 0xF0, 0x0F, 0xA5};

const QList<std::int32_t> AllRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};
constexpr std::chrono::milliseconds PollInterval{50};
constexpr double BitsPerByte = 10;
constexpr double MsPerSecond = 1000.0;
// Modbus RTU: a module keeps at least 3.5 characters of silence before its
// answer, and then takes its own time to process the request.
constexpr double SilenceCharacters = 3.5;
constexpr std::chrono::milliseconds ModuleProcessing{100};

QString Start(int port, int rate)
{
    return QStringLiteral("start %1 %2").arg(port).arg(rate);
}

QString End(int port, int rate, bool ok)
{
    return QStringLiteral("end %1 %2 %3").arg(port).arg(rate).arg(ok ? "ok" : "timeout");
}

QString Recv(const ByteArray &data)
{
    return QStringLiteral("recv ") + Module1::GetHEXString(data);
}

const QString AllOk = QStringLiteral("allok");

// Every rate of the list tried on a port, none answered.
QStringList SilentPort(int port)
{
    QStringList lines;
    for (std::int32_t rate : AllRates)
        lines << Start(port, rate) << End(port, rate, false);
    return lines;
}

// A port that does not open gives up at its first rate.
QStringList UnopenablePort(int port)
{
    return {Start(port, AllRates.first()), End(port, AllRates.first(), false)};
}

// The rates before `rate` tried in silence, then the answer at `rate`.
QStringList AnsweredAt(int port, std::int32_t rate, const ByteArray &reply)
{
    QStringList lines;
    for (std::int32_t r : AllRates) {
        lines << Start(port, r);
        if (r == rate)
            return lines << Recv(reply) << End(port, r, true);
        lines << End(port, r, false);
    }
    return lines;
}

// The detector's owner and its two timers and a channel on the fake serial
// library, all on one virtual clock. At equal times Timer1 fires before the
// poll tick and both before bytes land, the later of the moments a real
// machine could give: a step's wait that ends on the tick that would announce
// the answer has ended without it, and bytes landing on a tick are found by
// the next one.
class VirtualSearch
{
public:
    ScopedFakeBackend backend;
    FakeSerialBackend &fake = backend.fake;
    VirtualClock clock{VirtualClock::Ties::TimersFirst};
    QTimer pollTimer; // the owner's timerPCComm
    QTimer timer1;    // the owner's response timer, borrowed by the search
    std::unique_ptr<cComm> comm;
    QPointer<cAutoComm> detector;
    QStringList events;
    bool continueSearch = false;
    bool releaseInAllOk = false;
    // Called for every probe written on an open port, with the port's rate.
    std::function<void(int port, std::int32_t rate)> onProbe;

    VirtualSearch()
    {
        timer1.setInterval(300ms);
        // The owner's own tick handler was connected first and stops the timer.
        QObject::connect(&timer1, &QTimer::timeout, &timer1, &QTimer::stop);
        // Watched first, Timer1 fires first.
        clock.Watch(&timer1);
        clock.Watch(&pollTimer);
        comm = std::make_unique<cComm>();
        comm->SetTickSource(clock.TickSource());
        comm->InitObject(&pollTimer);
        fake.OnWrite = [this](int port, const ByteArray &frame) {
            if (frame == Probe && onProbe)
                onProbe(port, RateOf(port));
        };
        detector = new cAutoComm;
        ConnectOwner();
    }

    ~VirtualSearch() { delete detector.data(); }

    std::uint32_t Now() const { return clock.Now(); }

    void StartSearch()
    {
        detector->InitComm(comm.get(), &timer1, Probe);
        detector->StartAutoDetect();
    }

    // Bytes that reach a closed port are lost, as on a real line.
    void Deliver(std::uint32_t at, int port, const ByteArray &bytes)
    {
        clock.At(at, [this, port, bytes] {
            if (fake.IsOpen(port))
                fake.QueueRead(port, bytes);
        });
    }

    // A module on `port` that understands only `rate` and answers the probe
    // after `turnaround`; its answer's last byte lands at the end of its time
    // on the line.
    void ModuleAt(int port, std::int32_t rate, std::chrono::milliseconds turnaround)
    {
        onProbe = [this, port, rate, turnaround](int p, std::int32_t r) {
            if (p == port && r == rate)
                Deliver(Now() + PromptAnswerDelay(rate, turnaround), port, Answer);
        };
    }

    static std::uint32_t PromptAnswerDelay(std::int32_t rate, std::chrono::milliseconds turnaround)
    {
        const double lineMs = double(Probe.size() + Answer.size()) * BitsPerByte * MsPerSecond / rate;
        return static_cast<std::uint32_t>(std::ceil(lineMs)) + static_cast<std::uint32_t>(turnaround.count());
    }

    // Runs until the search is over; a generous virtual limit catches a stall.
    void RunSearch() { clock.AdvanceUntil([this] { return m_AllOk; }, SearchLimit); }

    void RunFor(std::chrono::milliseconds span) { clock.Advance(span); }

private:
    static constexpr std::chrono::milliseconds SearchLimit = 10min;

    void ConnectOwner()
    {
        QObject::connect(detector, &cAutoComm::StartDetect, detector,
                         [this](int port, int rate) { events << Start(port, rate); });
        QObject::connect(detector, &cAutoComm::EndDetect, detector,
                         [this](int port, int rate, bool ok) { events << End(port, rate, ok); });
        QObject::connect(
            detector, &cAutoComm::RecvData, detector,
            [this](const ByteArray &data, bool &isContinue) {
                events << Recv(data);
                isContinue = continueSearch;
            },
            Qt::DirectConnection);
        QObject::connect(detector, &cAutoComm::AllOK, detector, [this] {
            events << AllOk;
            m_AllOk = true;
            if (releaseInAllOk)
                delete detector.data();
        });
    }

    std::int32_t RateOf(int port) const
    {
        const int code = fake.LastBaudCode(port);
        return code < 0 ? 0 : Global::BaudCodeTable()[static_cast<std::size_t>(code)].Name.toInt();
    }

    bool m_AllOk = false;
};

} // namespace

class tst_cAutoComm : public QObject
{
    Q_OBJECT

private slots:
    void initArrLongSplitsAtCommas_data();
    void initArrLongSplitsAtCommas();
    void initCommTakesTheChannelAndTimer();
    void noModuleTriesEveryRateOfEveryOpenablePort();
    void promptModuleIsFoundAtItsOwnRate_data();
    void promptModuleIsFoundAtItsOwnRate();
    void moduleKeepingTheFullSilenceIsFoundAt300();
    void continueFlagSearchesOn();
    void staleBytesAreNotCredited();
    void endOfAnswerBeforeFirstCombinationIsNoAnswer();
    void releasedObjectsDoNotCrash_data();
    void releasedObjectsDoNotCrash();
};

void tst_cAutoComm::initArrLongSplitsAtCommas_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<std::int32_t>>("expected");
    QTest::newRow("detector's rates") << cAutoComm::BaudListText
                                      << std::vector<std::int32_t>(AllRates.begin(), AllRates.end());
    QTest::newRow("one piece") << "9600" << std::vector<std::int32_t>{9600};
    QTest::newRow("blanks and a sign") << " 12 , -7,0" << std::vector<std::int32_t>{12, -7, 0};
    QTest::newRow("empty and non-numeric pieces") << "5,,x" << std::vector<std::int32_t>{5, 0, 0};
}

void tst_cAutoComm::initArrLongSplitsAtCommas()
{
    QFETCH(QString, text);
    QFETCH(std::vector<std::int32_t>, expected);
    QCOMPARE(initArr_Long(text), expected);
}

void tst_cAutoComm::initCommTakesTheChannelAndTimer()
{
    VirtualSearch s;
    s.fake.OpenablePorts = {2};
    QCOMPARE(s.comm->OpenComm(2, 9600, 0, 0), std::int32_t(cComm::OpenOk));
    s.timer1.setInterval(10ms);
    s.timer1.start();

    s.detector->InitComm(s.comm.get(), &s.timer1, Probe);
    QVERIFY(!s.comm->PortOpen());
    QVERIFY(!s.timer1.isActive());
    QCOMPARE(s.timer1.intervalAsDuration(), cAutoComm::SettleInterval);
    QCOMPARE(s.detector->ProbeFrame(), Probe);
    QCOMPARE(s.detector->DetectState(), std::int32_t(cAutoComm::StateIdle));
    QCOMPARE(s.detector->ComPort(), 0);
    QCOMPARE(s.detector->BaudIdx(), -1);
    QCOMPARE(s.detector->Baudrate(), 0);

    s.detector->StartAutoDetect();
    QCOMPARE(s.detector->DetectState(), std::int32_t(cAutoComm::StateTryNext));
    QVERIFY(s.timer1.isActive());
}

void tst_cAutoComm::noModuleTriesEveryRateOfEveryOpenablePort()
{
    VirtualSearch s;
    s.fake.OpenablePorts = {2, 5};
    s.StartSearch();
    s.RunSearch();

    QStringList expected;
    for (int port = 1; port <= 16; ++port)
        expected << (s.fake.OpenablePorts.count(port) ? SilentPort(port) : UnopenablePort(port));
    expected << AllOk;
    QCOMPARE(s.events, expected);

    // One probe at every rate the library has a code for, at one stop bit
    // and no parity (mode 3 = eight data bits).
    QCOMPARE(s.fake.Written.size(), std::size_t{2 * 10});
    for (const auto &[port, frame] : s.fake.Written) {
        QVERIFY(port == 2 || port == 5);
        QCOMPARE(frame, Probe);
    }
    QCOMPARE(s.fake.LastMode(5), Global::P_NONE | Global::BIT_8 | Global::STOP_1);
    // Over: the port closed, the timer stopped with the last interval given.
    QVERIFY(!s.comm->PortOpen());
    QVERIFY(!s.timer1.isActive());
    QCOMPARE(s.timer1.intervalAsDuration(), cAutoComm::NextStepInterval);
}

// A module that answers within the turnaround allowance is credited to the
// step at its own rate, whether its answer lands at the latest moment or
// just after a poll tick (which delays its discovery by a whole tick).
void tst_cAutoComm::promptModuleIsFoundAtItsOwnRate_data()
{
    QTest::addColumn<std::int32_t>("rate");
    QTest::addColumn<std::chrono::milliseconds>("turnaround");
    for (std::int32_t rate : AllRates) {
        if (rate == 56000)
            continue; // no library code: nothing is ever sent at this rate
        const QByteArray name = QByteArray::number(rate);
        QTest::newRow((name + " slowest turnaround").constData()) << rate << 100ms;
        // The answer is found at the tick after it lands: land it 1 ms
        // after a tick (the poll timer restarts when the probe goes out).
        const std::uint32_t late = VirtualSearch::PromptAnswerDelay(rate, 100ms);
        const std::uint32_t early = (late - 1) % PollInterval.count();
        QTest::newRow((name + " lands after a tick").constData()) << rate << std::chrono::milliseconds(100 - early);
    }
}

void tst_cAutoComm::promptModuleIsFoundAtItsOwnRate()
{
    QFETCH(std::int32_t, rate);
    QFETCH(std::chrono::milliseconds, turnaround);
    VirtualSearch s;
    s.fake.OpenablePorts = {1, 3};
    s.ModuleAt(3, rate, turnaround);
    s.StartSearch();
    s.RunSearch();

    QStringList expected = SilentPort(1) + UnopenablePort(2) + AnsweredAt(3, rate, Answer);
    expected << AllOk;
    QCOMPARE(s.events, expected);
    QCOMPARE(s.detector->ComPort(), 3);
    QCOMPARE(s.detector->Baudrate(), rate);
    QCOMPARE(s.detector->ReplyData(), Answer);
    QVERIFY(!s.comm->PortOpen());
    QVERIFY(!s.timer1.isActive());
    QCOMPARE(s.timer1.intervalAsDuration(), cAutoComm::SettleInterval);
}

// At 300 baud the silence alone is 117 ms: a module that keeps it and then
// processes for 100 ms answers later than any flat allowance for processing
// would wait, and must still be found at its own rate.
void tst_cAutoComm::moduleKeepingTheFullSilenceIsFoundAt300()
{
    constexpr std::int32_t Rate = 300;
    const auto silence = std::chrono::milliseconds(
        static_cast<std::int64_t>(std::ceil(SilenceCharacters * BitsPerByte * MsPerSecond / Rate)));
    VirtualSearch s;
    s.fake.OpenablePorts = {1};
    s.ModuleAt(1, Rate, silence + ModuleProcessing);
    s.StartSearch();
    s.RunSearch();

    QCOMPARE(s.events, AnsweredAt(1, Rate, Answer) << AllOk);
    QCOMPARE(s.detector->ComPort(), 1);
    QCOMPARE(s.detector->Baudrate(), Rate);
    QCOMPARE(s.detector->ReplyData(), Answer);
}

// The owner's isContinue reaches the detector: the search goes on with the
// next rate of the same port and ends only after port 16.
void tst_cAutoComm::continueFlagSearchesOn()
{
    VirtualSearch s;
    s.fake.OpenablePorts = {1};
    s.continueSearch = true;
    s.ModuleAt(1, 9600, 20ms);
    s.StartSearch();
    s.RunSearch();

    QStringList expected = AnsweredAt(1, 9600, Answer);
    for (std::int32_t rate : AllRates.mid(AllRates.indexOf(9600) + 1))
        expected << Start(1, rate) << End(1, rate, false);
    for (int port = 2; port <= 16; ++port)
        expected << UnopenablePort(port);
    expected << AllOk;
    QCOMPARE(s.events, expected);
}

// Garbage that a module at 9600 sends back to the probe at 1200, late in that
// step: it is still held when the next step sends its probe, and the end of
// it is announced only during the next step. Neither the bytes nor that end
// of answer may be credited to the next step.
void tst_cAutoComm::staleBytesAreNotCredited()
{
    VirtualSearch s;
    s.fake.OpenablePorts = {1};
    s.onProbe = [&s](int port, std::int32_t rate) {
        if (rate == 1200)
            s.Deliver(s.Now() + static_cast<std::uint32_t>(cAutoComm::ProbeWaitTime(Probe.size(), rate).count()) - 60,
                      port, Noise);
        if (rate == 9600)
            s.Deliver(s.Now() + VirtualSearch::PromptAnswerDelay(rate, 20ms), port, Answer);
    };
    s.StartSearch();
    s.RunSearch();

    QCOMPARE(s.events, AnsweredAt(1, 9600, Answer) << AllOk);
    QCOMPARE(s.detector->ReplyData(), Answer);
}

// The channel had a port open for the owner, and an answer's end is still
// pending when the search takes the channel over. With no combination tried
// yet it is no answer: the first tick tries port 1 at 300 as always.
void tst_cAutoComm::endOfAnswerBeforeFirstCombinationIsNoAnswer()
{
    VirtualSearch s;
    s.fake.OpenablePorts = {1};
    s.comm->OpenComm(1, 9600, 0, 0);
    QVERIFY(s.comm->PortOpen());
    s.fake.QueueRead(1, Answer);
    s.RunFor(60ms); // the open started polling; its first tick finds the bytes
    QCOMPARE(s.comm->DataLen(), static_cast<std::int32_t>(Answer.size()));

    s.StartSearch();
    s.RunFor(200ms); // the end of that answer is announced meanwhile
    QCOMPARE(s.detector->ComPort(), 0);
    QCOMPARE(s.detector->DetectState(), std::int32_t(cAutoComm::StateTryNext));
    s.RunSearch();

    QStringList expected = SilentPort(1);
    for (int port = 2; port <= 16; ++port)
        expected << UnopenablePort(port);
    expected << AllOk;
    QCOMPARE(s.events, expected);
}

// The owner may release the detector when AllOK arrives, or while a step lets
// window events run (its window closes); the borrowed channel may vanish
// mid-search. None of it may crash, and a released detector acts no more.
void tst_cAutoComm::releasedObjectsDoNotCrash_data()
{
    QTest::addColumn<QString>("release");
    QTest::newRow("detector in AllOK") << "allok";
    QTest::newRow("detector while a step lets events run") << "detector";
    QTest::newRow("channel mid-search") << "channel";
}

void tst_cAutoComm::releasedObjectsDoNotCrash()
{
    QFETCH(QString, release);
    VirtualSearch s;
    s.fake.OpenablePorts = {3};
    s.releaseInAllOk = release == "allok";
    QObject::connect(s.detector, &cAutoComm::StartDetect, s.detector, [&s, release](int port, int) {
        if (port != 3)
            return;
        if (release == "detector")
            QMetaObject::invokeMethod(s.detector, [&s] { delete s.detector.data(); }, Qt::QueuedConnection);
        if (release == "channel")
            s.comm.reset();
    });
    s.StartSearch();
    s.RunSearch();
    s.RunFor(10s);

    QStringList expected = UnopenablePort(1) + UnopenablePort(2);
    if (release == "detector") {
        expected << Start(3, 300);
        QCOMPARE(s.events, expected);
        QVERIFY(s.detector.isNull());
        return;
    }
    expected << (release == "channel" ? UnopenablePort(3) : SilentPort(3));
    for (int port = 4; port <= 16; ++port)
        expected << UnopenablePort(port);
    expected << AllOk;
    QCOMPARE(s.events, expected);
    QCOMPARE(s.detector.isNull(), release == "allok");
    QVERIFY(!s.timer1.isActive());
}

QTEST_GUILESS_MAIN(tst_cAutoComm)
#include "tst_cautocomm.moc"
