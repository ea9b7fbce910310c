#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// htx7520-sim as a child process, its output gathered as it comes. Ended with
// SIGTERM (then killed if it lingers) when the object goes.
class SimulatorProcess
{
public:
    static constexpr int StartTimeoutMs = 20000;
    static constexpr int CommandTimeoutMs = 10000;

    SimulatorProcess() = default;
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // The simulator program this build made.
    static QString Path();

    // Starts the program and waits for its first ready line; false when none
    // comes. The device it names is in `device`.
    bool Start(const QStringList &arguments);
    // The same behind a simulated serial device server at a free loopback
    // port: `device` is then tcp://127.0.0.1:PORT.
    bool StartOnTcp(const QStringList &arguments);

    // The device of the (skip + 1)-th ready line, empty when none comes.
    QString WaitForReady(int skip);

    // A command on standard input, acknowledged on standard output.
    bool Command(const QString &line);

    QProcess process;
    QString device;
    QByteArray out;
    QByteArray err;
};
