// The bus scan window over the request engine and modules at several
// stations on the fake line, on a virtual clock: what a scan lists, a scan
// stopped by 取消, by closing the window or by the port closing, a refused
// range and a closed port, and a found station taken into the form's 地址.
#include "busscanwindow.h"
#include "enginebench.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

using namespace EngineTesting;
using namespace std::chrono_literals;

namespace {

// A whole scan of 247 stations is minutes of line time at 9600 baud.
constexpr std::chrono::minutes ScanLimit{10};
constexpr std::uint16_t FirstModule = 3;
constexpr std::uint16_t FirstHardwareNumber = 1003;
constexpr std::uint16_t SecondModule = 5;
constexpr std::uint16_t SecondHardwareNumber = 1005;
// A module that is there but refuses: an exception answer.
constexpr std::uint16_t RefusingStation = 4;
constexpr int LastScanned = 6;
enum Column { StationColumn, DetailColumn };

// The window over a bus of two modules and one that refuses.
struct ScanBench
{
    EngineBench bench;
    BusScanWindow window{bench.engine.get()};
    QSignalSpy ended{&window, &BusScanWindow::ScanEnded};
    std::vector<std::int32_t> taken;

    ScanBench()
    {
        bench.line = Line::Bus;
        bench.AddModule(FirstModule, FirstHardwareNumber);
        bench.AddModule(SecondModule, SecondHardwareNumber);
        bench.AddModule(RefusingStation, 0);
        bench.bus.AtStation(RefusingStation).front()->SetFault(
            *ModuleFaultSetting::Parse(QStringLiteral("exception:4")));
        window.SetStationTaker([this](std::int32_t station) { taken.push_back(station); });
    }

    bool Ended() { return bench.clock.AdvanceUntil([this] { return ended.count() > 0; }, ScanLimit); }

    static QStringList Rows(const QTableWidget *table)
    {
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row)
            rows << table->item(row, StationColumn)->text() + u':' + table->item(row, DetailColumn)->text();
        return rows;
    }
};

} // namespace

class tst_BusScanWindow : public QObject
{
    Q_OBJECT

private slots:
    void listsFoundAndOddStations();
    void stopsPartWay_data();
    void stopsPartWay();
    void scanIsRefused_data();
    void scanIsRefused();
};

void tst_BusScanWindow::listsFoundAndOddStations()
{
    ScanBench s;
    s.window.fromBox->setValue(1);
    s.window.toBox->setValue(LastScanned);
    s.window.startButton->click();
    QVERIFY(s.window.Running());
    QVERIFY(!s.window.startButton->isEnabled());
    QVERIFY(s.window.cancelButton->isEnabled());
    QCOMPARE(s.window.progressBar->text(), QStringLiteral("正在询问站 1"));
    // The first module is listed as soon as it has answered.
    QVERIFY(s.bench.clock.AdvanceUntil([&] { return s.window.foundTable->rowCount() == 1; }, ScanLimit));
    QVERIFY(s.window.Running());
    QVERIFY(s.Ended());

    QCOMPARE(ScanBench::Rows(s.window.foundTable),
             (QStringList{QStringLiteral("3:1003"), QStringLiteral("5:1005")}));
    const QStringList odd = ScanBench::Rows(s.window.oddTable);
    QCOMPARE(odd.size(), 1);
    QVERIFY2(odd.front().startsWith(QStringLiteral("4:模块拒绝")), qPrintable(odd.front()));
    QCOMPARE(s.window.StatusText(), QStringLiteral("找到 2 个模块, 1 个站应答异常。"));
    QCOMPARE(s.window.progressBar->value(), s.window.progressBar->maximum());
    QCOMPARE(s.bench.Written().size(), qsizetype{LastScanned});
    QVERIFY(s.window.startButton->isEnabled());
    QVERIFY(!s.window.cancelButton->isEnabled());

    emit s.window.foundTable->cellDoubleClicked(1, DetailColumn);
    QCOMPARE(s.taken, std::vector<std::int32_t>{SecondModule});

    // A second scan starts from empty tables.
    s.window.fromBox->setValue(SecondModule);
    s.window.toBox->setValue(SecondModule);
    QVERIFY(s.window.StartScan());
    QVERIFY(s.bench.clock.AdvanceUntil([&] { return s.ended.count() == 2; }, ScanLimit));
    QCOMPARE(ScanBench::Rows(s.window.foundTable), QStringList{QStringLiteral("5:1005")});
    QCOMPARE(s.window.oddTable->rowCount(), 0);
}

void tst_BusScanWindow::stopsPartWay_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("status");
    // The station on the line when 取消 comes is still heard.
    const QStringList both{QStringLiteral("3:1003"), QStringLiteral("5:1005")};
    const QString cancelled = QStringLiteral("扫描已取消: 找到 2 个模块, 1 个站应答异常。");
    QTest::newRow("cancel button") << "cancel" << both << cancelled;
    QTest::newRow("window closed") << "close window" << both << cancelled;
    QTest::newRow("port closed") << "close port" << QStringList{QStringLiteral("3:1003")}
                                 << QStringLiteral("扫描中止 (串口未打开): 找到 1 个模块, 1 个站应答异常。");
}

void tst_BusScanWindow::stopsPartWay()
{
    QFETCH(QString, stop);
    QFETCH(QStringList, found);
    QFETCH(QString, status);
    ScanBench s;
    s.window.show();
    QVERIFY(s.window.StartScan());
    QVERIFY(s.bench.clock.AdvanceUntil([&] { return s.bench.Written().size() == SecondModule; }, ScanLimit));
    if (stop == QLatin1String("cancel")) {
        s.window.cancelButton->click();
    } else if (stop == QLatin1String("close window")) {
        s.window.close();
    } else {
        // What the form does when its port is closed.
        s.bench.comm.CloseComm();
        s.bench.engine->AbandonAll(RequestError::PortClosed);
    }
    QVERIFY(s.Ended());
    QCOMPARE(ScanBench::Rows(s.window.foundTable), found);
    QCOMPARE(s.window.StatusText(), status);
    s.bench.clock.Advance(1min);
    QCOMPARE(s.bench.Written().size(), qsizetype{SecondModule});
    QVERIFY(s.window.startButton->isEnabled());
}

void tst_BusScanWindow::scanIsRefused_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("status");
    QTest::newRow("first above last") << SecondModule + 1 << int{SecondModule} << true
                                      << QStringLiteral("范围无效: 起始站 6 大于结束站 5。");
    QTest::newRow("port closed") << 1 << LastScanned << false
                                 << QStringLiteral("扫描没有开始: 串口未打开。");
}

void tst_BusScanWindow::scanIsRefused()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, portOpen);
    QFETCH(QString, status);
    ScanBench s;
    if (!portOpen)
        s.bench.comm.CloseComm();
    s.window.fromBox->setValue(first);
    s.window.toBox->setValue(last);
    s.window.startButton->click();
    s.bench.clock.Advance(1min);
    QCOMPARE(s.window.StatusText(), status);
    QVERIFY(s.bench.Written().isEmpty());
    QCOMPARE(s.window.foundTable->rowCount(), 0);
    QVERIFY(!s.window.Running());
    QVERIFY(s.window.startButton->isEnabled());
}

QTEST_MAIN(tst_BusScanWindow)
#include "tst_busscanwindow.moc"
