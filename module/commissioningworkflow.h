#pragma once

#include "configurationwriter.h"
#include "devicereply.h"
#include "moduleconfiguration.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class RequestEngine;

// Where the PC reaches a module: its station address and the line settings
// it talks with. A line setting left empty stays as the PC's line has it.
struct ModuleReach
{
    std::int32_t Station = 0;
    std::optional<std::int32_t> Rate;
    std::optional<int> StopBitsIndex; // the module's list: 1, 1.5, 2
    std::optional<int> ParityIndex;   // none, odd, even

    bool operator==(const ModuleReach &) const = default;
};

// The front end's part of a restart at new settings: the PC's line closed and
// opened again at the reach's settings, the station remembered for what comes
// next. False with a sentence when the line does not open.
using LineReopener = std::function<bool(const ModuleReach &reach, QString *error)>;

// One value of a module's setting, for a question or a result to name.
struct SettingValue
{
    ConfigurationField Field;
    std::int32_t Value = 0;

    // "站地址 7", "波特率 19200".
    QString Text() const;
};

// Commissioning a module, the same whichever front end drives it: the
// configuration applied with read-back; the station address and line
// settings only once confirmed; then, confirmed again, the module restarted,
// the line reopened at the new settings and the module known again by its
// hardware number. Questions go out as ConfirmationRequested and wait for
// Confirm, which may come from within the signal or later.
class CommissioningWorkflow : public QObject
{
    Q_OBJECT

public:
    enum class Stage {
        Idle,
        AskingToWrite,     // may the station address and line settings go?
        Applying,
        AskingToRestart,   // restart now, and reopen at the new settings?
        Identifying,       // the hardware number at the old settings
        Restarting,
        WaitingOutRestart,
        Confirming,        // the hardware number at the new settings
    };

    struct Confirmation
    {
        enum class Question { WriteReachSettings, Restart };
        Question Asked = Question::WriteReachSettings;
        // The station written.
        std::int32_t Station = 0;
        // To write: the configuration's values of the groups that change how
        // the module is reached; to restart: where it answers afterwards.
        ModuleReach NewReach;
        // The same as the user reads them: each value to be written, or each
        // setting the module answers at after the restart.
        std::vector<SettingValue> Values;
        // A rate of NewReach that the PC's port cannot run at: after the
        // restart the module is out of this program's reach.
        std::optional<std::int32_t> UnusableRate;
    };

    struct Outcome
    {
        enum class Ending {
            Applied,                // nothing to restart for
            NothingWritten,         // only reach settings chosen, and declined
            RestartDeclined,        // they take effect at the next restart
            SettingsUncertain,      // a reach setting's write is not known
            Cancelled,              // at CancelledAt
            IdentifyFailed,         // not restarted: no hardware number before
            RestartFailed,          // not sent, or refused by the module
            ReopenFailed,
            NoAnswerAtNewSettings,
            HardwareNumberDiffers,  // another module answers at the new reach
            ModuleConfirmed,        // the same module answers at the new reach
        };
        Ending End = Ending::Applied;
        // The station written, and the results of the apply.
        std::int32_t Station = 0;
        std::vector<FieldWriteResult> Results;
        // What the module at Station holds after the apply, as far as the
        // results tell (its station address at least); the rest unknown.
        ModuleConfiguration Held;
        // The fields of the groups the user declined to write.
        std::vector<ConfigurationField> Declined;
        bool StationSilent = false;
        Stage CancelledAt = Stage::Idle;
        // The restart request went out (it may have been answered or not).
        bool RestartSent = false;
        ModuleReach NewReach;
        std::optional<std::int32_t> HardwareNumber;
        std::optional<std::int32_t> HardwareNumberAfter;
        // The request that failed: identifying, restarting or confirming.
        RequestOutcome Failure;
        QString ReopenError;
    };

    // A module restarts in about a second and is deaf meanwhile; a little
    // more, so that the first request after it is heard.
    static constexpr std::chrono::milliseconds ModuleRestartTime{1200};

    explicit CommissioningWorkflow(RequestEngine *engine, QObject *parent = nullptr);
    ~CommissioningWorkflow() override;

    // Whether the groups hold writes that change how the module is reached
    // (ValuePolicy::ChangesReach): the module takes them up at its restart
    // and then answers only at them, so they go only once confirmed.
    static bool ChangesReach(ConfigurationWriter::Groups groups);
    // The result of a field the user declined to write.
    static QString DeclinedText();

    void SetReopener(LineReopener reopener) { m_Reopener = std::move(reopener); }

    // Commissions the module at a station with the configuration's values of
    // the groups; nothing while a run is under way.
    void Start(std::int32_t station, const ModuleConfiguration &configuration, ConfigurationWriter::Groups groups);
    // The answer to the question asked last.
    void Confirm(bool agreed);
    // Ends the run at its stage: a request on the line is answered first, a
    // write still gets its read-back.
    void Cancel();
    bool Running() const { return m_Stage != Stage::Idle; }
    Stage CurrentStage() const { return m_Stage; }

signals:
    void StageChanged(CommissioningWorkflow::Stage stage);
    // Values done out of the groups' values, and each value's result.
    void Progress(int done, int total);
    void FieldWritten(const FieldWriteResult &result);
    // The apply ended: the outcome so far, with every value's result.
    void Applied(const CommissioningWorkflow::Outcome &outcome);
    void ConfirmationRequested(const CommissioningWorkflow::Confirmation &confirmation);
    void Finished(const CommissioningWorkflow::Outcome &outcome);

private:
    void Ask(Confirmation::Question question);
    void StartApply();
    void Writer_Progress(int done, int total);
    void Writer_Finished(const std::vector<FieldWriteResult> &results);
    void StartIdentify();
    void Identify_Finished();
    void Restart_Finished();
    void RestartWaited();
    void Confirm_Finished();
    void Submit(Stage stage, DeviceFunctions::FunctionId function, std::int32_t station,
                void (CommissioningWorkflow::*done)());
    RequestOutcome TakeOutcome();
    std::optional<std::int32_t> TakeHardwareNumber(Outcome::Ending failed);
    std::optional<ModuleReach> ReachAfterRestart(bool *changed) const;
    ModuleConfiguration HeldAfterApply() const;
    std::vector<SettingValue> ValuesToWrite() const;
    std::optional<std::int32_t> UnusableRate(const ModuleReach &reach) const;
    void SetStage(Stage stage);
    void Finish(Outcome::Ending ending);

    RequestEngine *m_Engine;
    ConfigurationWriter *m_Writer;
    QTimer *m_RestartWait;
    std::unique_ptr<DeviceReply> m_Reply;
    LineReopener m_Reopener;
    Stage m_Stage = Stage::Idle;
    bool m_Cancelled = false;
    ModuleConfiguration m_Configuration;
    ConfigurationWriter::Groups m_Groups;
    Outcome m_Outcome;
};
