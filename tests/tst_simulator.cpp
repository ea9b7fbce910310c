// htx7520-sim as a program: against an independent Modbus master (mbpoll,
// a libmodbus client) and against QSerialPort, the tool's own way to a line.

#include "framecodec.h"
#include "modulemodel.h"
#include "moduleregisterbank.h"
#include "moduleregisters.h"
#include "simulatorprocess.h"
#include "temperaturedrift.h"

#include <QtTest>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <map>

namespace {

// Each limit here is an upper bound, not a pause: the waits return as soon as their condition
// holds, so a generous value lengthens only a failing run.
constexpr int StartTimeoutMs = 20000;
constexpr int AnswerTimeoutMs = 10000;
constexpr int MbpollTimeoutMs = 30000;

// Hardware number request at station 1 and its answer: fixed values, so that
// what arrives can be compared byte for byte.
const char *const HardwareNumberRequest = "01 03 00 21 00 01 D4 00";
// Seven bytes: station 1, function 03, two data bytes, the value 0x350B (13579) and the CRC EE D3.
// The faulted answers in faultChangesWhatArrives_data are written out from this frame, so changing
// it means changing them too.
const char *const HardwareNumberAnswer = "01 03 02 35 0B EE D3";

// Searches PATH; an empty result means mbpoll is not installed, which is what requireMbpoll tests
// for.
QString mbpollPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
}

// The bytes must be separated by single spaces, as in the frame constants above.
ByteArray bytes(const char *hex)
{
    return Module1::GetByteArrForHexString(QString::fromLatin1(hex), QStringLiteral(" "));
}

struct MbpollRun
{
    // Tests that expect a failure look at the output as well, since a nonzero code alone does not
    // tell a timeout from a refused value.
    int exitCode = -1;
    QString output;
};

// mbpoll numbers registers from 0 with -0, as they go on the wire. Values to
// write come after the device.
MbpollRun mbpoll(const QString &device, const QStringList &options, const QStringList &values = {})
{
    QProcess process;
    // mbpoll's error texts must end up in the same output as its results, because the tests search
    // there for "timed out" and "Illegal data value".
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -t 4 selects 16-bit holding registers and -1 polls once; without it mbpoll would go on
    // polling and never finish by itself. Any values after the device turn the read into a write.
    process.start(mbpollPath(), QStringList{"-m", "rtu", "-t", "4", "-0", "-1"} + options + QStringList{device} + values);
    if (!process.waitForFinished(MbpollTimeoutMs))
        process.kill();
    // An exit code means something only after a normal exit, so an abnormal one is reported as -1
    // and cannot pass for success.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// "[40]: 	63488 (-2048)" gives 40 -> -2048; "[41]: 	241" gives 41 -> 241.
std::map<int, int> registerValues(const QString &output)
{
    // Group 1 is the register, group 2 the unsigned value and group 3 the signed reading, which is
    // present only when mbpoll adds it in parentheses. MultilineOption lets ^ match at every line,
    // so banners and error texts between the rows are passed over.
    static const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\]:\\s+(\\d+)(?:\\s+\\((-?\\d+)\\))?"),
                                         QRegularExpression::MultilineOption);
    std::map<int, int> values;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The signed reading wins where there is one: "65531 (-5)" is stored as -5. A run without
        // any answer leaves the map empty, which restartTakesTheNewAddressAndRate uses as its sign
        // to try again.
        values[m.captured(1).toInt()] = (m.capturedLength(3) > 0 ? m.captured(3) : m.captured(2)).toInt();
    }
    return values;
}

// Gets the expected noise by putting the same fault and request to a model inside the test. The
// comparison therefore relies on a fresh model making the same noise for its first request as the
// one in the simulator process.
QString floodFromModel(int count)
{
    ModuleModel model;
    model.SetFault(*ModuleFaultSetting::Parse(QStringLiteral("flood:%1").arg(count)));
    return Module1::GetHEXString(model.HandleFrame(bytes(HardwareNumberRequest)).Bytes());
}

// mbpoll's line options. -o is its answer timeout in seconds, not the stop bits, so each probe
// that meets silence costs about one second.
QStringList at(long baud, const QString &parity, int station)
{
    return {"-a", QString::number(station), "-b", QString::number(baud), "-P", parity, "-o", "1"};
}

// A serial port the way the tool opens one, or a device server's TCP port,
// recording when bytes arrive.
class Port
{
public:
    // Record comes first so that the clock runs and the handler is connected before a byte can
    // arrive. It returns true only to fit into this expression; the result is that of open(). As
    // io is set even when opening fails, callers can still ask it for the error text.
    bool Open(const QString &device, qint32 baud)
    {
        port.setPortName(device);
        port.setBaudRate(baud);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::OneStop);
        return Record(port) && port.open(QIODevice::ReadWrite);
    }

    // device is tcp://127.0.0.1:PORT.
    bool Connect(const QString &device)
    {
        const QUrl url(device);
        Record(socket);
        socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
        return socket.waitForConnected(AnswerTimeoutMs);
    }

    // Needs a successful Open or Connect before it, as io is null until then.
    void Send(const char *hex)
    {
        const ByteArray frame = bytes(hex);
        io->write(reinterpret_cast<const char *>(frame.data()), static_cast<qint64>(frame.size()));
        // QIODevice has no flush, so the concrete object is picked by comparing addresses.
        // Flushing starts the transmission now instead of at the next turn of the event loop,
        // which matters to the tests that measure time.
        if (io == &port)
            port.flush();
        else
            socket.flush();
    }

    // Everything received since the port was opened, or since a test cleared received; it may hold
    // several answers in a row.
    QString ReceivedHex() const
    {
        return Module1::GetHEXString(ByteArray(received.begin(), received.end()));
    }

    // The longest gap between two neighbouring chunks, in milliseconds. Chunks at 20, 430 and 440
    // ms give 410. The wait before the first chunk is not counted, and fewer than two chunks give
    // 0.
    qint64 LongestSilence() const
    {
        qint64 longest = 0;
        for (std::size_t i = 1; i < chunks.size(); ++i)
            longest = std::max(longest, chunks[i].first - chunks[i - 1].first);
        return longest;
    }

    QSerialPort port;
    QTcpSocket socket;
    // Points at port or socket, whichever was opened last; not owned.
    QIODevice *io = nullptr;
    QElapsedTimer clock;
    QByteArray received;
    // Arrival time and bytes of each read. Times count from Record, just before the port is
    // opened, not from Send. Chunk borders follow the arrival of data and say nothing about where
    // a frame begins or ends.
    std::vector<std::pair<qint64, QByteArray>> chunks;

private:
    bool Record(QIODevice &device)
    {
        io = &device;
        // The handler runs only while an event loop does, so a test sees new bytes after a QTRY
        // macro or qWaitFor, not straight after Send. It captures this, so the Port has to stay
        // where it is.
        QObject::connect(&device, &QIODevice::readyRead, [this] {
            chunks.push_back({clock.elapsed(), io->readAll()});
            received += chunks.back().second;
        });
        clock.start();
        return true;
    }
};

} // namespace

// The tests that talk to a line start a simulator of their own, so registers, faults and links
// never carry over from one to the next. The mbpoll tests check the module against foreign code;
// those using Port need raw bytes, arrival times or TCP, which mbpoll does not show.
class tst_Simulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mbpollReadsTheChannels();
    void mbpollWritesAndReadsBackAnOffset();
    // Qt Test calls a slot ending in _data first, then runs its namesake once for each row; the
    // column names and types must match the QFETCH lines there.
    void noAnswerAtOtherLineSettings_data();
    void noAnswerAtOtherLineSettings();
    void restartTakesTheNewAddressAndRate();
    void faultChangesWhatArrives_data();
    void faultChangesWhatArrives();
    void tcpServesOneClientAndComesBackAfterAHangUp();
    void answerTakesTheLineTime();
    void modulesShareTheLine();
    void hangUpComesBackOnANewTerminalBehindTheLink();
    void badInputExitsWithStatus2_data();
    void badInputExitsWithStatus2();
    void signalEndsCleanlyAndRemovesTheLink_data();
    void signalEndsCleanlyAndRemovesTheLink();
    void helpNamesEveryRegisterTheModuleServes();

private:
    // Kept out of the slots, as Qt Test would otherwise run it as a test.
    void requireMbpoll();
};

void tst_Simulator::initTestCase()
{
    // A failure here stops the whole run, so a simulator that was not built is reported once with
    // its path instead of by every test.
    QVERIFY2(QFileInfo(SimulatorProcess::Path()).isExecutable(), qPrintable(SimulatorProcess::Path()));
}

void tst_Simulator::requireMbpoll()
{
    if (mbpollPath().isEmpty())
        QSKIP("mbpoll is not installed; scripts/install-deps.sh test installs it");
}

void tst_Simulator::mbpollReadsTheChannels()
{
    requireMbpoll();
    SimulatorProcess sim;
    // Channel n is at register 0x27 + n: sensor 3 shows at 0x2A and sensor 9 at 0x30, the two
    // registers checked below.
    QVERIFY(sim.Start({"--open-sensor", "3", "--open-sensor", "9"}));
    // In tenths of a degree, so -0.5 here and 123.4 on channel 10. The negative value also tests
    // the sign on its way through the 16-bit register.
    QVERIFY(sim.Command("temperature 1 -5"));
    QVERIFY(sim.Command("temperature 10 1234"));

    // Register 40 is 0x28, so ten registers cover channels 1 to 10, up to 0x31.
    const MbpollRun run = mbpoll(sim.device, at(9600, "none", 1) + QStringList{"-r", "40", "-c", "10"});
    QCOMPARE(run.exitCode, 0);
    const std::map<int, int> values = registerValues(run.output);
    QCOMPARE(values.size(), std::size_t{10});
    QCOMPARE(values.at(0x2A), int{ModuleRegisters::OpenSensor});
    QCOMPARE(values.at(0x30), int{ModuleRegisters::OpenSensor});
    // Temperatures drift, by at most MaxExcursion tenths.
    QVERIFY2(std::abs(values.at(0x28) - -5) <= TemperatureDrift::MaxExcursion, qPrintable(run.output));
    QVERIFY2(std::abs(values.at(0x31) - 1234) <= TemperatureDrift::MaxExcursion, qPrintable(run.output));
}

void tst_Simulator::mbpollWritesAndReadsBackAnOffset()
{
    requireMbpoll();
    SimulatorProcess sim;
    QVERIFY(sim.Start({"--address", "17"}));
    const QStringList line = at(9600, "none", 17);
    const QString channel2Offset = QString::number(ModuleRegisters::Offset1 + 1);

    // -0.5 degrees, as mbpoll writes 16-bit values: unsigned.
    MbpollRun run = mbpoll(sim.device, line + QStringList{"-r", channel2Offset}, {"65531"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    run = mbpoll(sim.device, line + QStringList{"-r", channel2Offset});
    // Comparing the whole map also shows that exactly one register came back.
    QCOMPARE(registerValues(run.output), (std::map<int, int>{{ModuleRegisters::Offset1 + 1, -5}}));

    // 20.0 degrees is more than the module holds: exception 03, nothing changes.
    run = mbpoll(sim.device, line + QStringList{"-r", channel2Offset}, {"200"});
    QVERIFY(run.exitCode != 0);
    // libmodbus's text for exception 03. It shows that the module refused the value, rather than
    // that the request got lost.
    QVERIFY2(run.output.contains("Illegal data value"), qPrintable(run.output));
    run = mbpoll(sim.device, line + QStringList{"-r", channel2Offset});
    QCOMPARE(registerValues(run.output), (std::map<int, int>{{ModuleRegisters::Offset1 + 1, -5}}));
}

void tst_Simulator::noAnswerAtOtherLineSettings_data()
{
    QTest::addColumn<QString>("moduleParity");
    QTest::addColumn<long>("baud");
    QTest::addColumn<QString>("parity");

    QTest::newRow("other rate") << "none" << 19200L << "none";
    QTest::newRow("parity on a line without") << "none" << 9600L << "even";
    // Both ends send a parity bit here, so the character length agrees and only the sense of the
    // parity differs.
    QTest::newRow("odd on an even line") << "even" << 9600L << "odd";
}

void tst_Simulator::noAnswerAtOtherLineSettings()
{
    requireMbpoll();
    QFETCH(QString, moduleParity);
    QFETCH(long, baud);
    QFETCH(QString, parity);
    SimulatorProcess sim;
    QVERIFY(sim.Start({"--verbose", "--parity", moduleParity}));
    const QStringList probe{"-r", "0", "-c", "5"};

    MbpollRun run = mbpoll(sim.device, at(baud, parity, 1) + probe);
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.output.contains("timed out"), qPrintable(run.output));
    // The log line proves that the request reached the simulator and was taken for noise there;
    // the timeout alone would also fit a request that never arrived. It needs --verbose and is
    // retried because it comes through a pipe.
    QTRY_VERIFY2_WITH_TIMEOUT(sim.err.contains("(noise: line at"), sim.err.constData(), AnswerTimeoutMs);
    // At its own settings the same module answers.
    run = mbpoll(sim.device, at(9600, moduleParity, 1) + probe);
    // Register 3 holds the station and register 4 the rate index, 5 for 9600 baud;
    // restartTakesTheNewAddressAndRate finds 7 and 6 in the same places.
    QVERIFY2(registerValues(run.output) == (std::map<int, int>{{0, 7520}, {1, 0x0103}, {2, 10}, {3, 1}, {4, 5}}),
             qPrintable(run.output));
}

void tst_Simulator::restartTakesTheNewAddressAndRate()
{
    requireMbpoll();
    SimulatorProcess sim;
    QVERIFY(sim.Start({}));
    const QStringList old = at(9600, "none", 1);
    // Every write goes out at the old station and rate. That the second and third are still
    // answered shows that a new address or rate is only stored until the restart.
    const auto write = [&](std::uint16_t reg, int value) {
        return mbpoll(sim.device, old + QStringList{"-r", QString::number(reg)}, {QString::number(value)}).exitCode;
    };
    QCOMPARE(write(ModuleRegisters::StationAddress, 7), 0);
    QCOMPARE(write(ModuleRegisters::BaudIndex, 6), 0); // 19200
    QCOMPARE(write(ModuleRegisters::Restart, ModuleRegisters::RestartConfirmation), 0);

    // Silent while it restarts, then at station 7 and 19200 baud.
    const QStringList probe{"-r", "0", "-c", "5"};
    std::map<int, int> identity;
    // Each attempt is a complete mbpoll run that times out while the module is silent, so this
    // loop needs no delay of its own.
    QVERIFY(QTest::qWaitFor([&] {
        identity = registerValues(mbpoll(sim.device, at(19200, "none", 7) + probe).output);
        return !identity.empty();
    }, AnswerTimeoutMs));
    QCOMPARE(identity.at(3), 7);
    QCOMPARE(identity.at(4), 6);
    QVERIFY(mbpoll(sim.device, old + probe).output.contains("timed out"));
}

void tst_Simulator::faultChangesWhatArrives_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("faulted");
    QTest::addColumn<int>("minSilenceMs");

    // The line commits the faults alike whichever end the tool comes through.
    for (const bool tcp : {false, true}) {
        const auto add = [tcp](const char *name, const QString &fault, const QString &faulted, int minSilenceMs) {
            QTest::addRow("%s %s", tcp ? "tcp" : "pty", name) << tcp << fault << faulted << minSilenceMs;
        };
        add("none", "none", HardwareNumberAnswer, 0);
        // An empty answer means that nothing arrives before the good answer to the second request.
        add("drop", "drop", "", 0);
        // The CRC bytes are inverted: EE becomes 11 and D3 becomes 2C.
        add("bad-crc", "bad-crc", "01 03 02 35 0B 11 2C", 0);
        // Function 03 with its top bit set is 83, followed by the exception code from the setting.
        add("exception", "exception:6", "01 83 06 C1 32", 0);
        add("stray", "stray", "FF 00 A5 01 03 02 35 0B EE D3 5A FF", 0);
        // The bytes equal a good answer, so only the pause gives the fault away. The check asks
        // for 250 against a setting of 400, since the reader may notice the first part late and
        // see a shorter gap.
        add("split", "split:400", HardwareNumberAnswer, 250);
        // Noise as the model makes it; all of it reaches a port that reads.
        add("flood", "flood:30000", floodFromModel(30000), 0);
    }
}

// The faulted answer, then a good one after the fault is lifted at run time:
// what arrives between the two requests is exactly what the fault made.
void tst_Simulator::faultChangesWhatArrives()
{
    QFETCH(QString, fault);
    QFETCH(QString, faulted);
    QFETCH(int, minSilenceMs);
    QFETCH(bool, tcp);
    SimulatorProcess sim;
    // The test waits for the simulator's log of the request, which needs --verbose.
    const QStringList arguments{"--verbose", "--fault", fault};
    QVERIFY(tcp ? sim.StartOnTcp(arguments) : sim.Start(arguments));
    Port port;
    QVERIFY2(tcp ? port.Connect(sim.device) : port.Open(sim.device, 9600), qPrintable(port.io->errorString()));

    port.Send(HardwareNumberRequest);
    // Request and command take different ways into the simulator. Without this wait "fault none"
    // could overtake the request, and the first answer would come without its fault.
    QVERIFY(QTest::qWaitFor([&] { return sim.err.contains(QByteArray("in  ") + HardwareNumberRequest); }, AnswerTimeoutMs));
    QVERIFY(sim.Command("fault none"));
    port.Send(HardwareNumberRequest);

    const QString expected = (faulted.isEmpty() ? QString() : faulted + ' ') + HardwareNumberAnswer;
    // Waits for the length, not the content, so wrong bytes fail at once in the comparison below,
    // which prints both strings.
    QTRY_VERIFY_WITH_TIMEOUT(port.ReceivedHex().size() >= expected.size(), AnswerTimeoutMs);
    QCOMPARE(port.ReceivedHex(), expected);
    QVERIFY2(port.LongestSilence() >= minSilenceMs, qPrintable(QString::number(port.LongestSilence())));
}

// A device server serves one client: a second is closed at once and the
// first keeps its place. A hang-up ends the connection, and after the
// downtime the server listens at the same port again, once.
void tst_Simulator::tcpServesOneClientAndComesBackAfterAHangUp()
{
    SimulatorProcess sim;
    QVERIFY(sim.StartOnTcp({"--fault", "hangup:300"}));
    Port first;
    QVERIFY(first.Connect(sim.device));
    Port second;
    // Succeeds although the client is turned away: the system completes the TCP connection before
    // the simulator closes it, so the refusal shows only as the later disconnect.
    QVERIFY(second.Connect(sim.device));
    QTRY_COMPARE_WITH_TIMEOUT(second.socket.state(), QAbstractSocket::UnconnectedState, AnswerTimeoutMs);

    first.Send(HardwareNumberRequest);
    QTRY_COMPARE_WITH_TIMEOUT(first.socket.state(), QAbstractSocket::UnconnectedState, AnswerTimeoutMs);
    QCOMPARE(first.received, QByteArray());
    // Waiting for the new ready report keeps the next connection from being tried during the
    // downtime.
    QCOMPARE(sim.WaitForReady(1), sim.device);

    Port again;
    QVERIFY(again.Connect(sim.device));
    again.Send(HardwareNumberRequest);
    QTRY_COMPARE_WITH_TIMEOUT(again.ReceivedHex(), QString(HardwareNumberAnswer), AnswerTimeoutMs);
}

// 8 request bytes, 3.5 characters of silence, the turnaround and 7 answer
// bytes at 1200 baud take at least 125 ms, as on a real line.
void tst_Simulator::answerTakesTheLineTime()
{
    SimulatorProcess sim;
    QVERIFY(sim.Start({"--baud", "1200"}));
    Port port;
    QVERIFY(port.Open(sim.device, 1200));
    port.Send(HardwareNumberRequest);
    QTRY_COMPARE_WITH_TIMEOUT(port.ReceivedHex(), QString(HardwareNumberAnswer), AnswerTimeoutMs);
    // The 15 bytes alone make 125 ms: 15 x 10 bits / 1200 baud. The silence and the turnaround
    // come on top, so the limit leaves them out. The last chunk counts because the answer may
    // arrive in pieces.
    QVERIFY2(port.chunks.back().first >= 125, qPrintable(QString::number(port.chunks.back().first)));
}

// Several modules on one line: each station answers for itself, station 0
// gets every answer at once, and a command can name one module.
void tst_Simulator::modulesShareTheLine()
{
    SimulatorProcess sim;
    QVERIFY(sim.Start({"--verbose", "--module", "3:1003", "--module", "17:1017"}));
    Port port;
    QVERIFY2(port.Open(sim.device, 9600), qPrintable(port.port.errorString()));
    // Sends a request given without its CRC and returns what arrived. The old bytes are cleared
    // first, or the previous answer would satisfy the wait.
    const auto exchange = [&port](const QString &request, int answerBytes) {
        port.received.clear();
        port.Send(qPrintable(Module1::GetHEXString(Module1::FrameWithCRC(request))));
        // What came, whole or not, is compared below.
        if (!QTest::qWaitFor([&] { return port.received.size() >= answerBytes; }, AnswerTimeoutMs))
            qWarning("only %lld bytes came", static_cast<long long>(port.received.size()));
        return port.ReceivedHex();
    };
    const auto framed = [](const QString &frame) { return Module1::GetHEXString(Module1::FrameWithCRC(frame)); };

    // The answers carry the hardware numbers given at the start: 1003 is 03 EB and 1017 is 03 F9.
    // Station 17 is 0x11 on the wire.
    QCOMPARE(exchange("03 03 00 21 00 01", 7), framed("03 03 02 03 EB"));
    QCOMPARE(exchange("11 03 00 21 00 01", 7), framed("11 03 02 03 F9"));
    const QString collided = exchange("00 03 00 21 00 01", 7);
    const ByteArray heard = Module1::GetByteArrForHexString(collided, QStringLiteral(" "));
    QCOMPARE(heard.size(), std::size_t{7});
    // Both answers are seven bytes long, so the overlap is too. Only the failing CRC is asserted;
    // which bytes the collision yields is left open.
    QVERIFY2(!Module1::CheckCRC(heard, static_cast<std::int16_t>(heard.size())), qPrintable(collided));

    QVERIFY(sim.Command("module 17 fault exception:6"));
    QCOMPARE(exchange("11 03 00 21 00 01", 5), framed("11 83 06"));
    // The other module still answers normally, so the fault stayed with the station named.
    QCOMPARE(exchange("03 03 00 21 00 01", 7), framed("03 03 02 03 EB"));
    sim.process.write("module 9 fault drop\n");
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("htx7520-sim: error no module at station 9"), AnswerTimeoutMs);
}

void tst_Simulator::hangUpComesBackOnANewTerminalBehindTheLink()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyHTX");
    SimulatorProcess sim;
    QVERIFY(sim.Start({"--link", link, "--fault", "hangup:300"}));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device);
    {
        // The inner scope closes the port on the terminal that hung up before the same link is
        // opened again, now leading to the new terminal.
        Port port;
        QVERIFY(port.Open(link, 9600));
        port.Send(HardwareNumberRequest);
        const QString back = sim.WaitForReady(1);
        QVERIFY2(!back.isEmpty(), sim.out.constData());
        QCOMPARE(QFileInfo(link).symLinkTarget(), back);
    }
    // The hang-up happens once: the module on the new terminal answers.
    Port port;
    QVERIFY(port.Open(link, 9600));
    port.Send(HardwareNumberRequest);
    QTRY_COMPARE_WITH_TIMEOUT(port.ReceivedHex(), QString(HardwareNumberAnswer), AnswerTimeoutMs);
}

void tst_Simulator::badInputExitsWithStatus2_data()
{
    QTest::addColumn<QStringList>("arguments");

    // %DIR% is a fresh temporary directory holding a regular file "file".
    QTest::newRow("unknown option") << QStringList{"--colour"};
    QTest::newRow("stray argument") << QStringList{"9600"};
    QTest::newRow("missing value") << QStringList{"--address"};
    QTest::newRow("address not a number") << QStringList{"--address", "one"};
    // Station 0 addresses all modules at once, as modulesShareTheLine shows, so no module can have
    // it as its own.
    QTest::newRow("address 0") << QStringList{"--address", "0"};
    QTest::newRow("address 255") << QStringList{"--address", "255"};
    QTest::newRow("rate not in the list") << QStringList{"--baud", "14400"};
    QTest::newRow("parity") << QStringList{"--parity", "mark"};
    QTest::newRow("stop bits") << QStringList{"--stop", "3"};
    QTest::newRow("open sensor 11") << QStringList{"--open-sensor", "11"};
    QTest::newRow("fault") << QStringList{"--fault", "split:x"};
    QTest::newRow("module at station 0") << QStringList{"--module", "0"};
    QTest::newRow("hardware number over a word") << QStringList{"--module", "3:65536"};
    QTest::newRow("module with three fields") << QStringList{"--module", "3:1:2"};
    QTest::newRow("two modules at a station") << QStringList{"--module", "3:1", "--module", "3:2"};
    QTest::newRow("address and module") << QStringList{"--address", "2", "--module", "3"};
    QTest::newRow("link in a missing folder") << QStringList{"--link", "%DIR%/missing/tty"};
    QTest::newRow("link over a regular file") << QStringList{"--link", "%DIR%/file"};
    QTest::newRow("TCP port too high") << QStringList{"--tcp", "65536"};
    QTest::newRow("TCP port not a number") << QStringList{"--tcp", "modbus"};
    QTest::newRow("link and TCP") << QStringList{"--link", "%DIR%/tty", "--tcp", "0"};
}

void tst_Simulator::badInputExitsWithStatus2()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("keep") == 4);
    file.close();
    arguments.replaceInStrings("%DIR%", dir.path());

    QProcess process;
    process.start(SimulatorProcess::Path(), arguments);
    // The simulator has to end by itself. If it accepted the bad input it would go on serving, and
    // the test would fail here.
    QVERIFY(process.waitForFinished(StartTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QByteArray error = process.readAllStandardError();
    // Exactly one line on stderr: the prefix, the message and a single newline at the end.
    QVERIFY2(error.startsWith("htx7520-sim: ") && error.count('\n') == 1 && error.endsWith('\n'), error.constData());
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    // Matters for the row that puts the link over this file: refusing must leave the content
    // alone, not replace it with a link.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void tst_Simulator::signalEndsCleanlyAndRemovesTheLink_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int{SIGTERM};
    QTest::newRow("SIGINT") << int{SIGINT};
}

void tst_Simulator::signalEndsCleanlyAndRemovesTheLink()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyHTX");
    SimulatorProcess sim;
    QVERIFY(sim.Start({"--link", link}));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device);

    QCOMPARE(::kill(static_cast<pid_t>(sim.process.processId()), signalNumber), 0);
    QVERIFY(sim.process.waitForFinished(StartTimeoutMs));
    // A signal left to its default action would be reported as CrashExit, so a normal exit with
    // code 0 shows that the simulator handled it and shut down itself.
    QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process.exitCode(), 0);
    // Both checks are needed: exists() follows a link, so it also returns false for one left
    // behind that points to a vanished terminal.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(link));
}

// The help's register table and the registers the model answers are the
// same set: a register added to one and not the other shows here.
void tst_Simulator::helpNamesEveryRegisterTheModuleServes()
{
    QProcess process;
    process.start(SimulatorProcess::Path(), {"--help"});
    QVERIFY(process.waitForFinished(StartTimeoutMs));
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    // A row: its register or first-last block, two spaces each side.
    static const QRegularExpression row(QStringLiteral("(?:^  |  )0x([0-9A-F]{4})(?:-0x([0-9A-F]{4}))?  \\S"),
                                        QRegularExpression::MultilineOption);
    // One flag for each 16-bit address, 65536 in all, so that registers in neither set are
    // compared too.
    std::vector<bool> documented(std::size_t{UINT16_MAX} + 1, false);
    for (auto it = row.globalMatch(help); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int first = m.captured(1).toInt(nullptr, 16);
        const int last = m.capturedLength(2) > 0 ? m.captured(2).toInt(nullptr, 16) : first;
        // A row without a second number marks one register; a block such as 0x0028-0x0031 marks
        // both ends and everything between, ten in all.
        for (int reg = first; reg <= last; ++reg)
            documented[static_cast<std::size_t>(reg)] = true;
    }
    const ModuleRegisterBank bank(ModuleModel::DefaultSeed);
    QStringList differ;
    // The counter is wider than a register address: a 16-bit one would wrap from 65535 to 0 and
    // never end the loop. Differences are collected so that one run names them all.
    for (std::size_t reg = 0; reg < documented.size(); ++reg) {
        if (bank.Read(static_cast<std::uint16_t>(reg)).has_value() != documented[reg])
            differ << QStringLiteral("0x%1").arg(reg, 4, 16, QLatin1Char('0'));
    }
    QVERIFY2(differ.isEmpty(), qPrintable(differ.join(u' ') + QStringLiteral(" differ in\n") + help));
}

// Processes, sockets and serial ports need an event loop but no display, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(tst_Simulator)
#include "tst_simulator.moc"
