// htx7520-cli calibrate against the simulator playing two modules on one
// line: the offsets land at the calibrated module's own station and nowhere
// else, the CSV and PDF records name the module, a failing channel exits 1,
// and Ctrl+C ends the run saying what was written; the PDF writer is loaded
// from the program's own module, found where a build or an install puts it.
#include "cliprocess.h"
#include "simulatorprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Station addresses are kept as text because they go straight into command arguments. The
// simulator commands below spell the target out as "module 2", and one CSV check expects ",2,1,",
// so a new target station has to be changed there too.
const QString Neighbour = QStringLiteral("1");
const QString Target = QStringLiteral("2");
const QString TargetNumber = QStringLiteral("22222");

using CliProcess::Describe;
using CliProcess::RunTimeoutMs;

// Blocks until the program has ended, then hands back its exit status and both output streams.
// Only the module lookup test passes a program of its own.
CliResult cli(const QStringList &arguments, const QString &program = CliProcess::Path())
{
    QProcess process;
    // The tests compare message texts such as "Calibration cancelled", so the language must not
    // depend on the machine's locale.
    process.setProcessEnvironment(CliProcess::EnglishEnvironment());
    process.start(program, arguments);
    return CliProcess::Finish(process);
}

// A copy of the program in bin/ under ROOT, with its PDF module (if any) in
// FOLDER relative to bin/, as an installation lays them out.
QString installedCopy(const QString &root, const QString &folder)
{
    // Returns the path of the copied program, or an empty string when a folder or a copy could not
    // be made. QFile::copy neither creates folders nor overwrites, so mkpath comes first and ROOT
    // has to be fresh.
    const QDir bin(QDir(root).filePath(QStringLiteral("bin")));
    const QString program = bin.filePath(QFileInfo(CliProcess::Path()).fileName());
    if (!QDir().mkpath(bin.path()) || !QFile::copy(CliProcess::Path(), program))
        return {};
    // An empty folder leaves the module out on purpose: those are the "missing" rows of the lookup
    // test.
    if (!folder.isEmpty()) {
        const QDir place(QDir::cleanPath(bin.filePath(folder)));
        const QString module = place.filePath(QFileInfo(QStringLiteral(HTX_PDF_MODULE_PATH)).fileName());
        if (!QDir().mkpath(place.path()) || !QFile::copy(QStringLiteral(HTX_PDF_MODULE_PATH), module))
            return {};
    }
    return program;
}

// The offset a module holds on a channel, in degrees, as the command line
// reads it.
double offsetAt(const QString &device, const QString &station, int channel)
{
    const CliResult run = cli({QStringLiteral("get"), QStringLiteral("offset"), QStringLiteral("--channel"),
                               QString::number(channel), QStringLiteral("--port"), device, QStringLiteral("--station"),
                               station, QStringLiteral("--json")});
    const QJsonDocument json = QJsonDocument::fromJson(run.Out.toUtf8());
    // Takes either a list of rows or a single object. Output that is not JSON ends up as an empty
    // object here, not as an error.
    const QJsonValue row = json.isArray() ? json.array().first() : json.object();
    // -999 stands for a value that is missing or not a number. With the usual default of 0, a
    // failed read would look like the offset 0.0 that the calibration test expects.
    return row.toObject().value(QStringLiteral("value")).toDouble(-999);
}

// Output that is not a JSON array gives an empty array, so callers check the size before they look
// at a row.
QJsonArray rowsOf(const CliResult &run)
{
    return QJsonDocument::fromJson(run.Out.toUtf8()).array();
}

} // namespace

class tst_CalibrationEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void offsetsLandAtTheModulesOwnStation();
    void withoutConfirmNothingIsWritten();
    void failingChannelExitsOne();
    void interruptSaysWhatWasWritten();
    void lostPortExitsThree();
    void pdfModuleLookup_data();
    void pdfModuleLookup();

private:
    // The port and station options that end each command line. They need a running simulator, so
    // they must not be asked for once m_Simulator has been reset.
    QStringList At(const QString &station) const
    {
        return {QStringLiteral("--port"), m_Simulator->device, QStringLiteral("--station"), station};
    }
    void SetOffset(const QString &station, int channel, const QString &degrees);
    // calibrate at the target with --verbose, on readings that never
    // settle; true once its first offset read shows on standard error (in
    // *told by then): the run is under way, its signal handling set up
    // before the port opened.
    bool StartUnsettledRun(QProcess &process, const QString &channels, QByteArray *told);

    // Owns the child process: resetting it ends the simulator, which is also how the lost port is
    // played.
    std::unique_ptr<SimulatorProcess> m_Simulator;
};

// Each test function, and each data row, gets a new simulator, so offsets and faults set by one
// never reach the next.
void tst_CalibrationEndToEnd::init()
{
    m_Simulator = std::make_unique<SimulatorProcess>();
    QVERIFY(m_Simulator->Start({QStringLiteral("--module"), Neighbour + QStringLiteral(":11111"),
                                QStringLiteral("--module"), Target + u':' + TargetNumber}));
    // 250 is 25.0 °C in tenths. With a reference of 25, the right offset is therefore 0.0 whatever
    // offset a test sets beforehand.
    for (int channel = 1; channel <= 3; ++channel)
        QVERIFY(m_Simulator->Command(QStringLiteral("hold %1 250").arg(channel)));
}

void tst_CalibrationEndToEnd::cleanup()
{
    // Does nothing when the test has already taken the simulator away itself.
    m_Simulator.reset();
}

// Goes through the program's own set command. A failure here is recorded against the running test
// but only leaves this helper; the caller goes on with its next line.
void tst_CalibrationEndToEnd::SetOffset(const QString &station, int channel, const QString &degrees)
{
    const CliResult run = cli(QStringList{QStringLiteral("set"), QStringLiteral("offset"), degrees, QStringLiteral("--channel"),
                                          QString::number(channel)}
                              + At(station));
    QVERIFY2(run.Status == 0, qPrintable(Describe(run)));
}

bool tst_CalibrationEndToEnd::StartUnsettledRun(QProcess &process, const QString &channels, QByteArray *told)
{
    // The noise is put on channel 1 of the target, so `channels` has to include channel 1 for the
    // run to stay unsettled.
    if (!m_Simulator->Command(QStringLiteral("module 2 noise 1 30")))
        return false;
    process.setProcessEnvironment(CliProcess::EnglishEnvironment());
    process.start(CliProcess::Path(), QStringList{QStringLiteral("calibrate"), QStringLiteral("--reference"),
                                                  QStringLiteral("25"), QStringLiteral("--channels"), channels,
                                                  QStringLiteral("--confirm"), QStringLiteral("--verbose")}
                                          + At(Target));
    // 03 is the read function and 02 F8 the register of the CH1 offset. Each read drains the pipe
    // and the text may arrive in pieces, so the pieces are gathered in *told and the whole is
    // searched each time.
    return process.waitForStarted()
        && QTest::qWaitFor([&] { return (*told += process.readAllStandardError()).contains("03 02 F8"); }, RunTimeoutMs);
}

void tst_CalibrationEndToEnd::offsetsLandAtTheModulesOwnStation()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed; scripts/install-deps.sh test installs it");
    // The offsets differ so that a mix-up of stations or channels shows. The neighbour's 0.5 has
    // to survive the run on the target.
    SetOffset(Neighbour, 1, QStringLiteral("0.5"));
    SetOffset(Target, 1, QStringLiteral("-1.5"));
    SetOffset(Target, 2, QStringLiteral("0.8"));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("record.csv"));
    const QString pdf = dir.filePath(QStringLiteral("record.pdf"));

    const CliResult run = cli(QStringList{QStringLiteral("calibrate"), QStringLiteral("--reference"), QStringLiteral("25,25.0"),
                                          QStringLiteral("--channels"), QStringLiteral("1,2"), QStringLiteral("--confirm"),
                                          QStringLiteral("--record"), csv, QStringLiteral("--pdf"), pdf,
                                          QStringLiteral("--technician"), QStringLiteral("Wang Fang"), QStringLiteral("--json")}
                              + At(Target));
    QVERIFY2(run.Status == 0, qPrintable(Describe(run)));
    const QJsonArray rows = rowsOf(run);
    QCOMPARE(rows.size(), 2);
    for (const QJsonValue &row : rows) {
        QCOMPARE(row[QStringLiteral("result")].toString(), QStringLiteral("pass"));
        QVERIFY(std::abs(row[QStringLiteral("as_left_error")].toDouble()) <= 0.1);
    }
    // Read back with separate get commands, so the check rests on what the modules hold and not on
    // the report of calibrate. For channel 1, the offset -1.5 makes 25.0 read as 23.5, and -1.5 -
    // (23.5 - 25.0) = 0.0.
    QCOMPARE(offsetAt(m_Simulator->device, Target, 1), 0.0);
    QCOMPARE(offsetAt(m_Simulator->device, Target, 2), 0.0);
    QCOMPARE(offsetAt(m_Simulator->device, Neighbour, 1), 0.5);

    QFile record(csv);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // A header and one line for each of the two channels; the empty piece behind the last newline
    // is dropped by the split.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].startsWith(TargetNumber + QStringLiteral(",2,1,")), qPrintable(lines[1]));
    // Channel 2 goes from its old offset 0.8 to 0.0, and "yes" says that it was written.
    QVERIFY2(lines[2].contains(QStringLiteral(",0.8,0.0,yes,")), qPrintable(lines[2]));

    QProcess text;
    // The "-" sends the extracted text to standard output. Text inside a PDF is usually
    // compressed, so searching the file's raw bytes would not do.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(RunTimeoutMs));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("Calibration record")), qPrintable(printed));
    QVERIFY2(printed.contains(TargetNumber), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("Wang Fang")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("2 channels passed")), qPrintable(printed));
}

void tst_CalibrationEndToEnd::withoutConfirmNothingIsWritten()
{
    SetOffset(Target, 3, QStringLiteral("1.2"));

    const CliResult run = cli(QStringList{QStringLiteral("calibrate"), QStringLiteral("--reference"), QStringLiteral("25"),
                                          QStringLiteral("--channels"), QStringLiteral("3"), QStringLiteral("--csv")}
                              + At(Target));
    QVERIFY2(run.Status == 0, qPrintable(Describe(run)));
    const QStringList lines = run.Out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The offset 1.2 makes 25.0 read as 26.2, so the proposed offset is 1.2 - (26.2 - 25.0) = 0.0.
    // Without --confirm the line says "no" and ends in "measured" instead of a pass.
    QVERIFY2(lines[1].startsWith(QStringLiteral("CH3,25.0,26.2,0.0,1.2,1.2,0.0,no,,,measured")), qPrintable(lines[1]));
    QVERIFY2(run.Err.contains(QStringLiteral("--confirm")), qPrintable(Describe(run)));
    // The module still holds the old offset, although the table proposes a new one.
    QCOMPARE(offsetAt(m_Simulator->device, Target, 3), 1.2);
}

void tst_CalibrationEndToEnd::failingChannelExitsOne()
{
    // Only channel 3 fails. Channel 1 has to pass in the same run, which shows that one bad
    // channel neither hides nor spoils the other's result.
    QVERIFY(m_Simulator->Command(QStringLiteral("module 2 open-sensor 3")));

    const CliResult run = cli(QStringList{QStringLiteral("calibrate"), QStringLiteral("--reference"), QStringLiteral("25"),
                                          QStringLiteral("--channels"), QStringLiteral("1,3"), QStringLiteral("--confirm"),
                                          QStringLiteral("--json")}
                              + At(Target));
    QVERIFY2(run.Status == 1, qPrintable(Describe(run)));
    const QJsonArray rows = rowsOf(run);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][QStringLiteral("result")].toString(), QStringLiteral("pass"));
    QCOMPARE(rows[1][QStringLiteral("result")].toString(), QStringLiteral("fail"));
    QVERIFY2(rows[1][QStringLiteral("reason")].toString().contains(QStringLiteral("open")), qPrintable(Describe(run)));
}

// A reading that never settles keeps the run in its as-found stage: SIGINT
// ends it there, with the table so far, nothing written and the status a
// shell expects of a program that signal ended.
void tst_CalibrationEndToEnd::interruptSaysWhatWasWritten()
{
    QProcess process;
    QByteArray told;
    QVERIFY2(StartUnsettledRun(process, QStringLiteral("1,2"), &told), told.constData());
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    CliResult run = CliProcess::Finish(process);
    // StartUnsettledRun has already taken this part from the pipe; put back in front, it makes the
    // error output whole again for the checks and the failure text.
    run.Err.prepend(QString::fromUtf8(told));
    QVERIFY2(run.Status == 128 + SIGINT, qPrintable(Describe(run)));
    // The run was started with --confirm, so nothing was written because of the stage it had
    // reached, not because permission was lacking.
    QVERIFY2(run.Err.contains(QStringLiteral("Calibration cancelled; no offset was written.")), qPrintable(Describe(run)));
    QVERIFY2(run.Out.contains(QStringLiteral("CH1")), qPrintable(Describe(run)));
}

// The simulator goes away mid-run (an unplugged adapter): the run ends with
// the port's exit status and the table so far.
void tst_CalibrationEndToEnd::lostPortExitsThree()
{
    QProcess process;
    QByteArray told;
    QVERIFY2(StartUnsettledRun(process, QStringLiteral("1"), &told), told.constData());
    // Ends the simulator while calibrate still has its port open. The program's path and arguments
    // were settled before, so nothing below needs the simulator.
    m_Simulator.reset();
    const CliResult run = CliProcess::Finish(process);
    QVERIFY2(run.Status == 3, qPrintable(Describe(run)));
    QVERIFY2(run.Out.contains(QStringLiteral("CH1")), qPrintable(Describe(run)));
}

void tst_CalibrationEndToEnd::pdfModuleLookup_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("status");
    // The folder is relative to bin/, so "." puts the module right next to the program.
    QTest::newRow("beside the program") << QStringLiteral(".") << QStringLiteral("--pdf") << 0;
    QTest::newRow("installed library folder") << QStringLiteral(HTX_PDF_MODULE_INSTALL_DIR) << QStringLiteral("--pdf") << 0;
    QTest::newRow("single-dash option") << QStringLiteral(".") << QStringLiteral("-pdf") << 0;
    // Status 2 sets a missing writer apart from a failed channel (1) and a lost port (3).
    QTest::newRow("missing") << QString() << QStringLiteral("--pdf") << 2;
    QTest::newRow("missing, single-dash option") << QString() << QStringLiteral("-pdf") << 2;
}

// Without its module the command line cannot write the record: it says so
// and stops before the first request, instead of measuring for minutes and
// then losing the record.
void tst_CalibrationEndToEnd::pdfModuleLookup()
{
    QFETCH(QString, folder);
    QFETCH(QString, option);
    QFETCH(int, status);
    QTemporaryDir dir;
    // A copy is run so that the data row alone decides where the module lies in relation to the
    // program.
    const QString program = installedCopy(dir.path(), folder);
    QVERIFY(!program.isEmpty());
    const QString pdf = dir.filePath(QStringLiteral("record.pdf"));

    // Two samples keep the measurement short. --verbose matters for the missing rows: it makes
    // requests show on standard error, so the absence of "sent:" there means that none went out.
    const CliResult run = cli(QStringList{QStringLiteral("calibrate"), QStringLiteral("--reference"), QStringLiteral("25"),
                                    QStringLiteral("--channels"), QStringLiteral("1"), QStringLiteral("--samples"),
                                    QStringLiteral("2"), QStringLiteral("--verbose"), option, pdf}
                            + At(Target),
                        program);
    QVERIFY2(run.Status == status, qPrintable(Describe(run)));
    QFile record(pdf);
    if (status == 0) {
        QVERIFY2(record.open(QIODevice::ReadOnly), qPrintable(Describe(run)));
        // A PDF file begins with these four bytes, so an empty or foreign file does not pass.
        QCOMPARE(record.read(4), QByteArray("%PDF"));
        return;
    }
    QVERIFY(!record.exists());
    QVERIFY2(run.Err.contains(QStringLiteral("the PDF writer is missing")), qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains(QStringLiteral("Nothing was measured.")), qPrintable(Describe(run)));
    QVERIFY2(!run.Err.contains(QStringLiteral("sent:")), qPrintable(Describe(run)));
    QVERIFY2(run.Out.isEmpty(), qPrintable(Describe(run)));
}

// No test here opens a window, so a core application is enough and no display is needed; its event
// loop still serves the wait in StartUnsettledRun.
QTEST_GUILESS_MAIN(tst_CalibrationEndToEnd)
#include "tst_calibrationendtoend.moc"
