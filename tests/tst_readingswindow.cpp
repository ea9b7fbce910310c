// The continuous-readings window over the request engine, the fake serial
// line and the module model, on a virtual clock: what it shows for each
// value, its statistics while the chart follows, and how it refuses to start.
#include "enginebench.h"
#include "readingschart.h"
#include "readingssampler.h"
#include "readingswindow.h"

#include "readingslogreader.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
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
    void severalStationsGrouped();
    void savedLogShownReadOnly();
    void savedLogRefused();

private:
    QTemporaryDir m_dir;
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

// Two modules on the bus, read as a list: each station's rows under a
// heading with its hardware number, each trace its own to hide, and every
// sample told to whoever shows it too (the form).
void tst_ReadingsWindow::severalStationsGrouped()
{
    WindowBench b;
    b.bench.line = Line::Bus;
    b.bench.AddModule(3, 24680).Registers().SetChannelTemperature(2, 305);
    b.bench.AddModule(17, 13579).Registers().SetChannelTemperature(2, -12);
    QSignalSpy shown(&b.window, &ReadingsWindow::SampleShown);
    b.window.stationsEdit->setText(QStringLiteral("3, 17"));
    b.window.Start();
    QVERIFY2(b.window.Running(), qPrintable(b.window.ProblemText()));
    QVERIFY(b.Samples(4));
    const StationGroups &groups = b.window.Groups();
    QCOMPARE(groups.Count(), 2);
    QCOMPARE(b.window.valueTable->rowCount(), 2 * (ReadingsSample::ValueCount + 1));
    QCOMPARE(b.Cell(0, NameColumn), QStringLiteral("站 3 · 硬件编号 24680"));
    QCOMPARE(b.Cell(groups.HeadingRow(1), NameColumn), QStringLiteral("站 17 · 硬件编号 13579"));
    QCOMPARE(b.Cell(groups.Row(0, 1), LatestColumn), QStringLiteral("30.5"));
    QCOMPARE(b.Cell(groups.Row(1, 1), LatestColumn), QStringLiteral("-1.2"));
    QCOMPARE(b.Cell(groups.Row(1, 1), NameColumn), QStringLiteral("CH2"));
    QCOMPARE(b.window.Chart()->SampleCount(0), b.window.Chart()->SampleCount(1));
    QCOMPARE(b.window.Chart()->TracePoints(1, 1).back().second, -1.2);
    b.window.valueTable->item(groups.Row(1, 1), NameColumn)->setCheckState(Qt::Unchecked);
    QVERIFY(!b.window.Chart()->TraceVisible(1, 1));
    QVERIFY(b.window.Chart()->TraceVisible(1, 0));
    QCOMPARE(shown.count(), int(b.taken.count()));
    QVERIFY(b.window.StatusText().contains(QStringLiteral("2 个站")));
    // The list is the window's own; a wrong one starts nothing.
    b.window.Pause();
    b.window.stationsEdit->setText(QStringLiteral("3, 0"));
    b.window.Start();
    QVERIFY(!b.window.Running());
    QVERIFY(b.window.ProblemText().contains(QStringLiteral("站地址 0")));
}

// A log the tool wrote, continued with another module at station 1, its last
// row still being written: shown as two groups, with the statistics over the
// whole log, and nothing to start or log.
void tst_ReadingsWindow::savedLogShownReadOnly()
{
    const QString path = m_dir.filePath(QStringLiteral("saved.csv"));
    {
        ReadingsLog log;
        QString error;
        QVERIFY(log.Open(path, ReadingsLog::OpenMode::Replace, &error));
        const QDateTime start(QDate(2026, 3, 9), QTime(23, 59, 58), Qt::OffsetFromUTC, 3600);
        for (int second = 0; second < 5; ++second) {
            ReadingsSample sample;
            sample.Time = start.addSecs(second);
            sample.Station = 1;
            sample.Tenths[0] = static_cast<std::int16_t>(100 + 10 * second);
            sample.States[0] = ReadingsSample::ValueState::Measured;
            QVERIFY(log.Write(sample, second < 3 ? 13579 : 11111, &error));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("2026-03-10T00:00:03.000+01:00,1,111");
    }
    ReadingsWindow window(nullptr);
    QVERIFY(window.OpenSavedLog(path));
    QVERIFY(window.ReadOnly());
    const StationGroups &groups = window.Groups();
    QCOMPARE(groups.Count(), 2);
    QCOMPARE(groups.Label(1), QStringLiteral("站 1 · 硬件编号 11111"));
    QCOMPARE(window.Chart()->SampleCount(0), std::size_t(3));
    QCOMPARE(window.Chart()->SampleCount(1), std::size_t(2));
    const auto cell = [&](int group, int column) { return window.valueTable->item(groups.Row(group, 0), column)->text(); };
    QCOMPARE(cell(0, MinimumColumn), QStringLiteral("10.0"));
    QCOMPARE(cell(0, MaximumColumn), QStringLiteral("12.0"));
    QCOMPARE(cell(1, MeanColumn), QStringLiteral("13.5"));
    QCOMPARE(cell(1, LatestColumn), QStringLiteral("14.0"));
    QVERIFY(window.ProblemText().contains(QStringLiteral("最后一行不完整")));
    QVERIFY(window.windowTitle().contains(QStringLiteral("saved.csv")));
    for (QWidget *control : {static_cast<QWidget *>(window.startButton), static_cast<QWidget *>(window.logBox),
                             static_cast<QWidget *>(window.stationsEdit)})
        QVERIFY(control->isHidden() || control->parentWidget()->isHidden());
    QVERIFY(!window.exportButton->isHidden());
    QVERIFY(!window.Chart()->Following());
}

void tst_ReadingsWindow::savedLogRefused()
{
    const QString path = m_dir.filePath(QStringLiteral("foreign.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ReadingsLog::HeaderRow().toUtf8() + "\n2026-03-09T08:05:07.042+01:00,1,,1.0\n");
    file.close();
    ReadingsWindow window(nullptr);
    QVERIFY(!window.OpenSavedLog(path));
    QVERIFY2(window.ProblemText().contains(QStringLiteral("第 2 行有 4 列")), qPrintable(window.ProblemText()));
}

QTEST_MAIN(tst_ReadingsWindow)
#include "tst_readingswindow.moc"
