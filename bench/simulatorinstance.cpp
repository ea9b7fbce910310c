/*
 * Runs the simulator as a child process and learns its device from what it prints. Start spawns it
 * with standard output on a pipe, then reads that pipe until the ready line names the device. The
 * process id and the pipe's read end are the state shared with Stop, which the destructor calls,
 * so a start that failed halfway is cleaned up there too.
 */
#include "simulatorinstance.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

constexpr auto StartLimit = 10s;
constexpr auto StopLimit = 3s;
constexpr auto StopPoll = 10ms;

} // namespace

SimulatorInstance::SimulatorInstance(QStringList arguments)
    : m_arguments(std::move(arguments))
{
}

SimulatorInstance::~SimulatorInstance()
{
    Stop();
}

QString SimulatorInstance::ProgramPath()
{
    return QStringLiteral(HTX_SIMULATOR_PATH);
}

bool SimulatorInstance::Start(QString &error)
{
    return Spawn(error) && ReadDevice(error);
}

bool SimulatorInstance::Spawn(QString &error)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const std::string program = ProgramPath().toStdString();
    std::vector<std::string> words{program};
    for (const QString &argument : m_arguments)
        words.push_back(argument.toStdString());
    // Pointers are taken only once words is complete: a short string keeps its characters inside
    // the object, and growth of the vector would move them.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // No commands on standard input: the simulator then watches nothing there.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate on standard output does not inherit close-on-exec, so it alone survives into
    // the simulator; both original pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int failure = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Kept before the failure check so that Stop closes it in either case. With the write end
    // closed here, a simulator that exits shows up as end of file instead of a wait for the full
    // limit.
    m_output = out[0];
    if (failure != 0) {
        m_pid = -1;
        error = QStringLiteral("%1: %2").arg(ProgramPath(), QString::fromLocal8Bit(std::strerror(failure)));
        return false;
    }
    return true;
}

bool SimulatorInstance::ReadDevice(QString &error)
{
    static const QRegularExpression ready(QStringLiteral("^htx7520-sim: ready on (\\S+)$"),
                                          QRegularExpression::MultilineOption);
    QByteArray text;
    const QDeadlineTimer deadline(StartLimit);
    while (!deadline.hasExpired()) {
        pollfd p{m_output, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            break;
        char block[256];
        const ssize_t n = ::read(m_output, block, sizeof block);
        if (n <= 0)
            break;
        // The line may arrive split over several reads, so the match runs on all the text so far.
        text.append(block, n);
        const QRegularExpressionMatch match = ready.match(QString::fromLocal8Bit(text));
        if (match.hasMatch()) {
            m_device = match.captured(1);
            return true;
        }
    }
    error = QStringLiteral("htx7520-sim %1 did not get ready: %2").arg(m_arguments.join(u' '), QString::fromLocal8Bit(text));
    return false;
}

void SimulatorInstance::Stop()
{
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        const QDeadlineTimer deadline(StopLimit);
        // Zero means still running; any other result ends the wait, the child then being reaped.
        // After SIGKILL the wait may block, as that signal cannot be ignored.
        while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (deadline.hasExpired()) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(StopPoll);
        }
        m_pid = -1;
    }
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
}
