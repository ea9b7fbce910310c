// The continuous-readings window over the request engine, the fake serial
// line and the module model, on a virtual clock: what it shows for each
// value, its statistics while the chart follows, and how it refuses to start.
#include "chartcursor.h"
#include "chartlimits.h"
#include "enginebench.h"
#include "limitsdialog.h"
#include "markerpanel.h"
#include "readingschart.h"
#include "readingslogreader.h"
#include "readingssampler.h"
#include "readingswindow.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace EngineTesting;
using namespace std::chrono_literals;

namespace {

// Counts from 1 as the module does; with one station its table row is one less, since no heading
// row stands above the values.
constexpr int OpenChannel = 2;
// The value table's columns from left to right. The numbers are used as column indices, so the
// order has to follow the window's table.
enum Column { NameColumn, LatestColumn, MinimumColumn, MaximumColumn, MeanColumn };

// The window and the bench it reads through, the sampler's and the
// window's timers on the bench's clock.
struct WindowBench
{
    // The order of these members matters: the window is built on the bench's engine, and the spy
    // on the window's sampler. They are destroyed in reverse, so the window is gone before the
    // engine it uses.
    EngineBench bench;
    ReadingsWindow window{bench.engine.get()};
    QSignalSpy taken{window.Sampler(), &ReadingsSampler::SampleTaken};

    WindowBench()
    {
        bench.clock.WatchAll(&window);
        window.Sampler()->SetTickSource(bench.clock.TickSource());
        // Stands in for the address that the window would otherwise get from elsewhere; tests that
        // need a bad address or a list of stations override it.
        window.SetStationSource([] { return std::optional<std::int32_t>(Station); });
    }

    // The cell has to exist: item gives null for a row or column outside the table, and that is
    // not checked here.
    QString Cell(int row, int column) const { return window.valueTable->item(row, column)->text(); }
    QString Header(int column) const { return window.valueTable->horizontalHeaderItem(column)->text(); }

    // The count is the total since the bench was built, not a number of further samples:
    // Samples(3) followed by Samples(10) waits for seven more. It gives false when the limit of
    // virtual time passes first.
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
    void severalStationsDrawnOnceARound();
    void severalStationsCursorLimitsAndMarkers();
    void savedLogShownReadOnly();
    void savedLogRefused();
    void clearAsksAndFocusFollowsTheButtons();
    void pauseLeavesAGap();
    void limitsCrossedCountedLoggedAndKept();
    void cursorReadoutAndMarkers();
    void limitsDialogRefusesWhatIsNoLimit_data();
    void limitsDialogRefusesWhatIsNoLimit();

private:
    // Shared by the tests for saved logs, each of which uses a file name of its own; it is removed
    // with the test object.
    QTemporaryDir m_dir;
};

void tst_ReadingsWindow::latestValuesAndStatisticsOverTheSpan()
{
    WindowBench b;
    b.bench.module.Registers().SetChannelTemperature(1, 200);
    b.bench.module.Registers().SetOpenSensor(OpenChannel, true);
    // Set before Start, so that the samples come as fast as the sampler allows and the span moves
    // more often than the statistics are due.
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
    // The mean is worked out from the chart's own points, because how many samples fall on each
    // side of the change is not fixed. Three at 20.0 and seven at 26.0, for instance, would give
    // 242 / 10 = 24.2.
    const auto points = b.window.Chart()->TracePoints(0);
    double sum = 0;
    int measured = 0;
    for (const auto &[time, degrees] : points) {
        // The pause's gap is no value.
        if (std::isnan(degrees))
            continue;
        sum += degrees;
        ++measured;
    }
    // Each sample taken is one measured point of CH1: none is dropped while the chart follows, and
    // none is counted twice.
    QCOMPARE(measured, b.taken.count());
    QCOMPARE(b.Cell(0, MeanColumn), QString::number(sum / measured, 'f', 1));
    // An open sensor: "错误", never a made-up number, and no statistics.
    QCOMPARE(b.Cell(OpenChannel - 1, LatestColumn), QStringLiteral("错误"));
    // Statistics need at least one measured value; without any, the cells show dashes instead of
    // zeros.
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
    // Row 4 is CH5 and trace 4 of the chart. Setting the check state makes the table report a
    // changed item just as a click in the box does, so the window's own handling is run.
    QTableWidgetItem *name = b.window.valueTable->item(4, NameColumn);
    name->setCheckState(Qt::Unchecked);
    QVERIFY(!b.window.Chart()->TraceVisible(4));
    name->setCheckState(Qt::Checked);
    QVERIFY(b.window.Chart()->TraceVisible(4));
    // Answers in place of a message box, which would wait for a user and hold up the test.
    b.window.SetConfirmation([](const QString &) { return true; });
    b.window.clearButton->click();
    QCOMPARE(b.window.Chart()->SampleCount(), std::size_t{0});
    QCOMPARE(b.Cell(0, LatestColumn), QStringLiteral("--"));
    // Clearing does not stop the readings.
    QVERIFY(b.window.Running());
    QVERIFY(b.Samples(3));
    // Samples counts from the start, so the third sample is the first one after clearing. The
    // chart holds that one alone, which shows that the old ones did not come back.
    QCOMPARE(b.window.Chart()->SampleCount(), std::size_t{1});
}

void tst_ReadingsWindow::refusesToStart_data()
{
    QTest::addColumn<bool>("station");
    QTest::addColumn<QString>("logPath");
    QTest::addColumn<QString>("problem");
    QTest::newRow("address not a number") << false << QString() << "地址无效";
    // A log that cannot be written: nothing starts without it.
    QTest::newRow("log cannot be written") << true << "/dev/full" << QDir::toNativeSeparators("/dev/full");
    // The previous row's file can be opened but refuses the write; here opening already fails, so
    // the two rows reach different messages.
    QTest::newRow("log in no folder") << true << "/no/such/folder/log.csv" << "无法打开";
}

void tst_ReadingsWindow::refusesToStart()
{
    QFETCH(bool, station);
    QFETCH(QString, logPath);
    QFETCH(QString, problem);
    WindowBench b;
    // An empty optional is how the source tells that the address typed is no number.
    if (!station)
        b.window.SetStationSource([] { return std::optional<std::int32_t>(); });
    if (!logPath.isEmpty())
        b.window.SetLogFile(logPath, ReadingsLog::OpenMode::Append);
    b.window.Start();
    QVERIFY(!b.window.Running());
    QVERIFY2(b.window.ProblemText().contains(problem), qPrintable(b.window.ProblemText()));
    // Five seconds would show a request sent late. Nothing at all may go out, not even the
    // identity request, so the address and the log are checked before the sampler is started.
    b.bench.clock.Advance(5s);
    QVERIFY(b.bench.Written().isEmpty());
}

void tst_ReadingsWindow::stopTellsCloseFromLoss_data()
{
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("problem");
    // In this row only the note from before Start exists. Were it not cleared on starting, the
    // message would wrongly speak of a lost port.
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
    // Noted before the port is closed: the error that ends the readings is PortClosed in both
    // rows, so this note is what makes the difference when the message is chosen.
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
    // A list typed here takes precedence over the single address from the bench's station source.
    b.window.stationsEdit->setText(QStringLiteral("3, 17"));
    b.window.Start();
    QVERIFY2(b.window.Running(), qPrintable(b.window.ProblemText()));
    // Four samples are two rounds of two stations, which gives both groups the same number of
    // samples.
    QVERIFY(b.Samples(4));
    const StationGroups &groups = b.window.Groups();
    QCOMPARE(groups.Count(), 2);
    // A group is one heading and its eleven values, ten channels and the cold junction: 2 * (11 +
    // 1) = 24 rows.
    QCOMPARE(b.window.valueTable->rowCount(), 2 * (ReadingsSample::ValueCount + 1));
    QCOMPARE(b.Cell(0, NameColumn), QStringLiteral("站 3 · 硬件编号 24680"));
    QCOMPARE(b.Cell(groups.HeadingRow(1), NameColumn), QStringLiteral("站 17 · 硬件编号 13579"));
    // Row takes the group first and then the value counted from 0, and allows for the headings;
    // value 1 is CH2.
    QCOMPARE(b.Cell(groups.Row(0, 1), LatestColumn), QStringLiteral("30.5"));
    QCOMPARE(b.Cell(groups.Row(1, 1), LatestColumn), QStringLiteral("-1.2"));
    QCOMPARE(b.Cell(groups.Row(1, 1), NameColumn), QStringLiteral("CH2"));
    QCOMPARE(b.window.Chart()->SampleCount(0), b.window.Chart()->SampleCount(1));
    // The chart takes its arguments the other way round from Row: first the value, then the group.
    // With (1, 1) the two look alike, but in the check of TraceVisible(1, 0) below it is CH2 of
    // the first station that has to stay visible.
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

// A redraw is the costliest thing the window does while it follows: the
// stations' samples of a round are drawn together, once the last is in.
void tst_ReadingsWindow::severalStationsDrawnOnceARound()
{
    WindowBench b;
    b.bench.line = Line::Bus;
    b.bench.AddModule(3, 24680);
    b.bench.AddModule(17, 13579);
    QSignalSpy drawn(b.window.Chart()->Plot(), &QCustomPlot::afterReplot);
    std::vector<qsizetype> drawnAtSample;
    connect(b.window.Sampler(), &ReadingsSampler::SampleTaken, this,
            [&] { drawnAtSample.push_back(drawn.count()); });
    b.window.stationsEdit->setText(QStringLiteral("3, 17"));
    b.window.Start();
    // The first round makes the second station's traces, drawn at once.
    constexpr int Rounds = 4;
    QVERIFY(b.Samples(2 * Rounds));
    for (int round = 1; round < Rounds; ++round) {
        const auto first = static_cast<std::size_t>(2 * round);
        QCOMPARE(drawnAtSample[first + 1], drawnAtSample[first]);
        QVERIFY(drawnAtSample[first] > drawnAtSample[first - 1]);
    }
    QCOMPARE(b.window.Chart()->SampleCount(1), std::size_t{Rounds});
    // A pause from within a round draws what the round brought.
    connect(b.window.Sampler(), &ReadingsSampler::SampleTaken, &b.window, &ReadingsWindow::Pause);
    const qsizetype before = drawn.count();
    QVERIFY(b.Samples(2 * Rounds + 1));
    QVERIFY(!b.window.Running());
    QVERIFY(b.bench.clock.AdvanceUntil([&] { return drawn.count() > before; }, Limit));
}

// Two stations with a limit on one of them: the highlighting, the count,
// the 光标处 column, the readout and the markers are each station's own.
void tst_ReadingsWindow::severalStationsCursorLimitsAndMarkers()
{
    WindowBench b;
    b.bench.line = Line::Bus;
    b.bench.AddModule(3, 24680).Registers().SetChannelTemperature(2, 305);
    b.bench.AddModule(17, 13579).Registers().SetChannelTemperature(2, -12);
    constexpr int Channel = 1; // CH2
    ReadingsLimits limits;
    // A limit belongs to a pair of station and value, and is given as low and high in tenths. Here
    // there is just a low limit of 0.0: station 17 lies below it with -1.2, and the same channel
    // of station 3 has no limit.
    QVERIFY(limits.Set({17, Channel}, {std::int16_t(0), std::nullopt}));
    b.window.SetLimits(limits);
    // The mouse positions below are worked out from the plot's axes, so the window needs a real
    // size and has to be on the screen first.
    b.window.resize(1100, 640);
    b.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.window));
    b.window.stationsEdit->setText(QStringLiteral("3, 17"));
    b.window.Start();
    QVERIFY(b.Samples(8));
    // No pause: the line moves only with the bench's clock, and a pause's
    // gap would share the last sample's millisecond.
    const StationGroups &groups = b.window.Groups();
    QCOMPARE(groups.Count(), 2);
    // The brush tells the two cases apart: a cell that is not highlighted has no brush style at
    // all, so its colour would say nothing.
    const auto ground = [&](int group) {
        return b.window.valueTable->item(groups.Row(group, Channel), LatestColumn)->background();
    };
    QCOMPARE(ground(1).color(), ChartLimits::CrossingColour(ReadingsLimits::Crossing::Below));
    QCOMPARE(ground(0).style(), Qt::NoBrush);
    // Eight samples are four rounds, so station 17 was read four times; three is a lower bound
    // with one to spare.
    QVERIFY(b.window.Limits()->Count({17, Channel}, ReadingsLimits::Crossing::Below) >= 3);
    QCOMPARE(b.window.Limits()->Count({3, Channel}, ReadingsLimits::Crossing::Below), std::size_t{0});
    QVERIFY2(b.window.StatusText().contains(QStringLiteral("站 17 CH2 低于下限")), qPrintable(b.window.StatusText()));

    // Both stations' samples in view; the cursor where both have values.
    const auto first = b.window.Chart()->TracePoints(Channel, 1).front().first;
    const auto last = b.window.Chart()->TracePoints(Channel, 0).back().first;
    QCustomPlot *plot = b.window.Chart()->Plot();
    // Turned off before the range is set, because a following chart would move the range away
    // again.
    b.window.Chart()->SetFollowing(false);
    plot->xAxis->setRange(ReadingsChart::KeyOf(first) - 1, ReadingsChart::KeyOf(last) + 1);
    plot->replot();
    const int y = plot->axisRect()->center().y();
    // Turns a time into a pixel of the plot at half its height. The column is rounded to a whole
    // pixel, so the cursor's time can differ slightly from the one asked for.
    const auto at = [&](const QDateTime &time) { return QPoint(int(std::lround(b.window.Chart()->XOf(time))), y); };
    const QDateTime middle = first.addMSecs(first.msecsTo(last) / 2);
    QTest::mouseMove(plot, at(middle));
    // Tried repeatedly, since the table may be brought up to date after the mouse event has
    // returned.
    QTRY_COMPARE(b.Header(LatestColumn), QStringLiteral("光标处"));
    QCOMPARE(b.Cell(groups.Row(0, Channel), LatestColumn), QStringLiteral("30.5"));
    QCOMPARE(b.Cell(groups.Row(1, Channel), LatestColumn), QStringLiteral("-1.2"));
    // While the cursor is shown, the highlighting has to fit the value in the cell, which is now
    // the one at the cursor and not the latest.
    QCOMPARE(ground(1).color(), ChartLimits::CrossingColour(ReadingsLimits::Crossing::Below));
    QCOMPARE(ground(0).style(), Qt::NoBrush);
    const QString readout = b.window.Cursor()->Readout(b.window.Cursor()->Cursor());
    QVERIFY2(readout.contains(QStringLiteral("站 3 · 硬件编号 24680 CH2 30.5")) &&
                 readout.contains(QStringLiteral("站 17 · 硬件编号 13579 CH2 -1.2")),
             qPrintable(readout));

    // The samples' times are the wall clock's while the line runs on the
    // virtual one: they may lie within a millisecond of each other. A takes
    // in station 17's first sample; B sits on station 3's last, which each
    // round reads first, so both stations have values there.
    b.window.Cursor()->SetMarker(0, first.addMSecs(-1));
    b.window.Cursor()->SetMarker(1, b.window.Chart()->TracePoints(Channel, 0).back().first);
    QTableWidget *markers = b.window.markerPanel->markerTable;
    // Unlike the value table, the marker table has no heading rows: the second station's traces
    // follow directly on the first's, and the station is named in each row.
    QCOMPARE(markers->rowCount(), 2 * ReadingsChart::TraceCount);
    const int row = ReadingsChart::TraceCount + Channel;
    QCOMPARE(markers->item(row, MarkerPanel::NameColumn)->text(), QStringLiteral("站 17 · 硬件编号 13579 CH2"));
    QCOMPARE(markers->item(row, MarkerPanel::BColumn)->text(), QStringLiteral("-1.2"));
    QCOMPARE(markers->item(row, MarkerPanel::MeanColumn)->text(), QStringLiteral("-1.2"));
    QCOMPARE(markers->item(Channel, MarkerPanel::BColumn)->text(), QStringLiteral("30.5"));
    // The mouse leaves before the window goes, as a hand would take it away.
    QTest::mouseMove(&b.window, QPoint(1, 1));
    // Sent directly to the plot, so that it handles the leaving at once and does not depend on the
    // window system to notice it.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(plot, &leave);
}

// A log the tool wrote, continued with another module at station 1, its last
// row still being written: shown as two groups, with the statistics over the
// whole log, and nothing to start or log.
void tst_ReadingsWindow::savedLogShownReadOnly()
{
    // The inner block closes the log before the window reads it.
    const QString path = m_dir.filePath(QStringLiteral("saved.csv"));
    {
        ReadingsLog log;
        QString error;
        QVERIFY(log.Open(path, ReadingsLog::OpenMode::Replace, &error));
        // Two seconds before midnight, so the five rows run from 23:59:58 to 00:00:02 of the next
        // day and the order has to come from the date as well as the time.
        const QDateTime start(QDate(2026, 3, 9), QTime(23, 59, 58), Qt::OffsetFromUTC, 3600);
        for (int second = 0; second < 5; ++second) {
            ReadingsSample sample;
            sample.Time = start.addSecs(second);
            sample.Station = 1;
            // Gives 10.0 to 14.0 degrees in steps of one. The first three rows belong to module
            // 13579 with 10.0, 11.0 and 12.0, the last two to 11111 with 13.0 and 14.0, hence the
            // mean of 13.5 for the second group.
            sample.Tenths[0] = static_cast<std::int16_t>(100 + 10 * second);
            sample.States[0] = ReadingsSample::ValueState::Measured;
            QVERIFY(log.Write(sample, second < 3 ? 13579 : 11111, &error));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // Breaks off inside the hardware number. Read as it stands it would be a third module
        // numbered 111, so the count of two groups also shows that the row is left out.
        file.write("2026-03-10T00:00:03.000+01:00,1,111");
    }
    // No engine is given: showing a saved log sends no request, and the window has to do without
    // one.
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
    // A control counts as hidden when it or its parent is, since the window may hide a whole group
    // at once. The casts give the different widget types one common type for the list.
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
    // Writes out what is still buffered; the window opens the file by its path and would otherwise
    // find it short.
    file.close();
    ReadingsWindow window(nullptr);
    QVERIFY(!window.OpenSavedLog(path));
    QVERIFY2(window.ProblemText().contains(QStringLiteral("第 2 行有 4 列")), qPrintable(window.ProblemText()));
}

// One key press after 开始 lands on 暂停, and 清除 wipes nothing unasked.
void tst_ReadingsWindow::clearAsksAndFocusFollowsTheButtons()
{
    WindowBench b;
    QStringList asked;
    bool agree = false;
    // Captures agree by reference, so that one confirmation can refuse at first and consent later,
    // and keeps each question for the checks.
    b.window.SetConfirmation([&](const QString &question) {
        asked << question;
        return agree;
    });
    b.window.show();
    // focusWidget gives null as long as no window of the application is active, so activation has
    // to be waited for before the focus is checked.
    QApplication::setActiveWindow(&b.window);
    QVERIFY(QTest::qWaitForWindowActive(&b.window));
    b.window.startButton->setFocus();
    QTest::keyClick(b.window.startButton, Qt::Key_Space);
    QVERIFY(b.window.Running());
    // The button just pressed is disabled once the readings run. The focus has to be moved on
    // purpose to the one that is of use now, and back again on pausing.
    QCOMPARE(QApplication::focusWidget(), b.window.pauseButton);
    QVERIFY(b.Samples(3));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!b.window.Running());
    QCOMPARE(QApplication::focusWidget(), b.window.startButton);

    b.window.clearButton->click();
    QCOMPARE(asked.size(), 1);
    // The question says how much would be lost: the three samples taken.
    QVERIFY2(asked.front().contains(QStringLiteral("3")), qPrintable(asked.front()));
    // A refusal leaves both the chart and the table as they were.
    QVERIFY(b.window.Chart()->SampleCount() >= 3);
    QVERIFY(b.Cell(0, LatestColumn) != QStringLiteral("--"));
    agree = true;
    b.window.clearButton->click();
    QCOMPARE(b.window.Chart()->SampleCount(), std::size_t{0});
    QCOMPARE(b.Cell(0, LatestColumn), QStringLiteral("--"));
    // Nothing left to lose: no question.
    b.window.clearButton->click();
    QCOMPARE(asked.size(), 2);
}

void tst_ReadingsWindow::pauseLeavesAGap()
{
    WindowBench b;
    b.window.Start();
    QVERIFY(b.Samples(2));
    b.window.Pause();
    // Restarted without any virtual time in between, the tightest case for the gap's time stamp.
    b.window.Start();
    QVERIFY(b.Samples(4));
    const auto points = b.window.Chart()->TracePoints(0);
    // Two samples, the gap and two more samples. The gap is a point that is not a number, so that
    // no line is drawn across the pause.
    QCOMPARE(points.size(), std::size_t{5});
    QVERIFY(!std::isnan(points[1].second));
    QVERIFY(std::isnan(points[2].second));
    QVERIFY(!std::isnan(points[3].second));
    // Equal times are allowed, because neighbouring points can fall in the same millisecond. What
    // matters is that the gap does not lie outside its neighbours.
    QVERIFY(points[2].first >= points[1].first && points[2].first <= points[3].first);
}

// A limit's crossing, on the bench's clock: highlighted, counted, in the
// status line and the log's status column; and the limits come back.
void tst_ReadingsWindow::limitsCrossedCountedLoggedAndKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString settingsPath = dir.filePath(QStringLiteral("settings.ini"));
    // Makes a new settings object on the same file at each call. The second window below can thus
    // know the limits only from what the first one stored.
    const auto settings = [settingsPath] { return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat); };
    const QString logPath = dir.filePath(QStringLiteral("log.csv"));
    constexpr std::int16_t High = 250;
    constexpr std::int16_t Low = 150;
    {
        WindowBench b;
        // Set before the limits, so that they are kept in the test's file and not in the settings
        // of whoever runs it.
        b.window.SetSettingsSource(settings);
        ReadingsLimits limits;
        // One value has just a high limit and another just a low one, which shows that either side
        // can be left open and is stored as such.
        QVERIFY(limits.Set({Station, 0}, {std::nullopt, High}));
        QVERIFY(limits.Set({Station, ReadingsSample::ColdJunction}, {Low, std::nullopt}));
        b.window.SetLimits(limits);
        b.window.SetLogFile(logPath, ReadingsLog::OpenMode::Replace);
        b.bench.module.Registers().SetChannelTemperature(1, 200);
        b.window.Start();
        // Two samples at 20.0, under the limit of 25.0, so that the count has to start from zero
        // when the temperature rises.
        QVERIFY(b.Samples(2));
        QCOMPARE(b.window.Limits()->Count({Station, 0}, ReadingsLimits::Crossing::Above), std::size_t{0});
        QVERIFY(!b.window.StatusText().contains(QStringLiteral("超限")));
        b.bench.module.Registers().SetChannelTemperature(1, 260);
        QVERIFY(b.Samples(5));
        b.window.Pause();
        const std::size_t above = b.window.Limits()->Count({Station, 0}, ReadingsLimits::Crossing::Above);
        // Three samples follow the change. A request may have left before it and bring the old
        // value, so the exact count is not fixed, but it is at least one.
        QVERIFY(above >= 1 && above <= 3);
        QCOMPARE(b.window.valueTable->item(0, LatestColumn)->background().color(),
                 ChartLimits::CrossingColour(ReadingsLimits::Crossing::Above));
        QCOMPARE(b.window.valueTable->item(1, LatestColumn)->background().style(), Qt::NoBrush);
        QVERIFY2(b.window.StatusText().contains(QStringLiteral("CH1 高于上限 %1 次").arg(above)),
                 qPrintable(b.window.StatusText()));
        // The lines: one a limit, on the chart.
        QCOMPARE(b.window.Chart()->Plot()->itemCount() - ChartCursor::MarkerCount * 2 - 1, 2);
    }
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The header and five samples. The last newline would give an empty piece, which is skipped
    // when splitting.
    QCOMPARE(rows.size(), 6);
    QVERIFY2(rows[1].endsWith(QStringLiteral(",ok")), qPrintable(rows[1]));
    QVERIFY2(rows.back().endsWith(QStringLiteral(",above high limit: CH1")), qPrintable(rows.back()));

    // A new window on the same settings, on which SetLimits is not called.
    WindowBench again;
    again.window.SetSettingsSource(settings);
    QCOMPARE(again.window.Limits()->Limits().Get({Station, 0}).HighTenths, std::optional<std::int16_t>(High));
    QCOMPARE(again.window.Limits()->Limits().Get({Station, ReadingsSample::ColdJunction}).LowTenths,
             std::optional<std::int16_t>(Low));
    // A value without limits comes back without limits, not with zeros.
    QVERIFY(!again.window.Limits()->Limits().Get({Station, 1}).IsSet());
}

// Over the chart, 当前 is the value under the mouse; two markers tell their
// values, the differences and the statistics between them.
void tst_ReadingsWindow::cursorReadoutAndMarkers()
{
    WindowBench b;
    b.window.resize(1100, 640);
    b.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.window));
    b.window.SetInterval(ReadingsSampler::ShortestInterval);
    b.window.Start();
    const std::array<std::int16_t, 5> temperatures{200, 230, 215, 260, 240};
    for (std::size_t sample = 0; sample < temperatures.size(); ++sample) {
        b.bench.module.Registers().SetChannelTemperature(1, temperatures[sample]);
        // Waits for one sample per temperature, so that the five values reach the chart one after
        // another.
        QVERIFY(b.Samples(int(sample) + 1));
    }
    b.window.Pause();
    // The samples as taken (a request may have left before a change, and
    // two may share a millisecond); the last point is the pause's gap.
    auto points = b.window.Chart()->TracePoints(0);
    // Five samples and the gap that Pause adds, which is then taken off so that the comparisons
    // below deal with numbers only.
    QCOMPARE(points.size(), temperatures.size() + 1);
    points.pop_back();
    // What the cursor must show: the sample taken last at or before.
    const auto valueAt = [&](const QDateTime &time) {
        // Before the first sample there is no value to show. The points are in order of time, so
        // the last one that fits wins, also among those with equal times.
        QString text = QStringLiteral("--");
        for (const auto &[taken, degrees] : points) {
            if (taken <= time)
                text = QString::number(degrees, 'f', 1);
        }
        return text;
    };
    QCustomPlot *plot = b.window.Chart()->Plot();
    b.window.Chart()->SetFollowing(false);
    constexpr double Margin = 0.01;
    plot->xAxis->setRange(ReadingsChart::KeyOf(points.front().first) - Margin,
                          ReadingsChart::KeyOf(points.back().first) + Margin);
    plot->replot();
    const int y = plot->axisRect()->center().y();
    // The pixel halfway between a point and the next. A value holds until the next sample, so this
    // place shows the earlier point's value.
    const auto between = [&](std::size_t point) {
        const double x = (b.window.Chart()->XOf(points[point].first) + b.window.Chart()->XOf(points[point + 1].first)) / 2;
        return QPoint(int(std::lround(x)), y);
    };

    for (std::size_t point : {1, 2}) {
        QTest::mouseMove(plot, between(point));
        QTRY_COMPARE(b.Header(LatestColumn), QStringLiteral("光标处"));
        // The time is read back from the cursor, not worked out from the pixel: rounding to a
        // pixel could put it on the other side of a sample.
        const QDateTime cursor = b.window.Cursor()->Cursor();
        QCOMPARE(b.Cell(0, LatestColumn), valueAt(cursor));
        QVERIFY(b.window.Cursor()->Readout(cursor).contains(QStringLiteral("CH1 ") + valueAt(cursor)));
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(plot, &leave);
    QCOMPARE(b.Header(LatestColumn), QStringLiteral("当前"));
    // Back to the last measured value; the pause's gap must not show up as the latest one.
    QCOMPARE(b.Cell(0, LatestColumn), QString::number(points.back().second, 'f', 1));

    // Ctrl and a click: marker A, then B.
    QTest::mouseClick(plot, Qt::LeftButton, Qt::ControlModifier, between(1));
    QTest::mouseClick(plot, Qt::LeftButton, Qt::ControlModifier, between(3));
    QVERIFY(b.window.Cursor()->BothMarkers());
    QVERIFY(b.window.markerPanel->isVisible());
    // Row 0 is CH1, the one channel whose temperature the test changes.
    const auto cell = [&](int column) { return b.window.markerPanel->markerTable->item(0, column)->text(); };
    // Between the markers: the samples taken from A's time to B's.
    const auto expectMarkers = [&] {
        const QDateTime a = *b.window.Cursor()->Marker(0);
        const QDateTime bTime = *b.window.Cursor()->Marker(1);
        QCOMPARE(cell(MarkerPanel::AColumn), valueAt(a));
        QCOMPARE(cell(MarkerPanel::BColumn), valueAt(bTime));
        // The expected figure is the difference of the two texts, so it is taken from values
        // already rounded to tenths.
        QCOMPARE(cell(MarkerPanel::DifferenceColumn),
                 QString::number(valueAt(bTime).toDouble() - valueAt(a).toDouble(), 'f', 1));
        double lowest = std::numeric_limits<double>::max();
        double highest = std::numeric_limits<double>::lowest();
        double sum = 0;
        int count = 0;
        for (const auto &[taken, degrees] : points) {
            // Samples that lie exactly on a marker belong to the range at both ends.
            if (taken < a || taken > bTime)
                continue;
            lowest = std::min(lowest, degrees);
            highest = std::max(highest, degrees);
            sum += degrees;
            ++count;
        }
        // Without a sample in between, the minimum and maximum would still hold their starting
        // extremes.
        QVERIFY(count > 0);
        QCOMPARE(cell(MarkerPanel::MinimumColumn), QString::number(lowest, 'f', 1));
        QCOMPARE(cell(MarkerPanel::MaximumColumn), QString::number(highest, 'f', 1));
        QCOMPARE(cell(MarkerPanel::MeanColumn), QString::number(sum / count, 'f', 1));
    };
    expectMarkers();
    QVERIFY(b.window.markerPanel->timesLabel->text().contains(QStringLiteral("B−A")));

    // Dragging A back; the chart does not pan.
    const auto span = b.window.Chart()->VisibleSpan();
    const QDateTime before = *b.window.Cursor()->Marker(0);
    const QPoint to = between(0);
    // Pressed where marker A was set, so that the press takes hold of the marker and not of the
    // chart.
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, between(1));
    // Built by hand so that the event says that the left button is held down during the move,
    // which is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(b.window.Chart()->VisibleSpan(), span);
    // The marker may end up in the same millisecond, because neighbouring samples can share one.
    // The call after it checks the table against the new position.
    QVERIFY(*b.window.Cursor()->Marker(0) <= before);
    expectMarkers();

    b.window.markerPanel->clearMarkersButton->click();
    QVERIFY(!b.window.Cursor()->Marker(0) && !b.window.Cursor()->Marker(1));
    QVERIFY(!b.window.markerPanel->isVisible());
}

void tst_ReadingsWindow::limitsDialogRefusesWhatIsNoLimit_data()
{
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("problem"); // empty: taken
    QTest::newRow("both") << "-5.5" << "80" << QString();
    // Empty and blank fields both mean that there is no limit on that side, and no message is due.
    QTest::newRow("none") << "" << " " << QString();
    QTest::newRow("no number") << "warm" << "80" << "“warm”";
    // 4000 degrees would be 40000 tenths, more than the 32767 that the 16-bit limit can hold.
    QTest::newRow("beyond what the module reports") << "" << "4000" << "“4000”";
    // Equal limits are refused too: the low one has to be strictly lower.
    QTest::newRow("low not below high") << "80" << "80" << "下限须低于上限";
}

void tst_ReadingsWindow::limitsDialogRefusesWhatIsNoLimit()
{
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QString, problem);
    ReadingsLimits before;
    // A limit in another row, to be found unchanged at the end.
    QVERIFY(before.Set({Station, 1}, {std::nullopt, std::int16_t(500)}));
    LimitsDialog dialog(before, Station);
    // Rows count from 0, so row 3 is CH4, the name expected at the start of the message.
    constexpr int Row = 3;
    dialog.limitTable->item(Row, LimitsDialog::LowColumn)->setText(low);
    dialog.limitTable->item(Row, LimitsDialog::HighColumn)->setText(high);
    dialog.accept();
    if (!problem.isEmpty()) {
        // accept returns without closing the dialog when a field is wrong, so the result is still
        // the one a dialog starts with.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY2(dialog.problemLabel->text().startsWith(QStringLiteral("CH4: ")), qPrintable(dialog.problemLabel->text()));
        QVERIFY2(dialog.problemLabel->text().contains(problem), qPrintable(dialog.problemLabel->text()));
        // Nothing half taken.
        QVERIFY(!dialog.Limits().Get({Station, Row}).IsSet());
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const ReadingsLimits::Limit taken = dialog.Limits().Get({Station, Row});
    // Of the accepted rows just one has limits, -5.5 and 80, stored as -55 and 800. Both lines go
    // by whether low is empty, so a further accepted row with other figures or one open side needs
    // its expected values here.
    QCOMPARE(taken.LowTenths, low.isEmpty() ? std::nullopt : std::optional<std::int16_t>(-55));
    QCOMPARE(taken.HighTenths, low.isEmpty() ? std::nullopt : std::optional<std::int16_t>(800));
    // The other rows keep what they had.
    QCOMPARE(dialog.Limits().Get({Station, 1}).HighTenths, std::optional<std::int16_t>(500));
}

// With the widgets module in use this creates a QApplication, without which no window could be
// built.
QTEST_MAIN(tst_ReadingsWindow)
#include "tst_readingswindow.moc"
