// Peak memory of `htx7520-cli log` while a device server floods it at full
// speed: a server on the loopback address sends noise as fast as the
// connection takes it, from the moment the log connects, for the whole run.
// The figure is the largest resident set the log process had (getrusage of
// the reaped child), against a goal of 60 MB.

#include "childprocess.h"
#include "hostileserver.h"
#include "resultrow.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <sys/resource.h>

namespace {

constexpr int DefaultSeconds = 30;
constexpr double GoalMb = 60.0;
constexpr double KbPerMb = 1024.0;
constexpr auto EndCheck = std::chrono::milliseconds(100);
// The log's own duration ends it; this much more is allowed before it is
// stopped and the run counts as failed.
constexpr auto Overrun = std::chrono::seconds(30);

int secondsOption(const QCoreApplication &app)
{
    QCommandLineParser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Flooded log's duration."),
                                     QStringLiteral("S"), QString::number(DefaultSeconds));
    parser.addOption(seconds);
    parser.process(app);
    return parser.value(seconds).toInt();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = secondsOption(app);
    QTemporaryDir dir;
    HostileServer server;
    if (!dir.isValid() || !server.Listening()) {
        ResultRow::Note(QStringLiteral("floodbench: no folder or no loopback server"));
        return 1;
    }
    server.Start(-1);
    ChildProcess log;
    QString error;
    const QStringList command{QStringLiteral(HTX_CLI_PATH), QStringLiteral("log"), QStringLiteral("--interval"),
                              QStringLiteral("1"), QStringLiteral("--duration"), QString::number(seconds),
                              QStringLiteral("--csv"), dir.filePath(QStringLiteral("flooded.csv")),
                              QStringLiteral("--port"), server.Path()};
    if (!log.Start(command, QProcessEnvironment::systemEnvironment().toStringList(), error)) {
        ResultRow::Note(QStringLiteral("floodbench: %1").arg(error));
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds) + Overrun;
    while (!log.HasEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(EndCheck);
    const bool ended = log.HasEnded();
    log.Stop();
    server.StopFlood();
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / KbPerMb;
    ResultRow::Note(QStringLiteral("floodbench: %1 MB of noise sent in %2 s")
                        .arg(ResultRow::Number(static_cast<double>(server.Sent()) / (KbPerMb * KbPerMb)))
                        .arg(seconds));
    ResultRow{QStringLiteral("htx7520-cli log under a full-speed flood, peak memory (MB)"),
              ResultRow::Number(peakMb), QStringLiteral("<= %1").arg(GoalMb), ended && peakMb <= GoalMb}
        .Print();
    return ended ? 0 : 1;
}
