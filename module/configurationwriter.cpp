/*
 * Applies the chosen configuration values one by one, each as a write followed by a read of the
 * same register. Start lists the fields and calls Next, which records a result at once for values
 * that need no request and submits the first one that does. FieldFinished judges the two outcomes,
 * records the result and calls Next again, until the list is done and Finished is emitted. The
 * number of results is also the position of the current field, so a field must be recorded exactly
 * once and in order.
 */
#include "configurationwriter.h"

#include "answercheck.h"
#include "devicereply.h"
#include "requestengine.h"

#include <QCoreApplication>

using namespace DeviceFunctions;

namespace {

using Kind = ConfigurationField::Kind;
using Status = FieldWriteResult::Status;

// The two requests of a value, in this order.
constexpr std::size_t WriteRequest = 0;
// Both positions must match the order in which Next puts the two requests into Submit.
constexpr std::size_t ReadBackRequest = 1;
constexpr int HexDigitsPerWord = 4;
constexpr int Hexadecimal = 16;

void appendChannels(std::vector<ConfigurationField> &fields, Kind kind)
{
    for (int channel = 1; channel <= ConfigurationField::ChannelCount; ++channel)
        fields.emplace_back(kind, channel);
}

// Copies the error of whichever request decided the result, the write or the read-back, so that
// Text() can explain it later without the reply.
void takeError(FieldWriteResult &result, const RequestOutcome &outcome)
{
    result.Error = outcome.Error;
    result.ExceptionCode = outcome.ExceptionCode;
    result.Detail = outcome.Detail;
}

QString readBackText(const FieldWriteResult &result)
{
    if (result.ReadBack)
        return result.Field.ValueText(*result.ReadBack);
    // The word came but stands for no entry of the module's list, so it is shown raw, padded to
    // four digits: 10 becomes "0x000a".
    if (result.ReadBackWord)
        return QStringLiteral("0x%1").arg(*result.ReadBackWord, HexDigitsPerWord, Hexadecimal, QLatin1Char('0'));
    return QStringLiteral("?");
}

// Packs the stored error back into a RequestOutcome to reuse its wording.
QString errorText(const FieldWriteResult &result)
{
    RequestOutcome outcome;
    outcome.Error = result.Error;
    outcome.ExceptionCode = result.ExceptionCode;
    outcome.Detail = result.Detail;
    return outcome.ErrorText();
}

} // namespace

QString FieldWriteResult::Text() const
{
    switch (Outcome) {
    case Status::Confirmed:
        // ResultOf sets Wanted for results with this status, so the 0 is a fallback for results
        // put together elsewhere.
        return QCoreApplication::translate("ConfigurationWriter", "已写入并确认: %1").arg(Field.ValueText(Wanted.value_or(0)));
    case Status::Refused:
        return QCoreApplication::translate("ConfigurationWriter", "模块拒绝: %1").arg(AnswerCheck::ExceptionMeaning(ExceptionCode));
    case Status::NoAnswer:
        return RequestErrorText(RequestError::NoAnswer);
    case Status::InvalidAnswer:
        return errorText(*this);
    case Status::ReadBackDiffers:
        return QCoreApplication::translate("ConfigurationWriter", "读回的值不同: 写入 %1, 读回 %2")
            .arg(Field.ValueText(Wanted.value_or(0)), readBackText(*this));
    case Status::NotConfirmed:
        return QCoreApplication::translate("ConfigurationWriter", "已写入, 读回失败: %1").arg(errorText(*this));
    case Status::NotSent:
        return QCoreApplication::translate("ConfigurationWriter", "未写入: %1").arg(errorText(*this));
    case Status::NotInConfiguration:
        return QCoreApplication::translate("ConfigurationWriter", "不在此配置中, 未写入");
    case Status::NotWritable:
        return QCoreApplication::translate("ConfigurationWriter", "模块无法保存该值, 未写入: %1").arg(Field.ValueText(Wanted.value_or(0)));
    }
    return {};
}

ConfigurationWriter::ConfigurationWriter(RequestEngine *engine, QObject *parent)
    : QObject(parent)
    , m_Engine(engine)
{
}

ConfigurationWriter::~ConfigurationWriter() = default;

// A channel's offset calibrates the sensor it has: it goes after the input
// type, so that what is read back is the offset in effect with the new type.
std::vector<ConfigurationField> ConfigurationWriter::FieldsOf(Groups groups)
{
    // The order of these tests fixes the order of writing, however the caller combined the flags.
    std::vector<ConfigurationField> fields;
    if (groups.testFlag(Group::InputTypes))
        appendChannels(fields, Kind::InputType);
    if (groups.testFlag(Group::Offsets))
        appendChannels(fields, Kind::Offset);
    if (groups.testFlag(Group::StationAddress))
        fields.emplace_back(Kind::StationAddress);
    if (groups.testFlag(Group::LineSettings)) {
        fields.emplace_back(Kind::BaudRate);
        fields.emplace_back(Kind::StopBits);
        fields.emplace_back(Kind::Parity);
    }
    return fields;
}

void ConfigurationWriter::Start(std::int32_t station, const ModuleConfiguration &configuration, Groups groups)
{
    // Deleting the reply drops what waits of an earlier apply.
    m_Reply.reset();
    m_Station = station;
    // Kept as a copy, because the apply goes on after Start returns and FieldFinished looks the
    // wanted value up again.
    m_Configuration = configuration;
    m_Fields = FieldsOf(groups);
    // Also sets the position back to the first field.
    m_Results.clear();
    m_Running = true;
    m_Cancelled = false;
    m_StationSilent = false;
    // If no value needs a request, for example with no groups chosen, Finished is emitted before
    // Start returns.
    Next();
}

// Next sees the flag once the current pair is recorded and marks the remaining sendable values
// NotSent with the error Cancelled. Start clears it.
void ConfigurationWriter::Cancel()
{
    // Not the reply's own cancel: that would leave a write without its
    // read-back, and the user without knowing what the module holds.
    m_Cancelled = true;
}

// One value at a time, its write and read-back in one reply, so that a
// cancel falls between values.
void ConfigurationWriter::Next()
{
    while (m_Results.size() < m_Fields.size()) {
        const ConfigurationField &field = m_Fields[m_Results.size()];
        FieldWriteResult result;
        result.Field = field;
        result.Wanted = m_Configuration.At(field).Value;
        // This test and the next come before the stop check, so a value that is absent or cannot
        // be written is reported as such even after a cancel.
        if (!result.Wanted) {
            result.Outcome = Status::NotInConfiguration;
            Record(result);
            continue;
        }
        const auto write = field.WriteRequest(m_Station, *result.Wanted);
        if (!write) {
            result.Outcome = Status::NotWritable;
            Record(result);
            continue;
        }
        // A cancel takes precedence over the other reasons. The engine pointer is a QPointer and
        // turns null when the engine is deleted, which is reported as a closed port.
        const RequestError stop = m_Cancelled       ? RequestError::Cancelled
                                  : !m_Engine       ? RequestError::PortClosed
                                  : m_StationSilent ? RequestError::NoAnswer
                                                    : RequestError::None;
        if (stop != RequestError::None) {
            result.Outcome = Status::NotSent;
            result.Error = stop;
            Record(result);
            continue;
        }
        m_Reply.reset(m_Engine->Submit({*write, field.ReadRequest(m_Station)}));
        connect(m_Reply.get(), &DeviceReply::Finished, this, &ConfigurationWriter::FieldFinished);
        // Leaves the loop with one pair under way; FieldFinished resumes it.
        return;
    }
    // Cleared before the signal, so a handler that asks Running() gets false.
    m_Running = false;
    emit Finished(m_Results);
}

void ConfigurationWriter::FieldFinished()
{
    const auto &outcomes = m_Reply->Outcomes();
    const ConfigurationField &field = m_Fields[m_Results.size()];
    const RequestOutcome &write = outcomes.at(WriteRequest);
    const RequestOutcome &readBack = outcomes.at(ReadBackRequest);
    // The value is present here, since Next submits only fields that have one and the
    // configuration changes only in Start.
    FieldWriteResult result = ResultOf(field, *m_Configuration.At(field).Value, write, readBack);
    // An exception or a garbled answer counts as a sign of life. This must be set before Next,
    // which reads it.
    m_StationSilent = write.Error == RequestError::NoAnswer && readBack.Error == RequestError::NoAnswer;
    // Finished is emitted from within the engine: the reply goes after it.
    m_Reply.release()->deleteLater();
    Record(result);
    Next();
}

FieldWriteResult ConfigurationWriter::ResultOf(const ConfigurationField &field, std::int32_t wanted,
                                               const RequestOutcome &write, const RequestOutcome &readBack) const
{
    FieldWriteResult result;
    result.Field = field;
    result.Wanted = wanted;
    // Taken even when the write failed, so the result still carries what the module holds. The
    // front word is itself optional and is checked before use.
    if (readBack.Ok() && !readBack.Value.Words.empty() && readBack.Value.Words.front()) {
        result.ReadBackWord = readBack.Value.Words.front();
        result.ReadBack = field.ValueOfWord(*result.ReadBackWord);
    }
    // A failed write decides the status even if the read-back failed too, and its error is the one
    // kept.
    if (!write.Ok()) {
        takeError(result, write);
        switch (write.Error) {
        case RequestError::Exception: result.Outcome = Status::Refused; break;
        case RequestError::NoAnswer: result.Outcome = Status::NoAnswer; break;
        case RequestError::InvalidAnswer: result.Outcome = Status::InvalidAnswer; break;
        default: result.Outcome = Status::NotSent; break;
        }
        return result;
    }
    if (!readBack.Ok()) {
        takeError(result, readBack);
        result.Outcome = Status::NotConfirmed;
        return result;
    }
    // An empty ReadBack never equals the wanted value, so a word outside the module's list counts
    // as different. Wanting 9600 and reading 19200 ends here too.
    result.Outcome = result.ReadBack == wanted ? Status::Confirmed : Status::ReadBackDiffers;
    return result;
}

void ConfigurationWriter::Record(FieldWriteResult result)
{
    // Stored before the signal, so the count includes this value: with all groups and ten channels
    // the first report is 1 of 24.
    m_Results.push_back(std::move(result));
    emit Progress(static_cast<int>(m_Results.size()), static_cast<int>(m_Fields.size()));
}
