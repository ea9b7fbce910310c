#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// One htx7520-sim program on its own pseudo-terminal, for as long as this
// object lives. The simulator announces its device on standard output.
//
// Started as a plain child process, not a QProcess: a QProcess would put its
// pipes and its process descriptor into this program's event loop, and the
// idle benchmark must see the tool's wake-ups alone.
class SimulatorInstance
{
public:
    explicit SimulatorInstance(QStringList arguments);
    ~SimulatorInstance();
    SimulatorInstance(const SimulatorInstance &) = delete;
    SimulatorInstance &operator=(const SimulatorInstance &) = delete;

    // Starts the program and waits for its "ready on" line.
    bool Start(QString &error);
    // The pseudo-terminal the tool opens, once started.
    QString Device() const { return m_device; }

    // The simulator built beside the benchmarks.
    static QString ProgramPath();

private:
    bool Spawn(QString &error);
    bool ReadDevice(QString &error);
    void Stop();

    QStringList m_arguments;
    pid_t m_pid = -1;
    // Its standard output, held open and unread once the device is known.
    int m_output = -1;
    QString m_device;
};
