#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

// Times in the files the tool writes: ISO 8601 local time with the offset
// from UTC always as +hh:mm (UTC too, never "Z"), so that every line of a
// file has the same form and a reader needs no time zone.
namespace IsoTime {

enum class Precision { Seconds, Milliseconds };

QString Text(const QDateTime &time, Precision precision);
// A time as Text writes it, at either precision, back with its own offset;
// nothing for any other form. Taken apart by hand: a day's log holds 86,400
// of them, and the general parser costs several times as much.
std::optional<QDateTime> Parse(QByteArrayView text);

} // namespace IsoTime
