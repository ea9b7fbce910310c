#include "moduleline.h"

#include "console.h"
#include "lineports.h"
#include "portfailure.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The window reads the line every 50 ms, which a person does not notice; a
// script that runs one command per module would wait up to that long for
// every answer. The engine takes an answer at the first tick that holds it,
// so a shorter tick only brings it sooner; it is kept only while a command
// waits on its requests (a log between samples reads at the window's pace).
constexpr std::chrono::milliseconds WaitingPoll{1};

} // namespace

ModuleLine::ModuleLine(bool verbose, QObject *parent)
    : QObject(parent)
{
    connect(&m_Link, &ModuleLink::Lost, this, &ModuleLine::PortLost);
    if (verbose) {
        connect(m_Link.Engine(), &RequestEngine::MonitorEntry, this,
                [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    }
}

ModuleLine::~ModuleLine()
{
    Close();
}

std::optional<int> ModuleLine::PortNumber(const QString &port, QString *error)
{
    const auto number = LinePorts::Resolve(port);
    if (!number)
        *error = QStringLiteral("There is no port %1: see '%2 ports' for the ports there are.")
                     .arg(port, QStringLiteral("htx7520-cli"));
    return number;
}

bool ModuleLine::Open(const LineTarget &line)
{
    QString error;
    if (Open(line, &error))
        return true;
    Console::Tell(error);
    return false;
}

bool ModuleLine::Open(const LineTarget &line, QString *error)
{
    m_PortName = line.Port;
    const auto port = PortNumber(line.Port, error);
    if (port && m_Link.Open({*port, line.Baud, line.StopBits, line.Parity})) {
        if (line.NetworkAllowance)
            m_Link.SetNetworkAllowance(*line.NetworkAllowance);
        return true;
    }
    if (port)
        *error = PortFailure::Sentence(line.Port, m_Link.LastOpenFailure(), line.Baud);
    return false;
}

void ModuleLine::Close()
{
    m_Link.Close();
}

std::vector<RequestOutcome> ModuleLine::Run(std::vector<DeviceFunctions::DeviceRequest> requests)
{
    std::unique_ptr<DeviceReply> reply(m_Link.Engine()->Submit(std::move(requests)));
    if (!reply->IsFinished()) {
        const auto poll = m_Link.PollTimer()->intervalAsDuration();
        m_Link.SetPollInterval(WaitingPoll);
        RunUntil(reply.get(), &DeviceReply::Finished, [] {});
        m_Link.SetPollInterval(poll);
    }
    return reply->Outcomes();
}

// However soon after the open a device server closes the connection, the
// user hears the same as when it closed it during the open.
void ModuleLine::PortLost()
{
    if (LinePorts::IsNetwork(m_Link.Settings().Port))
        Console::Tell(QCoreApplication::translate("ModuleLine", "%1: the device server closed the connection.").arg(m_PortName));
}
