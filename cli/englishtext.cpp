#include "englishtext.h"

#include "exitstatus.h"
#include "linevalues.h"

#include <QCoreApplication>

namespace EnglishText {

QString ExceptionMeaning(std::uint8_t code)
{
    switch (code) {
    case ModbusException::IllegalFunction:
        return QCoreApplication::translate("EnglishText", "the module does not support this function");
    case ModbusException::IllegalDataAddress:
        return QCoreApplication::translate("EnglishText", "the module has no such register, or it is read-only");
    case ModbusException::IllegalDataValue:
        return QCoreApplication::translate("EnglishText", "the module does not accept this value");
    case ModbusException::ServerDeviceFailure:
        return QCoreApplication::translate("EnglishText", "the module failed internally");
    default:
        return QCoreApplication::translate("EnglishText", "exception code %1").arg(code);
    }
}

QString RequestError(::RequestError error, std::uint8_t exceptionCode)
{
    switch (error) {
    case ::RequestError::None: return {};
    case ::RequestError::PortClosed: return QCoreApplication::translate("EnglishText", "the port was closed or lost");
    case ::RequestError::SearchRunning: return QCoreApplication::translate("EnglishText", "the port search held the line");
    case ::RequestError::NoAnswer: return QCoreApplication::translate("EnglishText", "no answer");
    case ::RequestError::Exception:
        return QCoreApplication::translate("EnglishText", "refused (exception %1: %2)").arg(exceptionCode).arg(ExceptionMeaning(exceptionCode));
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
            .arg(ExceptionMeaning(outcome.ExceptionCode));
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

QString OpenFailed(const QString &port, const OpenFailure &failure, std::int32_t baud)
{
    const QString device = failure.device.isEmpty() || failure.device == port
        ? port
        : QStringLiteral("%1 (%2)").arg(port, failure.device);
    switch (failure.reason) {
    case OpenFailure::Reason::NoRate:
        return QCoreApplication::translate("EnglishText", "%1 cannot run at %2 baud: the serial layer has no code for that rate.")
            .arg(port)
            .arg(baud);
    case OpenFailure::Reason::PermissionDenied:
        return QCoreApplication::translate("EnglishText", "No permission to open %1: the device belongs to the group %2; run "
                              "'sudo adduser $USER %2', then log out and in again.")
            .arg(device, failure.group.isEmpty() ? QStringLiteral("dialout") : failure.group);
    case OpenFailure::Reason::Busy:
        return QCoreApplication::translate("EnglishText", "%1 is in use by another program; close that program first.").arg(device);
    case OpenFailure::Reason::Missing:
        return QCoreApplication::translate("EnglishText", "%1 does not exist: the adapter may be unplugged.").arg(device);
    case OpenFailure::Reason::BadAddress:
        return QCoreApplication::translate("EnglishText", "%1 is no usable address: a device server is named tcp://HOST:PORT, port %2 to %3.")
            .arg(port)
            .arg(NetworkAddress::MinPort)
            .arg(NetworkAddress::MaxPort);
    case OpenFailure::Reason::HostNotFound:
        return QCoreApplication::translate("EnglishText", "%1 cannot be opened: the host %2 is not found.")
            .arg(port, NetworkAddress::FromPath(failure.device).Host());
    case OpenFailure::Reason::Refused:
        return QCoreApplication::translate("EnglishText", "%1 cannot be opened: the device server refused the connection (wrong TCP port, or "
                              "another program is connected to it).")
            .arg(port);
    case OpenFailure::Reason::TimedOut:
        return QCoreApplication::translate("EnglishText", "%1 cannot be opened: the device server did not answer the connection in time.")
            .arg(port);
    case OpenFailure::Reason::None:
    case OpenFailure::Reason::Other:
        break;
    }
    return QCoreApplication::translate("EnglishText", "%1 cannot be opened: %2.")
        .arg(device, failure.systemText.isEmpty() ? QCoreApplication::translate("EnglishText", "the line settings were refused")
                                                  : failure.systemText);
}

int ExitStatusOf(::RequestError error)
{
    if (error == ::RequestError::None)
        return ExitStatus::Done;
    return error == ::RequestError::PortClosed ? ExitStatus::PortUnusable : ExitStatus::ModuleFailed;
}

} // namespace EnglishText
