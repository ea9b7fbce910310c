/*
 * Words request errors, configuration values and write results, and maps a request error to an
 * exit status. Sentences for the user go through translate and follow the program's language,
 * while ResultText, MissingValue and WriteResult produce column text that has to read the same
 * everywhere. Module words reach those columns through inEnglish, which swaps the translator in
 * for a single call.
 */
#include "englishtext.h"

#include "answercheck.h"
#include "exitstatus.h"
#include "linevalues.h"

#include <QCoreApplication>
#include <QTranslator>

namespace EnglishText {

namespace {

// The module's words in English while a column is written: the English
// translation goes first for the call and is taken away after it.
template <typename Words>
QString inEnglish(Words words)
{
    // Loaded once, on the first call, and a failure is remembered as null. The application object
    // owns the translator, so it must exist by then.
    static QTranslator *english = [] {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(QStringLiteral(":/translations/htx7520_en.qm"))) {
            delete translator;
            return static_cast<QTranslator *>(nullptr);
        }
        return translator;
    }();
    // Without the translation file the words come in the language in force.
    if (!english)
        return words();
    QCoreApplication::installTranslator(english);
    // The words must be produced between install and remove, as translation happens when they are
    // fetched.
    const QString text = words();
    QCoreApplication::removeTranslator(english);
    return text;
}

} // namespace

QString ResultText(::RequestError error, std::uint8_t exceptionCode)
{
    return inEnglish([&] {
        const QString words = RequestErrorText(error);
        // Only a refusal by the module carries an exception code; for other errors the argument is
        // ignored.
        if (error != ::RequestError::Exception)
            return words;
        return QStringLiteral("%1 (exception %2: %3)").arg(words).arg(exceptionCode).arg(AnswerCheck::ExceptionMeaning(exceptionCode));
    });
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
            .arg(RequestErrorText(outcome.Error));
    }
}

// Result columns are data that scripts compare: they stay English.
QString MissingValue(const ConfigurationValue &value)
{
    if (value.Present())
        return {};
    // No value and no error means the value was never there to read, so this must be settled
    // before ResultText is asked to word an error.
    if (value.Error == ::RequestError::None)
        return QStringLiteral("not in the configuration");
    // Reached only when Error is set: the word that was read says more than the general error
    // text.
    if (value.UnlistedWord)
        return QStringLiteral("%1 is no value of the module's list").arg(*value.UnlistedWord);
    return ResultText(value.Error, value.ExceptionCode);
}

QString Unlisted(std::int32_t station, std::uint16_t word, const QString &label)
{
    return QCoreApplication::translate("EnglishText", "Station %1 holds %2 for %3, which is no value of the module's list.")
        .arg(station)
        .arg(word)
        .arg(label);
}

QString WriteResult(const FieldWriteResult &result)
{
    using Status = FieldWriteResult::Status;
    // There is no default, so a compiler that checks switches over enumerations can point out a
    // status added later; a value outside the list gives an empty text.
    switch (result.Outcome) {
    case Status::Confirmed: return QStringLiteral("confirmed");
    case Status::Refused: return ResultText(::RequestError::Exception, result.ExceptionCode);
    case Status::NoAnswer: return ResultText(::RequestError::NoAnswer);
    case Status::InvalidAnswer: return ResultText(::RequestError::InvalidAnswer);
    case Status::ReadBackDiffers: return QStringLiteral("written, but the module reads back another value");
    case Status::NotConfirmed:
        return QStringLiteral("written, read-back failed: %1").arg(ResultText(result.Error, result.ExceptionCode));
    case Status::NotSent: return QStringLiteral("not sent: %1").arg(ResultText(result.Error));
    case Status::NotInConfiguration: return QStringLiteral("not in the configuration");
    case Status::NotWritable: return QStringLiteral("no register value stands for it");
    }
    return {};
}

int ExitStatusOf(::RequestError error)
{
    // A lost port is kept apart from the rest, so a script can tell it from a module that failed
    // to answer properly.
    if (error == ::RequestError::None)
        return ExitStatus::Done;
    return error == ::RequestError::PortClosed ? ExitStatus::PortUnusable : ExitStatus::ModuleFailed;
}

} // namespace EnglishText
