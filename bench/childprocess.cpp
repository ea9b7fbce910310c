/*
 * Starts one program, tells when it has ended and stops it. Start keeps the process id and a
 * pidfd, which polls readable once the process ends, so HasEnded can look without reaping. Stop
 * alone calls waitpid, so the id cannot pass to another process before then; it sets both members
 * back to -1. Start overwrites them, so a running program must be stopped before another is
 * started.
 */
#include "childprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto StopLimit = 3s;

QString systemError(const QString &what, int number)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(number)));
}

// execve wants NULL-terminated arrays of C strings; the strings live in words.
std::vector<char *> pointersTo(std::vector<std::string> &words)
{
    // The pointers hold only while words is alive and unchanged, so Start keeps both word lists
    // until the spawn is done.
    std::vector<char *> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> localWords(const QStringList &list)
{
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(list.size()));
    for (const QString &entry : list)
        words.push_back(entry.toLocal8Bit().toStdString());
    return words;
}

// Through the system call: Debian 12's C library declares pidfd_open for C
// alone, and a C++ program cannot link to it.
int openPidDescriptor(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool waitReadable(int descriptor, std::chrono::milliseconds limit)
{
    pollfd p{descriptor, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

} // namespace

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Start(const QStringList &command, const QStringList &environment, QString &error, int output)
{
    if (command.isEmpty()) {
        error = QStringLiteral("no program to start");
        return false;
    }
    std::vector<std::string> arguments = localWords(command);
    std::vector<std::string> variables = localWords(environment);
    const std::vector<char *> argv = pointersTo(arguments);
    const std::vector<char *> envp = pointersTo(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // The result is the error number itself, not -1 with errno set. The search uses the
    // benchmark's own PATH, not the one in environment.
    const int failure = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        m_pid = -1;
        error = systemError(command.first(), failure);
        return false;
    }
    m_end = openPidDescriptor(m_pid);
    if (m_end < 0) {
        // errno is read before Stop, whose system calls may overwrite it.
        error = systemError(QStringLiteral("pidfd_open"), errno);
        Stop();
        return false;
    }
    return true;
}

bool ChildProcess::HasEnded() const
{
    return m_end >= 0 && waitReadable(m_end, 0ms);
}

int ChildProcess::Stop()
{
    // kill takes 0 as the caller's process group and -1 as every process it may signal, so neither
    // may reach it.
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    // Without its descriptor there is no way to wait with a limit: kill.
    if (m_end < 0 || !waitReadable(m_end, StopLimit))
        ::kill(m_pid, SIGKILL);
    int status = 0;
    // A signal can interrupt the wait before the child is reaped, so it is repeated. The status is
    // waitpid's raw one: on Linux an exit code of 3 reads 768, an end by SIGKILL 9.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (m_end >= 0)
        ::close(m_end);
    m_end = -1;
    m_pid = -1;
    return status;
}
