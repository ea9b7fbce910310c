#include "readingssampler.h"

#include "devicefunctions.h"
#include "devicereply.h"
#include "requestengine.h"
#include "valuepolicy.h"

#include <QRegularExpression>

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

std::optional<std::vector<std::int32_t>> ReadingsSampler::ParseStations(const QString &text, QString *error)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    std::vector<std::int32_t> stations;
    for (const QString &word : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int station = word.toInt(&ok);
        if (!ok || !ValuePolicy::IsAddressable(station)) {
            *error = tr("站地址 \"%1\" 无效: 站地址须是 0 到 %2 的整数").arg(word).arg(ValuePolicy::HighestStation);
            return std::nullopt;
        }
        if (std::find(stations.begin(), stations.end(), station) == stations.end())
            stations.push_back(station);
    }
    if (stations.empty()) {
        *error = tr("没有站地址");
        return std::nullopt;
    }
    if (stations.size() > 1 && std::any_of(stations.begin(), stations.end(), ValuePolicy::ReachesEveryModule)) {
        *error = tr("站地址 0 让线路上所有模块同时应答, 不能与其他站地址一起采集");
        return std::nullopt;
    }
    if (stations.size() > MostStations) {
        *error = tr("最多同时采集 %1 个站").arg(MostStations);
        return std::nullopt;
    }
    return stations;
}

std::optional<std::int32_t> ReadingsSampler::HardwareNumberOf(std::int32_t station) const
{
    const auto found = m_HardwareNumbers.find(station);
    return found == m_HardwareNumbers.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
}

void ReadingsSampler::Start()
{
    Stop();
    m_Running = true;
    m_HardwareNumbers.clear();
    SetKeepingUp(true);
    SubmitIdentity();
}

void ReadingsSampler::Stop()
{
    m_Running = false;
    m_Overdue = false;
    m_Scheduled = false;
    m_IntervalTimer.stop();
    DropReply();
}

// Cancelling drops what waits; its request on the line, if any, ends without
// us. The reply may be raising its own signal (a station's sample, whose
// receiver pauses): it goes once that has returned.
void ReadingsSampler::DropReply()
{
    if (!m_Reply)
        return;
    m_Reply->disconnect(this);
    m_Reply->Cancel();
    m_Reply.release()->deleteLater();
}

void ReadingsSampler::SubmitIdentity()
{
    if (!m_Engine) {
        Stop();
        emit Stopped(RequestError::PortClosed);
        return;
    }
    std::vector<DeviceRequest> requests;
    for (const std::int32_t station : m_Stations)
        requests.push_back({FunctionId::ReadHardwareNumber, station, 0, 0});
    m_Reply.reset(m_Engine->Submit(std::move(requests)));
    m_Reply->SetFramesLogged(m_FramesLogged);
    connect(m_Reply.get(), &DeviceReply::Finished, this, &ReadingsSampler::IdentityFinished);
}

void ReadingsSampler::IdentityFinished()
{
    const std::vector<RequestOutcome> outcomes = m_Reply->Outcomes();
    m_Reply.release()->deleteLater();
    for (const RequestOutcome &outcome : outcomes) {
        if (EndsReadings(outcome.Error))
            return;
        // A module that does not give its number is still read: the log's
        // column stays empty.
        if (outcome.Ok() && outcome.Value.Value)
            m_HardwareNumbers[outcome.Request.Station] = *outcome.Value.Value;
    }
    emit Started(HardwareNumber());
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
    std::vector<DeviceRequest> requests;
    for (const std::int32_t station : m_Stations) {
        const std::vector<DeviceRequest> sample = ReadingsSample::Requests(station);
        requests.insert(requests.end(), sample.begin(), sample.end());
    }
    m_Reply.reset(m_Engine->Submit(std::move(requests)));
    m_Reply->SetFramesLogged(m_FramesLogged);
    connect(m_Reply.get(), &DeviceReply::Progress, this, &ReadingsSampler::StationAnswered);
    connect(m_Reply.get(), &DeviceReply::Finished, this, &ReadingsSampler::SampleFinished);
}

// Each station's sample is told as soon as its last request has ended, with
// the time it was asked for, not the round's: on a slow line with many
// stations, the last is read a good while after the first.
void ReadingsSampler::StationAnswered(int done)
{
    if (done % ReadingsSample::RequestCount != 0)
        return;
    const auto &outcomes = m_Reply->Outcomes();
    const auto first = outcomes.begin() + (done - ReadingsSample::RequestCount);
    const std::vector<RequestOutcome> own(first, first + ReadingsSample::RequestCount);
    const std::int32_t station = own.front().Request.Station;
    const ReadingsSample sample = ReadingsSample::FromOutcomes(m_SampleTime, station, own);
    m_SampleTime = QDateTime::currentDateTime();
    if (EndsReadings(sample.ChannelsError) || EndsReadings(sample.ColdJunctionError))
        return;
    emit SampleTaken(sample);
}

void ReadingsSampler::SampleFinished()
{
    // Finished is emitted from within the engine: the reply goes after it.
    m_Reply.release()->deleteLater();
    if (!m_Running)
        return;
    emit RoundTaken();
    // A receiver of the round may have stopped the readings.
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
