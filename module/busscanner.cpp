#include "busscanner.h"

#include "devicefunctions.h"
#include "requestengine.h"

using namespace DeviceFunctions;

BusScanner::BusScanner(RequestEngine *engine, QObject *parent)
    : QObject(parent)
    , m_Engine(engine)
{
}

// Deleting the reply drops the stations still waiting; the one on the line
// ends without us.
BusScanner::~BusScanner() = default;

bool BusScanner::Start(std::int32_t first, std::int32_t last)
{
    if (Running() || !m_Engine || first < FirstStation || last > LastStation || first > last)
        return false;
    std::vector<DeviceRequest> requests;
    for (std::int32_t station = first; station <= last; ++station)
        requests.push_back({FunctionId::ReadHardwareNumber, station, 0, 0});
    m_First = first;
    m_Result = {};
    // One list: the engine sends each station as soon as the last is done,
    // and a cancel stops it behind the request on the line.
    m_Reply.reset(m_Engine->Submit(std::move(requests)));
    connect(m_Reply.get(), &DeviceReply::Progress, this, &BusScanner::StationDone);
    connect(m_Reply.get(), &DeviceReply::Finished, this, &BusScanner::ScanFinished);
    emit Progress(first, 0);
    return true;
}

void BusScanner::Cancel()
{
    if (m_Reply)
        m_Reply->Cancel();
}

void BusScanner::StationDone(int done, int total)
{
    Take(m_Reply->Outcomes().back());
    if (done < total && m_Result.Ended == RequestError::None)
        emit Progress(m_First + done, static_cast<int>(m_Result.Found.size()));
}

void BusScanner::Take(const RequestOutcome &outcome)
{
    switch (outcome.Error) {
    case RequestError::None:
        if (outcome.Value.Value) {
            m_Result.Found.push_back({outcome.Request.Station, *outcome.Value.Value});
            return;
        }
        m_Result.Odd.push_back(outcome);
        return;
    case RequestError::NoAnswer:
        return;
    case RequestError::Exception:
    case RequestError::InvalidAnswer:
        m_Result.Odd.push_back(outcome);
        return;
    case RequestError::Cancelled:
    case RequestError::PortClosed:
    case RequestError::SearchRunning:
        // The first station not asked says why; the rest follow it.
        if (m_Result.Ended == RequestError::None)
            m_Result.Ended = outcome.Error;
        return;
    }
}

void BusScanner::ScanFinished()
{
    // Finished is raised from within the engine: the reply goes after it.
    m_Reply.release()->deleteLater();
    emit Finished(m_Result);
}
