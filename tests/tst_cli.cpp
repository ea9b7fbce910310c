// htx7520-cli as scripts run it: a child process against htx7520-sim on a
// pseudo-terminal, and against pymodbus's serial server, a Modbus slave
// written by others, so that the registers the program reads and writes are
// the module's and not only the simulator's idea of them.
#include "cliprocess.h"
#include "fulldisk.h"
#include "hostileserver.h"
#include "simulatorprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

// More lines than this are waited for in the log file: the header is one of them, so at least
// three samples have been written by then.
constexpr int LogRowsWanted = 3;
// Not 1, the station the program uses when --station is left out
// (profileApplyRestartsAtTheNewSettings relies on that), so a command meant for the shared
// simulator has to name its station.
constexpr std::int32_t SimulatorStation = 3;
// The number a simulated module reports unless it is started with another, as in "5:777". Some
// expected texts hold it written out, as 13579 or as the bytes 35 0B, and have to change along
// with it.
constexpr int FactoryHardwareNumber = 13579;
// In °C. It is wider than the simulator's drift of a few tenths, yet narrow enough to tell a value
// that was set, such as 12.3, from the factory's 23.6.
constexpr double DriftLimit = 1.0;
// Put into argument lists where the device path belongs and replaced when the row runs, because
// interruptedWorkIsAccountedFor starts its simulator only then. The replacement works inside any
// argument, so a row must not use this word in capitals for anything else.
const QString Device = QStringLiteral("DEVICE");
// Given by full path so that PATH does not choose the interpreter. The probe in pymodbusInstalled
// and the server in ModbusPeer have to run the same one, or the probe would say nothing about the
// server.
const QString PythonPath = QStringLiteral("/usr/bin/python3");

using CliProcess::Describe;
using CliProcess::RunTimeoutMs;

// The program with its arguments, DEVICE replaced by the device; extra
// environment as NAME=VALUE.
CliResult runCli(QStringList arguments, const QString &device, const QStringList &environment = {},
                 const QString &workingDirectory = {})
{
    // The list is a copy, so the caller's own stays as it was. Callers that have put the path into
    // their arguments already pass an empty device, and their lists must not hold DEVICE any more.
    arguments.replaceInStrings(Device, device);
    return CliProcess::Run(arguments, CliProcess::Environment(environment), workingDirectory);
}

QJsonDocument json(const CliResult &r)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.Out.toUtf8(), &error);
    // Bad JSON is only warned of here. The caller gets a null document, whose lookups give 0 or an
    // empty text or array, so its own comparison fails while the test log shows what the program
    // really printed.
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(r.Out));
    return document;
}

// The rows of `read --json` by channel name.
QHash<QString, QJsonObject> readingsByChannel(const QJsonDocument &document)
{
    // Keyed by name, so a channel listed twice would count once and the size is the number of
    // different channels. A channel that is missing reads as 0 °C, which is further from the
    // temperatures the tests set than DriftLimit allows.
    QHash<QString, QJsonObject> rows;
    for (const QJsonValue &row : document.array())
        rows.insert(row[QStringLiteral("channel")].toString(), row.toObject());
    return rows;
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: inside a
// helper it would leave only the helper, and the test would run on. The argument stands in it
// twice, once for the status and once for the message.
#define QVERIFY_RUN(result, status) QVERIFY2((result).Status == (status), qPrintable(Describe(result)))

// The program as a shell with job control starts a command: in a process
// group of its own, which Ctrl+C (SIGINT) or a kill of the job reaches as a
// whole. Its output is gathered as it comes.
class CliJob
{
public:
    // Everything is set up before start(): the group has to be in place when the program begins,
    // and the two connections have to exist when its first output comes.
    explicit CliJob(const QStringList &arguments, const QStringList &environment = {})
    {
        process.setProcessEnvironment(CliProcess::Environment(environment));
        // Runs in the child between fork and exec. setpgid(0, 0) makes the child the leader of a
        // new group whose number is its own process id, which is why Signal can address the group
        // as the negative id. Without it the child would stay in the test's group.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, [this] { err += process.readAllStandardError(); });
        process.start(CliProcess::Path(), arguments);
    }
    ~CliJob()
    {
        // The process has to end here, while out and err still exist: they are declared after it
        // and so are destroyed before it, and the connected lambdas append to them for as long as
        // the process can deliver output.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // True once standard error holds text; false when the program ended
    // first or it never came.
    bool WaitForError(const QByteArray &text)
    {
        // qWaitFor keeps the event loop running, which is what lets the lambdas fill err
        // meanwhile. The wait also stops when the program ends, so as not to sit out the whole
        // time-out; the second look at err then tells the two reasons apart.
        return QTest::qWaitFor([&] { return err.contains(text) || process.state() == QProcess::NotRunning; }, RunTimeoutMs)
            && err.contains(text);
    }

    // The signal to the job's process group, and how the program ended.
    CliResult Signal(int number)
    {
        CliResult result;
        // A job that ended already has no group; kill(0) would reach ours.
        if (process.processId() <= 0) {
            result.Err = QStringLiteral("ended before the signal: ") + QString::fromUtf8(err);
            return result;
        }
        ::kill(-static_cast<pid_t>(process.processId()), number);
        // A program that the signal itself killed counts as CrashExit and is reported as a
        // failure. So a status such as 130 can only come from a program that caught the signal and
        // then returned that number by itself.
        if (!process.waitForFinished(RunTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
            result.Err = QStringLiteral("did not end by itself: ") + QString::fromUtf8(err);
            return result;
        }
        // Takes what the process wrote last and no signal has delivered yet, so that Out and Err
        // are complete before the caller looks at them.
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        result.Status = process.exitCode();
        result.Out = QString::fromUtf8(out);
        result.Err = QString::fromUtf8(err);
        return result;
    }

    QProcess process;
    QByteArray out;
    QByteArray err;
};

// Output a script can still read: JSON that parses, or CSV rows all as wide
// as the header (none cut short).
bool wholeOutput(const QString &out, const QString &format)
{
    // Empty text does not parse as JSON and gives false here, so a caller that allows a run
    // without output has to ask for that first, as interruptedWorkIsAccountedFor does.
    if (format == QLatin1String("--json")) {
        QJsonParseError error;
        QJsonDocument::fromJson(out.toUtf8(), &error);
        return error.error == QJsonParseError::NoError;
    }
    // Text that ends in a newline leaves an empty last item: "a,b\n1,2\n" gives "a,b", "1,2" and
    // an empty one. If the last item holds anything, the final row was cut off before its newline.
    const QStringList rows = out.split(u'\n');
    if (rows.isEmpty() || !rows.last().isEmpty())
        return false;
    // Commas are counted without regard to quotes, so a comma inside a quoted value would count as
    // one more column. The range below stops one before the end to leave out the empty item after
    // the last newline.
    const qsizetype columns = rows.first().count(u',');
    return std::all_of(rows.begin(), rows.end() - 1, [&](const QString &row) { return row.count(u',') == columns; });
}

// Replaces a file that exists already. A failed check marks the test as failed but returns only
// from this helper, not from the test that called it. The file is closed, and with that flushed,
// when the QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// pymodbus's serial server with holding registers, and a way to look at
// them.
class ModbusPeer
{
public:
    ~ModbusPeer()
    {
        // The server has no command to end it here, so it is killed. Waiting afterwards collects
        // the process before the QProcess member is destroyed.
        process.kill();
        process.waitForFinished();
    }

    bool Start(const QStringList &arguments)
    {
        // Connected before the start so that the ready line cannot be missed. Everything the
        // server prints is kept in out, and Register searches its answers there as well.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { out += process.readAllStandardOutput(); });
        // The server's standard error goes straight to that of the test: a Python traceback shows
        // in the test log and cannot get between the answers gathered in out.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(PythonPath, QStringList{QStringLiteral(HTX_MODBUS_PEER)} + arguments);
        static const QRegularExpression ready(QStringLiteral("modbuspeer: ready on (\\S+)"));
        // True both when the ready line has come and when the server ended early. In the second
        // case the pattern does not match, the captured device is empty and Start returns false,
        // just as it does after a time-out.
        const bool ended = QTest::qWaitFor(
            [&] { return ready.match(QString::fromUtf8(out)).hasMatch() || process.state() == QProcess::NotRunning; },
            SimulatorProcess::StartTimeoutMs);
        device = ended ? ready.match(QString::fromUtf8(out)).captured(1) : QString();
        return !device.isEmpty();
    }

    // The register's value, as an unsigned word; -1 when the peer does not
    // tell.
    int Register(int address)
    {
        // The space after the number belongs to what is searched for: without it, asking for
        // register 76 would also be satisfied by an answer about register 762.
        const QByteArray answer = "modbuspeer: " + QByteArray::number(address) + ' ';
        // Only output from here on counts. A register can be asked for twice, as Offset3 is, and
        // without this mark the second call would find the first answer, 7, again instead of the
        // new value.
        const qsizetype from = out.size();
        process.write("get " + QByteArray::number(address) + '\n');
        // Waits for the whole line, since the number may come in pieces. While the answer is not
        // there, the inner indexOf gives -1, and a search from -1 starts at the last byte, where
        // the newline of an earlier line may stand; the second condition rules that case out.
        if (!QTest::qWaitFor([&] { return out.indexOf('\n', out.indexOf(answer, from)) >= 0 && out.indexOf(answer, from) >= 0; },
                             SimulatorProcess::CommandTimeoutMs))
            return -1;
        // The value stands between the prefix and the newline: "modbuspeer: 762 7" followed by a
        // newline gives 7.
        const qsizetype at = out.indexOf(answer, from) + answer.size();
        return out.mid(at, out.indexOf('\n', at) - at).toInt();
    }

    QProcess process;
    QByteArray out;
    QString device;
};

bool pymodbusInstalled()
{
    QProcess probe;
    // The exit code is 0 only if both imports succeed. If the interpreter itself is missing, the
    // process never starts, waitForFinished gives false and the tests with the peer are skipped as
    // well.
    probe.start(PythonPath, {QStringLiteral("-c"), QStringLiteral("import pymodbus.server, serial")});
    return probe.waitForFinished() && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first, and calls a
// slot once for each row of the slot that has its name with _data added. Tests that move a
// module's station, change its line settings or give it a fault start simulators of their own, so
// that the shared one stays at station 3 and 9600 baud for those that follow.
class tst_Cli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitStatusAndMessage_data();
    void exitStatusAndMessage();
    void jsonHoldsTheSimulatorsValues();
    void profileCarriesAModuleToAnother();
    void profileApplyRestartsAtTheNewSettings();
    void scanListsTheModules();
    void logEndsCleanlyOnSignal();
    void searchFindsTheModule();
    void independentModbusPeer_data();
    void independentModbusPeer();
    void deviceServerOverTcp();
    void gatewayOverModbusTcp();
    void stationZeroReachesEveryModule();
    void serverThatClosesAtOnceIsSaid_data();
    void serverThatClosesAtOnceIsSaid();
    void logOnAFullDiskEndsInAWholeRow();
    void interruptedWorkIsAccountedFor_data();
    void interruptedWorkIsAccountedFor();
    void oneDeviceOneOwner();

private:
    // Started in initTestCase and used by several tests one after another. What a test sets on it,
    // such as a channel's offset, is still there for the next.
    std::unique_ptr<SimulatorProcess> m_Simulator;
    // Holds the files of all tests and is removed with the test object. Some files are used by
    // more than one test, offsets.json for one, so new tests need names of their own.
    QTemporaryDir m_Dir;
};

// A check that fails here ends the whole run, since Qt Test calls no test function after a failed
// initTestCase. The tests may therefore take the simulator, the folder and both files as given.
void tst_Cli::initTestCase()
{
    m_Simulator = std::make_unique<SimulatorProcess>();
    QVERIFY(m_Simulator->Start({QStringLiteral("--address"), QString::number(SimulatorStation)}));
    QVERIFY(m_Dir.isValid());
    // Two rows of exitStatusAndMessage need this file to exist with text that is no readings log:
    // one tries to log into it, the other to save a profile over it, and both have to be refused.
    writeFile(m_Dir.filePath(QStringLiteral("kept.csv")), "a log of another program\n");
    // Ten offsets and nothing else. The rows that choose only input types depend on that lack, and
    // the interrupted profile commands depend on ten values being enough work to be caught half
    // done.
    writeFile(m_Dir.filePath(QStringLiteral("offsets.json")),
              R"({"format": "htx7520-profile", "version": 1, "offsets": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1]})");
}

void tst_Cli::exitStatusAndMessage_data()
{
    // The columns out and err hold pieces that have to occur in the output, not the whole of it.
    // The status follows one scheme: 0 for work done, 1 for work that failed or a module that did
    // not answer, 2 for a request refused as it was given, 3 for a port that cannot be used.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QStringList at{QStringLiteral("--port"), Device, QStringLiteral("--station"), QString::number(SimulatorStation)};
    // The command is split at its spaces before DIR/ and DEVICE are replaced, so the folder and
    // the device may have spaces in their paths, while a value written in the command itself may
    // not.
    const auto args = [&](const QString &command) { return command.split(u' ') + at; };

    QTest::newRow("read") << args(QStringLiteral("read")) << 0 << "CJ" << "";
    QTest::newRow("get parity") << args(QStringLiteral("get parity")) << 0 << "none" << "";
    QTest::newRow("id as CSV") << args(QStringLiteral("id --csv")) << 0 << "station,hardware_number\n3,13579\n" << "";
    QTest::newRow("wrong station") << QStringList{QStringLiteral("id"), QStringLiteral("--port"), Device,
                                                  QStringLiteral("--station"), QStringLiteral("9")}
                                   << 1 << "" << "Station 9 did not answer";
    // Values the module should not hold are refused before anything is sent,
    // with the module's range.
    QTest::newRow("offset 100") << args(QStringLiteral("set offset 100 --channel 1")) << 2 << ""
                                << "CH1 offset: 100.0 °C is outside the module's range -12.8 to 12.7 °C.";
    // One step of a tenth below the lower end, where a limit that is off by one would show. The
    // upper end is tried in profileCarriesAModuleToAnother, which has 12.7 accepted.
    QTest::newRow("offset -12.9") << args(QStringLiteral("set offset -12.9 --channel 1")) << 2 << ""
                                  << "-12.9 °C is outside the module's range -12.8 to 12.7 °C";
    // 11 lies between numbers that are input types, 0 for PT100 and 16 for K, so a check of the
    // lowest and highest number alone would let it through.
    QTest::newRow("input type 11") << args(QStringLiteral("set input-type 11 --channel 1")) << 2 << ""
                                   << "CH1 input type: 11 is not a value of the module (PT100 (0),";
    QTest::newRow("new station 248") << args(QStringLiteral("set station 248 --confirm")) << 2 << ""
                                     << "Station address: 248 is outside the module's range 1 to 247.";
    // The range differs from that of the row above: a request may go to station 0, which every
    // module on the line takes, but a module cannot have 0 as its own address.
    QTest::newRow("request to station 248") << QStringList{QStringLiteral("read"), QStringLiteral("--port"), Device,
                                                           QStringLiteral("--station"), QStringLiteral("248")}
                                            << 2 << "" << "--station: '248' is not 0 to 247.";
    // What counts here is the way back: once the module has restarted at this rate, no command
    // from the PC's own port could reach it to undo the change. deviceServerOverTcp uses the same
    // 43000 without a refusal, since there the PC's port does not set the rate.
    QTest::newRow("rate the PC cannot use") << args(QStringLiteral("set baud 43000 --confirm")) << 2 << ""
                                            << "the PC's port cannot use 43000 baud: after its next restart the "
                                               "module is out of the PC's reach. Add --force";
    QTest::newRow("56000 on a profile's line") << args(QStringLiteral("set baud 56000 --confirm")) << 2 << ""
                                               << "cannot use 56000 baud";
    // The opposite case, a command to station 0 without --all-modules, is in
    // stationZeroReachesEveryModule.
    QTest::newRow("every module at a module's station") << args(QStringLiteral("set baud 9600 --all-modules")) << 2
                                                        << "" << "--all-modules goes only with --station 0";
    QTest::newRow("no such device") << QStringList{QStringLiteral("read"), QStringLiteral("--port"),
                                                   QStringLiteral("/dev/htx7520-none")}
                                    << 3 << "" << "/dev/htx7520-none does not exist";
    // COM with a number is a place in the program's list of ports and not a path, so the sentence
    // differs from that for a device file that does not exist.
    QTest::newRow("no such COM number") << QStringList{QStringLiteral("read"), QStringLiteral("--port"),
                                                       QStringLiteral("COM42")}
                                        << 3 << "" << "There is no port COM42";
    // An address that is badly written counts as a port that cannot be opened, status 3, and not
    // as a usage error.
    QTest::newRow("device server without its TCP port")
        << QStringList{QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("tcp://127.0.0.1")} << 3 << ""
        << "tcp://127.0.0.1 cannot be opened: the network address is not valid";
    QTest::newRow("no port") << QStringList{QStringLiteral("read")} << 2 << "" << "--port is needed";
    QTest::newRow("rate not the module's") << args(QStringLiteral("read --baud 14400")) << 2 << "" << "--baud: '14400'";
    QTest::newRow("1.5 stop bits on a PC") << args(QStringLiteral("read --stop 1.5")) << 2 << "" << "1.5 stop bits";
    QTest::newRow("network allowance") << args(QStringLiteral("id --timeout 800")) << 0 << "13579" << "";
    // Digits at the start are not enough: the value has to be a number as a whole, or "1s" would
    // pass as one millisecond.
    QTest::newRow("allowance not a number") << args(QStringLiteral("read --timeout 1s")) << 2 << ""
                                            << "--timeout: '1s' is not 0 to 60000 ms.";
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 2 << "" << "not a command";
    // --channel belongs to other commands, such as set and get. Options are checked for the
    // command they are given to, so one that would have no effect is refused instead of being
    // passed over.
    QTest::newRow("unknown option") << args(QStringLiteral("read --channel 1")) << 2 << "" << "channel";
    QTest::newRow("offset without channel") << args(QStringLiteral("set offset 1.5")) << 2 << "" << "needs --channel";
    // The module keeps offsets as whole tenths, 0.7 as 7 for example, so 0.25 has no register
    // value of its own. It is refused and not rounded without a word.
    QTest::newRow("offset in hundredths") << args(QStringLiteral("set offset 0.25 --channel 1")) << 2 << ""
                                          << "at most one decimal";
    QTest::newRow("unknown input type") << args(QStringLiteral("set input-type PT99 --channel 1")) << 2 << ""
                                        << "not an input type";
    QTest::newRow("station without confirm") << args(QStringLiteral("set station 5")) << 2 << "" << "--confirm";
    // none.json need not exist for this row or the next: the sentences looked for are about the
    // options, which are judged before the file matters.
    QTest::newRow("apply line without confirm") << args(QStringLiteral("profile apply none.json --groups line")) << 2
                                                << "" << "answers only at the new station address and line settings";
    QTest::newRow("restart without station or line") << args(QStringLiteral("profile apply none.json --restart")) << 2
                                                     << "" << "--restart goes with --groups station or line";
    QTest::newRow("not a profile") << args(QStringLiteral("profile verify none.json")) << 2 << ""
                                   << "none.json is not a profile";
    // Ends with --interval on purpose: each row that uses the list has to begin with the
    // interval's value.
    const QStringList log{QStringLiteral("log"), QStringLiteral("--csv"), QStringLiteral("never.csv"), QStringLiteral("--port"),
                          Device, QStringLiteral("--interval")};
    QTest::newRow("log 1e20 s") << log + QStringList{QStringLiteral("1"), QStringLiteral("--duration"), QStringLiteral("1e20")}
                                << 2 << "" << "--duration: '1e20' is not a number of seconds from 0.001 to 31622400.";
    // 2592000 seconds are thirty days. logEndsCleanlyOnSignal gives the same number as a duration
    // and has it accepted; only an interval stops at an hour.
    QTest::newRow("interval beyond an hour") << log + QStringList{QStringLiteral("2592000")} << 2 << ""
                                             << "--interval: '2592000' is not a number of seconds from 0.1 to 3600.";
    QTest::newRow("help of a command") << QStringList{QStringLiteral("scan"), QStringLiteral("--help")} << 0
                                       << "--from N" << "";

    // An option without its value is a usage error; it never takes the next
    // option as its value.
    QTest::newRow("option at the end without its value") << QStringList{QStringLiteral("read"), QStringLiteral("--port")}
                                                         << 2 << "" << "read: --port needs a value.";
    // args() adds --port directly behind the command, so --baud is followed by another option here
    // and not by the end of the line.
    QTest::newRow("option where a value belongs") << args(QStringLiteral("read --baud")) << 2 << ""
                                                  << "--baud needs a value.";
    // Frames on one line each, named in English.
    QTest::newRow("verbose frames") << args(QStringLiteral("id --verbose")) << 0 << "13579"
                                    << "\nreceived: 03 03 02 35 0B";
    // Failed samples are in the log and in the exit status.
    QTest::newRow("log with failed samples")
        << QStringList{QStringLiteral("log"), QStringLiteral("--csv"), QStringLiteral("DIR/failed.csv"), QStringLiteral("--port"),
                       Device, QStringLiteral("--station"), QStringLiteral("9"), QStringLiteral("--interval"),
                       QStringLiteral("0.1"), QStringLiteral("--duration"), QStringLiteral("4")}
        << 1 << "" << "samples failed, the first at ";
    // A duration that ends before the first sample has logged nothing.
    QTest::newRow("log that ends before its first sample")
        << QStringList{QStringLiteral("log"), QStringLiteral("--csv"), QStringLiteral("DIR/none-taken.csv"),
                       QStringLiteral("--port"), Device, QStringLiteral("--station"), QString::number(SimulatorStation),
                       QStringLiteral("--interval"), QStringLiteral("1"), QStringLiteral("--duration"),
                       QStringLiteral("0.001")}
        << 1 << "" << "Station 3: no sample was taken within --duration;";
    // Each file error says its cause.
    QTest::newRow("log in a folder that does not exist")
        << QStringList{QStringLiteral("log"), QStringLiteral("--csv"), QStringLiteral("DIR/none/x.csv"), QStringLiteral("--port"),
                       Device, QStringLiteral("--interval"), QStringLiteral("1")}
        << 2 << "" << "none/x.csv: No such file or directory";
    QTest::newRow("log into another program's file")
        << QStringList{QStringLiteral("log"), QStringLiteral("--csv"), QStringLiteral("DIR/kept.csv"), QStringLiteral("--port"),
                       Device, QStringLiteral("--interval"), QStringLiteral("1")}
        << 2 << "" << "kept.csv is no readings log";
    QTest::newRow("profile over an existing file") << args(QStringLiteral("profile save DIR/kept.csv")) << 2 << ""
                                                   << "kept.csv exists already; add --force to replace it.";
    QTest::newRow("profile to standard output") << args(QStringLiteral("profile save -")) << 0
                                                << "\"format\": \"htx7520-profile\"" << "";
    // A profile with nothing of the groups chosen does nothing, and says so.
    QTest::newRow("apply of groups the profile lacks")
        << args(QStringLiteral("profile apply DIR/offsets.json --groups input-types")) << 2 << ""
        << "holds no value of the groups chosen";
    QTest::newRow("verify of groups the profile lacks")
        << args(QStringLiteral("profile verify DIR/offsets.json --groups input-types")) << 2 << ""
        << "holds no value of the groups chosen";
}

void tst_Cli::exitStatusAndMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // Done here and not in the rows, on the fetched copy of the arguments. runCli afterwards
    // replaces DEVICE in the same way.
    arguments.replaceInStrings(QStringLiteral("DIR/"), m_Dir.path() + u'/');
    const CliResult result = runCli(arguments, m_Simulator->device);
    // Checked first, because a wrong status usually explains the output that is missing, and its
    // message describes the whole run.
    QVERIFY_RUN(result, status);
    QVERIFY2(result.Out.contains(out), qPrintable(Describe(result)));
    QVERIFY2(result.Err.contains(err), qPrintable(Describe(result)));
    // Scripts read standard output: a failure leaves nothing there but what
    // the module gave, and an error is one sentence on standard error.
    if (status != 0)
        QVERIFY2(result.Err.startsWith(QStringLiteral("htx7520-cli: ")), qPrintable(Describe(result)));
}

void tst_Cli::jsonHoldsTheSimulatorsValues()
{
    // The simulator takes tenths of a degree, so 123 is the 12.3 °C expected below.
    QVERIFY(m_Simulator->Command(QStringLiteral("temperature 1 123")));
    QVERIFY(m_Simulator->Command(QStringLiteral("open-sensor 2")));
    const QStringList at{QStringLiteral("--port"), m_Simulator->device, QStringLiteral("--station"),
                         QString::number(SimulatorStation), QStringLiteral("--json")};

    const CliResult read = runCli(QStringList{QStringLiteral("read")} + at, {});
    // Connected again before the first check of the result: a check that fails returns from the
    // test, and the shared simulator would be left with an open sensor on CH2.
    QVERIFY(m_Simulator->Command(QStringLiteral("connect-sensor 2")));
    QVERIFY_RUN(read, 0);
    const auto rows = readingsByChannel(json(read));
    // CH1 to CH10 and the cold junction CJ. The input types further down are ten, since CJ has
    // none.
    QCOMPARE(rows.size(), 11);
    // The simulator's temperatures drift by a few tenths from where they
    // are set; the factory's CH1 is 23.6.
    QVERIFY(std::abs(rows[QStringLiteral("CH1")][QStringLiteral("celsius")].toDouble() - 12.3) < DriftLimit);
    QVERIFY(rows[QStringLiteral("CH2")][QStringLiteral("celsius")].isNull());
    QCOMPARE(rows[QStringLiteral("CH2")][QStringLiteral("status")].toString(), QStringLiteral("open sensor"));
    QVERIFY(rows[QStringLiteral("CJ")][QStringLiteral("celsius")].isDouble());

    const CliResult id = runCli(QStringList{QStringLiteral("id")} + at, {});
    QVERIFY_RUN(id, 0);
    QCOMPARE(json(id)[QStringLiteral("hardware_number")].toInt(), FactoryHardwareNumber);

    // A negative offset is a value, not an option; it lands and reads back.
    QVERIFY_RUN(runCli(QStringList{QStringLiteral("set"), QStringLiteral("offset"), QStringLiteral("-1.5"),
                                   QStringLiteral("--channel"), QStringLiteral("4")} + at, {}), 0);
    // Given in lower case and expected back as "J" below, so names of types are taken in either
    // case but printed in one.
    QVERIFY_RUN(runCli(QStringList{QStringLiteral("set"), QStringLiteral("input-type"), QStringLiteral("j"),
                                   QStringLiteral("--channel"), QStringLiteral("4")} + at, {}), 0);
    const CliResult offset = runCli(QStringList{QStringLiteral("get"), QStringLiteral("offset"),
                                                QStringLiteral("--channel"), QStringLiteral("4")} + at, {});
    QVERIFY_RUN(offset, 0);
    QCOMPARE(json(offset)[0][QStringLiteral("value")].toDouble(), -1.5);
    const CliResult types = runCli(QStringList{QStringLiteral("get"), QStringLiteral("input-type")} + at, {});
    QVERIFY_RUN(types, 0);
    QCOMPARE(json(types).array().size(), 10);
    // The rows come in the order of the channels and are counted from 0, so index 3 is CH4, the
    // one that was set.
    QCOMPARE(json(types)[3][QStringLiteral("value")].toString(), QStringLiteral("J"));
    const CliResult baud = runCli(QStringList{QStringLiteral("get"), QStringLiteral("baud")} + at, {});
    QCOMPARE(json(baud)[0][QStringLiteral("value")].toInt(), 9600);

    // The port as the window numbers it.
    const CliResult byNumber = runCli({QStringLiteral("id"), QStringLiteral("--port"), QStringLiteral("COM1"),
                                       QStringLiteral("--station"), QString::number(SimulatorStation)},
                                      {}, {QStringLiteral("HTX7520_PORTS=") + m_Simulator->device});
    QVERIFY_RUN(byNumber, 0);
    QVERIFY(byNumber.Out.contains(QString::number(FactoryHardwareNumber)));
}

void tst_Cli::profileCarriesAModuleToAnother()
{
    SimulatorProcess first;
    SimulatorProcess second;
    // Station, rate and parity all differ from those of the second simulator, so a setting carried
    // over, or one left behind, cannot go unnoticed.
    QVERIFY(first.Start({QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--baud"),
                         QStringLiteral("19200"), QStringLiteral("--parity"), QStringLiteral("even")}));
    QVERIFY(second.Start({}));
    const QStringList atFirst{QStringLiteral("--port"), first.device, QStringLiteral("--station"), QStringLiteral("7"),
                              QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--parity"),
                              QStringLiteral("even")};
    const QStringList atSecond{QStringLiteral("--port"), second.device};
    const auto run = [](const QString &command, const QStringList &at) { return runCli(command.split(u' ') + at, {}); };

    // Takes the highest offset allowed on the first channel and, below, an input type given by
    // number on the last channel, so the ends of the range and of the channel list are covered.
    QVERIFY_RUN(run(QStringLiteral("set offset 12.7 --channel 1"), atFirst), 0);
    QVERIFY_RUN(run(QStringLiteral("set input-type 23 --channel 10"), atFirst), 0);
    const QString path = m_Dir.filePath(QStringLiteral("first.json"));
    QVERIFY_RUN(run(QStringLiteral("profile save ") + path, atFirst), 0);

    // Before: the second module differs, and says where.
    const CliResult before = run(QStringLiteral("profile verify ") + path, atSecond);
    QVERIFY_RUN(before, 1);
    // CH2 has the same offset in both modules. That it is not named shows that verify lists the
    // differences and not everything it compared.
    QVERIFY2(before.Err.contains(QStringLiteral("offset CH1")) && before.Err.contains(QStringLiteral("input-type CH10"))
                 && !before.Err.contains(QStringLiteral("offset CH2")),
             qPrintable(Describe(before)));

    const CliResult applied = run(QStringLiteral("profile apply --json ") + path, atSecond);
    QVERIFY_RUN(applied, 0);
    // Offsets and input types only: twenty values, none of the station's.
    QCOMPARE(json(applied).array().size(), 20);
    // The second module still has its own station and line settings here. Status 0 therefore shows
    // that verify, like apply, leaves these out unless --groups names them.
    QVERIFY_RUN(run(QStringLiteral("profile verify ") + path, atSecond), 0);

    // The station and line settings go only when asked for and confirmed,
    // and the module answers at them after its restart. The file's station
    // is another module's: it goes only when named.
    const CliResult moved = run(QStringLiteral("profile apply --groups station,line --confirm ") + path, atSecond);
    QVERIFY_RUN(moved, 2);
    // No output means that no value was reported as written: the refusal comes ahead of the first
    // write and not halfway through the profile.
    QVERIFY2(moved.Err.contains(QStringLiteral("would move the module to 7")) && moved.Out.isEmpty(),
             qPrintable(Describe(moved)));
    QVERIFY_RUN(run(QStringLiteral("profile apply --groups station,line --confirm --new-station 7 ") + path, atSecond),
                0);
    // Written station and line settings take effect only with the restart. Until then the module
    // answers at the old ones, which is why this command still goes to atSecond.
    QVERIFY_RUN(run(QStringLiteral("restart"), atSecond), 0);
    // The same arguments as for the first module with only the device exchanged, made on a copy so
    // that atFirst stays as it is.
    const QStringList secondAfterRestart = QStringList{atFirst}.replaceInStrings(first.device, second.device);
    // The module needs a moment to restart, so id is tried again until it answers at the new
    // settings; a single try could come too early.
    QVERIFY(QTest::qWaitFor([&] { return run(QStringLiteral("id"), secondAfterRestart).Status == 0; },
                            RunTimeoutMs));
    QVERIFY_RUN(run(QStringLiteral("profile verify --groups offsets,input-types,station,line ") + path,
                    secondAfterRestart), 0);
}

void tst_Cli::profileApplyRestartsAtTheNewSettings()
{
    SimulatorProcess module;
    QVERIFY(module.Start({}));
    const QString path = m_Dir.filePath(QStringLiteral("new-line.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": "htx7520-profile", "version": 1, "station_address": 7, "baud_rate": 19200,
                  "stop_bits": "1", "parity": "even"})");
    // Closed by hand because the QFile stays in scope for the whole test: until then the text may
    // still be in its buffer, and the program would read an empty file.
    file.close();
    // Names no station and no line settings, so the program uses its own defaults, which the
    // simulator also starts with. That is how station 1 gets into the sentences expected below.
    const QStringList atOld{QStringLiteral("--port"), module.device};
    const QStringList atNew = atOld + QStringList{QStringLiteral("--station"), QStringLiteral("7"), QStringLiteral("--baud"),
                                                  QStringLiteral("19200"), QStringLiteral("--parity"), QStringLiteral("even")};
    const auto run = [](const QString &command, const QStringList &at) { return runCli(command.split(u' ') + at, {}); };

    // One command does all three steps: it writes at the old settings, restarts the module and
    // looks for it at the new ones.
    const CliResult applied =
        run(QStringLiteral("profile apply --groups station,line --confirm --new-station 7 --restart --json ") + path, atOld);
    QVERIFY_RUN(applied, 0);
    // Station address, baud rate, stop bits and parity, one row each. The file holds no offsets or
    // input types.
    QCOMPARE(json(applied).array().size(), 4);
    QVERIFY2(applied.Err.contains(QStringLiteral("Station 1: 4 value(s) written and confirmed."))
                 && applied.Err.contains(QStringLiteral("Station 1 was restarted and answers at station 7 at 19200 baud, "
                                                        "parity even, 1 stop bit(s), hardware number 13579.")),
             qPrintable(Describe(applied)));
    // Reached at once at the new settings, no longer at the old ones.
    QVERIFY_RUN(run(QStringLiteral("id"), atNew), 0);
    // The same device without the new settings. No answer here shows that the module has really
    // moved and does not just answer at both.
    QVERIFY_RUN(run(QStringLiteral("id"), atOld), 1);
}

void tst_Cli::scanListsTheModules()
{
    SimulatorProcess bus;
    // "5:777" is a station and its hardware number, so the two modules can be told apart in the
    // results.
    QVERIFY(bus.Start({QStringLiteral("--module"), QStringLiteral("2"), QStringLiteral("--module"),
                       QStringLiteral("5:777")}));
    const CliResult scan = runCli({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("1"),
                                   QStringLiteral("--to"), QStringLiteral("6"), QStringLiteral("--json"),
                                   QStringLiteral("--port"), bus.device},
                                  {});
    // Stations 1, 3, 4 and 6 are silent. Silence is the normal case in a scan and does not count
    // as a failure as long as some module is found.
    QVERIFY_RUN(scan, 0);
    const QJsonArray found = json(scan).array();
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0][QStringLiteral("station")].toInt(), 2);
    QCOMPARE(found[1][QStringLiteral("station")].toInt(), 5);
    QCOMPARE(found[1][QStringLiteral("hardware_number")].toInt(), 777);
    // Standard error is no terminal here: no progress lines in a log.
    QVERIFY2(scan.Err.isEmpty(), qPrintable(Describe(scan)));

    const CliResult none = runCli({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("6"),
                                   QStringLiteral("--to"), QStringLiteral("7"), QStringLiteral("--port"), bus.device},
                                  {});
    QVERIFY_RUN(none, 1);
    QVERIFY(none.Err.contains(QStringLiteral("No module answered at stations 6 to 7")));

    // A station that answers oddly is listed with its reason, and the scan
    // is no success.
    QVERIFY(bus.Command(QStringLiteral("module 5 fault exception:4")));
    const CliResult odd = runCli({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("1"),
                                  QStringLiteral("--to"), QStringLiteral("6"), QStringLiteral("--csv"),
                                  QStringLiteral("--port"), bus.device},
                                 {});
    QVERIFY_RUN(odd, 1);
    // Compared as a whole, with nothing left out. The odd station has an empty hardware number and
    // its reason in the third column, so a script cannot take the reason for a number.
    QCOMPARE(odd.Out, QStringLiteral("station,hardware_number,odd_answer\n2,13579,\n"
                                     "5,,refused (exception 4: the module failed internally)\n"));

    // A Chinese system gets its sentences in Chinese, usage errors
    // included; the columns scripts compare stay English, byte for byte.
    const QStringList chinese{QStringLiteral("LANGUAGE=zh_CN"), QStringLiteral("LANG=zh_CN.UTF-8"),
                              QStringLiteral("LC_ALL=zh_CN.UTF-8")};
    // Module 5 still has its fault from above, so this run has to give the same rows as the
    // English one; only the sentences on standard error may differ.
    const CliResult oddInChinese = runCli({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("1"),
                                           QStringLiteral("--to"), QStringLiteral("6"), QStringLiteral("--csv"),
                                           QStringLiteral("--port"), bus.device},
                                          {}, chinese);
    QVERIFY_RUN(oddInChinese, 1);
    QCOMPARE(oddInChinese.Out, odd.Out);
    QVERIFY2(oddInChinese.Err.contains(QStringLiteral("站 5 以异常码 4 拒绝了请求")), qPrintable(Describe(oddInChinese)));
    const CliResult usage = runCli({QStringLiteral("read"), QStringLiteral("--port")}, {}, chinese);
    QVERIFY_RUN(usage, 2);
    QVERIFY2(usage.Err.contains(QStringLiteral("--port 需要一个值。")), qPrintable(Describe(usage)));
    // Sentences shared with the module layer and the calibration's own.
    const std::pair<QString, QString> refusals[]{
        {QStringLiteral("log --csv x.csv --interval 1 --duration 1e20"),
         QStringLiteral("--duration: '1e20' 不是 0.001 到 31622400 之间的秒数。")},
        {QStringLiteral("profile verify none.json"), QStringLiteral("无法打开 none.json")},
        {QStringLiteral("calibrate --reference 25 --channels 11"), QStringLiteral("--channels: '11' 不是 1 到 10 的通道列表")},
    };
    for (const auto &[command, sentence] : refusals) {
        const CliResult refused = runCli(command.split(u' ') + QStringList{QStringLiteral("--port"), bus.device}, {}, chinese);
        QVERIFY_RUN(refused, 2);
        QVERIFY2(refused.Err.contains(sentence), qPrintable(Describe(refused)));
    }
}

void tst_Cli::logEndsCleanlyOnSignal()
{
    const QString path = m_Dir.filePath(QStringLiteral("readings.csv"));
    // Run directly and not by runCli, because the test has to look at the file and send a signal
    // while the program is still at work.
    QProcess log;
    // Thirty days: longer than a timer takes at once, served in steps.
    log.start(CliProcess::Path(),
              {QStringLiteral("log"), QStringLiteral("--interval"), QStringLiteral("0.2"), QStringLiteral("--duration"),
               QStringLiteral("2592000"), QStringLiteral("--csv"), path, QStringLiteral("--port"), m_Simulator->device,
               QStringLiteral("--station"), QString::number(SimulatorStation)});
    // Gives an empty list while the file does not exist, so the wait below can begin before the
    // program has created it. Empty parts are dropped, which removes the item after the last
    // newline.
    const auto rows = [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    };
    QVERIFY(QTest::qWaitFor([&] { return rows().size() > LogRowsWanted; }, RunTimeoutMs));
    log.terminate();
    const CliResult ended = CliProcess::Finish(log);
    // 0 and not 128 plus the signal's number as in interruptedWorkIsAccountedFor: being stopped is
    // a normal end for a log, and no work is left undone.
    QVERIFY_RUN(ended, 0);
    QVERIFY2(ended.Err.isEmpty(), qPrintable(Describe(ended)));

    // Read again after the end, since rows may have been added between the wait and the signal.
    const QStringList lines = rows();
    QVERIFY(lines.size() > LogRowsWanted);
    const qsizetype columns = lines.first().split(u',').size();
    for (const QString &line : lines.mid(1)) {
        QCOMPARE(line.split(u',').size(), columns);
        // The last column is the sample's state. A row cut short by the signal would lack it, so
        // this finds an unfinished last row too.
        QVERIFY2(line.endsWith(QStringLiteral(",ok")), qPrintable(line));
    }

    // With a duration it ends by itself, continuing the same file.
    const CliResult timed = runCli({QStringLiteral("log"), QStringLiteral("--interval"), QStringLiteral("0.2"),
                                    QStringLiteral("--duration"), QStringLiteral("0.5"), QStringLiteral("--csv"), path,
                                    QStringLiteral("--port"), m_Simulator->device, QStringLiteral("--station"),
                                    QString::number(SimulatorStation)},
                                   {});
    QVERIFY_RUN(timed, 0);
    QVERIFY(rows().size() > lines.size());
    // The first line is the header. Going on with an existing file must add rows only, not a
    // second header in the middle.
    QCOMPARE(rows().count(lines.first()), 1);
}

void tst_Cli::searchFindsTheModule()
{
    SimulatorProcess module;
    // The search is not told the rate, and 2400 is not the default of 9600, so the result can be
    // right only if the program really tried other rates.
    QVERIFY(module.Start({QStringLiteral("--baud"), QStringLiteral("2400")}));
    const CliResult search = runCli({QStringLiteral("search"), QStringLiteral("--json")}, {},
                                    {QStringLiteral("HTX7520_PORTS=") + module.device});
    QVERIFY_RUN(search, 0);
    QCOMPARE(json(search)[QStringLiteral("port")].toString(), QStringLiteral("COM1"));
    QCOMPARE(json(search)[QStringLiteral("device")].toString(), module.device);
    QCOMPARE(json(search)[QStringLiteral("baud")].toInt(), 2400);
}

void tst_Cli::independentModbusPeer_data()
{
    QTest::addColumn<QStringList>("transport");
    QTest::newRow("serial line") << QStringList{};
    // RTU frames passed unchanged over TCP, as a serial device server does.
    QTest::newRow("device server") << QStringList{QStringLiteral("--tcp")};
    // pymodbus's own Modbus TCP framing: MBAP header, no CRC.
    QTest::newRow("Modbus TCP gateway") << QStringList{QStringLiteral("--modbus-tcp")};
}

void tst_Cli::independentModbusPeer()
{
    QFETCH(QStringList, transport);
    if (!pymodbusInstalled())
        QSKIP("python3-pymodbus, python3-serial and python3-serial-asyncio are not installed "
              "(scripts/install-deps.sh test)");
    constexpr int PeerStation = 5;
    constexpr int Offset3 = 0x2FA;
    constexpr int InputType4 = 0xDF;
    ModbusPeer peer;
    // Registers as address=value, in the module's tenths: 0x28 and 0x29 are the temperatures of
    // CH1 and CH2, 21.5 and -2.0; 0x21 is the hardware number, 0x2F9 the offset of CH2, -1.5, and
    // 0xDD its input type, 17 for J; 0x23=2 is even parity. 0x300 is the offset of CH9, 20.0,
    // which lies outside the module's range on purpose.
    QVERIFY(peer.Start(transport + QStringList{QString::number(PeerStation), QStringLiteral("0x28=215"), QStringLiteral("0x29=-20"),
                        QStringLiteral("0x21=4242"), QStringLiteral("0x2F9=-15"), QStringLiteral("0xDD=17"),
                        QStringLiteral("0x23=2"), QStringLiteral("0x300=200")}));
    const QStringList at{QStringLiteral("--port"), peer.device, QStringLiteral("--station"),
                         QString::number(PeerStation), QStringLiteral("--json")};
    const auto run = [&](const QString &command) { return runCli(command.split(u' ') + at, {}); };

    const CliResult read = run(QStringLiteral("read"));
    QVERIFY_RUN(read, 0);
    const auto rows = readingsByChannel(json(read));
    QCOMPARE(rows[QStringLiteral("CH1")][QStringLiteral("celsius")].toDouble(), 21.5);
    QCOMPARE(rows[QStringLiteral("CH2")][QStringLiteral("celsius")].toDouble(), -2.0);
    QCOMPARE(json(run(QStringLiteral("id")))[QStringLiteral("hardware_number")].toInt(), 4242);
    QCOMPARE(json(run(QStringLiteral("get offset --channel 2")))[0][QStringLiteral("value")].toDouble(), -1.5);
    QCOMPARE(json(run(QStringLiteral("get input-type --channel 2")))[0][QStringLiteral("value")].toString(),
             QStringLiteral("J"));
    QCOMPARE(json(run(QStringLiteral("get parity")))[0][QStringLiteral("value")].toString(), QStringLiteral("even"));

    QVERIFY_RUN(run(QStringLiteral("set offset 0.7 --channel 3")), 0);
    QCOMPARE(peer.Register(Offset3), 7);
    QVERIFY_RUN(run(QStringLiteral("set offset -0.2 --channel 3")), 0);
    constexpr int WordRange = 0x10000;
    // Negative values are stored as two's complement in 16 bits: -0.2 is -2 tenths, which read as
    // an unsigned word is 65536 - 2 = 65534.
    QCOMPARE(peer.Register(Offset3), WordRange - 2);
    QVERIFY_RUN(run(QStringLiteral("set input-type K --channel 4")), 0);
    // Type K by its number in the register, next to the 17 that was read as J above.
    QCOMPARE(peer.Register(InputType4), 16);

    // A module set beyond its range by other means is saved whole, and the
    // file says what it will not apply.
    const QString path = m_Dir.filePath(QStringLiteral("peer.json"));
    // Each row saves again over the last row's file.
    const CliResult saved = run(QStringLiteral("profile save --force ") + path);
    // Success in spite of the offset of 20.0 °C on CH9: saving records what the module holds, and
    // the value outside the range is only warned of.
    QVERIFY_RUN(saved, 0);
    QVERIFY2(saved.Err.contains(QStringLiteral("CH9 offset: 20.0 °C is outside the module's range")),
             qPrintable(Describe(saved)));
    QVERIFY(QFile::exists(path));

    const CliResult elsewhere = runCli({QStringLiteral("id"), QStringLiteral("--port"), peer.device,
                                        QStringLiteral("--station"), QString::number(PeerStation + 1)},
                                       {});
    QVERIFY_RUN(elsewhere, 1);
}

// The simulator behind a serial device server: the same commands, and a
// server that is gone is a port that cannot be used.
void tst_Cli::deviceServerOverTcp()
{
    // Held by pointer so that the server can be ended in the middle of the test while its address,
    // copied to device, is still used.
    auto server = std::make_unique<SimulatorProcess>();
    QVERIFY(server->StartOnTcp({QStringLiteral("--address"), QString::number(SimulatorStation)}));
    const QString device = server->device;
    QVERIFY(device.startsWith(QStringLiteral("tcp://127.0.0.1:")));
    const QStringList at{QStringLiteral("--port"), device, QStringLiteral("--station"),
                         QString::number(SimulatorStation), QStringLiteral("--json")};
    const CliResult id = runCli(QStringList{QStringLiteral("id")} + at, {});
    QVERIFY_RUN(id, 0);
    QCOMPARE(json(id)[QStringLiteral("hardware_number")].toInt(), FactoryHardwareNumber);
    QVERIFY(server->Command(QStringLiteral("temperature 2 -45")));
    const CliResult read = runCli(QStringList{QStringLiteral("read")} + at, {});
    QVERIFY_RUN(read, 0);
    // -45 tenths are -4.5 °C, so adding 4.5 gives the distance from the value that was set.
    QVERIFY(std::abs(readingsByChannel(json(read))[QStringLiteral("CH2")][QStringLiteral("celsius")].toDouble() + 4.5)
            < DriftLimit);
    // A rate no PC port has sets the time-outs of a device server's line.
    QVERIFY_RUN(runCli(QStringList{QStringLiteral("id"), QStringLiteral("--baud"), QStringLiteral("43000")} + at, {}), 0);

    // Ends the server, so nothing listens at the address any more and the next connection is
    // refused.
    server.reset();
    const CliResult gone = runCli(QStringList{QStringLiteral("id")} + at, {});
    QVERIFY_RUN(gone, 3);
    QVERIFY2(gone.Err.contains(QStringLiteral("refused the connection")), qPrintable(Describe(gone)));
    QVERIFY(gone.Out.isEmpty());
}

// Modules behind a Modbus TCP gateway: the same commands, the bus scan and
// the search through it, and the monitor shows the frames as they went over
// the network.
void tst_Cli::gatewayOverModbusTcp()
{
    SimulatorProcess gateway;
    QVERIFY(gateway.Start({QStringLiteral("--module"), QStringLiteral("2"), QStringLiteral("--module"),
                           QStringLiteral("5:777"), QStringLiteral("--modbus-tcp"), QStringLiteral("0")}));
    QVERIFY(gateway.device.startsWith(QStringLiteral("modbus-tcp://127.0.0.1:")));
    const QStringList at{QStringLiteral("--port"), gateway.device, QStringLiteral("--station"), QStringLiteral("5")};

    const CliResult id = runCli(QStringList{QStringLiteral("id"), QStringLiteral("--json"), QStringLiteral("--verbose")} + at, {});
    QVERIFY_RUN(id, 0);
    QCOMPARE(json(id)[QStringLiteral("hardware_number")].toInt(), 777);
    // Transaction 1, protocol 0, six bytes, unit 5, then the PDU; no CRC.
    QVERIFY2(id.Err.contains(QStringLiteral("00 01 00 00 00 06 05 03 00 21 00 01\n")), qPrintable(Describe(id)));
    // The reply: transaction 1 again, protocol 0, five bytes, unit 5, function 3, two bytes of
    // data. 03 09 is 3 * 256 + 9 = 777, the hardware number of module 5.
    QVERIFY2(id.Err.contains(QStringLiteral("00 01 00 00 00 05 05 03 02 03 09\n")), qPrintable(Describe(id)));
    QVERIFY(id.Err.contains(QStringLiteral("Modbus TCP")));

    QVERIFY(gateway.Command(QStringLiteral("module 5 temperature 2 -45")));
    const CliResult read = runCli(QStringList{QStringLiteral("read"), QStringLiteral("--json")} + at, {});
    QVERIFY_RUN(read, 0);
    QVERIFY(std::abs(readingsByChannel(json(read))[QStringLiteral("CH2")][QStringLiteral("celsius")].toDouble() + 4.5)
            < DriftLimit);

    const CliResult scan = runCli({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("1"),
                                   QStringLiteral("--to"), QStringLiteral("6"), QStringLiteral("--json"),
                                   QStringLiteral("--port"), gateway.device},
                                  {});
    QVERIFY_RUN(scan, 0);
    const QJsonArray found = json(scan).array();
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0][QStringLiteral("station")].toInt(), 2);
    QCOMPARE(found[1][QStringLiteral("hardware_number")].toInt(), 777);

    // The search's probe goes to station 0: one module behind the gateway.
    SimulatorProcess single;
    QVERIFY(single.Start({QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--modbus-tcp"),
                          QStringLiteral("0")}));
    const CliResult search = runCli({QStringLiteral("search"), QStringLiteral("--json")}, {},
                                    {QStringLiteral("HTX7520_PORTS=") + single.device});
    QVERIFY_RUN(search, 0);
    QCOMPARE(json(search)[QStringLiteral("device")].toString(), single.device);
}

// Station 0 reaches every module on the line: a new station address or line
// setting there goes to all of them only when all are meant.
void tst_Cli::stationZeroReachesEveryModule()
{
    SimulatorProcess bus;
    QVERIFY(bus.Start({QStringLiteral("--module"), QStringLiteral("2"), QStringLiteral("--module"), QStringLiteral("5")}));
    const auto run = [&](const QString &command, int station) {
        return runCli(command.split(u' ') + QStringList{QStringLiteral("--port"), bus.device, QStringLiteral("--station"),
                                                        QString::number(station)},
                      {});
    };
    const auto baudAt = [&](int station) {
        // QVERIFY cannot be used in a lambda that returns a number, since it returns without one.
        // A failed command gives -1 instead, which the comparison with the expected rate then
        // reports.
        const CliResult get = run(QStringLiteral("get baud --json"), station);
        return get.Status == 0 ? json(get)[0][QStringLiteral("value")].toInt() : -1;
    };

    const CliResult confirmedOnly = run(QStringLiteral("set station 9 --confirm"), 0);
    QVERIFY_RUN(confirmedOnly, 2);
    QVERIFY2(confirmedOnly.Err.contains(QStringLiteral("reaches every module on the line")), qPrintable(Describe(confirmedOnly)));
    // Asks module 5 itself: had the refused command been sent, its station register would now hold
    // 9.
    QCOMPARE(json(run(QStringLiteral("get station --json"), 5))[0][QStringLiteral("value")].toInt(), 5);

    const CliResult all = run(QStringLiteral("set baud 19200 --all-modules"), 0);
    QVERIFY_RUN(all, 0);
    QVERIFY2(all.Err.contains(QStringLiteral("Every module on the line takes up the new baud")), qPrintable(Describe(all)));
    // The modules still answer at the old rate, as a new one takes effect only with a restart, so
    // the read without --baud reaches them and finds the new value in the register.
    QCOMPARE(baudAt(2), 19200);
    QCOMPARE(baudAt(5), 19200);

    // What the module itself refuses is still the module's to say.
    QVERIFY(bus.Command(QStringLiteral("module 2 fault exception:3")));
    const CliResult refused = run(QStringLiteral("set offset 1 --channel 1"), 2);
    QVERIFY_RUN(refused, 1);
    QVERIFY2(refused.Err.contains(QStringLiteral("Station 2 refused the request with exception 3")), qPrintable(Describe(refused)));
}

// A device server that takes the connection and closes it at once: the
// close comes during the open or just after it, as the network has it, and
// the user is told the same either way.
void tst_Cli::serverThatClosesAtOnceIsSaid_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("told");
    QTest::newRow("device server") << QStringLiteral("tcp://") << QStringLiteral("the device server closed the connection");
    QTest::newRow("Modbus TCP gateway") << QStringLiteral("modbus-tcp://")
                                        << QStringLiteral("the gateway closed the connection");
}

void tst_Cli::serverThatClosesAtOnceIsSaid()
{
    QFETCH(QString, scheme);
    QFETCH(QString, told);
    HostileServer server;
    QVERIFY(server.Listening());
    server.StartClosing();
    // Whether the close falls into the open or just after it is a matter of timing, so one run
    // would show only one of the two. Several runs make it likely that both occur.
    constexpr int Runs = 8;
    const QString path = m_Dir.filePath(QStringLiteral("closed.csv"));
    for (int run = 0; run < Runs; ++run) {
        // Only the part behind "://" is taken from the server's path, so the same address is tried
        // with the scheme of either row.
        const CliResult result = runCli({QStringLiteral("log"), QStringLiteral("--interval"), QStringLiteral("1"),
                                         QStringLiteral("--csv"), path, QStringLiteral("--port"),
                                         scheme + server.Path().section(QStringLiteral("://"), 1)},
                                        {});
        QVERIFY_RUN(result, 3);
        QVERIFY2(result.Err.contains(told), qPrintable(Describe(result)));
        // A connection closed by the other side must not be blamed on the settings of a serial
        // line, which would send the user looking in the wrong place.
        QVERIFY2(!result.Err.contains(QStringLiteral("line settings")), qPrintable(Describe(result)));
    }
}

// The disk fills while the log runs: the command ends with status 1 (the
// work failed, not its usage), says why, and the file ends in a whole row.
void tst_Cli::logOnAFullDiskEndsInAWholeRow()
{
    FullDisk disk;
    QVERIFY(disk.IsValid());
    const QString path = disk.FilePath(QStringLiteral("readings.csv"));
    const QStringList arguments{QStringLiteral("log"), QStringLiteral("--interval"), QStringLiteral("0.1"),
                                QStringLiteral("--csv"), path, QStringLiteral("--port"), m_Simulator->device,
                                QStringLiteral("--station"), QString::number(SimulatorStation)};
    // Fills the file with a header and some whole rows while there is still room, so the run on
    // the full disk goes on with an existing log.
    const CliResult first = runCli(arguments + QStringList{QStringLiteral("--duration"), QStringLiteral("0.3")}, {});
    QVERIFY_RUN(first, 0);
    if (!disk.Fill())
        QSKIP("neither a tmpfs nor a file-size limit can be had here");

    QProcess log;
    // Has to come before start(), so that the limit applies to the program from its first write.
    disk.Limit(log);
    // Without --duration, so the log does not end by itself for any other reason than the failed
    // write.
    log.start(CliProcess::Path(), arguments);
    const CliResult ended = CliProcess::Finish(log);
    // Comes after the program has ended, so the disk stayed full for the whole run, and before the
    // checks, which return from the test when they fail.
    disk.Free();
    QVERIFY_RUN(ended, 1);
    // The cause depends on how the disk was made full, so the expected text is asked of the disk
    // and not written out here.
    QVERIFY2(ended.Err.contains(QStringLiteral("cannot be written any more (%1)").arg(disk.Reason())),
             qPrintable(Describe(ended)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.endsWith('\n'));
    const QList<QByteArray> lines = text.split('\n');
    // The header at the front and the empty item behind the last newline are left out:
    // "h\nr1\nr2\n" splits into four items, and mid(1, 2) gives r1 and r2.
    for (const QByteArray &line : lines.mid(1, lines.size() - 2))
        QVERIFY2(line.endsWith(",ok"), line.constData());
}

// Ctrl+C or SIGTERM while a command works: what was found or written so far
// is printed whole in the format asked for, and the status is the signal's
// as a shell reports it. The signal comes once the work is seen under way
// (its first frame); the slow line (300 baud) keeps the rest of it ahead.
void tst_Cli::interruptedWorkIsAccountedFor_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("format");
    // Where the work is seen under way: on the program's standard error, or
    // (the search, which has no --verbose) on the simulator's.
    QTest::addColumn<bool>("seenBySimulator");
    QTest::addColumn<QByteArray>("underWay");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QStringList>("out");

    const QStringList slow{QStringLiteral("--baud"), QStringLiteral("300"), QStringLiteral("--address"),
                           QString::number(SimulatorStation)};
    // --verbose makes the program print its frames on standard error, which is where the test sees
    // that the work has begun.
    const auto at = [](const QString &command) {
        return command.split(u' ') + QStringList{QStringLiteral("--port"), Device, QStringLiteral("--baud"), QStringLiteral("300"),
                                                 QStringLiteral("--station"), QString::number(SimulatorStation),
                                                 QStringLiteral("--verbose")};
    };
    // Station 2 is the only module, so the first "received: " is its answer and it must be in the
    // output, while the stations after it are still to be tried.
    QTest::newRow("scan") << QStringList{QStringLiteral("--module"), QStringLiteral("2")}
                          << QStringList{QStringLiteral("scan"), QStringLiteral("--json"), QStringLiteral("--verbose"),
                                         QStringLiteral("--port"), Device}
                          << "--json" << false << QByteArray("received: ") << SIGINT
                          << QStringList{QStringLiteral("\"station\": 2")};
    // Needs both results: at least one offset was written and confirmed before the signal, and the
    // rest are listed as not sent instead of being left out.
    QTest::newRow("profile apply") << slow << at(QStringLiteral("profile apply DIR/offsets.json --json")) << "--json"
                                   << false << QByteArray("received: ") << SIGTERM
                                   << QStringList{QStringLiteral("\"result\": \"confirmed\""),
                                                  QStringLiteral("\"result\": \"not sent: cancelled\"")};
    QTest::newRow("profile verify") << slow << at(QStringLiteral("profile verify DIR/offsets.json --csv")) << "--csv"
                                    << false << QByteArray("received: ") << SIGINT
                                    << QStringList{QStringLiteral(",cancelled\n")};
    // Waits for the frame sent and not for one received, because a single value is soon done and
    // the signal could otherwise come after the end.
    QTest::newRow("set") << slow << at(QStringLiteral("set offset 0.5 --channel 2 --csv")) << "--csv" << false
                         << QByteArray("sent: ") << SIGTERM << QStringList{QStringLiteral("offset,2,0.5")};
    // The simulator's own --verbose prints the frames that come in. No piece of output is asked
    // for, as the search may be stopped before it has found anything.
    QTest::newRow("search") << QStringList{QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--verbose")}
                            << QStringList{QStringLiteral("search"), QStringLiteral("--csv")} << "--csv" << true
                            << QByteArray("htx7520-sim: in ") << SIGINT << QStringList{};
}

void tst_Cli::interruptedWorkIsAccountedFor()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, arguments);
    QFETCH(QString, format);
    QFETCH(bool, seenBySimulator);
    QFETCH(QByteArray, underWay);
    QFETCH(int, signalNumber);
    QFETCH(QStringList, out);

    SimulatorProcess module;
    QVERIFY(module.Start(simulator));
    // CliJob starts the program without runCli, so the placeholder has to be replaced here.
    arguments.replaceInStrings(Device, module.device);
    arguments.replaceInStrings(QStringLiteral("DIR/"), m_Dir.path() + u'/');
    // Given to each row, though it is the search that depends on it: that row names no port and
    // would otherwise try the real ports of the machine.
    CliJob job(arguments, {QStringLiteral("HTX7520_PORTS=") + module.device});
    if (seenBySimulator)
        QVERIFY(QTest::qWaitFor([&] { return module.err.contains(underWay); }, RunTimeoutMs));
    else
        QVERIFY2(job.WaitForError(underWay), job.err.constData());
    const CliResult ended = job.Signal(signalNumber);

    // 128 plus the signal's number, as a shell reports it: 130 for SIGINT, 143 for SIGTERM.
    QVERIFY_RUN(ended, 128 + signalNumber);
    const QString name = signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
    QVERIFY2(ended.Err.contains(QStringLiteral("htx7520-cli: Interrupted by ") + name), qPrintable(Describe(ended)));
    // Empty output passes, since the signal may come before there is anything to print. What is
    // there has to be complete, though.
    QVERIFY2(ended.Out.isEmpty() || wholeOutput(ended.Out, format), qPrintable(Describe(ended)));
    for (const QString &part : out)
        QVERIFY2(ended.Out.contains(part), qPrintable(Describe(ended)));
}

// One device, two names (the simulator's pseudo-terminal and a link to it,
// as /dev/ttyUSB0 and its /dev/serial/by-id name): while one program holds
// it, another is refused by either name and told who holds it; once let go,
// it opens again, and a lock left by a program that is gone holds nothing.
void tst_Cli::oneDeviceOneOwner()
{
    const QString link = m_Dir.filePath(QStringLiteral("by-id-like"));
    // A symbolic link, so both names lead to one device while the texts differ: a lock made from
    // the name as typed would not notice the second user.
    QVERIFY(QFile::link(m_Simulator->device, link));
    const QString csv = m_Dir.filePath(QStringLiteral("held.csv"));
    CliJob holder({QStringLiteral("log"), QStringLiteral("--interval"), QStringLiteral("0.2"), QStringLiteral("--csv"), csv,
                   QStringLiteral("--port"), link, QStringLiteral("--station"), QString::number(SimulatorStation)});
    // A process that has only been started need not have the device yet. The first bytes in its
    // file are taken as the sign that it is logging.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(csv).size() > 0; }, RunTimeoutMs));

    const QString holding = QStringLiteral("in use by another program (process %1)").arg(holder.process.processId());
    for (const QString &name : {m_Simulator->device, link}) {
        const CliResult refused = runCli({QStringLiteral("id"), QStringLiteral("--port"), name, QStringLiteral("--station"),
                                          QString::number(SimulatorStation)},
                                         {});
        QVERIFY_RUN(refused, 3);
        QVERIFY2(refused.Err.contains(holding), qPrintable(Describe(refused)));
    }
    // The holder has to end by itself with status 0, so it had the chance to give up its lock
    // before the device is opened again below.
    QVERIFY_RUN(holder.Signal(SIGTERM), 0);

    // A relative name is the file in the working folder.
    const QStringList id{QStringLiteral("id"), QStringLiteral("--port"), QFileInfo(link).fileName(), QStringLiteral("--station"),
                         QString::number(SimulatorStation)};
    QVERIFY_RUN(runCli(id, {}, {}, m_Dir.path()), 0);

    // A lock file whose process has ended.
    QProcess gone;
    // cat waits for input and ends when its input is closed, which gives a process id that was
    // real and now belongs to no running process. The id is taken while cat runs, since QProcess
    // gives 0 afterwards.
    gone.start(QStringLiteral("/bin/cat"));
    QVERIFY(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    gone.closeWriteChannel();
    QVERIFY(gone.waitForFinished());
    // Dropping the first five characters removes "/dev/", and the slashes left become underscores:
    // /dev/pts/4 has the lock file LCK..pts_4.
    const QString lockFile = QStringLiteral("/run/lock/LCK..") + m_Simulator->device.mid(5).replace(u'/', u'_');
    // The customary text form of such a lock: the process id right-justified to ten characters and
    // a newline, so 4711 has six spaces before it.
    writeFile(lockFile, QByteArray::number(gonePid).rightJustified(10, ' ') + '\n');
    QVERIFY_RUN(runCli(id, {}, {}, m_Dir.path()), 0);
    // The program replaced the old lock with its own and removed that at its end, so nothing
    // remains to hold the device.
    QVERIFY(!QFileInfo::exists(lockFile));
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file, which is why the moc output is included below.
QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
