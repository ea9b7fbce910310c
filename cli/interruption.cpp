#include "interruption.h"

#include "console.h"
#include "exitstatus.h"

#include <QCoreApplication>

#include <csignal>

Interruption::Interruption(std::function<void()> cancel, QObject *parent)
    : QObject(parent)
    , m_Cancel(std::move(cancel))
{
    connect(&m_Signals, &TerminationSignals::Received, this, &Interruption::Received);
}

int Interruption::ExitStatus() const
{
    return ExitStatus::SignalBase + m_Signal;
}

int Interruption::Tell(const QString &done) const
{
    const QString name = m_Signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
    Console::Tell(QCoreApplication::translate("Interruption", "Interrupted by %1: %2").arg(name, done));
    return ExitStatus();
}

// A second signal while the request on the line finishes changes nothing:
// the command ends as soon as that request does.
void Interruption::Received(int signalNumber)
{
    if (m_Signal != 0)
        return;
    m_Signal = signalNumber;
    if (m_Cancel)
        m_Cancel();
}
