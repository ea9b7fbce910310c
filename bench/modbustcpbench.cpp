// One read through a Modbus TCP gateway, the whole command from spawn to
// exit: `htx7520-cli id` against pymodbus's Modbus TCP server (an
// independent peer playing the gateway and its module), side by side with
// mbpoll, libmodbus's command-line master, reading the same register from
// the same server in Modbus TCP mode. The line behind a gateway costs both
// the same, so the ratio of the two is the tool's own cost. Each program's
// start-up and exit are timed too, the same command against a loopback
// port that nothing listens at (the connection refused at once), so that
// the read itself can be told from the cost of starting a Qt program.

#include "resultrow.h"
#include "samplestats.h"
#include "spawntime.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr int DefaultRuns = 20;
constexpr int WarmUpRuns = 2;
constexpr double RatioGoal = 1.2;
constexpr auto PeerStartLimit = 20s;
const QString Station = QStringLiteral("1");
// The hardware number's register, as the module has it and as mbpoll counts
// from 0 with -0.
const QString HardwareNumberRegister = QStringLiteral("33");
const QString HardwareNumber = QStringLiteral("13579");
const QString Python = QStringLiteral("/usr/bin/python3");

// pymodbus's Modbus TCP server on a free loopback port; its device path
// (modbus-tcp://127.0.0.1:PORT), empty when it did not start.
QString startPeer(QProcess &peer)
{
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(Python, {QStringLiteral(HTX_MODBUS_PEER), QStringLiteral("--modbus-tcp"), Station,
                        HardwareNumberRegister + u'=' + HardwareNumber});
    static const QRegularExpression ready(QStringLiteral("modbuspeer: ready on (\\S+)"));
    QByteArray out;
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(PeerStartLimit);
    while (!ready.match(QString::fromUtf8(out)).hasMatch() && peer.waitForReadyRead(int(limit.count())))
        out += peer.readAllStandardOutput();
    return ready.match(QString::fromUtf8(out)).captured(1);
}

// A loopback port that nothing listens at: a server's, closed again.
QString closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QString::number(server.serverPort());
}

QStringList cliCommand(const QString &device)
{
    return {QStringLiteral(HTX_CLI_PATH), QStringLiteral("id"), QStringLiteral("--port"), device,
            QStringLiteral("--station"), Station};
}

QStringList mbpollCommand(const QString &port)
{
    return {QStringLiteral("mbpoll"), QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-p"), port,
            QStringLiteral("-a"), Station, QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-0"),
            QStringLiteral("-r"), HardwareNumberRegister, QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("-1"), QStringLiteral("127.0.0.1")};
}

// Spawn-to-exit of a run that fails as it should (the connection refused):
// SpawnToExitMs takes only runs that succeed.
double refusedMs(const QStringList &command)
{
    const auto start = std::chrono::steady_clock::now();
    QProcess::execute(command.first(), command.mid(1));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = RunsOption(DefaultRuns);

    QProcess peer;
    const QString device = startPeer(peer);
    if (device.isEmpty()) {
        ResultRow::Note(QStringLiteral("modbustcpbench: pymodbus's server did not start (python3-pymodbus?)"));
        return 1;
    }
    const QString port = device.section(u':', -1);
    const QStringList cli = cliCommand(device);
    const QStringList mbpoll = mbpollCommand(port);

    const AlternatingRuns measured = RunAlternating(cli, mbpoll, runs, WarmUpRuns);
    peer.kill();
    peer.waitForFinished();
    if (measured.First.Empty()) {
        ResultRow::Note(QStringLiteral("modbustcpbench: no run succeeded (is mbpoll installed?)"));
        return 1;
    }
    const double ratio = measured.First.Median() / measured.Second.Median();
    const QString nobody = closedPort();
    SampleStats cliStart;
    SampleStats mbpollStart;
    for (int k = 0; k < runs; ++k) {
        cliStart.Add(refusedMs(cliCommand(QStringLiteral("modbus-tcp://127.0.0.1:") + nobody)));
        mbpollStart.Add(refusedMs(mbpollCommand(nobody)));
    }
    ResultRow::Note(QStringLiteral("modbustcpbench: %1 runs each, %2 failed; htx7520-cli id median %3 ms (min %4, max %5); "
                                   "mbpoll -m tcp median %6 ms (min %7, max %8)")
                        .arg(measured.First.Count())
                        .arg(measured.Failed)
                        .arg(ResultRow::Number(measured.First.Median()), ResultRow::Number(measured.First.Min()),
                             ResultRow::Number(measured.First.Max()), ResultRow::Number(measured.Second.Median()),
                             ResultRow::Number(measured.Second.Min()), ResultRow::Number(measured.Second.Max())));
    ResultRow{QStringLiteral("htx7520-cli id over Modbus TCP (pymodbus), process time (ms, median)"),
              ResultRow::Number(measured.First.Median()), QString(), true}
        .Print();
    ResultRow{QStringLiteral("htx7520-cli id / mbpoll -m tcp, same server"), ResultRow::Number(ratio, 2),
              QStringLiteral("<= %1").arg(RatioGoal), ratio <= RatioGoal}
        .Print();
    ResultRow::Note(QStringLiteral("modbustcpbench: start-up and exit, connection refused: htx7520-cli median %1 ms, "
                                   "mbpoll median %2 ms")
                        .arg(ResultRow::Number(cliStart.Median()), ResultRow::Number(mbpollStart.Median())));
    const double cliRead = measured.First.Median() - cliStart.Median();
    const double mbpollRead = measured.Second.Median() - mbpollStart.Median();
    ResultRow{QStringLiteral("the read beyond start-up and exit: htx7520-cli / mbpoll (ms)"),
              QStringLiteral("%1 / %2").arg(ResultRow::Number(cliRead), ResultRow::Number(mbpollRead)), QString(), true}
        .Print();
    return 0;
}
