#pragma once

#include "terminationsignals.h"

#include <QObject>
#include <QString>

#include <functional>

// Ctrl+C (SIGINT) or SIGTERM during a command that takes a while: the work
// is cancelled as the module layer cancels it (the request on the line
// finishes first), the command prints what it has, and the program ends
// with the status a shell expects of a program ended by that signal.
class Interruption : public QObject
{
    Q_OBJECT

public:
    // cancel ends the work; the command's own loop then ends as it does when
    // the work finishes.
    explicit Interruption(std::function<void()> cancel = {}, QObject *parent = nullptr);
    // The work to cancel from now on (a command that does several in turn).
    void SetCancel(std::function<void()> cancel) { m_Cancel = std::move(cancel); }

    bool Happened() const { return m_Signal != 0; }
    // 128 plus the signal's number: 130 for SIGINT, 143 for SIGTERM.
    int ExitStatus() const;
    // Tells on standard error that the command was interrupted, with what
    // was done, and gives the exit status.
    int Tell(const QString &done) const;

private:
    void Received(int signalNumber);

    TerminationSignals m_Signals;
    std::function<void()> m_Cancel;
    int m_Signal = 0;
};
