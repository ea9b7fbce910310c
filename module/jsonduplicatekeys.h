#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// QJsonDocument keeps the last of two equal keys of an object without a
// word, so a profile whose first "offsets" is wrong would be applied through
// its second. This scan of the JSON text finds the first key that an object
// holds twice, at any depth.
namespace JsonDuplicateKeys {

// For a valid JSON text: where the first repeated key is, as
// `field "code"` or `input_types[2]: field "code"` (array places counted
// from 0); none when every object's keys differ.
std::optional<QString> First(const QByteArray &json);

} // namespace JsonDuplicateKeys
