#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// SIGINT and SIGTERM as a Qt signal, raised from the event loop: the
// handler only writes a byte to a socket pair, the one thing a signal
// handler may safely do, and the loop reads it. On Windows, Ctrl+C and
// Ctrl+Break (console control events) as SIGINT and SIGTERM.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void Received(int signalNumber);

private:
#ifndef Q_OS_WIN
    void Readable();

    std::unique_ptr<QSocketNotifier> m_Notifier;
#endif
};
