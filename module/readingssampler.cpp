#include "readingssampler.h"

#include "devicefunctions.h"
#include "devicereply.h"
#include "requestengine.h"

#include <algorithm>

using namespace DeviceFunctions;

ReadingsSampler::ReadingsSampler(RequestEngine *engine, QObject *parent)
    : QObject(parent)
    , m_Engine(engine)
{
    m_IntervalTimer.setObjectName(QStringLiteral("readingsInterval"));
    m_IntervalTimer.setParent(this);
    m_IntervalTimer.setSingleShot(true);
    m_IntervalTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_IntervalTimer, &QTimer::timeout, this, &ReadingsSampler::IntervalElapsed);
}

ReadingsSampler::~ReadingsSampler() = default;

void ReadingsSampler::SetInterval(std::chrono::milliseconds interval)
{
    m_Interval = std::clamp(interval, ShortestInterval, LongestInterval);
}

void ReadingsSampler::Start()
{
    Stop();
    m_Running = true;
    m_HardwareNumber.reset();
    SetKeepingUp(true);
    SubmitIdentity();
}

void ReadingsSampler::Stop()
{
    m_Running = false;
    m_Overdue = false;
    m_Scheduled = false;
    m_IntervalTimer.stop();
    // Deleting the reply drops what waits; its request on the line, if any,
    // ends without us.
    m_Reply.reset();
}

void ReadingsSampler::SubmitIdentity()
{
    if (!m_Engine) {
        Stop();
        emit Stopped(RequestError::PortClosed);
        return;
    }
    m_Reply.reset(m_Engine->Submit({{FunctionId::ReadHardwareNumber, m_Station, 0, 0}}));
    m_Reply->SetFramesLogged(m_FramesLogged);
    connect(m_Reply.get(), &DeviceReply::Finished, this, &ReadingsSampler::IdentityFinished);
}

void ReadingsSampler::IdentityFinished()
{
    const RequestOutcome outcome = m_Reply->Outcomes().at(0);
    m_Reply.release()->deleteLater();
    if (EndsReadings(outcome.Error))
        return;
    // A module that does not give its number is still read: the log's
    // column stays empty.
    if (outcome.Ok())
        m_HardwareNumber = outcome.Value.Value;
    emit Started(m_HardwareNumber);
    if (m_Running)
        SubmitSample();
}

void ReadingsSampler::SubmitSample()
{
    if (!m_Engine) {
        Stop();
        emit Stopped(RequestError::PortClosed);
        return;
    }
    m_SampleTime = QDateTime::currentDateTime();
    ScheduleNext();
    m_Reply.reset(m_Engine->Submit(ReadingsSample::Requests(m_Station)));
    m_Reply->SetFramesLogged(m_FramesLogged);
    connect(m_Reply.get(), &DeviceReply::Finished, this, &ReadingsSampler::SampleFinished);
}

void ReadingsSampler::SampleFinished()
{
    const ReadingsSample sample = ReadingsSample::FromOutcomes(m_SampleTime, m_Station, m_Reply->Outcomes());
    // Finished is emitted from within the engine: the reply goes after it.
    m_Reply.release()->deleteLater();
    if (EndsReadings(sample.ChannelsError) || EndsReadings(sample.ColdJunctionError))
        return;
    emit SampleTaken(sample);
    if (!m_Running)
        return;
    if (m_Overdue) {
        // The line needed longer than the interval: the next sample starts
        // now instead of a backlog forming.
        SetKeepingUp(false);
        SubmitSample();
        return;
    }
    SetKeepingUp(true);
}

void ReadingsSampler::IntervalElapsed()
{
    if (!m_Running)
        return;
    if (m_Reply) {
        m_Overdue = true;
        return;
    }
    SubmitSample();
}

// The next sample is due an interval after this one was due, not after the
// moment this one's timer fired: a timer's lateness does not add up, and the
// samples keep their phase to the channel's poll, on which each request is
// answered (a sample that slips behind a poll tick waits a whole tick more).
// The first sample, and one after a sample that ran over, start afresh.
void ReadingsSampler::ScheduleNext()
{
    const std::uint32_t now = Now();
    const auto interval = static_cast<std::int32_t>(m_Interval.count());
    const auto lateness = static_cast<std::int32_t>(now - m_NextDue);
    const bool onSchedule = m_Scheduled && !m_Overdue && lateness < interval;
    m_NextDue = (onSchedule ? m_NextDue : now) + static_cast<std::uint32_t>(interval);
    m_Scheduled = true;
    m_Overdue = false;
    const auto left = static_cast<std::int32_t>(m_NextDue - now);
    m_IntervalTimer.start(std::chrono::milliseconds(std::max(left, 0)));
}

std::uint32_t ReadingsSampler::Now() const
{
    if (m_Tick)
        return m_Tick();
    // A 32-bit millisecond count, as the channel's: differences survive its
    // wrap-around.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool ReadingsSampler::EndsReadings(RequestError error)
{
    if (error != RequestError::PortClosed && error != RequestError::SearchRunning)
        return false;
    Stop();
    emit Stopped(error);
    return true;
}

void ReadingsSampler::SetKeepingUp(bool keepingUp)
{
    if (m_KeepingUp == keepingUp)
        return;
    m_KeepingUp = keepingUp;
    emit PaceChanged(keepingUp);
}
