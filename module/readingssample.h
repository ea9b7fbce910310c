#pragma once

#include "devicereply.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// One sample of the continuous readings: the ten channels and the cold
// junction, as the module sent them, or why a value is missing.
struct ReadingsSample
{
    static constexpr int ChannelCount = 10;
    static constexpr int ValueCount = ChannelCount + 1;
    // The cold junction follows the ten channels.
    static constexpr int ColdJunction = ChannelCount;

    enum class ValueState {
        Measured,
        OpenSensor, // the module reports the sensor broken: no temperature
        Missing,    // no valid answer carried it (see the errors below)
    };

    QDateTime Time;
    std::int32_t Station = 0;
    std::array<std::int16_t, ValueCount> Tenths{};
    std::array<ValueState, ValueCount> States{};
    // Why the channels' or the cold junction's read brought no values.
    RequestError ChannelsError = RequestError::None;
    RequestError ColdJunctionError = RequestError::None;

    ReadingsSample() { States.fill(ValueState::Missing); }

    // The temperature in degrees, only when the module measured one.
    std::optional<double> Degrees(int value) const;
    // "12.5" / "-0.3": exact from the tenths, a point as decimal mark; empty
    // when there is no temperature.
    QString DegreesText(int value) const;
    // "ok", or what is missing and why, for a log's status column.
    QString StatusText() const;
    // The status column read back: the open sensors among the values with
    // no temperature, and the requests' errors. Parts it does not know (a
    // later tool's notes) are passed over.
    void TakeStatusText(QStringView status);
    // The status of a sample with nothing missing.
    static QString OkStatus();
    // What parts of the status are joined with.
    static QString StatusPartSeparator();
    // The name a value goes by: "CH1".."CH10", "CJ".
    static QString ValueName(int value);

    // A sample's requests, in this order: the ten channels, the cold junction.
    static constexpr int RequestCount = 2;
    static std::vector<DeviceFunctions::DeviceRequest> Requests(std::int32_t station);
    // The sample those requests brought; what they did not bring is missing
    // with its request's error.
    static ReadingsSample FromOutcomes(const QDateTime &time, std::int32_t station,
                                       const std::vector<RequestOutcome> &outcomes);

private:
    void TakeOpenSensors(QStringView names);
};
