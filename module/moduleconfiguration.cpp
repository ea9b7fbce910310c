/*
 * Holds configuration values by field index and turns a missing one into text. The three factories
 * fill either Value or the reason for its absence, which MissingText later reads back.
 */
#include "moduleconfiguration.h"

#include "answercheck.h"

#include <QCoreApplication>

QString ConfigurationValue::MissingText() const
{
    if (Present())
        return {};
    // Only Exception and InvalidAnswer add to the error's own text: the meaning of the code, or
    // Detail when there is one.
    switch (Error) {
    case RequestError::None:
        return QCoreApplication::translate("ModuleConfiguration", "不在此配置中");
    case RequestError::Exception:
        return RequestErrorText(Error) + QStringLiteral(": ") + AnswerCheck::ExceptionMeaning(ExceptionCode);
    case RequestError::InvalidAnswer:
        return Detail.isEmpty() ? RequestErrorText(Error) : RequestErrorText(Error) + QStringLiteral(": ") + Detail;
    default:
        return RequestErrorText(Error);
    }
}

ConfigurationValue ConfigurationValue::Of(std::int32_t value)
{
    ConfigurationValue result;
    result.Value = value;
    return result;
}

ConfigurationValue ConfigurationValue::Missing(const RequestOutcome &outcome)
{
    ConfigurationValue result;
    result.Error = outcome.Error;
    result.ExceptionCode = outcome.ExceptionCode;
    result.Detail = outcome.Detail;
    return result;
}

ConfigurationValue ConfigurationValue::Invalid(const QString &detail)
{
    // Value stays empty, so Present() is false and MissingText shows the detail.
    ConfigurationValue result;
    result.Error = RequestError::InvalidAnswer;
    result.Detail = detail;
    return result;
}

const ConfigurationValue &ModuleConfiguration::At(const ConfigurationField &field) const
{
    // An index outside the array throws std::out_of_range instead of reading past it.
    return m_values.at(static_cast<std::size_t>(field.Index()));
}

void ModuleConfiguration::Set(const ConfigurationField &field, ConfigurationValue value)
{
    m_values.at(static_cast<std::size_t>(field.Index())) = std::move(value);
}
