#pragma once

#include <QDateTime>
#include <QString>

// Times in the files the tool writes: ISO 8601 local time with the offset
// from UTC always as +hh:mm (UTC too, never "Z"), so that every line of a
// file has the same form and a reader needs no time zone.
namespace IsoTime {

enum class Precision { Seconds, Milliseconds };

QString Text(const QDateTime &time, Precision precision);

} // namespace IsoTime
