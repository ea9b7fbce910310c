#pragma once

#include "moduleconfiguration.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// A module's configuration kept as a JSON file (docs/PROFILE.md): the values
// in their natural units, each one that the configuration has; a value that
// is not in the file is not part of the profile and is never applied.
namespace ProfileFile {

inline constexpr char FormatName[] = "htx7520-profile";
inline constexpr int Version = 1;

// The path a profile is saved at: a name given without a suffix gets
// ".json", so that the open dialog's filter finds the file again.
QString WithSuffix(const QString &path);

QByteArray ToJson(const ModuleConfiguration &configuration);
// Written whole or not at all: a file that exists is replaced only once the
// new one is complete. False with a sentence in *error.
bool Save(const QString &path, const ModuleConfiguration &configuration, QString *error);

// A profile's configuration; none, with a sentence in *error that names the
// field, for anything that is not a valid profile this tool reads.
std::optional<ModuleConfiguration> FromJson(const QByteArray &json, QString *error);
std::optional<ModuleConfiguration> Load(const QString &path, QString *error);

// The values a file of this configuration keeps but cannot apply: those the
// module should not hold (ValuePolicy), which loading the file refuses. A
// module set so by other means is still saved whole, so nothing read is lost.
std::vector<ConfigurationField> FieldsNotApplicable(const ModuleConfiguration &configuration);

} // namespace ProfileFile
