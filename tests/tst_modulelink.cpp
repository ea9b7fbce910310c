// The module link: one object that owns the channel, its timers and the
// request engine, opened with a line-settings value; on the fake serial
// library with the module model on the line, on a virtual clock.
#include "cautocomm.h"
#include "enginebench.h"
#include "global.h"
#include "linetiming.h"

#include <QtTest>

using namespace EngineTesting;
using namespace std::chrono_literals;

namespace {

const DeviceFunctions::DeviceRequest HardwareNumber{DeviceFunctions::FunctionId::ReadHardwareNumber, Station, 0, 0};
constexpr std::size_t RequestBytes = 8;
constexpr std::size_t AnswerBytes = 7;
// Sixteen ports at eleven rates, none answering, with room to spare.
constexpr std::chrono::minutes SearchLimit{10};

// The names of the timers below the link (its own and the engine's) that
// run now.
QStringList runningTimers(EngineBench &b)
{
    QStringList running;
    QList<QTimer *> timers = b.link.findChildren<QTimer *>();
    timers += b.engine->findChildren<QTimer *>();
    for (const QTimer *timer : timers) {
        if (timer->isActive())
            running << timer->objectName();
    }
    return running;
}

} // namespace

class tst_ModuleLink : public QObject
{
    Q_OBJECT

private slots:
    void opensWithTheLineSettings_data();
    void opensWithTheLineSettings();
    void closingEndsEveryRequest();
    void lossEndsRequestsBeforeItIsTold();
    void searchRunsOnATimerOfItsOwn();
    void idleLineRunsOnlyThePoll_data();
    void idleLineRunsOnlyThePoll();
};

void tst_ModuleLink::opensWithTheLineSettings_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("mode");
    QTest::addColumn<OpenFailure::Reason>("reason");
    const int eightBits = Global::BIT_8;
    QTest::newRow("9600, one stop bit, none") << Port << 9600 << 0 << 0 << true << eightBits << OpenFailure::Reason::None;
    QTest::newRow("19200, two stop bits, even")
        << Port << 19200 << 1 << 2 << true << (eightBits | Global::STOP_2 | Global::P_EVEN) << OpenFailure::Reason::None;
    QTest::newRow("115200, odd") << Port << 115200 << 0 << 1 << true << (eightBits | Global::P_ODD)
                                 << OpenFailure::Reason::None;
    // The serial layer has no code for the module's 43000: nothing is opened.
    QTest::newRow("43000") << Port << 43000 << 0 << 0 << false << 0 << OpenFailure::Reason::NoRate;
    QTest::newRow("a port that is not there") << Port + 1 << 9600 << 0 << 0 << false << 0
                                              << OpenFailure::Reason::Missing;
}

void tst_ModuleLink::opensWithTheLineSettings()
{
    QFETCH(int, port);
    QFETCH(int, baud);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(bool, opens);
    QFETCH(int, mode);
    QFETCH(OpenFailure::Reason, reason);
    EngineBench b;
    b.link.Close();
    const int opened = b.backend.fake.OpenCount(Port);

    QCOMPARE(b.link.Open({port, baud, stopBits, parity}), opens);
    QCOMPARE(b.link.IsOpen(), opens);
    QCOMPARE(b.link.LastOpenFailure().reason, reason);
    QCOMPARE(b.link.Settings().Baud, baud);
    QCOMPARE(b.backend.fake.OpenCount(Port), opened + (opens ? 1 : 0));
    if (!opens)
        return;
    QCOMPARE(Global::BaudRateOfCode(b.backend.fake.LastBaudCode(port)), long{baud});
    QCOMPARE(b.backend.fake.LastMode(port), mode);
    // The engine times its requests by the line it was opened with.
    const int bitsPerCharacter = LineTiming::PlainBitsPerCharacter + (parity != 0 ? 1 : 0) + stopBits;
    QCOMPARE(b.engine->AnswerWaitTime(RequestBytes, AnswerBytes),
             LineTiming::AnswerDueTime(RequestBytes, AnswerBytes, baud, bitsPerCharacter));
}

// Closing ends what is on the line and what waits, as the port's loss does;
// the line does not open again by itself.
void tst_ModuleLink::closingEndsEveryRequest()
{
    EngineBench b;
    b.line = Line::Silent;
    auto onLine = b.Submit({HardwareNumber});
    auto waiting = b.Submit({HardwareNumber});
    QVERIFY(b.clock.AdvanceUntil([&b] { return !b.backend.fake.Written.empty(); }, Limit));

    b.link.Close();
    QVERIFY(!b.link.IsOpen());
    for (const auto *reply : {onLine.get(), waiting.get()}) {
        QVERIFY(reply->IsFinished());
        QCOMPARE(reply->Outcomes().at(0).Error, RequestError::PortClosed);
    }
    b.clock.Advance(5s);
    QCOMPARE(b.backend.fake.Written.size(), std::size_t{1});
}

// Whoever hears of the loss finds every request ended already, however late
// it connected.
void tst_ModuleLink::lossEndsRequestsBeforeItIsTold()
{
    EngineBench b;
    b.line = Line::Silent;
    auto reply = b.Submit({HardwareNumber});
    QVERIFY(b.clock.AdvanceUntil([&b] { return !b.backend.fake.Written.empty(); }, Limit));
    int told = 0;
    bool endedFirst = false;
    connect(&b.link, &ModuleLink::Lost, this, [&] {
        ++told;
        endedFirst = reply->IsFinished() && reply->Outcomes().at(0).Error == RequestError::PortClosed;
    });

    b.backend.fake.Vanish(Port);
    b.clock.Advance(cComm::PollInterval);
    QCOMPARE(told, 1);
    QVERIFY(endedFirst);
    QVERIFY(!b.link.IsOpen());
    b.clock.Advance(5s);
    QCOMPARE(told, 1);
}

// The search drives the line on the link's search timer: the response delay
// keeps its 300 ms whatever the search does with its own waits; programs are
// refused meanwhile and reach the line again once it has ended.
void tst_ModuleLink::searchRunsOnATimerOfItsOwn()
{
    EngineBench b;
    b.line = Line::Silent;
    cAutoComm search;
    bool over = false;
    connect(&search, &cAutoComm::AllOK, this, [&over] { over = true; });

    b.link.StartSearch(search);
    search.StartAutoDetect();
    QVERIFY(b.link.Searching());
    auto refused = b.Submit({HardwareNumber});
    QVERIFY(b.clock.AdvanceUntil([&over] { return over; }, SearchLimit));
    QCOMPARE(refused->Outcomes().at(0).Error, RequestError::SearchRunning);
    QCOMPARE(b.link.ResponseTimer()->intervalAsDuration(), ModuleLink::ResponseDelay);
    QVERIFY(!b.link.ResponseTimer()->isActive());
    QVERIFY(b.backend.fake.Written.size() > std::size_t{1});
    for (const auto &[port, frame] : b.backend.fake.Written)
        QCOMPARE(frame, search.ProbeFrame());

    b.link.EndSearch();
    QVERIFY(!b.link.Searching());
    b.line = Line::Module;
    QVERIFY(b.link.Open({Port, BaudRate, 0, 0}));
    auto reply = b.Submit({HardwareNumber});
    QVERIFY(b.Finish(*reply));
    QVERIFY(reply->Outcomes().at(0).Ok());
}

// With nothing asked, the only timer of the line that runs is the poll: no
// time-out, response delay or search step is left ticking behind a request,
// whatever became of it.
void tst_ModuleLink::idleLineRunsOnlyThePoll_data()
{
    QTest::addColumn<Line>("line");
    QTest::addColumn<bool>("closeAfter");
    QTest::newRow("answered") << Line::Module << false;
    QTest::newRow("not answered") << Line::Silent << false;
    QTest::newRow("answered, then closed") << Line::Module << true;
}

void tst_ModuleLink::idleLineRunsOnlyThePoll()
{
    QFETCH(Line, line);
    QFETCH(bool, closeAfter);
    EngineBench b;
    b.line = line;
    auto reply = b.Submit({HardwareNumber, HardwareNumber});
    QVERIFY(b.Finish(*reply));
    if (closeAfter)
        b.link.Close();
    QCoreApplication::sendPostedEvents();
    // The poll runs from the first open on, closed or not.
    QCOMPARE(runningTimers(b), QStringList{QStringLiteral("timerPCComm")});
}

QTEST_GUILESS_MAIN(tst_ModuleLink)
#include "tst_modulelink.moc"
