#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

class ModuleModel;

// Commands on standard input that change the running module, one a line, so
// that a test or a demonstration can change faults and sensors without a
// restart:
//   fault MODE[:ARG]         as --fault
//   open-sensor N            channel N reports an open sensor
//   connect-sensor N         channel N measures again
//   temperature N TENTHS     sets channel N's temperature (0: cold junction)
// Each command is acknowledged on standard output with "htx7520-sim: ok ..."
// or "htx7520-sim: error ...". End of input only ends the commands.
class ControlInput : public QObject
{
    Q_OBJECT

public:
    ControlInput(ModuleModel &model, int fd, QObject *parent = nullptr);

    // The reply to one command line, also used by the tests of the commands.
    QString Execute(const QString &line);

private slots:
    void ReadLines();

private:
    QString SetFault(const QString &argument);
    QString SetSensor(const QString &argument, bool open);
    QString SetTemperature(const QStringList &words);

    ModuleModel &m_model;
    int m_fd;
    QByteArray m_pending;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
