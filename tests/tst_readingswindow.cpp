// The continuous-readings window over the request engine, the fake serial
// line and the module model, on a virtual clock: what it shows for each
// value, its statistics while the chart follows, and how it refuses to start.
#include "enginebench.h"
#include "readingschart.h"
#include "readingssampler.h"
#include "readingswindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace EngineTesting;
using namespace std::chrono_literals;

namespace {

constexpr int OpenChannel = 2;
enum Column { NameColumn, LatestColumn, MinimumColumn, MaximumColumn, MeanColumn };

// The window and the bench it reads through, the sampler's and the
// window's timers on the bench's clock.
struct WindowBench
{
    EngineBench bench;
    ReadingsWindow window{bench.engine.get()};
    QSignalSpy taken{window.Sampler(), &ReadingsSampler::SampleTaken};

    WindowBench()
    {
        bench.clock.WatchAll(&window);
        window.Sampler()->SetTickSource(bench.clock.TickSource());
        window.SetStationSource([] { return std::optional<std::int32_t>(Station); });
    }

    QString Cell(int row, int column) const { return window.valueTable->item(row, column)->text(); }

    bool Samples(int count) { return bench.clock.AdvanceUntil([&] { return taken.count() >= count; }, Limit); }
};

} // namespace

class tst_ReadingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void latestValuesAndStatisticsOverTheSpan();
    void hiddenTraceAndClear();
    void refusesToStart_data();
    void refusesToStart();
    void stopTellsCloseFromLoss_data();
    void stopTellsCloseFromLoss();
};

void tst_ReadingsWindow::latestValuesAndStatisticsOverTheSpan()
{
    WindowBench b;
    b.bench.module.Registers().SetChannelTemperature(1, 200);
    b.bench.module.Registers().SetOpenSensor(OpenChannel, true);
    b.window.SetInterval(ReadingsSampler::ShortestInterval);
    b.window.Start();
    QVERIFY(b.window.Running());
    QVERIFY(b.Samples(3));
    b.bench.module.Registers().SetChannelTemperature(1, 260);
    // The chart follows: its span moves with every sample, ten times a
    // second, and the figures over it come all the same.
    QVERIFY(b.Samples(10));
    QCOMPARE(b.Cell(0, LatestColumn), QStringLiteral("26.0"));
    QCOMPARE(b.Cell(0, MinimumColumn), QStringLiteral("20.0"));
    QCOMPARE(b.Cell(0, MaximumColumn), QStringLiteral("26.0"));
    b.window.Pause();
    b.bench.clock.Advance(1s); // the statistics' next refresh
    const auto points = b.window.Chart()->TracePoints(0);
    double sum = 0;
    for (const auto &[time, degrees] : points)
        sum += degrees;
    QCOMPARE(b.Cell(0, MeanColumn), QString::number(sum / double(points.size()), 'f', 1));
    // An open sensor: "错误", never a made-up number, and no statistics.
    QCOMPARE(b.Cell(OpenChannel - 1, LatestColumn), QStringLiteral("错误"));
    for (int column : {MinimumColumn, MaximumColumn, MeanColumn})
        QCOMPARE(b.Cell(OpenChannel - 1, column), QStringLiteral("--"));
    QVERIFY(b.window.StatusText().contains(QStringLiteral("硬件编号 13579")));
    QVERIFY(b.window.startButton->isEnabled() && !b.window.pauseButton->isEnabled());
}

void tst_ReadingsWindow::hiddenTraceAndClear()
{
    WindowBench b;
    b.window.Start();
    QVERIFY(b.Samples(2));
    QTableWidgetItem *name = b.window.valueTable->item(4, NameColumn);
    name->setCheckState(Qt::Unchecked);
    QVERIFY(!b.window.Chart()->TraceVisible(4));
    name->setCheckState(Qt::Checked);
    QVERIFY(b.window.Chart()->TraceVisible(4));
    b.window.clearButton->click();
    QCOMPARE(b.window.Chart()->SampleCount(), std::size_t{0});
    QCOMPARE(b.Cell(0, LatestColumn), QStringLiteral("--"));
    // Clearing does not stop the readings.
    QVERIFY(b.window.Running());
    QVERIFY(b.Samples(3));
    QCOMPARE(b.window.Chart()->SampleCount(), std::size_t{1});
}

void tst_ReadingsWindow::refusesToStart_data()
{
    QTest::addColumn<bool>("station");
    QTest::addColumn<QString>("logPath");
    QTest::addColumn<QString>("problem");
    QTest::newRow("address not a number") << false << QString() << "地址无效";
    // A log that cannot be written: nothing starts without it.
    QTest::newRow("log cannot be written") << true << "/dev/full" << "/dev/full";
    QTest::newRow("log in no folder") << true << "/no/such/folder/log.csv" << "无法打开";
}

void tst_ReadingsWindow::refusesToStart()
{
    QFETCH(bool, station);
    QFETCH(QString, logPath);
    QFETCH(QString, problem);
    WindowBench b;
    if (!station)
        b.window.SetStationSource([] { return std::optional<std::int32_t>(); });
    if (!logPath.isEmpty())
        b.window.SetLogFile(logPath, ReadingsLog::OpenMode::Append);
    b.window.Start();
    QVERIFY(!b.window.Running());
    QVERIFY2(b.window.ProblemText().contains(problem), qPrintable(b.window.ProblemText()));
    b.bench.clock.Advance(5s);
    QVERIFY(b.bench.Written().isEmpty());
}

void tst_ReadingsWindow::stopTellsCloseFromLoss_data()
{
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("problem");
    QTest::newRow("closed by the user") << false << QStringLiteral("连续采集已停止: 串口已关闭");
    QTest::newRow("lost") << true << QStringLiteral("连续采集已停止: 串口已断开");
}

void tst_ReadingsWindow::stopTellsCloseFromLoss()
{
    QFETCH(bool, lost);
    QFETCH(QString, problem);
    WindowBench b;
    // A loss noted in an earlier run is not this run's.
    b.window.NotePortLost();
    b.window.Start();
    QVERIFY(b.Samples(1));
    if (lost)
        b.window.NotePortLost();
    b.bench.comm.CloseComm();
    b.bench.engine->AbandonAll(RequestError::PortClosed);
    QVERIFY(b.bench.clock.AdvanceUntil([&] { return !b.window.Running(); }, Limit));
    QCOMPARE(b.window.ProblemText(), problem);
}

QTEST_MAIN(tst_ReadingsWindow)
#include "tst_readingswindow.moc"
