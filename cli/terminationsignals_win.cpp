#include "terminationsignals.h"

#include <QMetaObject>

#include <csignal>
#include <mutex>

#include <windows.h>

// Windows has no SIGTERM to send a console program: Ctrl+C and Ctrl+Break
// arrive as console control events, on a thread of their own that the
// system starts. The handler hands them to the event loop's thread and
// tells the system they are taken care of.
namespace {

std::mutex receiverLock;
TerminationSignals *receiver = nullptr;

int signalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGTERM;
    default: return 0;
    }
}

BOOL WINAPI onControl(DWORD event)
{
    const int number = signalOf(event);
    const std::lock_guard<std::mutex> guard(receiverLock);
    if (number == 0 || !receiver)
        return FALSE;
    TerminationSignals *target = receiver;
    QMetaObject::invokeMethod(target, [target, number] { emit target->Received(number); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    const std::lock_guard<std::mutex> guard(receiverLock);
    receiver = this;
    SetConsoleCtrlHandler(onControl, TRUE);
}

TerminationSignals::~TerminationSignals()
{
    SetConsoleCtrlHandler(onControl, FALSE);
    const std::lock_guard<std::mutex> guard(receiverLock);
    receiver = nullptr;
}
