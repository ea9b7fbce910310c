#include "modulelink.h"

#include "cautocomm.h"
#include "ccomm.h"
#include "devicefunctions.h"
#include "framecodec.h"
#include "lineports.h"
#include "requestengine.h"

ModuleLink::ModuleLink(QObject *parent)
    : QObject(parent)
    , m_Comm(std::make_unique<cComm>())
{
    // Children of the link, so that whoever watches the link's timers (a
    // test's clock, a benchmark) finds them below it.
    m_Poll.setParent(this);
    m_Poll.setObjectName(QStringLiteral("timerPCComm"));
    m_Response.setParent(this);
    m_Response.setObjectName(QStringLiteral("Timer1"));
    m_Response.setInterval(ResponseDelay);
    // Qt moves a coarse timer's end by up to 5 % of its interval to gather
    // timers on common instants: 15 ms either way on the response delay,
    // which every window request waits out in full.
    m_Response.setTimerType(Qt::PreciseTimer);
    m_SearchTimer.setParent(this);
    m_SearchTimer.setObjectName(QStringLiteral("searchTimer"));
    // The search stops its timer on every tick and starts it anew: single
    // shots, so that a search let go between two of its steps leaves nothing
    // ticking behind it.
    m_SearchTimer.setSingleShot(true);
    m_Comm->InitObject(&m_Poll);
    // Built before anyone else can connect to the channel or the delay.
    m_Engine = std::make_unique<RequestEngine>(m_Comm.get(), &m_Response);
    connect(m_Comm.get(), &cComm::OnLost, this, &ModuleLink::PortLost);
}

ModuleLink::~ModuleLink()
{
    EndSearch();
    m_Response.stop();
    m_Comm->CloseComm();
    m_Engine->AbandonAll(RequestError::PortClosed);
    // The engine holds the channel: it goes first.
    m_Engine.reset();
    m_Comm.reset();
}

bool ModuleLink::Open(const LineSettings &line)
{
    m_Settings = line;
    // Who answers on another line, or on this one later, is to be heard anew.
    m_Engine->ForgetStations();
    m_Comm->OpenComm(line.Port, line.Baud, line.StopBits, line.Parity);
    if (m_Comm->PortOpen())
        m_Engine->PortOpened();
    return m_Comm->PortOpen();
}

void ModuleLink::Close()
{
    m_Comm->CloseComm();
    m_Engine->AbandonAll(RequestError::PortClosed);
}

bool ModuleLink::IsOpen() const
{
    return m_Comm->PortOpen();
}

const OpenFailure &ModuleLink::LastOpenFailure() const
{
    return m_Comm->LastOpenFailure();
}

bool ModuleLink::OnNetwork() const
{
    return IsOpen() && LinePorts::IsNetwork(m_Comm->PortNo());
}

std::vector<std::int32_t> ModuleLink::ListPorts()
{
    std::vector<std::int32_t> ports;
    ports.resize(static_cast<std::size_t>(m_Comm->GetComPortList(ports)));
    return ports;
}

void ModuleLink::StartSearch(cAutoComm &search)
{
    EndSearch();
    m_Search = &search;
    // A window answer still waiting out its delay is not handled under the
    // search; programs' requests end as refused.
    m_Response.stop();
    m_Engine->SetSearching(true);
    search.InitComm(m_Comm.get(), &m_SearchTimer, Module1::FrameWithCRC(DeviceFunctions::SearchProbeText()));
}

void ModuleLink::SetNetworkAllowance(std::chrono::milliseconds allowance)
{
    m_Comm->SetNetworkAllowance(allowance);
}

void ModuleLink::EndSearch()
{
    m_SearchTimer.stop();
    if (m_Search) {
        // Released or not, the search acts on no later end of answer or tick.
        m_Comm->disconnect(m_Search);
        m_SearchTimer.disconnect(m_Search);
        m_Search = nullptr;
    }
    m_Engine->SetSearching(false);
}

bool ModuleLink::Searching() const
{
    return !m_Search.isNull();
}

void ModuleLink::SetPollInterval(std::chrono::milliseconds interval)
{
    m_Poll.setInterval(interval);
}

void ModuleLink::PortLost()
{
    emit Losing();
    m_Engine->AbandonAll(RequestError::PortClosed);
    emit Lost();
}
