/*
 * Carries out the commands that read or write single values of one module. Get and Set settle
 * every question of usage before they open the port, so a mistyped command sends nothing. The
 * reading commands run a list of requests through a ModuleLine and turn the outcomes into a table
 * and an exit status, while Set goes through a ConfigurationWriter that reports a result for the
 * field. The helpers at the top turn outcomes into sentences and statuses, so the commands treat
 * failures alike.
 */
#include "valuecommands.h"

#include "configurationwriter.h"
#include "console.h"
#include "englishtext.h"
#include "exitstatus.h"
#include "interruption.h"
#include "moduleline.h"
#include "readingssample.h"
#include "settingtext.h"
#include "valuepolicy.h"
#include "writeguard.h"

#include <QCoreApplication>
#include <algorithm>

using namespace DeviceFunctions;
using Kind = ConfigurationField::Kind;

namespace {

// Stands in where no channel was given, and is where Get starts when it asks every channel.
constexpr int FirstChannel = 1;

// The first failure of a request list, told; its exit status.
int tellFirstFailure(const std::vector<RequestOutcome> &outcomes)
{
    // Only the first failure is told and decides the status, so ten channels that stay silent give
    // one sentence and not ten. An empty list counts as done.
    const auto failed = std::find_if(outcomes.begin(), outcomes.end(), [](const auto &o) { return !o.Ok(); });
    if (failed == outcomes.end())
        return ExitStatus::Done;
    Console::Tell(EnglishText::RequestFailure(*failed));
    return EnglishText::ExitStatusOf(failed->Error);
}

// Tells a partly failed run, which still has something to print, from one where nothing came back.
// False for an empty list.
bool anyAnswered(const std::vector<RequestOutcome> &outcomes)
{
    return std::any_of(outcomes.begin(), outcomes.end(), [](const auto &o) { return o.Ok(); });
}

// A value without degrees becomes an empty cell and not a 0, which would read as a temperature.
QVariant readingValue(const ReadingsSample &sample, int value)
{
    const auto degrees = sample.Degrees(value);
    return degrees ? QVariant(*degrees) : QVariant();
}

QString readingState(ReadingsSample::ValueState state)
{
    switch (state) {
    case ReadingsSample::ValueState::Measured: return QStringLiteral("ok");
    case ReadingsSample::ValueState::OpenSensor: return QStringLiteral("open sensor");
    // Leaves the switch for the return below, which also serves a state outside the listed ones.
    case ReadingsSample::ValueState::Missing: break;
    }
    return QStringLiteral("missing");
}

// The writer is started for one group at a time, so the single field of a set has to be mapped to
// the group it is written with. Baud rate, stop bits and parity fall under the default.
ConfigurationWriter::Group groupOf(const ConfigurationField &field)
{
    switch (field.Type()) {
    case Kind::InputType: return ConfigurationWriter::Group::InputTypes;
    case Kind::Offset: return ConfigurationWriter::Group::Offsets;
    case Kind::StationAddress: return ConfigurationWriter::Group::StationAddress;
    default: return ConfigurationWriter::Group::LineSettings;
    }
}

// The sentence for a value written that was not confirmed.
QString writeFailure(std::int32_t station, const FieldWriteResult &result)
{
    using Status = FieldWriteResult::Status;
    // The result is recast as a request outcome, so a failed write is told in the same sentences
    // as a failed read.
    RequestOutcome outcome;
    outcome.Request.Station = station;
    // Set for every status, though it is the refusal that stands for an exception answer.
    outcome.ExceptionCode = result.ExceptionCode;
    switch (result.Outcome) {
    case Status::Refused: outcome.Error = RequestError::Exception; break;
    case Status::NoAnswer: outcome.Error = RequestError::NoAnswer; break;
    case Status::InvalidAnswer: outcome.Error = RequestError::InvalidAnswer; break;
    // Nothing went out, so the reason is the error the result carries and not one derived from an
    // answer.
    case Status::NotSent: outcome.Error = result.Error; break;
    // The remaining statuses have no matching request error, so the sentence is built from the
    // station, the field's label and the result text, with the label in the form "offset CH3".
    default:
        return QCoreApplication::translate("ValueCommands", "Station %1: %2 %3.")
            .arg(station)
            .arg(SettingText::Label(result.Field), EnglishText::WriteResult(result));
    }
    return EnglishText::RequestFailure(outcome);
}

// A write that was never sent takes the status of its own error, such as one from the line; once
// sent, whatever falls short of a confirmation counts as the module's failure.
int writeStatus(const FieldWriteResult &result)
{
    if (result.Confirmed())
        return ExitStatus::Done;
    return result.Outcome == FieldWriteResult::Status::NotSent ? EnglishText::ExitStatusOf(result.Error)
                                                                : ExitStatus::ModuleFailed;
}

} // namespace

int ValueCommands::Read(const Invocation &invocation)
{
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    const std::int32_t station = invocation.Line.Station;
    const auto outcomes = line.Run(ReadingsSample::Requests(station));
    // One answer is enough for a table; the values that did not come are still listed, with an
    // empty temperature and their state. With no answer at all there is only the sentence and the
    // status.
    if (anyAnswered(outcomes)) {
        const ReadingsSample sample = ReadingsSample::FromOutcomes(QDateTime::currentDateTime(), station, outcomes);
        OutputTable table({QStringLiteral("channel"), QStringLiteral("celsius"), QStringLiteral("status")});
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            table.AddRow({ReadingsSample::ValueName(value), readingValue(sample, value),
                          readingState(sample.States[static_cast<std::size_t>(value)])});
        }
        Console::Print(table, invocation.Format);
    }
    // Runs after the table, so a partly failed reading is printed and still ends with a failure
    // status.
    return tellFirstFailure(outcomes);
}

int ValueCommands::Get(const Invocation &invocation)
{
    const QString name = invocation.Arguments.first();
    const auto named = SettingText::FieldNamed(name);
    // The hardware number has a name in the table but is not offered here; Id reads it.
    if (!named || named->Type() == Kind::HardwareNumber) {
        Console::Tell(QCoreApplication::translate("ValueCommands", "get: '%1' is not a setting (%2); see --help.").arg(name, SettingText::Names()));
        return ExitStatus::BadUsage;
    }
    if (!named->PerChannel() && invocation.Channel) {
        Console::Tell(QCoreApplication::translate("ValueCommands", "get: %1 is not per channel; --channel does not go with it.").arg(name));
        return ExitStatus::BadUsage;
    }
    // One field for a setting of the whole module or for a chosen channel, otherwise one for each
    // channel. "get offset" fills the list with channels 1 to ChannelCount, "get offset --channel
    // 3" with channel 3 alone.
    std::vector<ConfigurationField> fields;
    if (!named->PerChannel())
        fields.push_back(*named);
    else if (invocation.Channel)
        fields.emplace_back(named->Type(), *invocation.Channel);
    else
        for (int channel = FirstChannel; channel <= ConfigurationField::ChannelCount; ++channel)
            fields.emplace_back(named->Type(), channel);

    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    // The requests are built in the order of the fields, and the loop below pairs fields[k] with
    // outcomes[k]. Sorting or skipping in one list and not in the other would put values on the
    // wrong channel.
    std::vector<DeviceRequest> requests;
    for (const ConfigurationField &field : fields)
        requests.push_back(field.ReadRequest(invocation.Line.Station));
    const auto outcomes = line.Run(requests);
    int status = tellFirstFailure(outcomes);
    if (!anyAnswered(outcomes))
        return status;
    OutputTable table({QStringLiteral("field"), QStringLiteral("channel"), QStringLiteral("value")});
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const ConfigurationField &field = fields[k];
        const auto &words = outcomes[k].Value.Words;
        // Three things can leave the value out: a failed request, an answer without a first word,
        // and a word the field does not know. The tests run from left to right, so front() is not
        // reached on an empty list.
        const auto value = outcomes[k].Ok() && !words.empty() && words.front()
            ? field.ValueOfWord(*words.front())
            : std::nullopt;
        // The request went well but its content gives no value. That is no request failure, so
        // tellFirstFailure has not seen it, and the status is set here. The raw word is told when
        // there is one.
        if (outcomes[k].Ok() && !value) {
            if (!words.empty() && words.front())
                Console::Tell(EnglishText::Unlisted(invocation.Line.Station, *words.front(), SettingText::Label(field)));
            status = ExitStatus::ModuleFailed;
        }
        // The row is added even without a value, so each field asked for keeps its line in the
        // output.
        table.AddRow({SettingText::Name(field), field.PerChannel() ? QVariant(field.Channel()) : QVariant(),
                      value ? SettingText::Value(field, *value) : QVariant()});
    }
    Console::Print(table, invocation.Format);
    return status;
}

int ValueCommands::Set(const Invocation &invocation)
{
    const QString name = invocation.Arguments.at(0);
    // Channel 1 is only a placeholder when none was given; the check below turns away a
    // per-channel setting without --channel before the placeholder could be written.
    auto field = SettingText::FieldNamed(name, invocation.Channel.value_or(FirstChannel));
    if (!field || field->Type() == Kind::HardwareNumber) {
        Console::Tell(QCoreApplication::translate("ValueCommands", "set: '%1' is not a setting (%2); see --help.").arg(name, SettingText::Names()));
        return ExitStatus::BadUsage;
    }
    // The two must agree: a per-channel setting needs a channel and any other setting must not
    // have one. Unlike get, set does not spread over all channels.
    if (field->PerChannel() != invocation.Channel.has_value()) {
        Console::Tell(field->PerChannel()
                          ? QCoreApplication::translate("ValueCommands", "set %1 needs --channel 1 to 10.").arg(name)
                          : QCoreApplication::translate("ValueCommands", "set: %1 is not per channel; --channel does not go with it.").arg(name));
        return ExitStatus::BadUsage;
    }
    QString error;
    const auto value = SettingText::Parse(*field, invocation.Arguments.at(1), &error);
    if (!value) {
        Console::Tell(QCoreApplication::translate("ValueCommands", "set %1: %2").arg(name, error));
        return ExitStatus::BadUsage;
    }
    // The last check before the port is opened. It needs the parsed value, as it judges the value
    // as well as the station and the options.
    const QString refusal = WriteGuard::Refusal(invocation, {{*field, *value}}, QStringLiteral("set %1").arg(name));
    if (!refusal.isEmpty()) {
        Console::Tell(refusal);
        return ExitStatus::BadUsage;
    }

    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    // Holds the one value to write, so the group passed to the writer below has nothing else to
    // send from here.
    ModuleConfiguration configuration;
    configuration.Set(*field, *value);
    ConfigurationWriter writer(line.Engine());
    // Declared after the writer and so destroyed before it: the callback holds a reference to the
    // writer and must not outlive it. The writer in turn uses the engine of the line declared
    // above it.
    Interruption interruption([&writer] { writer.Cancel(); });
    const std::int32_t station = invocation.Line.Station;
    // The start is handed over as a function together with the signal that ends the wait, so the
    // two belong to one call and Start is not called ahead of it.
    ModuleLine::RunUntil(&writer, &ConfigurationWriter::Finished,
                         [&] { writer.Start(station, configuration, groupOf(*field)); });
    const auto results = writer.Results();
    // Found by field and not by position, so the command does not depend on how many results the
    // writer returns or in which order.
    const auto mine = std::find_if(results.begin(), results.end(),
                                   [&](const FieldWriteResult &r) { return r.Field == *field; });
    // No result for the field means there is no value, read back or otherwise, to put in a table.
    if (mine == results.end()) {
        Console::Tell(QCoreApplication::translate("ValueCommands", "Station %1: %2 was not written.").arg(station).arg(SettingText::Label(*field)));
        return ExitStatus::ModuleFailed;
    }
    OutputTable table({QStringLiteral("field"), QStringLiteral("channel"), QStringLiteral("value"),
                       QStringLiteral("read_back"), QStringLiteral("result")});
    // The value asked for and the value read back stand side by side; the second stays empty when
    // nothing was read back.
    table.AddRow({SettingText::Name(*field), field->PerChannel() ? QVariant(field->Channel()) : QVariant(),
                  SettingText::Value(*field, *value),
                  mine->ReadBack ? SettingText::Value(*field, *mine->ReadBack) : QVariant(),
                  EnglishText::WriteResult(*mine)});
    Console::Print(table, invocation.Format);
    // The note on the restart is given only for a confirmed write, since a failed one leaves no
    // new setting to announce.
    if (!mine->Confirmed())
        Console::Tell(writeFailure(station, *mine));
    else if (ValuePolicy::ChangesReach(*field))
        Console::Tell(ValuePolicy::ReachesEveryModule(station)
                          ? QCoreApplication::translate("ValueCommands", "Every module on the line takes up the new %1 at "
                                                                         "its next restart ('restart').")
                                .arg(name)
                          : QCoreApplication::translate("ValueCommands", "The module takes up the new %1 at its next "
                                                                         "restart ('restart').")
                                .arg(name));
    // An interruption decides the exit status even when the write was confirmed. The sentence
    // depends on whether the value was sent at all.
    if (interruption.Happened())
        return interruption.Tell(mine->Outcome == FieldWriteResult::Status::NotSent
                                     ? QCoreApplication::translate("ValueCommands", "%1 was not written.").arg(name)
                                     : QCoreApplication::translate("ValueCommands", "%1 was written first (see the result column).").arg(name));
    return writeStatus(*mine);
}

int ValueCommands::Id(const Invocation &invocation)
{
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    const std::int32_t station = invocation.Line.Station;
    const auto outcomes = line.Run({{FunctionId::ReadHardwareNumber, station, 0, 0}});
    // With a single request the first failure is the only one, so past this check front() is the
    // answer that came.
    const int status = tellFirstFailure(outcomes);
    if (status != ExitStatus::Done)
        return status;
    OutputTable table({QStringLiteral("station"), QStringLiteral("hardware_number")},
                      OutputTable::Shape::SingleObject);
    // An answer that carries no number leaves the cell empty.
    table.AddRow({station, outcomes.front().Value.Value ? QVariant(*outcomes.front().Value.Value) : QVariant()});
    Console::Print(table, invocation.Format);
    return status;
}

int ValueCommands::Restart(const Invocation &invocation)
{
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    const std::int32_t station = invocation.Line.Station;
    // The row is printed only after the request succeeded, so "restarted" never appears as false;
    // a failure shows in the sentence and the status.
    const int status = tellFirstFailure(line.Run({{FunctionId::Restart, station, 0, 0}}));
    if (status != ExitStatus::Done)
        return status;
    OutputTable table({QStringLiteral("station"), QStringLiteral("restarted")}, OutputTable::Shape::SingleObject);
    table.AddRow({station, true});
    Console::Print(table, invocation.Format);
    return status;
}
