#pragma once

#include "configurationwriter.h"
#include "devicereply.h"
#include "moduleconfiguration.h"
#include "linevalues.h"

#include <QString>

#include <cstdint>

// The sentences scripts and their logs read, one for each way a request can
// fail, and the result columns they compare. The words for each failure are
// the module layer's (RequestErrorText, AnswerCheck::ExceptionMeaning),
// written once; a result column takes their English translation whatever
// the system's language, so that a script reads the same bytes everywhere.
namespace EnglishText {

// Why a request brought no value, for a result column: always English.
QString ResultText(::RequestError error, std::uint8_t exceptionCode = 0);
// A request at a station that failed, as a sentence in the user's language:
// "Station 5 did not answer ...".
QString RequestFailure(const RequestOutcome &outcome);
// Result columns, always English:
QString MissingValue(const ConfigurationValue &value);
// A register word of the module that stands for no value of its list, as a
// sentence: "Station 3 holds 17 for baud, which is no value of the
// module's list."
QString Unlisted(std::int32_t station, std::uint16_t word, const QString &label);
// What became of a value written and read back, for a result column.
QString WriteResult(const FieldWriteResult &result);

// The exit status for a request that failed so: a port that closed under
// the request is the port's fault, anything else the module's.
int ExitStatusOf(::RequestError error);

} // namespace EnglishText
