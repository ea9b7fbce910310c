#pragma once

#include "devicereply.h"
#include "valuepolicy.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class RequestEngine;

// A station where a module gave its hardware number.
struct BusStation
{
    std::int32_t Station = 0;
    std::int32_t HardwareNumber = 0;

    bool operator==(const BusStation &) const = default;
};

// What a scan of the line found, in station order.
struct BusScanResult
{
    std::vector<BusStation> Found;
    // Stations where something answered, but with an exception or with bytes
    // that were not the answer: a module is there and said something odd.
    // Each outcome names its station and says what was wrong.
    std::vector<RequestOutcome> Odd;
    // Why the scan stopped before its last station (Cancelled, PortClosed,
    // SearchRunning); None when every station was asked.
    RequestError Ended = RequestError::None;
};

// Finds the modules on an RS-485 line: asks every station of a range for its
// hardware number through the engine's program interface, one after the
// other, behind whatever else waits for the line. A silent station costs the
// engine's wait for that request at the line's rate.
class BusScanner : public QObject
{
    Q_OBJECT

public:
    // A module's own stations. Station 0 is never scanned: every module
    // answers it, at once.
    static constexpr std::int32_t FirstStation = ValuePolicy::LowestStation;
    static constexpr std::int32_t LastStation = ValuePolicy::HighestStation;

    explicit BusScanner(RequestEngine *engine, QObject *parent = nullptr);
    ~BusScanner() override;

    // False, and nothing asked, for a range outside 1 to 247, an empty one,
    // while a scan runs or without an engine.
    bool Start(std::int32_t first = FirstStation, std::int32_t last = LastStation);
    // The request on the line finishes, and counts; nothing after it is sent.
    void Cancel();
    bool Running() const { return m_Reply != nullptr; }
    // What the scan found so far; all of it once Finished is raised.
    const BusScanResult &Result() const { return m_Result; }

signals:
    // The station asked next, and how many stations answered so far.
    void Progress(std::int32_t station, int found);
    void Finished(const BusScanResult &result);

private:
    void StationDone(int done, int total);
    void ScanFinished();
    void Take(const RequestOutcome &outcome);

    QPointer<RequestEngine> m_Engine;
    std::unique_ptr<DeviceReply> m_Reply;
    std::int32_t m_First = FirstStation;
    BusScanResult m_Result;
};
