/*
 * Times whole program runs, from just before the spawn to the return of waitpid, and pairs the
 * runs of two commands. A negative time marks a failed run, which RunAlternating turns into a
 * failed turn.
 */
#include "spawntime.h"

#include "benchclock.h"

#include <QByteArray>
#include <QCoreApplication>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

double SpawnToExitMs(const QStringList &command)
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
    // The clock starts after the argument and redirection setup, so that work is not in the
    // figure.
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


AlternatingRuns RunAlternating(const QStringList &first, const QStringList &second, int runs, int warmUp)
{
    AlternatingRuns result;
    for (int k = 0; k < warmUp + runs; ++k) {
        const double a = SpawnToExitMs(first);
        const double b = SpawnToExitMs(second);
        // A failed turn drops both times, so First and Second stay paired; warm-up failures count
        // too. With warmUp 2 and runs 10, k runs from 0 to 11 and samples start at k = 2.
        if (a < 0 || b < 0) {
            ++result.Failed;
            continue;
        }
        if (k < warmUp)
            continue;
        result.First.Add(a);
        result.Second.Add(b);
    }
    return result;
}

int RunsOption(int fallback)
{
    const QStringList arguments = QCoreApplication::arguments();
    const auto at = arguments.indexOf(QStringLiteral("--runs"));
    // The fallback serves only when --runs is absent; a following word that is not a number gives
    // 0.
    return at >= 0 ? arguments.value(at + 1).toInt() : fallback;
}
