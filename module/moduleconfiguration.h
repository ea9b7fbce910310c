#pragma once

#include "configurationfield.h"
#include "devicereply.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// One value of a configuration (in its field's unit, see ConfigurationField),
// or why it is missing. A value that did not come is never made up.
struct ConfigurationValue
{
    std::optional<std::int32_t> Value;
    // Why there is no value: the error of the request that should have
    // brought it. None: the value is not part of this configuration (not
    // read, or not in the profile).
    RequestError Error = RequestError::None;
    // For Exception, the module's exception code.
    std::uint8_t ExceptionCode = 0;
    // For InvalidAnswer, why the answer did not give a value.
    QString Detail;
    // The register word the module holds when it stands for no value of the
    // module's list (an InvalidAnswer): not the line's fault, the module's.
    std::optional<std::uint16_t> UnlistedWord;

    bool Present() const { return Value.has_value(); }
    // Why it is missing, as the user reads it; empty when it is there.
    QString MissingText() const;

    static ConfigurationValue Of(std::int32_t value);
    // The value a failed request leaves: missing, with the request's error.
    static ConfigurationValue Missing(const RequestOutcome &outcome);
    static ConfigurationValue Invalid(const QString &detail);
};

// A module's whole configuration: its station address, line settings,
// hardware number and the input type and offset of each channel, as read
// from the module or loaded from a profile, with the time it was read.
class ModuleConfiguration
{
public:
    static constexpr int ChannelCount = ConfigurationField::ChannelCount;

    const ConfigurationValue &At(const ConfigurationField &field) const;
    void Set(const ConfigurationField &field, ConfigurationValue value);
    void Set(const ConfigurationField &field, std::int32_t value) { Set(field, ConfigurationValue::Of(value)); }

    // In the units of ConfigurationField; channels 1 to 10.
    const ConfigurationValue &StationAddress() const { return At({ConfigurationField::Kind::StationAddress}); }
    const ConfigurationValue &BaudRate() const { return At({ConfigurationField::Kind::BaudRate}); }
    const ConfigurationValue &StopBits() const { return At({ConfigurationField::Kind::StopBits}); }
    const ConfigurationValue &Parity() const { return At({ConfigurationField::Kind::Parity}); }
    const ConfigurationValue &HardwareNumber() const { return At({ConfigurationField::Kind::HardwareNumber}); }
    const ConfigurationValue &InputType(int channel) const { return At({ConfigurationField::Kind::InputType, channel}); }
    const ConfigurationValue &Offset(int channel) const { return At({ConfigurationField::Kind::Offset, channel}); }

    // When the module was read; invalid when not known.
    QDateTime ReadAt;

private:
    std::array<ConfigurationValue, ConfigurationField::Count> m_values;
};
