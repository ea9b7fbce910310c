// Continuous readings end to end: the menu shell and its readings window on
// the real serial layer against htx7520-sim, and the tool itself started from
// the command line with a log and killed. Every value in the log and on the
// chart is checked against the answers the simulator says it sent.
#include "busscanwindow.h"
#include "ccomm.h"
#include "frmmain.h"
#include "mainshell.h"
#include "readingschart.h"
#include "readingslog.h"
#include "readingssampler.h"
#include "readingswindow.h"
#include "showmessage.h"
#include "simulatorprocess.h"

#include <QComboBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int SampleTimeoutMs = 20000;
constexpr int ToolStartTimeoutMs = 30000;
constexpr int OpenChannel = 3;
constexpr int Station = 5;
constexpr int OpenSensorTenths = -2048;
constexpr int CellCount = 15;
constexpr int FirstValueCell = 3;
const QString StationText = QString::number(Station);

// One sample as the simulator answered it: eleven values in tenths, none for
// an open sensor.
using SentSample = std::array<std::optional<int>, ReadingsSample::ValueCount>;

int wordAt(const QStringList &answer, int position)
{
    const int raw = answer.value(position).toInt(nullptr, 16) * 256 + answer.value(position + 1).toInt(nullptr, 16);
    return raw >= 0x8000 ? raw - 0x10000 : raw;
}

std::optional<int> valueOf(int tenths)
{
    return tenths == OpenSensorTenths ? std::nullopt : std::optional<int>(tenths);
}

// The samples in the simulator's --verbose log: each read of the ten
// channels followed by a read of the cold junction, with their answers.
std::vector<SentSample> sentSamples(const QByteArray &log)
{
    static const QRegularExpression frame(QStringLiteral("^htx7520-sim: (in|out) +([0-9A-F ]+?)\\s*(\\(.*\\))?$"),
                                          QRegularExpression::MultilineOption);
    const QString channels = QStringLiteral("%1 03 00 28 00 0A").arg(Station, 2, 10, QLatin1Char('0'));
    const QString coldJunction = QStringLiteral("%1 03 00 20 00 01").arg(Station, 2, 10, QLatin1Char('0'));
    std::vector<SentSample> samples;
    SentSample pending;
    QString request;
    for (auto it = frame.globalMatch(QString::fromLocal8Bit(log)); it.hasNext();) {
        const auto match = it.next();
        const QString bytes = match.captured(2);
        if (match.captured(1) == QLatin1String("in")) {
            request = bytes;
            continue;
        }
        const QStringList answer = bytes.split(u' ', Qt::SkipEmptyParts);
        if (request.startsWith(channels)) {
            for (int channel = 0; channel < ReadingsSample::ChannelCount; ++channel)
                pending[channel] = valueOf(wordAt(answer, 3 + 2 * channel));
        } else if (request.startsWith(coldJunction)) {
            pending[ReadingsSample::ColdJunction] = valueOf(wordAt(answer, 3));
            samples.push_back(pending);
        }
    }
    return samples;
}

QString degrees(std::optional<int> tenths)
{
    return tenths ? QString::asprintf("%.1f", *tenths / 10.0) : QString();
}

QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// The log's rows, each checked against the sample the simulator sent in the
// same place; the file must be whole rows, each ending its line.
void compareLog(const QString &path, const std::vector<SentSample> &sent, int hardwareNumber)
{
    QStringList lines = logLines(path);
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.takeFirst(), ReadingsLog::HeaderRow());
    QCOMPARE(lines.takeLast(), QString()); // the last row ends its line
    QVERIFY2(qsizetype(sent.size()) >= lines.size(), qPrintable(QStringLiteral("%1 rows, %2 samples sent")
                                                                    .arg(lines.size())
                                                                    .arg(sent.size())));
    for (int row = 0; row < lines.size(); ++row) {
        const QStringList cells = lines[row].split(u',');
        QCOMPARE(cells.size(), CellCount);
        const QDateTime time = QDateTime::fromString(cells[0], Qt::ISODateWithMs);
        QVERIFY2(time.isValid() && cells[0].contains(u'.'), qPrintable(cells[0]));
        QCOMPARE(cells[1], StationText);
        QCOMPARE(cells[2], QString::number(hardwareNumber));
        for (int value = 0; value < ReadingsSample::ValueCount; ++value)
            QCOMPARE(cells[FirstValueCell + value], degrees(sent[row][value]));
        QCOMPARE(cells.last(), QStringLiteral("open sensor: CH%1").arg(OpenChannel));
    }
}

} // namespace

class tst_ReadingsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void logAndChartCarryTheModulesValues();
    void lostPortStopsTheReadings();
    void logSurvivesTheToolBeingKilled();
    void wholeLineFromTheScan();

private:
    MainShell &StartShell(const QStringList &simulatorOptions);
    ReadingsWindow &StartReadings(const QString &logPath);

    QTemporaryDir m_settings;
    QTemporaryDir m_files;
    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<MainShell> m_shell;
    std::vector<MessageRecord> m_messages;
};

void tst_ReadingsEndToEnd::initTestCase()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    SetMessageSink([this](const MessageRecord &record) { m_messages.push_back(record); });
}

void tst_ReadingsEndToEnd::cleanup()
{
    m_shell.reset();
    m_simulator.reset();
    m_messages.clear();
    qunsetenv("HTX7520_PORTS");
}

MainShell &tst_ReadingsEndToEnd::StartShell(const QStringList &simulatorOptions)
{
    m_simulator = std::make_unique<SimulatorProcess>();
    if (!m_simulator->Start(simulatorOptions + QStringList{QStringLiteral("--verbose")}))
        qFatal("htx7520-sim did not start");
    qputenv("HTX7520_PORTS", m_simulator->device.toLocal8Bit());
    m_shell = std::make_unique<MainShell>();
    frmMain *form = m_shell->Form();
    form->ComboPort->setCurrentIndex(form->ComboPort->findText(QStringLiteral("COM1")));
    form->Combt->setCurrentIndex(form->Combt->findText(QStringLiteral("9600")));
    form->cmdOpenPort->click();
    form->Slaveaddr->setText(StationText);
    return *m_shell;
}

ReadingsWindow &tst_ReadingsEndToEnd::StartReadings(const QString &logPath)
{
    ReadingsWindow *readings = m_shell->ShowReadings();
    readings->SetInterval(ReadingsSampler::ShortestInterval);
    if (!logPath.isEmpty())
        readings->SetLogFile(logPath, ReadingsLog::OpenMode::Append);
    readings->Start();
    return *readings;
}

void tst_ReadingsEndToEnd::logAndChartCarryTheModulesValues()
{
    MainShell &shell = StartShell({QStringLiteral("--address"), StationText, QStringLiteral("--open-sensor"),
                                   QString::number(OpenChannel)});
    QVERIFY(shell.Form()->Comm()->PortOpen());
    const QString logPath = m_files.filePath(QStringLiteral("readings.csv"));
    ReadingsWindow &readings = StartReadings(logPath);
    QVERIFY2(readings.Running(), qPrintable(readings.ProblemText()));
    QSignalSpy taken(readings.Sampler(), &ReadingsSampler::SampleTaken);
    QTRY_VERIFY_WITH_TIMEOUT(taken.count() >= 3, SampleTimeoutMs);

    // The form's own request takes its turn on the line meanwhile.
    shell.Form()->Command29->click();
    QTRY_COMPARE_WITH_TIMEOUT(shell.Form()->random_ID->text(), QStringLiteral("13579"), SampleTimeoutMs);
    const int later = taken.count() + 3;
    QTRY_VERIFY_WITH_TIMEOUT(taken.count() >= later, SampleTimeoutMs);
    readings.Pause();
    QVERIFY(!readings.Running());
    QVERIFY(readings.StatusText().contains(QStringLiteral("硬件编号 13579")));

    // Every sample taken was logged and charted with what the module sent.
    QTRY_VERIFY_WITH_TIMEOUT(qsizetype(sentSamples(m_simulator->err).size()) >= taken.count(), SampleTimeoutMs);
    const std::vector<SentSample> sent = sentSamples(m_simulator->err);
    compareLog(logPath, sent, 13579);
    QCOMPARE(logLines(logPath).size(), taken.count() + 2);
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        const auto points = readings.Chart()->TracePoints(value);
        // And the pause: a gap after the last sample.
        QCOMPARE(qsizetype(points.size()), taken.count() + 1);
        QVERIFY(std::isnan(points.back().second));
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            if (sent[i][value])
                QCOMPARE(points[i].second, *sent[i][value] / 10.0);
            else
                QVERIFY2(std::isnan(points[i].second), "an open sensor is a gap in its trace");
        }
    }
    QVERIFY2(m_messages.empty(), m_messages.empty() ? "" : qPrintable(m_messages.front().Text));
}

void tst_ReadingsEndToEnd::lostPortStopsTheReadings()
{
    MainShell &shell = StartShell({QStringLiteral("--address"), StationText});
    ReadingsWindow &readings = StartReadings({});
    QSignalSpy taken(readings.Sampler(), &ReadingsSampler::SampleTaken);
    QSignalSpy stopped(readings.Sampler(), &ReadingsSampler::Stopped);
    QTRY_VERIFY_WITH_TIMEOUT(taken.count() >= 2, SampleTimeoutMs);
    // The line goes away as an unplugged adapter does.
    QVERIFY(m_simulator->Command(QStringLiteral("fault hangup:60000")));
    QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty(), SampleTimeoutMs);
    QVERIFY(!readings.Running());
    QVERIFY(!shell.Form()->Comm()->PortOpen());
    QCOMPARE(readings.ProblemText(), QStringLiteral("连续采集已停止: 串口已断开"));
    QVERIFY(readings.startButton->isEnabled() && !readings.pauseButton->isEnabled());
    QVERIFY(!m_messages.empty()); // the form tells of the lost port as always
}

void tst_ReadingsEndToEnd::logSurvivesTheToolBeingKilled()
{
    SimulatorProcess simulator;
    QVERIFY(simulator.Start({QStringLiteral("--address"), StationText, QStringLiteral("--open-sensor"),
                             QString::number(OpenChannel), QStringLiteral("--verbose")}));
    QTemporaryDir home;
    const QString logPath = m_files.filePath(QStringLiteral("unattended.csv"));
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HTX7520_PORTS"), simulator.device);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(HTX_TOOL_PATH),
               {QStringLiteral("--log"), logPath, QStringLiteral("--port"), QStringLiteral("1"),
                QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--station"), StationText,
                QStringLiteral("--interval"), QStringLiteral("0.1")});
    QVERIFY(tool.waitForStarted());
    // Killed at a moment set by the line, not by the file: after so many
    // samples answered.
    constexpr int SamplesBeforeKill = 5;
    QTRY_VERIFY_WITH_TIMEOUT(qsizetype(sentSamples(simulator.err).size()) >= SamplesBeforeKill, ToolStartTimeoutMs);
    tool.kill(); // SIGKILL: no handler runs, nothing is flushed on the way out
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    // The simulator's account of what it answered until the line fell quiet.
    constexpr int QuietLineMs = 300;
    while (simulator.process.waitForReadyRead(QuietLineMs)) {
    }
    const std::vector<SentSample> sent = sentSamples(simulator.err);
    compareLog(logPath, sent, 13579);
    // Only the sample in flight may be lost: every answered sample before it
    // is in the file.
    const qsizetype rows = logLines(logPath).size() - 2;
    QVERIFY2(rows >= qsizetype(sent.size()) - 1,
             qPrintable(QStringLiteral("%1 rows, %2 samples answered").arg(rows).arg(sent.size())));
    // The log as the killed tool left it opens again, to its last whole row.
    ReadingsWindow saved(nullptr);
    QVERIFY2(saved.OpenSavedLog(logPath), qPrintable(saved.ProblemText()));
    QCOMPARE(qsizetype(saved.Chart()->SampleCount()), rows);
    QVERIFY(saved.StatusText().contains(QStringLiteral("硬件编号 13579")));
}

// Two modules and empty stations on one line: the scan finds the modules,
// the readings take them from it, the log has a row per sample and station
// with its hardware number, the form follows the station in 地址, and the
// log opens again with both stations.
void tst_ReadingsEndToEnd::wholeLineFromTheScan()
{
    MainShell &shell = StartShell({QStringLiteral("--module"), QStringLiteral("3:24680"), QStringLiteral("--module"),
                                   QStringLiteral("7:11111")});
    BusScanWindow *scan = shell.ShowBusScan();
    scan->fromBox->setValue(1);
    scan->toBox->setValue(8);
    QSignalSpy scanned(scan, &BusScanWindow::ScanEnded);
    QVERIFY(scan->StartScan());
    QVERIFY(scanned.wait(SampleTimeoutMs));
    QCOMPARE(scan->FoundStations().size(), std::size_t(2));

    shell.Form()->Slaveaddr->setText(QStringLiteral("7"));
    const QString logPath = m_files.filePath(QStringLiteral("line.csv"));
    ReadingsWindow *readings = shell.ShowReadings();
    readings->scanStationsButton->click();
    QCOMPARE(readings->stationsEdit->text(), QStringLiteral("3, 7"));
    readings->SetInterval(ReadingsSampler::ShortestInterval);
    readings->SetLogFile(logPath, ReadingsLog::OpenMode::Replace);
    QSignalSpy taken(readings->Sampler(), &ReadingsSampler::SampleTaken);
    readings->Start();
    QVERIFY2(readings->Running(), qPrintable(readings->ProblemText()));
    QTRY_VERIFY_WITH_TIMEOUT(taken.count() >= 6, SampleTimeoutMs);
    readings->Pause();

    const QStringList lines = logLines(logPath);
    const QStringList rows = lines.mid(1, lines.size() - 2); // the header; the last line end
    QCOMPARE(rows.size(), taken.count());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const QStringList cells = rows[row].split(u',');
        QCOMPARE(cells.size(), CellCount);
        QCOMPARE(cells[1], row % 2 == 0 ? QStringLiteral("3") : QStringLiteral("7"));
        QCOMPARE(cells[2], row % 2 == 0 ? QStringLiteral("24680") : QStringLiteral("11111"));
        QCOMPARE(cells.last(), QStringLiteral("ok"));
    }
    // 实时温度 shows station 7's latest sample, not station 3's.
    const ReadingsSample last = taken.last().at(0).value<ReadingsSample>();
    QCOMPARE(last.Station, 7);
    QCOMPARE(shell.Form()->PT_T[0]->text(), last.DegreesText(0));
    QCOMPARE(readings->Groups().Count(), 2);

    QString error;
    ReadingsWindow *saved = shell.OpenReadingsLog(logPath, &error);
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(saved->Groups().Count(), 2);
    QCOMPARE(saved->Groups().Label(1), QStringLiteral("站 7 · 硬件编号 11111"));
    QCOMPARE(saved->Chart()->SampleCount(0) + saved->Chart()->SampleCount(1), std::size_t(rows.size()));
    QVERIFY2(m_messages.empty(), m_messages.empty() ? "" : qPrintable(m_messages.front().Text));
}

QTEST_MAIN(tst_ReadingsEndToEnd)
#include "tst_readingsendtoend.moc"
