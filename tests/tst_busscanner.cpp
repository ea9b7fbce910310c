// The scan of a line for its modules: BusScanner through the request engine
// against several module models on the fake line, on a virtual clock.
#include "busscanner.h"
#include "enginebench.h"

#include <QtTest>

#include <map>

using namespace EngineTesting;
using namespace std::chrono_literals;

namespace {

// A whole scan of 247 stations is minutes of line time at 9600 baud.
constexpr std::chrono::minutes ScanLimit{10};
constexpr std::size_t RequestBytes = 8;
constexpr std::size_t HardwareNumberAnswerBytes = 7;

// Modules at scattered stations; a module at 250 is on the line but outside
// what Modbus addresses.
const std::map<std::uint16_t, std::uint16_t> HardwareNumbers{{3, 1003}, {17, 1017}, {200, 1200}, {250, 1250}};
// Modules that are there but answer oddly.
constexpr std::uint16_t RefusingStation = 9;
constexpr std::uint16_t GarblingStation = 12;

void setUpBus(EngineBench &b)
{
    b.line = Line::Bus;
    for (const auto &[station, number] : HardwareNumbers)
        b.AddModule(station, number);
    b.AddModule(RefusingStation, 0);
    b.bus.AtStation(RefusingStation).front()->SetFault(*ModuleFaultSetting::Parse(QStringLiteral("exception:4")));
    b.AddModule(GarblingStation, 0);
    b.bus.AtStation(GarblingStation).front()->SetFault(*ModuleFaultSetting::Parse(QStringLiteral("bad-crc")));
}

// The station each written frame went to.
std::vector<int> stationsAsked(const EngineBench &b)
{
    std::vector<int> stations;
    for (const auto &[port, frame] : b.backend.fake.Written)
        stations.push_back(frame.at(0));
    return stations;
}

std::vector<int> stationsFrom(int first, int last)
{
    std::vector<int> stations;
    for (int station = first; station <= last; ++station)
        stations.push_back(station);
    return stations;
}

// Runs the clock until the scan has finished.
bool finish(EngineBench &b, BusScanner &scanner)
{
    bool finished = false;
    QObject::connect(&scanner, &BusScanner::Finished, &scanner, [&finished] { finished = true; });
    return b.clock.AdvanceUntil([&finished] { return finished; }, ScanLimit);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<BusStation>)

class tst_BusScanner : public QObject
{
    Q_OBJECT

private slots:
    void findsTheModulesAndListsOddOnes();
    void stopsBehindTheRequestOnTheLine_data();
    void stopsBehindTheRequestOnTheLine();
    void rangeOutsideTheBusIsRefused();
};

void tst_BusScanner::findsTheModulesAndListsOddOnes()
{
    EngineBench b;
    setUpBus(b);
    BusScanner scanner(b.engine.get());
    std::vector<std::pair<std::int32_t, int>> progress;
    connect(&scanner, &BusScanner::Progress, &scanner,
            [&progress](std::int32_t station, int found) { progress.emplace_back(station, found); });
    QVERIFY(scanner.Start());
    QVERIFY(scanner.Running());
    QVERIFY(finish(b, scanner));
    QVERIFY(!scanner.Running());

    const BusScanResult &result = scanner.Result();
    QCOMPARE(result.Ended, RequestError::None);
    QCOMPARE(result.Found, (std::vector<BusStation>{{3, 1003}, {17, 1017}, {200, 1200}}));
    QCOMPARE(result.Odd.size(), std::size_t{2});
    QCOMPARE(result.Odd[0].Request.Station, std::int32_t{RefusingStation});
    QCOMPARE(result.Odd[0].Error, RequestError::Exception);
    QCOMPARE(int(result.Odd[0].ExceptionCode), 4);
    QCOMPARE(result.Odd[1].Request.Station, std::int32_t{GarblingStation});
    QCOMPARE(result.Odd[1].Error, RequestError::InvalidAnswer);
    QVERIFY(!result.Odd[1].Answer.empty());

    // Every station from 1 to 247 once, in order; never station 0, where all
    // modules answer at once.
    QCOMPARE(stationsAsked(b), stationsFrom(BusScanner::FirstStation, BusScanner::LastStation));
    QCOMPARE(progress.size(), std::size_t{BusScanner::LastStation});
    QCOMPARE(progress.front(), (std::pair<std::int32_t, int>{1, 0}));
    QCOMPARE(progress.at(17), (std::pair<std::int32_t, int>{18, 2}));
    QCOMPARE(progress.back(), (std::pair<std::int32_t, int>{247, 3}));
    // A silent station costs the engine's wait for the request at the line's
    // rate, then the next station goes at once.
    const auto silentStation = b.writtenAt.at(1) - b.writtenAt.at(0);
    QCOMPARE(silentStation, static_cast<std::uint32_t>(
                                b.engine->AnswerWaitTime(RequestBytes, HardwareNumberAnswerBytes).count()));
}

void tst_BusScanner::stopsBehindTheRequestOnTheLine_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<int>("onLine");
    QTest::addColumn<int>("ended");
    QTest::addColumn<std::vector<BusStation>>("found");

    const auto error = [](RequestError e) { return static_cast<int>(e); };
    // The module's answer on the line is still taken.
    QTest::newRow("cancel, module on the line") << "cancel" << 3 << error(RequestError::Cancelled)
                                                << std::vector<BusStation>{{3, 1003}};
    QTest::newRow("cancel, silent station on the line") << "cancel" << 5 << error(RequestError::Cancelled)
                                                        << std::vector<BusStation>{{3, 1003}};
    QTest::newRow("port closed") << "close" << 5 << error(RequestError::PortClosed)
                                 << std::vector<BusStation>{{3, 1003}};
    QTest::newRow("adapter pulled out") << "unplug" << 17 << error(RequestError::PortClosed)
                                        << std::vector<BusStation>{{3, 1003}};
}

void tst_BusScanner::stopsBehindTheRequestOnTheLine()
{
    QFETCH(QString, stop);
    QFETCH(int, onLine);
    QFETCH(int, ended);
    QFETCH(std::vector<BusStation>, found);
    EngineBench b;
    setUpBus(b);
    BusScanner scanner(b.engine.get());
    bool finished = false;
    connect(&scanner, &BusScanner::Finished, &scanner, [&finished] { finished = true; });
    QVERIFY(scanner.Start());
    QVERIFY(b.clock.AdvanceUntil([&] { return b.Written().size() == onLine; }, ScanLimit));

    if (stop == QLatin1String("cancel")) {
        scanner.Cancel();
    } else if (stop == QLatin1String("close")) {
        // What the window does when its port is closed.
        b.comm.CloseComm();
        b.engine->AbandonAll(RequestError::PortClosed);
    } else {
        b.backend.fake.Vanish(Port);
    }
    QVERIFY(b.clock.AdvanceUntil([&finished] { return finished; }, ScanLimit));
    QCOMPARE(static_cast<int>(scanner.Result().Ended), ended);
    QCOMPARE(scanner.Result().Found, found);
    QCOMPARE(stationsAsked(b), stationsFrom(BusScanner::FirstStation, onLine));
    b.clock.Advance(1min);
    QCOMPARE(b.Written().size(), qsizetype{onLine});
}

void tst_BusScanner::rangeOutsideTheBusIsRefused()
{
    EngineBench b;
    BusScanner scanner(b.engine.get());
    QVERIFY(!scanner.Start(0, 10));
    QVERIFY(!scanner.Start(1, 248));
    QVERIFY(!scanner.Start(20, 19));
    QVERIFY(!scanner.Running());
    QVERIFY(scanner.Start(20, 20));
    QVERIFY(!scanner.Start());
    QVERIFY(finish(b, scanner));
    QCOMPARE(stationsAsked(b), std::vector<int>{20});
}

QTEST_MAIN(tst_BusScanner)
#include "tst_busscanner.moc"
