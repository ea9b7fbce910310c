// The calibration window on the module model, on a virtual clock: the
// computed offsets are shown beside the current ones and nothing is written
// before 写入偏移值; the table, the chart and the record follow the run.
#include "calibrationwindow.h"
#include "enginebench.h"
#include "moduleregisters.h"
#include "readingschart.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTesting;

namespace {

constexpr std::chrono::minutes RunLimit{10};
// Columns of the window's table, as the user reads them.
constexpr int OffsetBeforeColumn = 6;
constexpr int OffsetAfterColumn = 7;

// Channels 1 and 2 are both held at 25.0, the reference, with offsets of 0.8 and -0.3: they read
// 25.8 and 24.7, and the right offset for both is 0.
struct WindowBench
{
    EngineBench bench;
    CalibrationWindow window{bench.engine.get()};

    WindowBench()
    {
        bench.clock.WatchAll(&window);
        bench.module.Registers().HoldChannelTemperature(1, 250);
        bench.module.Registers().HoldChannelTemperature(2, 250);
        QCOMPARE(bench.module.Registers().Write(ModuleRegisters::Offset1, 8), 0);
        QCOMPARE(bench.module.Registers().Write(ModuleRegisters::Offset1 + 1, static_cast<std::uint16_t>(-3)), 0);
        // Rows count from 0, so this leaves channels 1 and 2 ticked and takes the rest out of the
        // run.
        for (int row = 2; row < CalibrationWindow::ChannelCount; ++row)
            window.channelChecks[row]->setChecked(false);
        window.referenceBox->setValue(25.0);
        window.stationBox->setValue(Station);
    }

    // The spy has to exist before the step that causes the signal. One that has already fired
    // satisfies the wait, so each spy here serves a single event.
    bool Until(const QSignalSpy &spy)
    {
        return bench.clock.AdvanceUntil([&spy] { return spy.count() > 0; }, RunLimit);
    }

    // The cell must already have an item; item() returns null for an empty one.
    QString Cell(int row, int column) const { return window.channelTable->item(row, column)->text(); }
};

} // namespace

class tst_CalibrationWindow : public QObject
{
    Q_OBJECT

private slots:
    void nothingWrittenBeforeTheUsersWord();
    void declinedOffsetsStayMeasurements();
};

void tst_CalibrationWindow::nothingWrittenBeforeTheUsersWord()
{
    WindowBench b;
    QSignalSpy computed(&b.window, &CalibrationWindow::OffsetsComputed);
    QSignalSpy ended(&b.window, &CalibrationWindow::CalibrationEnded);
    b.window.technicianEdit->setText(QStringLiteral("Zhao"));

    QTest::mouseClick(b.window.startButton, Qt::LeftButton);
    QVERIFY(b.Until(computed));
    // Channel 1 reads 0.8 high, so 8 tenths held minus 8 gives 0; channel 2 reads 0.3 low and goes
    // from -3 to 0.
    QCOMPARE(b.Cell(0, OffsetBeforeColumn), QStringLiteral("0.8"));
    QCOMPARE(b.Cell(0, OffsetAfterColumn), QStringLiteral("0.0"));
    QCOMPARE(b.Cell(1, OffsetBeforeColumn), QStringLiteral("-0.3"));
    QCOMPARE(b.Cell(1, OffsetAfterColumn), QStringLiteral("0.0"));
    QVERIFY(b.window.writeButton->isEnabled());
    QVERIFY(!b.window.startButton->isEnabled());
    // Waiting for the user costs nothing and writes nothing.
    b.bench.clock.Advance(std::chrono::seconds(30));
    // Still the old offset after 30 virtual seconds: the window has not taken silence for consent.
    QCOMPARE(b.bench.module.Registers().Offset(1), 8);
    QVERIFY(b.window.chart->SampleCount() > 0);

    QTest::mouseClick(b.window.writeButton, Qt::LeftButton);
    QVERIFY(b.Until(ended));
    // The click on the write button is what lets the run go on to write and then measure again.
    QCOMPARE(b.bench.module.Registers().Offset(1), 0);
    QCOMPARE(b.bench.module.Registers().Offset(2), 0);
    QCOMPARE(b.Cell(0, 2), CalibrationChannel::StateText(CalibrationChannel::State::Passed));
    QVERIFY2(b.window.StatusText().contains(QStringLiteral("2 个通道合格")), qPrintable(b.window.StatusText()));
    QVERIFY(b.window.saveRecordButton->isEnabled());

    QTemporaryDir dir;
    QVERIFY(b.window.SaveRecord(dir.filePath(QStringLiteral("r.csv"))));
    QVERIFY(b.window.SavePdf(dir.filePath(QStringLiteral("r.pdf"))));
    QFile record(dir.filePath(QStringLiteral("r.csv")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    // A name without commas or quotation marks goes into the record unquoted.
    QVERIFY(record.readAll().contains(",Zhao,"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("r.pdf"))).size() > 0);
    // The folder does not exist, so saving has to report failure through its return value and
    // leave a status text, not pass silently.
    QVERIFY(!b.window.SavePdf(dir.filePath(QStringLiteral("no/such/folder/r.pdf"))));
    QVERIFY(!b.window.StatusText().isEmpty());
}

void tst_CalibrationWindow::declinedOffsetsStayMeasurements()
{
    WindowBench b;
    QSignalSpy computed(&b.window, &CalibrationWindow::OffsetsComputed);
    QSignalSpy ended(&b.window, &CalibrationWindow::CalibrationEnded);

    // Starts through the method and not the button; it returns whether the run began.
    QVERIFY(b.window.StartCalibration());
    QVERIFY(b.Until(computed));
    QTest::mouseClick(b.window.declineButton, Qt::LeftButton);
    QVERIFY(b.Until(ended));
    // Declining still ends the run in the normal way, so CalibrationEnded arrives, but the module
    // keeps its offset of 8.
    QCOMPARE(b.bench.module.Registers().Offset(1), 8);
    QCOMPARE(b.Cell(0, 2), CalibrationChannel::StateText(CalibrationChannel::State::NotWritten));
    QVERIFY(!b.window.writeButton->isEnabled());
    // The window is ready for another run, while the declined offsets can no longer be written.
    QVERIFY(b.window.startButton->isEnabled());
}

// The window is made of widgets, which need a full QApplication.
QTEST_MAIN(tst_CalibrationWindow)
#include "tst_calibrationwindow.moc"
