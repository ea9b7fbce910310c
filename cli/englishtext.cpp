#include "englishtext.h"

#include "answercheck.h"
#include "exitstatus.h"
#include "linevalues.h"

#include <QCoreApplication>

namespace EnglishText {

QString RequestError(::RequestError error, std::uint8_t exceptionCode)
{
    switch (error) {
    case ::RequestError::None: return {};
    case ::RequestError::PortClosed: return QCoreApplication::translate("EnglishText", "the port was closed or lost");
    case ::RequestError::SearchRunning: return QCoreApplication::translate("EnglishText", "the port search held the line");
    case ::RequestError::NoAnswer: return QCoreApplication::translate("EnglishText", "no answer");
    case ::RequestError::Exception:
        return QCoreApplication::translate("EnglishText", "refused (exception %1: %2)").arg(exceptionCode).arg(AnswerCheck::ExceptionMeaning(exceptionCode));
    case ::RequestError::InvalidAnswer: return QCoreApplication::translate("EnglishText", "an answer that was not the answer to the request");
    case ::RequestError::Cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

QString RequestFailure(const RequestOutcome &outcome)
{
    const std::int32_t station = outcome.Request.Station;
    switch (outcome.Error) {
    case ::RequestError::NoAnswer:
        return QCoreApplication::translate("EnglishText", "Station %1 did not answer: check the station address, the line settings "
                              "(--baud, --parity, --stop) and the wiring.")
            .arg(station);
    case ::RequestError::Exception:
        return QCoreApplication::translate("EnglishText", "Station %1 refused the request with exception %2: %3.")
            .arg(station)
            .arg(outcome.ExceptionCode)
            .arg(AnswerCheck::ExceptionMeaning(outcome.ExceptionCode));
    case ::RequestError::InvalidAnswer:
        return QCoreApplication::translate("EnglishText", "Station %1 gave an answer that is not the answer to the request (a damaged frame, "
                              "another station or noise on the line).")
            .arg(station);
    case ::RequestError::PortClosed:
        return QCoreApplication::translate("EnglishText", "The port was closed or lost before station %1 answered.").arg(station);
    default:
        return QCoreApplication::translate("EnglishText", "The request to station %1 was not carried out: %2.")
            .arg(station)
            .arg(RequestError(outcome.Error));
    }
}

// Result columns are data that scripts compare: they stay English.
QString MissingValue(const ConfigurationValue &value)
{
    if (value.Present())
        return {};
    if (value.Error == ::RequestError::None)
        return QStringLiteral("not in the configuration");
    return RequestError(value.Error, value.ExceptionCode);
}

QString WriteResult(const FieldWriteResult &result)
{
    using Status = FieldWriteResult::Status;
    switch (result.Outcome) {
    case Status::Confirmed: return QStringLiteral("confirmed");
    case Status::Refused: return RequestError(::RequestError::Exception, result.ExceptionCode);
    case Status::NoAnswer: return QStringLiteral("no answer");
    case Status::InvalidAnswer: return RequestError(::RequestError::InvalidAnswer);
    case Status::ReadBackDiffers: return QStringLiteral("written, but the module reads back another value");
    case Status::NotConfirmed:
        return QStringLiteral("written, read-back failed: %1").arg(RequestError(result.Error, result.ExceptionCode));
    case Status::NotSent: return QStringLiteral("not sent: %1").arg(RequestError(result.Error));
    case Status::NotInConfiguration: return QStringLiteral("not in the configuration");
    case Status::NotWritable: return QStringLiteral("no register value stands for it");
    }
    return {};
}

int ExitStatusOf(::RequestError error)
{
    if (error == ::RequestError::None)
        return ExitStatus::Done;
    return error == ::RequestError::PortClosed ? ExitStatus::PortUnusable : ExitStatus::ModuleFailed;
}

} // namespace EnglishText
