#include "moduleline.h"

#include "console.h"
#include "englishtext.h"
#include "pcomm.h"
#include "portmap.h"

#include <QRegularExpression>

#include <cstdio>

namespace {

// The window's response delay: the engine borrows this timer for window
// requests, which the command line never makes.
constexpr std::chrono::milliseconds ResponseDelay{300};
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
    m_ResponseTimer.setInterval(ResponseDelay);
    m_ResponseTimer.setTimerType(Qt::PreciseTimer);
    m_Comm.InitObject(&m_Poll);
    m_Engine = std::make_unique<RequestEngine>(&m_Comm, &m_ResponseTimer);
    connect(&m_Comm, &cComm::OnLost, this, &ModuleLine::PortLost);
    if (verbose) {
        connect(m_Engine.get(), &RequestEngine::MonitorEntry, this,
                [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    }
}

ModuleLine::~ModuleLine()
{
    Close();
}

std::optional<int> ModuleLine::PortNumber(const QString &port, QString *error)
{
    static const QRegularExpression comNumber(QStringLiteral("^(?:COM)?([0-9]+)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const auto match = comNumber.match(port);
    if (!match.hasMatch())
        return PComm::NamedPort(port);
    // Numbered as the window numbers them when it lists the ports.
    PComm::RefreshPortMap();
    const int number = match.captured(1).toInt();
    if (number > 0 && !PComm::Ports().DevicePath(number).isEmpty())
        return number;
    *error = QStringLiteral("There is no port %1: see '%2 ports' for the ports there are.")
                 .arg(port, QStringLiteral("htx7520-cli"));
    return std::nullopt;
}

bool ModuleLine::Open(const LineSettings &line)
{
    QString error;
    const auto port = PortNumber(line.Port, &error);
    if (port && m_Comm.OpenComm(*port, line.Baud, line.StopBits, line.Parity) == cComm::OpenOk) {
        if (line.NetworkAllowance)
            m_Comm.SetNetworkAllowance(*line.NetworkAllowance);
        return true;
    }
    if (port)
        error = EnglishText::OpenFailed(line.Port, m_Comm.LastOpenFailure(), line.Baud);
    Console::Tell(error);
    return false;
}

void ModuleLine::Close()
{
    m_Comm.CloseComm();
    if (m_Engine)
        m_Engine->AbandonAll(RequestError::PortClosed);
}

std::vector<RequestOutcome> ModuleLine::Run(std::vector<DeviceFunctions::DeviceRequest> requests)
{
    std::unique_ptr<DeviceReply> reply(m_Engine->Submit(std::move(requests)));
    if (!reply->IsFinished()) {
        m_Poll.setInterval(WaitingPoll);
        RunUntil(reply.get(), &DeviceReply::Finished, [] {});
        m_Poll.setInterval(cComm::PollInterval);
    }
    return reply->Outcomes();
}

void ModuleLine::PortLost()
{
    m_Engine->AbandonAll(RequestError::PortClosed);
}
