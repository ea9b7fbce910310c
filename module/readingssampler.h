#pragma once

#include "readingssample.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DeviceReply;
class RequestEngine;

// Continuous readings through the engine's program interface: every interval
// the ten channels and the cold junction, one sample at a time. A sample never
// starts before the last has ended; when the line needs longer than the
// interval the next starts as soon as the last ends, and Pace says so.
class ReadingsSampler : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds ShortestInterval{100};
    static constexpr std::chrono::milliseconds DefaultInterval{1000};
    // An hour: the schedule is kept in a 32-bit count of milliseconds,
    // whose differences are taken signed (24.8 days), and a longer pause
    // between samples is no continuous reading.
    static constexpr std::chrono::milliseconds LongestInterval = std::chrono::hours(1);

    explicit ReadingsSampler(RequestEngine *engine, QObject *parent = nullptr);
    ~ReadingsSampler() override;

    void SetStation(std::int32_t station) { m_Station = station; }
    std::int32_t Station() const { return m_Station; }
    // Shorter intervals than the shortest are raised to it, longer ones
    // lowered to the longest.
    void SetInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds Interval() const { return m_Interval; }
    void SetFramesLogged(bool logged) { m_FramesLogged = logged; }
    // The millisecond clock the schedule is kept on (tests set their own).
    using TickSource = std::function<std::uint32_t()>;
    void SetTickSource(TickSource source) { m_Tick = std::move(source); }

    // Reads the hardware number first (for the log), then samples.
    void Start();
    // No further sample; one on the line finishes unseen.
    void Stop();
    bool Running() const { return m_Running; }
    bool KeepingUp() const { return m_KeepingUp; }
    std::optional<std::int32_t> HardwareNumber() const { return m_HardwareNumber; }

signals:
    void Started(std::optional<std::int32_t> hardwareNumber);
    void SampleTaken(const ReadingsSample &sample);
    // The readings ended by themselves: the port was closed or lost
    // (PortClosed), or the port search took the line (SearchRunning).
    void Stopped(RequestError reason);
    void PaceChanged(bool keepingUp);

private:
    void SubmitIdentity();
    void IdentityFinished();
    void SubmitSample();
    void SampleFinished();
    void IntervalElapsed();
    void SetKeepingUp(bool keepingUp);
    bool EndsReadings(RequestError error);
    void ScheduleNext();
    std::uint32_t Now() const;

    QPointer<RequestEngine> m_Engine;
    std::unique_ptr<DeviceReply> m_Reply;
    QTimer m_IntervalTimer;
    QDateTime m_SampleTime;
    std::int32_t m_Station = 1;
    std::chrono::milliseconds m_Interval = DefaultInterval;
    std::optional<std::int32_t> m_HardwareNumber;
    bool m_FramesLogged = true;
    bool m_Running = false;
    TickSource m_Tick;
    // When the next sample is due, on the tick source's clock.
    std::uint32_t m_NextDue = 0;
    bool m_Scheduled = false;
    // The interval ran out while its sample was still on the line.
    bool m_Overdue = false;
    bool m_KeepingUp = true;
};
