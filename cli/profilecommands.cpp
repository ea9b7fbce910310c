/*
 * Carries a module's configuration between the module and a JSON profile. Save reads the module
 * and writes out what it gave, apply sends the profile's values of the chosen groups, and verify
 * reads the module and compares without writing. Options and files are checked before the line is
 * opened, so a refusal at that stage sends nothing. The reader and the workflow end with a
 * Finished signal, so ModuleLine::RunUntil starts them and returns when they are done. Results go
 * out as a table or as JSON, problems as sentences, and the exit status sums them up for a script.
 */
#include "profilecommands.h"

#include "commissioningworkflow.h"
#include "configurationreader.h"
#include "configurationwriter.h"
#include "console.h"
#include "englishtext.h"
#include "exitstatus.h"
#include "interruption.h"
#include "modulelists.h"
#include "moduleline.h"
#include "profilefile.h"
#include "settingtext.h"
#include "valuepolicy.h"
#include "writeguard.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

using Group = ConfigurationWriter::Group;
using Groups = ConfigurationWriter::Groups;
using Workflow = CommissioningWorkflow;
using Ending = CommissioningWorkflow::Outcome::Ending;

// Without --groups a profile carries the channels only: the station address
// and the line settings would take the module off the line at its restart.
constexpr Groups ChannelGroups{Group::Offsets, Group::InputTypes};

Groups groupsOf(const QStringList &names)
{
    // Once a name is given, the channel default no longer counts: "station" alone selects the
    // station address and leaves offsets and input types out.
    if (names.isEmpty())
        return ChannelGroups;
    Groups groups;
    // The flags are combined with OR, so the order of the names and a repeated name make no
    // difference.
    for (const QString &name : names) {
        if (name == QLatin1String("offsets"))
            groups |= Group::Offsets;
        else if (name == QLatin1String("input-types"))
            groups |= Group::InputTypes;
        else if (name == QLatin1String("station"))
            groups |= Group::StationAddress;
        else if (name == QLatin1String("line"))
            groups |= Group::LineSettings;
    }
    return groups;
}

QVariant valueOf(const ConfigurationField &field, const ConfigurationValue &value)
{
    // Value may be dereferenced only when Present() holds; an absent value becomes an invalid
    // QVariant, which the tables take as an empty cell.
    return value.Present() ? SettingText::Value(field, *value.Value) : QVariant();
}

std::optional<ModuleConfiguration> load(const QString &path)
{
    // The sentence for the user is told here, so a caller that gets nullopt only has to return its
    // exit status.
    QString error;
    auto profile = ProfileFile::Load(path, &error);
    if (!profile)
        Console::Tell(QCoreApplication::translate("ProfileCommands", "%1 is not a profile this tool reads: %2.").arg(path, error));
    return profile;
}

ModuleConfiguration readModule(ModuleLine &line, std::int32_t station, Interruption &interruption)
{
    // The reader lives only as long as this call, while the interruption belongs to the caller.
    // The cancel handler refers to the reader, so it is set before the reading starts and must be
    // taken away again before the function returns, or a later interruption would call into a
    // destroyed object.
    ConfigurationReader reader(line.Engine());
    interruption.SetCancel([&reader] { reader.Cancel(); });
    ModuleLine::RunUntil(&reader, &ConfigurationReader::Finished, [&] { reader.Start(station); });
    interruption.SetCancel({});
    // A cancelled reading also comes back as a configuration, with whatever was read by then.
    // Callers have to ask interruption.Happened() before they take it as complete.
    return reader.Configuration();
}

// The profile's values of the groups; a command with none of them has
// nothing to do, which a script must hear before it counts on it.
bool holdsValuesOf(const ModuleConfiguration &profile, Groups groups, const QString &path)
{
    // One present value is enough. A profile with offsets but no input types passes for the
    // default groups, and the absent fields are simply not written or compared.
    const auto fields = ConfigurationWriter::FieldsOf(groups);
    if (std::any_of(fields.begin(), fields.end(), [&](const auto &field) { return profile.At(field).Present(); }))
        return true;
    Console::Tell(QCoreApplication::translate("ProfileCommands", "%1 holds no value of the groups chosen; nothing was sent (see "
                                                                 "--groups).")
                      .arg(path));
    return false;
}

// The first reason a value of the module is missing, as the exit status
// tells it; Done when none is.
int missingStatus(const ModuleConfiguration &configuration, const std::vector<ConfigurationField> &fields)
{
    int status = ExitStatus::Done;
    for (const ConfigurationField &field : fields) {
        const ConfigurationValue &value = configuration.At(field);
        if (value.Present())
            continue;
        const int missing = EnglishText::ExitStatusOf(value.Error);
        // An unusable port ends the search at once and outranks a status noted for an earlier
        // field, because it concerns the whole line and not one value.
        if (missing == ExitStatus::PortUnusable)
            return missing;
        status = missing == ExitStatus::Done ? status : missing;
    }
    return status;
}

// Both guard checks of apply hand this text to WriteGuard as the name of the command concerned.
const QString ApplyCommand = QStringLiteral("profile apply with --groups station or line");
const QString StandardOutputName = QStringLiteral("-");

// The profile written, and the table of what it holds.
bool saveFile(const QString &path, const ModuleConfiguration &configuration,
              const std::vector<ConfigurationField> &fields, OutputTable::Format format)
{
    QString error;
    // The file comes first and the table second, so a table on the output means that the profile
    // was written.
    if (!ProfileFile::Save(path, configuration, &error)) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "The profile %1 cannot be written: %2").arg(path, error));
        return false;
    }
    OutputTable table({QStringLiteral("field"), QStringLiteral("channel"), QStringLiteral("value"),
                       QStringLiteral("missing")});
    // Absent fields get a row too. Each row fills either the value or the missing column: a value
    // that was read leaves missing empty, and one that was not read leaves value empty and gives
    // its reason.
    for (const ConfigurationField &field : fields) {
        const ConfigurationValue &value = configuration.At(field);
        table.AddRow({SettingText::Name(field), field.PerChannel() ? QVariant(field.Channel()) : QVariant(),
                      valueOf(field, value), value.Present() ? QVariant() : EnglishText::MissingValue(value)});
    }
    Console::Print(table, format);
    return true;
}

// A profile read from another module carries that module's address: the
// station group gives the module the address named with --new-station, or
// the file's only when it is the module's own already. Nothing else moves a
// module to another station.
QString chooseStation(const Invocation &invocation, ModuleConfiguration &profile, Groups groups)
{
    // An empty string means that the address is settled. The profile is taken by reference because
    // this step may change the address in it, and that changed profile is what apply sends later.
    const ConfigurationField field(ConfigurationField::Kind::StationAddress);
    if (!groups.testFlag(Group::StationAddress))
        return invocation.NewStation
            ? QCoreApplication::translate("ProfileCommands", "--new-station goes with --groups station.")
            : QString();
    if (invocation.NewStation) {
        // The option overrides the file and also supplies an address the file lacks. With 3 in the
        // file, the module at 5 and --new-station 7, the profile now says 7, and 7 is what gets
        // written.
        profile.Set(field, *invocation.NewStation);
        return {};
    }
    // Without the option, a file holding 5 passes for a module at station 5, while a file holding
    // 3 is refused. A file with no address passes here, since it moves nothing.
    const std::optional<std::int32_t> filed = profile.StationAddress().Value;
    if (!filed || *filed == invocation.Line.Station)
        return {};
    return QCoreApplication::translate("ProfileCommands", "The profile holds station address %1 and the module is at station "
                                                          "%2: the station group would move the module to %1. Name the "
                                                          "address it is to have with --new-station N.")
        .arg(*filed)
        .arg(invocation.Line.Station);
}

// Why the profile's values of the groups may not go to the module; empty
// when they may.
QString applyRefusal(const Invocation &invocation, ModuleConfiguration &profile, Groups groups)
{
    // The station is settled before the writes are collected, so that an address from
    // --new-station is in the profile by then and the guard judges the values that will really be
    // sent.
    const QString station = chooseStation(invocation, profile, groups);
    if (!station.isEmpty())
        return station;
    std::vector<WriteGuard::Write> writes;
    // Only values the profile holds are put before the guard; a field without one is not going to
    // be written.
    for (const ConfigurationField &field : ConfigurationWriter::FieldsOf(groups)) {
        if (const auto value = profile.At(field).Value)
            writes.push_back({field, *value});
    }
    return WriteGuard::Refusal(invocation, writes, ApplyCommand);
}

// A module may hold what its profile file cannot give back: the file keeps
// it, and says so before anyone counts on it.
void tellNotApplicable(const ModuleConfiguration &configuration, const QString &path)
{
    QStringList refused;
    // The dereference relies on FieldsNotApplicable naming only fields that hold a value.
    for (const ConfigurationField &field : ProfileFile::FieldsNotApplicable(configuration))
        refused << ValuePolicy::Refusal(field, *configuration.At(field).Value);
    if (!refused.isEmpty())
        Console::Tell(QCoreApplication::translate("ProfileCommands", "%1 keeps values the module should not hold; it cannot be "
                                                                     "applied or verified until they are corrected: %2.")
                          .arg(path, refused.join(QStringLiteral("; "))));
}

// The line the module answers at after its restart: the command's own, with
// what the restart changed.
LineTarget reachedLine(LineTarget line, const ModuleReach &reach)
{
    // The station is always taken over, while speed, stop bits and parity keep their present
    // setting unless the restart changed them. A new address alone thus leaves a line at 9600 baud
    // at 9600.
    line.Station = reach.Station;
    if (reach.Rate)
        line.Baud = *reach.Rate;
    if (reach.StopBitsIndex)
        line.StopBits = ModuleLists::ChannelStopBits(*reach.StopBitsIndex);
    if (reach.ParityIndex)
        line.Parity = *reach.ParityIndex;
    return line;
}

QString lineText(const LineTarget &line)
{
    // The position in the list is the parity number of LineTarget: 0 is none, 1 odd and 2 even.
    // The order must therefore stay as it is; value() gives an empty string for a number outside
    // the list.
    static const QStringList parities{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")};
    return QCoreApplication::translate("ProfileCommands", "station %1 at %2 baud, parity %3, %4 stop bit(s)")
        .arg(line.Station)
        .arg(line.Baud)
        .arg(parities.value(line.Parity))
        .arg(line.StopBits == ModuleLists::ChannelOneStopBit ? 1 : 2);
}

// The values of the profile with their results, as scripts read them.
int printResults(const std::vector<FieldWriteResult> &results, OutputTable::Format format, int *failed)
{
    OutputTable table({QStringLiteral("field"), QStringLiteral("channel"), QStringLiteral("value"),
                       QStringLiteral("read_back"), QStringLiteral("result")});
    // The status starts at Done and is changed only by a value that was not confirmed. The count
    // in failed covers the same values, so the two agree.
    int status = ExitStatus::Done;
    *failed = 0;
    for (const FieldWriteResult &result : results) {
        // A field the profile does not hold was never asked for, so it gets no row and does not
        // count as failed.
        if (result.Outcome == FieldWriteResult::Status::NotInConfiguration)
            continue;
        const ConfigurationField &field = result.Field;
        table.AddRow({SettingText::Name(field), field.PerChannel() ? QVariant(field.Channel()) : QVariant(),
                      result.Wanted ? SettingText::Value(field, *result.Wanted) : QVariant(),
                      result.ReadBack ? SettingText::Value(field, *result.ReadBack) : QVariant(),
                      EnglishText::WriteResult(result)});
        if (result.Confirmed())
            continue;
        ++*failed;
        // Only a value that was not sent can point to a lost port here; other unconfirmed values,
        // such as one read back differently, are the module's failure.
        const bool portGone = result.Outcome == FieldWriteResult::Status::NotSent
            && EnglishText::ExitStatusOf(result.Error) == ExitStatus::PortUnusable;
        // Status is an int, so the enumerator is cast to give std::max two arguments of one type.
        status = portGone ? ExitStatus::PortUnusable : std::max(status, int(ExitStatus::ModuleFailed));
    }
    Console::Print(table, format);
    return status;
}

// What the apply did, naming the station written.
void tellApplied(const Workflow::Outcome &outcome, int failed, int written)
{
    // Silence is told before the count of failures, because the values left unsent are unconfirmed
    // too and a mere count would hide the common reason.
    if (outcome.StationSilent)
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1 did not answer: the apply stopped after its first value, the rest were not sent.")
                          .arg(outcome.Station));
    else if (failed > 0)
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1: %2 value(s) of the profile were not confirmed (see the result column).")
                          .arg(outcome.Station)
                          .arg(failed));
    else
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1: %2 value(s) written and confirmed.").arg(outcome.Station).arg(written));
}

// The restart's part: a sentence and the exit status it adds.
int tellRestart(const Workflow::Outcome &outcome, const LineTarget &reached)
{
    const std::int32_t station = outcome.Station;
    switch (outcome.End) {
    // These endings have no restart to tell of. Done adds nothing here, and the status of the
    // values still comes from printResults.
    case Ending::Applied:
    case Ending::NothingWritten:
    case Ending::Cancelled: return ExitStatus::Done;
    case Ending::RestartDeclined:
        // A station address that reaches every module has no single module to name, so that
        // sentence speaks of the whole line.
        Console::Tell(ValuePolicy::ReachesEveryModule(station)
                          ? QCoreApplication::translate("ProfileCommands", "Every module on the line takes up the new station "
                                                                           "address and line settings at its next restart "
                                                                           "('restart').")
                          : QCoreApplication::translate("ProfileCommands", "Station %1 takes up the new station address and line "
                                                                           "settings at its next restart ('restart', or apply "
                                                                           "with --restart).")
                                .arg(station));
        return ExitStatus::Done;
    case Ending::SettingsUncertain:
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1 was not restarted: whether it took its new station address and line "
                         "settings is not known ('get' them first).")
                          .arg(station));
        return ExitStatus::ModuleFailed;
    // Both endings leave the module running without a restart, so they share one sentence, led by
    // the reason the request failed.
    case Ending::IdentifyFailed:
    case Ending::RestartFailed:
        Console::Tell(EnglishText::RequestFailure(outcome.Failure)
                      + QCoreApplication::translate("ProfileCommands", " Station %1 was not restarted; it takes up its new settings at its next restart.")
                            .arg(station));
        return EnglishText::ExitStatusOf(outcome.Failure.Error);
    case Ending::ReopenFailed:
        // The last two texts go into one arg() call, which replaces both markers in a single pass.
        // A percent sign with a digit in the port's error text is then not taken for another
        // marker.
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1 was restarted, but the port does not open at %2: %3")
                          .arg(station)
                          .arg(lineText(reached), outcome.ReopenError));
        return ExitStatus::PortUnusable;
    case Ending::NoAnswerAtNewSettings:
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1 was restarted, but nothing answers at %2: %3")
                          .arg(station)
                          .arg(lineText(reached), EnglishText::RequestFailure(outcome.Failure)));
        return EnglishText::ExitStatusOf(outcome.Failure.Error);
    // The restart worked and something answers, but the hardware number is not the one noted
    // before, so the settings cannot be taken as confirmed for this module.
    case Ending::HardwareNumberDiffers:
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1 was restarted, but at %2 answers hardware number %3, not %4: another module.")
                          .arg(station)
                          .arg(lineText(reached))
                          .arg(outcome.HardwareNumberAfter.value_or(0))
                          .arg(outcome.HardwareNumber.value_or(0)));
        return ExitStatus::ModuleFailed;
    case Ending::ModuleConfirmed:
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1 was restarted and answers at %2, hardware number %3.")
                          .arg(station)
                          .arg(lineText(reached))
                          .arg(outcome.HardwareNumberAfter.value_or(0)));
        return ExitStatus::Done;
    }
    // Each case above returns, so this is reached only with a value outside the enumeration.
    return ExitStatus::Done;
}

} // namespace

// Arguments must hold the action and then the profile's path, since first() and at(1) are used
// without a check. Any action other than save or apply runs verify.
int ProfileCommands::Run(const Invocation &invocation)
{
    const QString action = invocation.Arguments.first();
    if (action == QLatin1String("save"))
        return Save(invocation);
    if (action == QLatin1String("apply"))
        return Apply(invocation);
    return Verify(invocation);
}

int ProfileCommands::Save(const Invocation &invocation)
{
    // --force is not refused here, because save uses it to replace an existing file.
    if (!invocation.Groups.isEmpty() || invocation.Confirmed || invocation.AllModules || invocation.NewStation
        || invocation.Restart) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "profile save keeps the whole configuration; --groups goes with apply and "
                                     "verify, --confirm, --all-modules, --new-station and --restart with apply."));
        return ExitStatus::BadUsage;
    }
    const QString path = invocation.Arguments.at(1);
    // "-" is standard output, as for most tools; the table then stays off it.
    const bool toOutput = path == StandardOutputName;
    // A profile, a log or anything else at that name is kept unless the
    // user says it may go.
    if (!toOutput && QFileInfo(path).exists() && !invocation.Forced) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "%1 exists already; add --force to replace it.").arg(path));
        return ExitStatus::BadUsage;
    }
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    const std::int32_t station = invocation.Line.Station;
    Interruption interruption;
    const ModuleConfiguration configuration = readModule(line, station, interruption);
    // Half a configuration is no profile: nothing is written.
    if (interruption.Happened())
        return interruption.Tell(QCoreApplication::translate("ProfileCommands", "no profile was written."));
    // When not one field was read there is nothing to save. The hardware number's error then
    // stands for the whole reading, and a RequestOutcome is filled by hand so that it is worded
    // like any other failed request.
    const auto &fields = ConfigurationField::All();
    if (std::none_of(fields.begin(), fields.end(), [&](const auto &f) { return configuration.At(f).Present(); })) {
        RequestOutcome outcome;
        outcome.Request.Station = station;
        outcome.Error = configuration.HardwareNumber().Error;
        outcome.ExceptionCode = configuration.HardwareNumber().ExceptionCode;
        Console::Tell(EnglishText::RequestFailure(outcome) + QCoreApplication::translate("ProfileCommands", " No profile was written."));
        return EnglishText::ExitStatusOf(outcome.Error);
    }
    if (toOutput) {
        // The JSON is the only thing printed in this branch, so the output can be piped on as a
        // profile; the file branch prints the table instead.
        std::fputs(ProfileFile::ToJson(configuration).constData(), stdout);
        std::fflush(stdout);
    } else if (!saveFile(path, configuration, fields, invocation.Format)) {
        return ExitStatus::Failed;
    }
    tellNotApplicable(configuration, path);
    for (const ConfigurationField &field : fields) {
        if (const auto word = configuration.At(field).UnlistedWord)
            Console::Tell(EnglishText::Unlisted(station, *word, SettingText::Label(field)));
    }
    // A partly read configuration is still saved, but the status tells a script that values are
    // missing. With one input type unread, the file holds the others and the command does not
    // return Done.
    const int status = missingStatus(configuration, fields);
    if (status != ExitStatus::Done)
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1 did not give every value; %2 leaves them out.").arg(station).arg(path));
    return status;
}

int ProfileCommands::Apply(const Invocation &invocation)
{
    // The checks run from cheap to costly: options, then the file, then its values, then the port.
    // The line is opened only when none of them has refused.
    const Groups groups = groupsOf(invocation.Groups);
    const bool changesReach = Workflow::ChangesReach(groups);
    const QString reach = WriteGuard::ReachRefusal(invocation, changesReach, ApplyCommand);
    if (!reach.isEmpty()) {
        Console::Tell(reach);
        return ExitStatus::BadUsage;
    }
    if (invocation.Restart && !changesReach) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "profile apply --restart goes with --groups station or line: only they are taken "
                                     "up at a restart."));
        return ExitStatus::BadUsage;
    }
    auto profile = load(invocation.Arguments.at(1));
    if (!profile)
        return ExitStatus::BadUsage;
    // This may put the --new-station address into the profile, so it has to run before the check
    // for values below. A profile without an address, applied with --groups station --new-station
    // 7, then counts as holding one.
    const QString refusal = applyRefusal(invocation, *profile, groups);
    if (!refusal.isEmpty()) {
        Console::Tell(refusal);
        return ExitStatus::BadUsage;
    }
    if (!holdsValuesOf(*profile, groups, invocation.Arguments.at(1)))
        return ExitStatus::BadUsage;
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    // Starts as the line of the command and follows the module through its restart. The reopener
    // changes it and tellRestart names it, so it must outlive the workflow's run.
    LineTarget reached = invocation.Line;
    Workflow workflow(line.Engine());
    // Declared after the workflow it refers to, so it is destroyed first and its handler cannot
    // outlast the workflow.
    Interruption interruption([&workflow] { workflow.Cancel(); });
    workflow.SetReopener([&line, &reached](const ModuleReach &reach, QString *error) {
        // Updated before the port is opened, so that a failure to reopen is told with the settings
        // that were tried. The port is closed first, as the same one is opened again with the new
        // settings.
        reached = reachedLine(reached, reach);
        line.Close();
        return line.Open(reached, error);
    });
    // The options are the answers: --confirm was required above, --restart
    // is the restart's.
    QObject::connect(&workflow, &Workflow::ConfirmationRequested, &workflow,
                     [&workflow, &invocation](const Workflow::Confirmation &confirmation) {
                         // The workflow waits for an answer to each question it asks. The restart
                         // question takes --restart and any other question takes --confirm, so
                         // nothing is asked at the keyboard.
                         const bool restart = confirmation.Asked == Workflow::Confirmation::Question::Restart;
                         workflow.Confirm(restart ? invocation.Restart : invocation.Confirmed);
                     });
    // The Finished handler copies the result here. It is connected before the workflow starts, so
    // the outcome is filled when RunUntil returns.
    Workflow::Outcome outcome;
    QObject::connect(&workflow, &Workflow::Finished, &workflow, [&outcome](const Workflow::Outcome &o) { outcome = o; });
    ModuleLine::RunUntil(&workflow, &Workflow::Finished,
                         [&] { workflow.Start(invocation.Line.Station, *profile, groups); });
    int failed = 0;
    const int status = printResults(outcome.Results, invocation.Format, &failed);
    const auto &results = outcome.Results;
    // Counts each value the profile holds, including those not confirmed or not sent. Subtracting
    // failed gives the confirmed ones: 8 values with 3 failed are told as 5 of 8.
    const int written = static_cast<int>(std::count_if(results.begin(), results.end(), [](const auto &result) {
        return result.Outcome != FieldWriteResult::Status::NotInConfiguration;
    }));
    tellApplied(outcome, failed, written);
    const int restart = tellRestart(outcome, reached);
    // The table and the sentences above come first even after an interruption, since values may
    // already have been written; only the exit status is replaced.
    if (interruption.Happened())
        return interruption.Tell(QCoreApplication::translate("ProfileCommands", "%1 of %2 value(s) confirmed; the result column "
                                                                               "tells which were written.")
                                     .arg(written - failed)
                                     .arg(written));
    // The values and the restart each have a status, and the greater number is returned, so a good
    // restart does not cover up an unconfirmed value.
    return std::max(status, restart);
}

int ProfileCommands::Verify(const Invocation &invocation)
{
    if (invocation.Confirmed || invocation.AllModules || invocation.Forced || invocation.NewStation || invocation.Restart) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "profile verify writes nothing; --confirm, --all-modules, --force, "
                                                              "--new-station and --restart go with apply."));
        return ExitStatus::BadUsage;
    }
    const auto profile = load(invocation.Arguments.at(1));
    if (!profile)
        return ExitStatus::BadUsage;
    if (!holdsValuesOf(*profile, groupsOf(invocation.Groups), invocation.Arguments.at(1)))
        return ExitStatus::BadUsage;
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    const std::int32_t station = invocation.Line.Station;
    Interruption interruption;
    const ModuleConfiguration module = readModule(line, station, interruption);
    OutputTable table({QStringLiteral("field"), QStringLiteral("channel"), QStringLiteral("profile"),
                       QStringLiteral("module"), QStringLiteral("result")});
    QStringList differing;
    std::vector<ConfigurationField> compared;
    // Only what the profile holds is compared; a value the module has and the profile lacks is no
    // difference.
    for (const ConfigurationField &field : ConfigurationWriter::FieldsOf(groupsOf(invocation.Groups))) {
        const ConfigurationValue &wanted = profile->At(field);
        if (!wanted.Present())
            continue;
        compared.push_back(field);
        const ConfigurationValue &found = module.At(field);
        // A value the module did not give counts as different. With 12 in the profile, 12 in the
        // module is the same, 13 differs, and an unread value shows its reason in the result
        // column.
        const bool same = found.Present() && *found.Value == *wanted.Value;
        if (!same)
            differing << SettingText::Label(field);
        table.AddRow({SettingText::Name(field), field.PerChannel() ? QVariant(field.Channel()) : QVariant(),
                      valueOf(field, wanted), valueOf(field, found),
                      same ? QStringLiteral("same")
                           : (found.Present() ? QStringLiteral("differs") : EnglishText::MissingValue(found))});
    }
    Console::Print(table, invocation.Format);
    if (interruption.Happened())
        return interruption.Tell(QCoreApplication::translate("ProfileCommands", "the values not read are marked so in the "
                                                                               "result column."));
    if (differing.isEmpty())
        return ExitStatus::Done;
    // Looks only at the compared fields, so a value that failed in a group not chosen has no
    // effect on the status.
    const int missing = missingStatus(module, compared);
    // If not one compared value was read, a list of differences would mislead, so the failed
    // request is told instead. There is a first entry to take the error from, because differing is
    // not empty here.
    if (std::none_of(compared.begin(), compared.end(), [&](const auto &f) { return module.At(f).Present(); })) {
        RequestOutcome outcome;
        outcome.Request.Station = station;
        outcome.Error = module.At(compared.front()).Error;
        outcome.ExceptionCode = module.At(compared.front()).ExceptionCode;
        Console::Tell(EnglishText::RequestFailure(outcome));
        return missing;
    }
    Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1 differs from %2 in: %3.")
                      .arg(station)
                      .arg(QFileInfo(invocation.Arguments.at(1)).fileName(), differing.join(QStringLiteral(", "))));
    // A lost port keeps its own status. Otherwise a real difference and a single unread value both
    // end as ModuleFailed.
    return missing == ExitStatus::PortUnusable ? missing : ExitStatus::ModuleFailed;
}
