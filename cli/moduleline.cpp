#include "moduleline.h"

#include "console.h"
#include "lineports.h"
#include "portfailure.h"

#include <QCoreApplication>
#include <QFileInfo>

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
        // The window's monitor puts a frame's bytes under its direction; a
        // log of standard error wants one line a frame, greppable.
        RequestEngine *engine = m_Link.Engine();
        connect(engine, &RequestEngine::MonitorEntry, this, [](const QString &text) {
            if (!RequestEngine::IsFrameEntry(text))
                std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        });
        connect(engine, &RequestEngine::FrameLogged, this, [](bool sent, const QString &hex) {
            const QString direction = sent ? QCoreApplication::translate("ModuleLine", "sent")
                                           : QCoreApplication::translate("ModuleLine", "received");
            std::fprintf(stderr, "%s: %s\n", direction.toUtf8().constData(), hex.toUtf8().constData());
        });
    }
}

ModuleLine::~ModuleLine()
{
    Close();
}

std::optional<int> ModuleLine::PortNumber(const QString &port, QString *error)
{
    // A name without a folder is a device of /dev to the serial layer
    // ("ttyUSB0"); one that names a file here (a link the simulator placed)
    // is that file, as a shell user means it.
    const QFileInfo here(port);
    const bool local = here.isRelative() && here.exists();
    const auto number = LinePorts::Resolve(local ? here.absoluteFilePath() : port);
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

// However soon after the open a device server or a gateway closes the
// connection, the user hears the same as when it closed it during the open.
void ModuleLine::PortLost()
{
    const std::int32_t port = m_Link.Settings().Port;
    if (LinePorts::IsModbusTcpGateway(port))
        Console::Tell(QCoreApplication::translate("ModuleLine", "%1: the gateway closed the connection.").arg(m_PortName));
    else if (LinePorts::IsNetwork(port))
        Console::Tell(QCoreApplication::translate("ModuleLine", "%1: the device server closed the connection.").arg(m_PortName));
}
