/*
 * Turns the outcomes of one station's two requests into a sample, and a sample into text and back.
 * FromOutcomes starts with all values Missing and fills in what the answers carried, keeping each
 * request's error beside them. DegreesText and StatusText write the values and the status column;
 * TakeStatusText reads that column back. Both directions share the same prefixes, error words and
 * separator, so a changed word also changes which existing logs can be read.
 */
#include "readingssample.h"

#include <QStringList>

#include <cstdlib>

namespace {

constexpr int TenthsPerDegree = 10;
// The requests of a sample, in this order.
constexpr std::size_t ChannelsRequest = 0;
// These positions must match the order in which Requests builds its list, since FromOutcomes picks
// the outcomes by them.
constexpr std::size_t ColdJunctionRequest = 1;

QString errorToken(RequestError error)
{
    switch (error) {
    case RequestError::None: return {};
    case RequestError::PortClosed: return QStringLiteral("port closed");
    case RequestError::SearchRunning: return QStringLiteral("port search running");
    case RequestError::NoAnswer: return QStringLiteral("no answer");
    case RequestError::Exception: return QStringLiteral("refused");
    case RequestError::InvalidAnswer: return QStringLiteral("invalid answer");
    case RequestError::Cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

const QString ChannelsPrefix = QStringLiteral("channels: ");
const QString ColdJunctionPrefix = QStringLiteral("cold junction: ");
const QString OpenSensorPrefix = QStringLiteral("open sensor: ");
const QString StatusOk = QStringLiteral("ok");
const QString PartSeparator = QStringLiteral("; ");
// None is left out: its token is empty, and errorOfToken falls back to it anyway.
constexpr RequestError TokenErrors[] = {
    RequestError::PortClosed, RequestError::SearchRunning, RequestError::NoAnswer,
    RequestError::Exception,  RequestError::InvalidAnswer, RequestError::Cancelled,
};

// The match is exact and case-sensitive; an unknown or empty word gives None.
RequestError errorOfToken(QStringView token)
{
    for (const RequestError error : TokenErrors) {
        if (token == errorToken(error))
            return error;
    }
    return RequestError::None;
}

} // namespace

// The index is not checked: value must lie in 0 to ValueCount - 1, here and in DegreesText.
std::optional<double> ReadingsSample::Degrees(int value) const
{
    if (States[value] != ValueState::Measured)
        return std::nullopt;
    return static_cast<double>(Tenths[value]) / TenthsPerDegree;
}

QString ReadingsSample::DegreesText(int value) const
{
    if (States[value] != ValueState::Measured)
        return {};
    // From the integer tenths, so that no rounding of a double can change
    // what the module sent.
    const int tenths = Tenths[value];
    // The sign is written apart because integer division loses it: -3 tenths gives 0 whole
    // degrees, so "-", "0" and "3" make "-0.3".
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const int magnitude = std::abs(tenths);
    return sign + QString::number(magnitude / TenthsPerDegree) + u'.' + QString::number(magnitude % TenthsPerDegree);
}

QString ReadingsSample::ValueName(int value)
{
    return value == ColdJunction ? QStringLiteral("CJ") : QStringLiteral("CH%1").arg(value + 1);
}

// Scripts read this column: its words are fixed and plain ASCII.
QString ReadingsSample::StatusText() const
{
    // The parts keep a fixed order, for example "channels: no answer; open sensor: CJ".
    QStringList problems;
    if (ChannelsError != RequestError::None)
        problems << ChannelsPrefix + errorToken(ChannelsError);
    if (ColdJunctionError != RequestError::None)
        problems << ColdJunctionPrefix + errorToken(ColdJunctionError);
    QStringList open;
    for (int value = 0; value < ValueCount; ++value) {
        if (States[value] == ValueState::OpenSensor)
            open << ValueName(value);
    }
    if (!open.isEmpty())
        problems << OpenSensorPrefix + open.join(u' ');
    return problems.isEmpty() ? StatusOk : problems.join(PartSeparator);
}

// Only sets what the text names and clears nothing, so it expects a sample whose measured values
// are already filled in and whose errors are still None.
void ReadingsSample::TakeStatusText(QStringView status)
{
    if (status == StatusOk)
        return;
    for (const QStringView part : status.split(PartSeparator)) {
        if (part.startsWith(ChannelsPrefix))
            ChannelsError = errorOfToken(part.mid(ChannelsPrefix.size()));
        else if (part.startsWith(ColdJunctionPrefix))
            ColdJunctionError = errorOfToken(part.mid(ColdJunctionPrefix.size()));
        else if (part.startsWith(OpenSensorPrefix))
            TakeOpenSensors(part.mid(OpenSensorPrefix.size()));
    }
}

void ReadingsSample::TakeOpenSensors(QStringView names)
{
    for (const QStringView name : names.split(u' ')) {
        for (int value = 0; value < ValueCount; ++value) {
            // A value that has a temperature stays Measured even if the status names it. Whole
            // names are compared, so "CH1" does not match CH10.
            if (States[value] == ValueState::Missing && name == ValueName(value))
                States[value] = ValueState::OpenSensor;
        }
    }
}

QString ReadingsSample::OkStatus()
{
    return StatusOk;
}

QString ReadingsSample::StatusPartSeparator()
{
    return PartSeparator;
}

std::vector<DeviceFunctions::DeviceRequest> ReadingsSample::Requests(std::int32_t station)
{
    using DeviceFunctions::FunctionId;
    return {{FunctionId::ReadAllChannels, station, 0, 0}, {FunctionId::ReadColdJunction, station, 0, 0}};
}

// Needs at least two outcomes, in the order of Requests; at() throws std::out_of_range otherwise.
ReadingsSample ReadingsSample::FromOutcomes(const QDateTime &time, std::int32_t station,
                                            const std::vector<RequestOutcome> &outcomes)
{
    ReadingsSample sample;
    sample.Time = time;
    sample.Station = station;
    const RequestOutcome &channels = outcomes.at(ChannelsRequest);
    const RequestOutcome &coldJunction = outcomes.at(ColdJunctionRequest);
    sample.ChannelsError = channels.Error;
    sample.ColdJunctionError = coldJunction.Error;
    // An empty reading leaves its value Missing. For an open sensor the raw tenths are stored too,
    // but Degrees and DegreesText withhold them.
    const auto take = [&sample](int value, const std::optional<DeviceFunctions::Reading> &reading) {
        if (!reading)
            return;
        sample.Tenths[value] = reading->Tenths;
        sample.States[value] = reading->OpenSensor() ? ValueState::OpenSensor : ValueState::Measured;
    };
    const auto &readings = channels.Value.Readings;
    // A shorter answer leaves the remaining channels Missing, and readings beyond the tenth are
    // ignored, so the cold junction's slot is not overwritten.
    for (int channel = 0; channel < ChannelCount && channel < static_cast<int>(readings.size()); ++channel)
        take(channel, readings[channel]);
    if (!coldJunction.Value.Readings.empty())
        take(ColdJunction, coldJunction.Value.Readings.front());
    return sample;
}
