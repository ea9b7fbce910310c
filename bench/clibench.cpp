// Start-up to first answer of the command line: `htx7520-cli id` against the
// simulator at 115200, the whole process from spawn to exit, against what the
// same read costs anyway: its own floor on the line (request, the
// simulator's frame end and turnaround, answer; see RequestFloor) plus the
// time mbpoll, libmodbus's command-line master, takes for the same read in
// the same run. Runs alternate between the two so that a slow moment of the
// machine falls on both.

#include "benchclock.h"
#include "requestfloor.h"
#include "resultrow.h"
#include "samplestats.h"
#include "simulatorinstance.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

constexpr int DefaultRuns = 20;
constexpr int WarmUpRuns = 2;
constexpr long Baud = 115200;
// Request: station, 03, register (2), count (2), CRC (2); answer: station,
// 03, byte count, one register (2), CRC (2).
constexpr int RequestBytes = 8;
constexpr int AnswerBytes = 3 + 2 + 2;
constexpr double RatioGoal = 1.2;
constexpr double MsPerUs = 1000.0;
const QString Station = QStringLiteral("1");
// The hardware number's register, as mbpoll counts from 0 with -0.
const QString HardwareNumberRegister = QStringLiteral("33");

// Milliseconds from spawn to exit of a program whose output is discarded;
// negative when it could not run or failed.
double runMs(const QStringList &command)
{
    std::vector<QByteArray> words;
    for (const QString &word : command)
        words.push_back(word.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = BenchClock::Now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = BenchClock::Now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = DefaultRuns;
    const QStringList arguments = QCoreApplication::arguments();
    if (const auto at = arguments.indexOf(QStringLiteral("--runs")); at >= 0)
        runs = arguments.value(at + 1).toInt();

    SimulatorInstance simulator({QStringLiteral("--baud"), QString::number(Baud)});
    QString error;
    if (!simulator.Start(error)) {
        ResultRow::Note(QStringLiteral("clibench: %1").arg(error));
        return 1;
    }
    const QStringList cli{QStringLiteral(HTX_CLI_PATH), QStringLiteral("id"), QStringLiteral("--port"),
                          simulator.Device(), QStringLiteral("--baud"), QString::number(Baud),
                          QStringLiteral("--station"), Station};
    const QStringList mbpoll{QStringLiteral("mbpoll"), QStringLiteral("-m"), QStringLiteral("rtu"),
                             QStringLiteral("-a"), Station, QStringLiteral("-b"), QString::number(Baud),
                             QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-t"), QStringLiteral("4"),
                             QStringLiteral("-0"), QStringLiteral("-r"), HardwareNumberRegister,
                             QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-1"), simulator.Device()};

    SampleStats cliMs;
    SampleStats mbpollMs;
    int failed = 0;
    for (int k = 0; k < WarmUpRuns + runs; ++k) {
        const double ours = runMs(cli);
        const double theirs = runMs(mbpoll);
        if (ours < 0 || theirs < 0) {
            ++failed;
            continue;
        }
        if (k < WarmUpRuns)
            continue;
        cliMs.Add(ours);
        mbpollMs.Add(theirs);
    }
    if (cliMs.Empty()) {
        ResultRow::Note(QStringLiteral("clibench: no run succeeded (is mbpoll installed?)"));
        return 1;
    }
    const RequestFloor floor(Baud, RequestBytes, AnswerBytes, RequestFloor::QuietGap, 0ms);
    const double floorMs = static_cast<double>(floor.AnswerComplete().count()) / MsPerUs;
    const double ratio = cliMs.Median() / (floorMs + mbpollMs.Median());

    ResultRow::Note(QStringLiteral("clibench: %1 runs each, %2 failed; htx7520-cli id median %3 ms (min %4, max %5); "
                                   "mbpoll median %6 ms (min %7, max %8); floor of the read on the line %9 ms")
                        .arg(cliMs.Count())
                        .arg(failed)
                        .arg(ResultRow::Number(cliMs.Median()), ResultRow::Number(cliMs.Min()),
                             ResultRow::Number(cliMs.Max()), ResultRow::Number(mbpollMs.Median()),
                             ResultRow::Number(mbpollMs.Min()), ResultRow::Number(mbpollMs.Max()),
                             ResultRow::Number(floorMs, 2)));
    ResultRow{QStringLiteral("htx7520-cli id at 115200, process time (ms, median)"), ResultRow::Number(cliMs.Median()),
              QString(), true}
        .Print();
    ResultRow{QStringLiteral("htx7520-cli id / (line floor + mbpoll)"), ResultRow::Number(ratio, 2),
              QStringLiteral("<= %1").arg(RatioGoal), ratio <= RatioGoal}
        .Print();
    return 0;
}
