#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// One program started by a benchmark, for as long as this object lives:
// standard input from /dev/null, standard error shared with the benchmark
// (its log), standard output shared too or sent where the caller says.
//
// A plain child process, not a QProcess: the start-up figure begins at the
// spawn, and QProcess adds its own pipes and a fork helper in front of it.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // command[0] is looked up in PATH when it names no directory; each entry
    // of environment is "NAME=value" and is all the program gets.
    bool Start(const QStringList &command, const QStringList &environment, QString &error, int output = -1);

    pid_t Pid() const { return m_pid; }
    // Becomes readable when the program has ended, so that a wait for
    // something the program should do ends early when it has died instead.
    int EndDescriptor() const { return m_end; }
    bool HasEnded() const;

    // SIGTERM, and SIGKILL when that has not ended it in time; reaps it.
    // Returns the status waitpid gave, or -1 when nothing was running.
    int Stop();

private:
    pid_t m_pid = -1;
    int m_end = -1;
};
