/*
 * Carries SIGINT and SIGTERM from the signal handler into the Qt event loop through a socket pair.
 * The handler writes the signal's number as one byte, the notifier wakes Readable, and that emits
 * Received. The pair is shared by the whole process, so only one object may live at a time.
 */
#include "terminationsignals.h"

#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One pair for the process: signal handlers are process-wide.
std::array<int, 2> pair{-1, -1};
constexpr int WriteEnd = 0;
constexpr int ReadEnd = 1;
constexpr std::array<int, 2> Handled{SIGINT, SIGTERM};

extern "C" void onSignal(int number)
{
    const auto byte = static_cast<unsigned char>(number);
    // Nothing to do about a full pair: a byte is waiting already.
    [[maybe_unused]] const auto written = ::write(pair[WriteEnd], &byte, sizeof byte);
}

void install(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts are resumed where the system allows it.
    action.sa_flags = SA_RESTART;
    for (const int number : Handled)
        sigaction(number, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair.data()) != 0)
        return;
    m_Notifier = std::make_unique<QSocketNotifier>(pair[ReadEnd], QSocketNotifier::Read);
    connect(m_Notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::Readable);
    install(onSignal);
}

TerminationSignals::~TerminationSignals()
{
    // The handlers go first, so that none writes to a closed descriptor; the notifier goes before
    // the socket it watches.
    install(SIG_DFL);
    m_Notifier.reset();
    for (int &end : pair) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void TerminationSignals::Readable()
{
    unsigned char byte = 0;
    if (::read(pair[ReadEnd], &byte, sizeof byte) == sizeof byte)
        emit Received(byte);
}
