/*
 * Drives one module through writing a configuration, restarting it and finding it again, as a
 * chain of stages in which each asynchronous answer starts the next. The writer's results decide
 * whether a restart is worth asking for and where the module will answer after it. Start, Confirm
 * and Cancel come from outside; the slots for the writer, the reply and the restart timer carry
 * the run on. The run's state gathers in m_Outcome, at most one reply is held in m_Reply, and
 * m_Cancelled is looked at when an answer arrives. Each run ends through Finish.
 */
#include "commissioningworkflow.h"

#include "requestengine.h"
#include "valuepolicy.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace DeviceFunctions;

namespace {

using Kind = ConfigurationField::Kind;
using Group = ConfigurationWriter::Group;
using Status = FieldWriteResult::Status;
using Ending = CommissioningWorkflow::Outcome::Ending;

// Confirm walks this list to drop declined groups. A group left out of it would stay in m_Groups
// after a refusal and be written all the same.
constexpr std::array EveryGroup{Group::InputTypes, Group::Offsets, Group::StationAddress, Group::LineSettings};

// Copies one field's value into the matching part of a reach. Fields of other kinds leave the
// reach as it was, so callers may pass them unfiltered.
void setReach(ModuleReach &reach, const ConfigurationField &field, std::int32_t value)
{
    switch (field.Type()) {
    case Kind::StationAddress: reach.Station = value; break;
    case Kind::BaudRate: reach.Rate = value; break;
    case Kind::StopBits: reach.StopBitsIndex = value; break;
    case Kind::Parity: reach.ParityIndex = value; break;
    default: break;
    }
}

// What the module holds for a value after its write, as far as is known:
// none for a write that never reached it. A write's echo is the module's
// word that it took the value, even when the read-back is lost; otherwise the
// read-back says what it holds.
struct HeldValue
{
    std::optional<std::int32_t> Value;
    bool Written = false;
    bool Known = true;
};

HeldValue heldAfterWrite(const FieldWriteResult &result)
{
    // Example: 7 wanted but 5 read back gives value 5, written and known. No answer and no
    // read-back gives no value, written but not known, which later ends the run as
    // SettingsUncertain. A refused write counts as known even without a read-back, because the
    // module kept what it had.
    switch (result.Outcome) {
    case Status::NotSent:
    case Status::NotInConfiguration:
    case Status::NotWritable: return {};
    case Status::Confirmed:
    case Status::NotConfirmed: return {result.Wanted, true, true};
    case Status::Refused: return {result.ReadBack, false, true};
    case Status::NoAnswer:
    case Status::InvalidAnswer:
    case Status::ReadBackDiffers: break;
    }
    return {result.ReadBack, true, result.ReadBack.has_value()};
}

// The settings the module answers at: its station always, a line setting
// only where it changes.
std::vector<SettingValue> reachValues(const ModuleReach &reach)
{
    std::vector<SettingValue> values{{ConfigurationField(Kind::StationAddress), reach.Station}};
    if (reach.Rate)
        values.push_back({ConfigurationField(Kind::BaudRate), *reach.Rate});
    if (reach.StopBitsIndex)
        values.push_back({ConfigurationField(Kind::StopBits), *reach.StopBitsIndex});
    if (reach.ParityIndex)
        values.push_back({ConfigurationField(Kind::Parity), *reach.ParityIndex});
    return values;
}

} // namespace

QString SettingValue::Text() const
{
    return Field.Label() + u' ' + Field.ValueText(Value);
}

CommissioningWorkflow::CommissioningWorkflow(RequestEngine *engine, QObject *parent)
    : QObject(parent)
    , m_Engine(engine)
    , m_Writer(new ConfigurationWriter(engine, this))
    , m_RestartWait(new QTimer(this))
{
    m_RestartWait->setObjectName(QStringLiteral("restartWait"));
    m_RestartWait->setSingleShot(true);
    m_RestartWait->setInterval(ModuleRestartTime);
    connect(m_Writer, &ConfigurationWriter::Progress, this, &CommissioningWorkflow::Writer_Progress);
    connect(m_Writer, &ConfigurationWriter::Finished, this, &CommissioningWorkflow::Writer_Finished);
    connect(m_RestartWait, &QTimer::timeout, this, &CommissioningWorkflow::RestartWaited);
}

CommissioningWorkflow::~CommissioningWorkflow() = default;

// ---- What changes how the module is reached ----

bool CommissioningWorkflow::ChangesReach(ConfigurationWriter::Groups groups)
{
    const auto fields = ConfigurationWriter::FieldsOf(groups);
    // One such field is enough to make the whole set of groups need a confirmation.
    return std::any_of(fields.begin(), fields.end(),
                       [](const ConfigurationField &field) { return ValuePolicy::ChangesReach(field); });
}

QString CommissioningWorkflow::DeclinedText()
{
    return QCoreApplication::translate("CommissioningWorkflow", "未写入 (已取消)");
}

// ---- The run ----

void CommissioningWorkflow::Start(std::int32_t station, const ModuleConfiguration &configuration,
                                  ConfigurationWriter::Groups groups)
{
    // A second Start must not replace the outcome, configuration and groups that the pending
    // answers of the current run still use.
    if (Running())
        return;
    m_Outcome = Outcome{};
    m_Outcome.Station = station;
    m_Configuration = configuration;
    m_Groups = groups;
    m_Cancelled = false;
    if (ChangesReach(groups)) {
        Ask(Confirmation::Question::WriteReachSettings);
        return;
    }
    StartApply();
}

void CommissioningWorkflow::Ask(Confirmation::Question question)
{
    Confirmation confirmation;
    confirmation.Asked = question;
    confirmation.Station = m_Outcome.Station;
    if (question == Confirmation::Question::WriteReachSettings) {
        // The current station is the starting point, overwritten only if a station address is
        // among the values. Writing just a rate of 19200 to station 3 gives a reach of station 3
        // at 19200.
        confirmation.NewReach.Station = m_Outcome.Station;
        confirmation.Values = ValuesToWrite();
        for (const SettingValue &value : confirmation.Values)
            setReach(confirmation.NewReach, value.Field, value.Value);
    } else {
        confirmation.NewReach = m_Outcome.NewReach;
        confirmation.Values = reachValues(confirmation.NewReach);
    }
    confirmation.UnusableRate = UnusableRate(confirmation.NewReach);
    // The stage is set before the question goes out because Confirm acts only in one of the two
    // asking stages, and a slot may call it at once.
    SetStage(question == Confirmation::Question::Restart ? Stage::AskingToRestart : Stage::AskingToWrite);
    // The answer may come from within: nothing follows the signal.
    emit ConfirmationRequested(confirmation);
}

// Answers the question that the current stage stands for; in any other stage the call does
// nothing. Declining the write removes only the groups that change the reach, so the remaining
// groups are still applied without a further question.
void CommissioningWorkflow::Confirm(bool agreed)
{
    if (m_Stage == Stage::AskingToWrite) {
        if (!agreed) {
            for (Group group : EveryGroup) {
                if (!m_Groups.testFlag(group) || !ChangesReach(ConfigurationWriter::Groups(group)))
                    continue;
                m_Groups.setFlag(group, false);
                for (const ConfigurationField &field : ConfigurationWriter::FieldsOf(group))
                    m_Outcome.Declined.push_back(field);
            }
        }
        // Nothing is left when every chosen group was declined; with offsets chosen beside the
        // station address, the offsets keep the run going.
        if (!m_Groups) {
            Finish(Ending::NothingWritten);
            return;
        }
        StartApply();
    } else if (m_Stage == Stage::AskingToRestart) {
        if (agreed)
            StartIdentify();
        else
            Finish(Ending::RestartDeclined);
    }
}

// Only the asking and waiting stages end here, since no request is on the line then. In the others
// the writer or the reply is told to cancel, and the run ends in the slot that takes its answer,
// which finds m_Cancelled set.
void CommissioningWorkflow::Cancel()
{
    if (!Running())
        return;
    m_Cancelled = true;
    switch (m_Stage) {
    case Stage::Idle: break;
    case Stage::AskingToWrite:
    case Stage::AskingToRestart: Finish(Ending::Cancelled); break;
    case Stage::Applying: m_Writer->Cancel(); break;
    case Stage::Identifying:
    case Stage::Restarting:
    case Stage::Confirming:
        if (m_Reply)
            m_Reply->Cancel();
        break;
    case Stage::WaitingOutRestart:
        m_RestartWait->stop();
        Finish(Ending::Cancelled);
        break;
    }
}

void CommissioningWorkflow::StartApply()
{
    SetStage(Stage::Applying);
    m_Writer->Start(m_Outcome.Station, m_Configuration, m_Groups);
}

void CommissioningWorkflow::Writer_Progress(int done, int total)
{
    emit Progress(done, total);
    // Relies on the writer having stored a value's result before it reports progress: the last
    // result is taken as the one just done, and the list must not be empty.
    emit FieldWritten(m_Writer->Results().back());
}

void CommissioningWorkflow::Writer_Finished(const std::vector<FieldWriteResult> &results)
{
    m_Outcome.Results = results;
    m_Outcome.StationSilent = m_Writer->StationSilent();
    m_Outcome.Held = HeldAfterApply();
    // Sent before the cancel check, so a cancelled apply still reports what was written. A Cancel
    // called from a slot of this signal is also caught by the check below.
    emit Applied(m_Outcome);
    if (m_Cancelled) {
        Finish(Ending::Cancelled);
        return;
    }
    bool written = false;
    const std::optional<ModuleReach> reach = ReachAfterRestart(&written);
    // Tested before the missing reach: without a written reach setting there is nothing for a
    // restart to take up. An uncertain write counts as written, so it passes this test and ends at
    // the next one.
    if (!written) {
        Finish(Ending::Applied);
        return;
    }
    if (!reach) {
        Finish(Ending::SettingsUncertain);
        return;
    }
    m_Outcome.NewReach = *reach;
    Ask(Confirmation::Question::Restart);
}

// Where the module answers after its restart; none when a write of a reach
// setting may or may not have been taken, which no reopening can guess.
std::optional<ModuleReach> CommissioningWorkflow::ReachAfterRestart(bool *written) const
{
    // Starts at the station just written to, with the line settings empty. If address 7 is
    // confirmed and a rate is refused with 9600 read back, the reach becomes station 7 at 9600,
    // written and known.
    ModuleReach reach{m_Outcome.Station, {}, {}, {}};
    bool known = true;
    *written = false;
    for (const FieldWriteResult &result : m_Outcome.Results) {
        if (!ValuePolicy::ChangesReach(result.Field))
            continue;
        const HeldValue held = heldAfterWrite(result);
        *written = *written || held.Written;
        // One unknown value spoils the whole reach, but the loop goes on so that the written flag
        // covers all results.
        known = known && held.Known;
        if (held.Value)
            setReach(reach, result.Field, *held.Value);
    }
    return known ? std::optional<ModuleReach>(reach) : std::nullopt;
}

// A module answers at its own station, so it holds that address unless the
// apply wrote another.
ModuleConfiguration CommissioningWorkflow::HeldAfterApply() const
{
    ModuleConfiguration held;
    held.Set(ConfigurationField(Kind::StationAddress), m_Outcome.Station);
    for (const FieldWriteResult &result : m_Outcome.Results) {
        const HeldValue value = heldAfterWrite(result);
        // A value that is not known, or a write that never went out, leaves its field unset rather
        // than guessed.
        if (value.Known && value.Value)
            held.Set(result.Field, *value.Value);
    }
    return held;
}

// The configuration's values of the chosen groups that change how the module
// is reached.
std::vector<SettingValue> CommissioningWorkflow::ValuesToWrite() const
{
    std::vector<SettingValue> values;
    for (const ConfigurationField &field : ConfigurationWriter::FieldsOf(m_Groups)) {
        const auto value = m_Configuration.At(field).Value;
        if (ValuePolicy::ChangesReach(field) && value)
            values.push_back({field, *value});
    }
    return values;
}

std::optional<std::int32_t> CommissioningWorkflow::UnusableRate(const ModuleReach &reach) const
{
    // An empty rate means the PC's line keeps its rate, so there is nothing to warn of.
    return reach.Rate && !ValuePolicy::PcCanUseRate(*reach.Rate) ? reach.Rate : std::nullopt;
}

// The hardware number read before the restart is what tells the module
// again afterwards: a profile's number is another module's.
void CommissioningWorkflow::StartIdentify()
{
    Submit(Stage::Identifying, FunctionId::ReadHardwareNumber, m_Outcome.Station,
           &CommissioningWorkflow::Identify_Finished);
}

void CommissioningWorkflow::Identify_Finished()
{
    m_Outcome.HardwareNumber = TakeHardwareNumber(Ending::IdentifyFailed);
    if (!m_Outcome.HardwareNumber)
        return;
    Submit(Stage::Restarting, FunctionId::Restart, m_Outcome.Station, &CommissioningWorkflow::Restart_Finished);
}

// A module may restart before its answer is out: no answer is no failure.
void CommissioningWorkflow::Restart_Finished()
{
    const RequestOutcome outcome = TakeOutcome();
    // Only these errors end the run as failed. Everything else, a missing answer included, goes on
    // to the wait, and the hardware number read afterwards decides whether the module came back.
    switch (outcome.Error) {
    case RequestError::PortClosed:
    case RequestError::SearchRunning:
    case RequestError::Exception:
        m_Outcome.Failure = outcome;
        Finish(Ending::RestartFailed);
        return;
    case RequestError::Cancelled: Finish(Ending::Cancelled); return;
    default: break;
    }
    m_Outcome.RestartSent = true;
    // Checked after RestartSent is set, so a run cancelled while the request was on the line still
    // tells that the restart went out.
    if (m_Cancelled) {
        Finish(Ending::Cancelled);
        return;
    }
    SetStage(Stage::WaitingOutRestart);
    m_RestartWait->start();
}

void CommissioningWorkflow::RestartWaited()
{
    // Preset for the case that no reopener was set; a reopener that fails puts its own sentence in
    // its place.
    QString error = QCoreApplication::translate("CommissioningWorkflow", "没有重新打开端口的办法");
    if (!m_Reopener || !m_Reopener(m_Outcome.NewReach, &error)) {
        m_Outcome.ReopenError = error;
        Finish(Ending::ReopenFailed);
        return;
    }
    // Asked at the new station, over the line just reopened, so an answer shows that the new
    // settings work.
    Submit(Stage::Confirming, FunctionId::ReadHardwareNumber, m_Outcome.NewReach.Station,
           &CommissioningWorkflow::Confirm_Finished);
}

void CommissioningWorkflow::Confirm_Finished()
{
    m_Outcome.HardwareNumberAfter = TakeHardwareNumber(Ending::NoAnswerAtNewSettings);
    if (!m_Outcome.HardwareNumberAfter)
        return;
    Finish(m_Outcome.HardwareNumberAfter == m_Outcome.HardwareNumber ? Ending::ModuleConfirmed
                                                                    : Ending::HardwareNumberDiffers);
}

// ---- Helpers ----

void CommissioningWorkflow::Submit(Stage stage, FunctionId function, std::int32_t station,
                                   void (CommissioningWorkflow::*done)())
{
    SetStage(stage);
    m_Reply.reset(m_Engine->Submit({{function, station}}));
    // Connected once the engine has returned the reply, so this counts on Finished being emitted
    // later and not from within Submit.
    connect(m_Reply.get(), &DeviceReply::Finished, this, done);
}

RequestOutcome CommissioningWorkflow::TakeOutcome()
{
    // Submit sends a single request, so the first outcome is the only one. It is copied out before
    // the reply is let go, and m_Reply is then null, which Cancel checks for.
    RequestOutcome outcome = m_Reply->Outcomes().front();
    // Finished is emitted from within the engine: the reply goes after it.
    m_Reply.release()->deleteLater();
    return outcome;
}

// The number a hardware-number read brought; none once the run is ended,
// cancelled or with failed.
std::optional<std::int32_t> CommissioningWorkflow::TakeHardwareNumber(Ending failed)
{
    const RequestOutcome outcome = TakeOutcome();
    // Cancelling wins over the answer: even a number read successfully ends the run as cancelled.
    // A caller that gets none must return at once, as Finished has already been emitted.
    if (m_Cancelled) {
        Finish(Ending::Cancelled);
        return std::nullopt;
    }
    if (!outcome.Ok() || !outcome.Value.Value) {
        m_Outcome.Failure = outcome;
        Finish(failed);
        return std::nullopt;
    }
    return outcome.Value.Value;
}

void CommissioningWorkflow::SetStage(Stage stage)
{
    if (m_Stage == stage)
        return;
    m_Stage = stage;
    emit StageChanged(stage);
}

void CommissioningWorkflow::Finish(Ending ending)
{
    m_Outcome.End = ending;
    // Taken before the stage returns to Idle, which would otherwise be recorded as the place of
    // the cancel.
    if (ending == Ending::Cancelled)
        m_Outcome.CancelledAt = m_Stage;
    SetStage(Stage::Idle);
    emit Finished(m_Outcome);
}
