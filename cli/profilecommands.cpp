#include "profilecommands.h"

#include "configurationreader.h"
#include "configurationwriter.h"
#include "console.h"
#include "englishtext.h"
#include "exitstatus.h"
#include "moduleline.h"
#include "profilefile.h"
#include "settingtext.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

using Group = ConfigurationWriter::Group;
using Groups = ConfigurationWriter::Groups;

// Without --groups a profile carries the channels only: the station address
// and the line settings would take the module off the line at its restart.
constexpr Groups ChannelGroups{Group::Offsets, Group::InputTypes};
constexpr Groups RestartGroups{Group::StationAddress, Group::LineSettings};

Groups groupsOf(const QStringList &names)
{
    if (names.isEmpty())
        return ChannelGroups;
    Groups groups;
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
    return value.Present() ? SettingText::Value(field, *value.Value) : QVariant();
}

std::optional<ModuleConfiguration> load(const QString &path)
{
    QString error;
    auto profile = ProfileFile::Load(path, &error);
    if (!profile)
        Console::Tell(QCoreApplication::translate("ProfileCommands", "%1 is not a profile this tool reads: %2.").arg(path, error));
    return profile;
}

ModuleConfiguration readModule(ModuleLine &line, std::int32_t station)
{
    ConfigurationReader reader(line.Engine());
    ModuleLine::RunUntil(&reader, &ConfigurationReader::Finished, [&] { reader.Start(station); });
    return reader.Configuration();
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
        if (missing == ExitStatus::PortUnusable)
            return missing;
        status = missing == ExitStatus::Done ? status : missing;
    }
    return status;
}

} // namespace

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
    if (!invocation.Groups.isEmpty() || invocation.Confirmed) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "profile save keeps the whole configuration; --groups and --confirm go with "
                                     "apply and verify."));
        return ExitStatus::BadUsage;
    }
    const QString path = invocation.Arguments.at(1);
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    const std::int32_t station = invocation.Line.Station;
    const ModuleConfiguration configuration = readModule(line, station);
    const auto &fields = ConfigurationField::All();
    if (std::none_of(fields.begin(), fields.end(), [&](const auto &f) { return configuration.At(f).Present(); })) {
        RequestOutcome outcome;
        outcome.Request.Station = station;
        outcome.Error = configuration.HardwareNumber().Error;
        outcome.ExceptionCode = configuration.HardwareNumber().ExceptionCode;
        Console::Tell(EnglishText::RequestFailure(outcome) + QCoreApplication::translate("ProfileCommands", " No profile was written."));
        return EnglishText::ExitStatusOf(outcome.Error);
    }
    QString error;
    if (!ProfileFile::Save(path, configuration, &error)) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "The profile %1 cannot be written: %2").arg(path, error));
        return ExitStatus::Failed;
    }
    OutputTable table({QStringLiteral("field"), QStringLiteral("channel"), QStringLiteral("value"),
                       QStringLiteral("missing")});
    for (const ConfigurationField &field : fields) {
        const ConfigurationValue &value = configuration.At(field);
        table.AddRow({SettingText::Name(field), field.PerChannel() ? QVariant(field.Channel()) : QVariant(),
                      valueOf(field, value), value.Present() ? QVariant() : EnglishText::MissingValue(value)});
    }
    Console::Print(table, invocation.Format);
    const int status = missingStatus(configuration, fields);
    if (status != ExitStatus::Done)
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1 did not give every value; %2 leaves them out.").arg(station).arg(path));
    return status;
}

int ProfileCommands::Apply(const Invocation &invocation)
{
    const Groups groups = groupsOf(invocation.Groups);
    if ((groups & RestartGroups) && !invocation.Confirmed) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "profile apply with --groups station or line needs --confirm: it confirms that "
                                     "after its next restart the module answers only at the new station address "
                                     "and line settings."));
        return ExitStatus::BadUsage;
    }
    const auto profile = load(invocation.Arguments.at(1));
    if (!profile)
        return ExitStatus::BadUsage;
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    const std::int32_t station = invocation.Line.Station;
    ConfigurationWriter writer(line.Engine());
    ModuleLine::RunUntil(&writer, &ConfigurationWriter::Finished,
                         [&] { writer.Start(station, *profile, groups); });
    OutputTable table({QStringLiteral("field"), QStringLiteral("channel"), QStringLiteral("value"),
                       QStringLiteral("read_back"), QStringLiteral("result")});
    int status = ExitStatus::Done;
    int failed = 0;
    for (const FieldWriteResult &result : writer.Results()) {
        if (result.Outcome == FieldWriteResult::Status::NotInConfiguration)
            continue;
        const ConfigurationField &field = result.Field;
        table.AddRow({SettingText::Name(field), field.PerChannel() ? QVariant(field.Channel()) : QVariant(),
                      result.Wanted ? SettingText::Value(field, *result.Wanted) : QVariant(),
                      result.ReadBack ? SettingText::Value(field, *result.ReadBack) : QVariant(),
                      EnglishText::WriteResult(result)});
        if (result.Confirmed())
            continue;
        ++failed;
        const bool portGone = result.Outcome == FieldWriteResult::Status::NotSent
            && EnglishText::ExitStatusOf(result.Error) == ExitStatus::PortUnusable;
        status = portGone ? ExitStatus::PortUnusable : std::max(status, int(ExitStatus::ModuleFailed));
    }
    Console::Print(table, invocation.Format);
    if (failed > 0)
        Console::Tell(QCoreApplication::translate("ProfileCommands", "Station %1: %2 value(s) of the profile were not confirmed (see the result "
                                     "column).")
                          .arg(station)
                          .arg(failed));
    else if (groups & RestartGroups)
        Console::Tell(QCoreApplication::translate("ProfileCommands", "The module takes up the new station address and line settings at its next "
                                     "restart ('restart')."));
    return status;
}

int ProfileCommands::Verify(const Invocation &invocation)
{
    if (invocation.Confirmed) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "profile verify writes nothing; --confirm goes with apply."));
        return ExitStatus::BadUsage;
    }
    const auto profile = load(invocation.Arguments.at(1));
    if (!profile)
        return ExitStatus::BadUsage;
    ModuleLine line(invocation.Verbose);
    if (!line.Open(invocation.Line))
        return ExitStatus::PortUnusable;
    const std::int32_t station = invocation.Line.Station;
    const ModuleConfiguration module = readModule(line, station);
    OutputTable table({QStringLiteral("field"), QStringLiteral("channel"), QStringLiteral("profile"),
                       QStringLiteral("module"), QStringLiteral("result")});
    QStringList differing;
    std::vector<ConfigurationField> compared;
    for (const ConfigurationField &field : ConfigurationWriter::FieldsOf(groupsOf(invocation.Groups))) {
        const ConfigurationValue &wanted = profile->At(field);
        if (!wanted.Present())
            continue;
        compared.push_back(field);
        const ConfigurationValue &found = module.At(field);
        const bool same = found.Present() && *found.Value == *wanted.Value;
        if (!same)
            differing << SettingText::Label(field);
        table.AddRow({SettingText::Name(field), field.PerChannel() ? QVariant(field.Channel()) : QVariant(),
                      valueOf(field, wanted), valueOf(field, found),
                      same ? QStringLiteral("same")
                           : (found.Present() ? QStringLiteral("differs") : EnglishText::MissingValue(found))});
    }
    Console::Print(table, invocation.Format);
    if (compared.empty()) {
        Console::Tell(QCoreApplication::translate("ProfileCommands", "%1 holds no value of the groups compared.").arg(invocation.Arguments.at(1)));
        return ExitStatus::Done;
    }
    if (differing.isEmpty())
        return ExitStatus::Done;
    const int missing = missingStatus(module, compared);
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
    return missing == ExitStatus::PortUnusable ? missing : ExitStatus::ModuleFailed;
}
