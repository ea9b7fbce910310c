#pragma once

#include "configurationfield.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

// A module setting as the command line names, reads and prints it: station,
// baud, stop, parity, offset, input-type (and the read-only
// hardware-number), in the units of ConfigurationField except for offsets,
// which the user gives and reads in degrees.
namespace SettingText {

// The field a name stands for; channel 1 for the per-channel ones (the
// caller puts the channel in). None for a name that is no setting.
std::optional<ConfigurationField> FieldNamed(const QString &name, int channel = 1);
QString Name(const ConfigurationField &field);
// "station", "offset CH3": a field in a sentence.
QString Label(const ConfigurationField &field);
// A value for an output column: a number, or the list's name.
QVariant Value(const ConfigurationField &field, std::int32_t value);
// A value the user typed, in the field's unit; none with a sentence when it
// is no value of the field's form. Whether the module takes it is the value
// policy's to say.
std::optional<std::int32_t> Parse(const ConfigurationField &field, const QString &text, QString *error);
// The setting names, for help and messages.
QString Names();

} // namespace SettingText
