/*
 * Runs the simulator as a child process and talks to it over its standard streams. Start connects
 * handlers that gather output in out and err, then waits for a ready line; Command writes to its
 * input and looks for the acknowledgement in out. The waits use qWaitFor, which keeps events
 * running so that those handlers can fill the buffers.
 */
#include "simulatorprocess.h"

#include <QObject>
#include <QRegularExpression>
#include <QTest>

SimulatorProcess::~SimulatorProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(CommandTimeoutMs))
            process.kill();
    }
}

QString SimulatorProcess::Path()
{
    return QStringLiteral(HTX_SIMULATOR_PATH);
}

bool SimulatorProcess::Start(const QStringList &arguments)
{
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { out += process.readAllStandardOutput(); });
    QObject::connect(&process, &QProcess::readyReadStandardError, [this] { err += process.readAllStandardError(); });
    process.start(Path(), arguments);
    device = WaitForReady(0);
    return !device.isEmpty();
}

bool SimulatorProcess::StartOnTcp(const QStringList &arguments)
{
    return Start(arguments + QStringList{QStringLiteral("--tcp"), QStringLiteral("0")});
}

QString SimulatorProcess::WaitForReady(int skip)
{
    static const QRegularExpression ready(QStringLiteral("^htx7520-sim: ready on (\\S+)$"),
                                          QRegularExpression::MultilineOption);
    QStringList devices;
    const bool ended = QTest::qWaitFor([&] {
        devices.clear();
        for (auto it = ready.globalMatch(QString::fromLocal8Bit(out)); it.hasNext();)
            devices << it.next().captured(1);
        // A process that has ended stops the wait early. The lookup by skip then yields an empty
        // string if too few ready lines came; with skip 1, the second line's device is returned.
        return devices.size() > skip || process.state() == QProcess::NotRunning;
    }, StartTimeoutMs);
    return ended ? devices.value(skip) : QString();
}

bool SimulatorProcess::Command(const QString &line)
{
    const QByteArray ack = "htx7520-sim: ok " + line.toLocal8Bit();
    // Only an acknowledgement after this write counts: the same command may
    // have been given before.
    const qsizetype from = out.size();
    process.write(line.toLocal8Bit() + '\n');
    return QTest::qWaitFor([&] { return out.indexOf(ack, from) >= 0; }, CommandTimeoutMs);
}
