#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>
#include <vector>

class ModuleBus;
class ModuleModel;

// Commands on standard input that change the running module, one a line, so
// that a test or a demonstration can change faults and sensors without a
// restart:
//   fault MODE[:ARG]         as --fault
//   open-sensor N            channel N reports an open sensor
//   connect-sensor N         channel N measures again
//   temperature N TENTHS     sets channel N's true temperature (0: cold
//                            junction); it wanders around it from there
//   hold N TENTHS            holds channel N's true temperature at TENTHS,
//                            as a calibrator does, until "temperature N"
//   noise N TENTHS           each reading of channel N strays by up to
//                            TENTHS either way (0: none)
// A command goes to every module on the line; "module A COMMAND" gives it to
// the module at station A (its address in effect) alone.
// Each command is acknowledged on standard output with "htx7520-sim: ok ..."
// or "htx7520-sim: error ...". End of input only ends the commands.
class ControlInput : public QObject
{
    Q_OBJECT

public:
    ControlInput(ModuleBus &bus, int fd, QObject *parent = nullptr);

    // The reply to one command line, also used by the tests of the commands.
    QString Execute(const QString &line);

private slots:
    void ReadLines();

private:
    using Modules = std::vector<ModuleModel *>;

    QString ExecuteAtStation(const QStringList &words);
    // The reply to a command for these modules; scope goes before the
    // acknowledged command.
    QString ExecuteFor(const QStringList &words, const Modules &modules, const QString &scope);
    QString SetFault(const QString &argument, const Modules &modules, const QString &scope);
    QString SetSensor(const QString &argument, bool open, const Modules &modules, const QString &scope);
    QString SetTemperature(const QStringList &words, const Modules &modules, const QString &scope);
    QString SetNoise(const QStringList &words, const Modules &modules, const QString &scope);

    ModuleBus &m_bus;
    int m_fd;
    QByteArray m_pending;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
