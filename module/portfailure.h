#pragma once

#include "openfailure.h"

#include <QString>

#include <cstdint>

// Why a port could not be opened, and what to do about it: the one sentence
// the window and the command line both show.
namespace PortFailure {

// port is what the user named ("COM3", a device path, tcp://HOST:PORT);
// baud the rate that was asked for.
QString Sentence(const QString &port, const OpenFailure &failure, std::int32_t baud);

} // namespace PortFailure
