#pragma once

#include "configurationwriter.h"
#include "devicereply.h"
#include "moduleconfiguration.h"
#include "linevalues.h"

#include <QString>

#include <cstdint>

// The sentences scripts and their logs read, one for each way a request can
// fail. What the module means by an exception is the module layer's
// (AnswerCheck::ExceptionMeaning), written once.
namespace EnglishText {

// Why a request of a program brought no value, without the station.
QString RequestError(::RequestError error, std::uint8_t exceptionCode = 0);
// The same for a request at a station: "Station 5 did not answer ...".
QString RequestFailure(const RequestOutcome &outcome);
QString MissingValue(const ConfigurationValue &value);
// What became of a value written and read back, for a result column.
QString WriteResult(const FieldWriteResult &result);

// The exit status for a request that failed so: a port that closed under
// the request is the port's fault, anything else the module's.
int ExitStatusOf(::RequestError error);

} // namespace EnglishText
