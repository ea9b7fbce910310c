#pragma once

#include "devicereply.h"
#include "invocation.h"
#include "modulelink.h"
#include "requestengine.h"

#include <QEventLoop>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// The module link for a command that runs to its end: the port opened from
// the options, each request list waited for in an event loop.
class ModuleLine : public QObject
{
    Q_OBJECT

public:
    explicit ModuleLine(bool verbose, QObject *parent = nullptr);
    ~ModuleLine() override;

    // The port number of a COM number or a device path (tcp://HOST:PORT
    // included); none, with a sentence, for a number that maps to no port.
    static std::optional<int> PortNumber(const QString &port, QString *error);

    // Opens the port at the line settings; false after telling why on
    // standard error.
    bool Open(const LineTarget &line);
    // The same, the reason given back instead of told.
    bool Open(const LineTarget &line, QString *error);
    void Close();

    std::vector<RequestOutcome> Run(std::vector<DeviceFunctions::DeviceRequest> requests);
    RequestEngine *Engine() const { return m_Link.Engine(); }
    ModuleLink *Link() { return &m_Link; }

    // Runs the event loop from start() until sender raises signal. A signal
    // raised within start() ends it at once.
    template <typename Sender, typename Signal, typename Start>
    static void RunUntil(Sender *sender, Signal signal, Start start)
    {
        QEventLoop loop;
        bool raised = false;
        QObject::connect(sender, signal, &loop, [&] {
            raised = true;
            loop.quit();
        });
        start();
        if (!raised)
            loop.exec();
    }

private:
    void PortLost();

    ModuleLink m_Link;
    QString m_PortName;
};
