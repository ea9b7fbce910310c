#pragma once

#include "readingssample.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DeviceReply;
class RequestEngine;

// Continuous readings through the engine's program interface: every interval
// the ten channels and the cold junction of each station on the line, one
// station after the other (a round). A round never starts before the last has
// ended; when the line needs longer than the interval for all stations, the
// next round starts as soon as the last ends, and Pace says so.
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

    // Several modules share an RS-485 line; each is read at its own station.
    // A list beyond this many would make a round of many seconds at 9600.
    static constexpr std::size_t MostStations = 32;

    void SetStation(std::int32_t station) { m_Stations = {station}; }
    void SetStations(std::vector<std::int32_t> stations) { m_Stations = std::move(stations); }
    std::int32_t Station() const { return m_Stations.front(); }
    const std::vector<std::int32_t> &Stations() const { return m_Stations; }
    // "1, 3, 17" (commas, spaces or semicolons between): the stations in the
    // order given, each once; nothing, with a sentence, for a list the
    // readings cannot take. Station 0 reaches every module at once: it is
    // a list's only member or none.
    static std::optional<std::vector<std::int32_t>> ParseStations(const QString &text, QString *error);
    // Shorter intervals than the shortest are raised to it, longer ones
    // lowered to the longest.
    void SetInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds Interval() const { return m_Interval; }
    void SetFramesLogged(bool logged) { m_FramesLogged = logged; }
    // The millisecond clock the schedule is kept on (tests set their own).
    using TickSource = std::function<std::uint32_t()>;
    void SetTickSource(TickSource source) { m_Tick = std::move(source); }

    // Reads each station's hardware number first (for the log), then samples.
    void Start();
    // No further sample; one on the line finishes unseen.
    void Stop();
    bool Running() const { return m_Running; }
    bool KeepingUp() const { return m_KeepingUp; }
    // The first station's; none when the module did not give it.
    std::optional<std::int32_t> HardwareNumber() const { return HardwareNumberOf(Station()); }
    std::optional<std::int32_t> HardwareNumberOf(std::int32_t station) const;

signals:
    // The first station's hardware number; HardwareNumberOf tells the rest.
    void Started(std::optional<std::int32_t> hardwareNumber);
    // One station's sample, as soon as its requests have ended.
    void SampleTaken(const ReadingsSample &sample);
    // Every station of the round has been told: whoever shows the samples
    // can show the round's at once.
    void RoundTaken();
    // The readings ended by themselves: the port was closed or lost
    // (PortClosed), or the port search took the line (SearchRunning).
    void Stopped(RequestError reason);
    void PaceChanged(bool keepingUp);

private:
    void SubmitIdentity();
    void IdentityFinished();
    void SubmitSample();
    void StationAnswered(int done);
    void SampleFinished();
    void DropReply();
    void IntervalElapsed();
    void SetKeepingUp(bool keepingUp);
    bool EndsReadings(RequestError error);
    void ScheduleNext();
    std::uint32_t Now() const;

    QPointer<RequestEngine> m_Engine;
    std::unique_ptr<DeviceReply> m_Reply;
    QTimer m_IntervalTimer;
    // When the station now on the line was asked for its sample.
    QDateTime m_SampleTime;
    std::vector<std::int32_t> m_Stations{1};
    std::chrono::milliseconds m_Interval = DefaultInterval;
    std::map<std::int32_t, std::int32_t> m_HardwareNumbers;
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
