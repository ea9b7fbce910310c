#pragma once

#include "commissioningworkflow.h"
#include "configurationwriter.h"
#include "moduleconfiguration.h"
#include "readingssample.h"
#include "testrecord.h"

#include <QMessageBox>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConfigurationReader;
class DeviceReply;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class RequestEngine;

// 模块配置: a module's whole configuration in a table, read from the module
// or a profile file, edited, kept as a profile and applied with read-back,
// with a restart at the new settings and a CSV test record for the bench.
// Every request goes through the engine: the form keeps working meanwhile.
class ConfigurationWindow : public QWidget
{
    Q_OBJECT

public:
    // The station the user names (the form's 地址); none when what is there
    // is no station address.
    using StationSource = std::function<std::optional<std::int32_t>()>;
    using Messenger = std::function<void(const QString &text, QMessageBox::Icon icon)>;
    // The PC's port again at the module's new settings; a setting that was
    // not applied is none and stays as it is. False with a sentence.
    using PortSettings = ModuleReach;
    using PortReopener = LineReopener;

    static constexpr std::chrono::milliseconds ModuleRestartTime = CommissioningWorkflow::ModuleRestartTime;

    explicit ConfigurationWindow(RequestEngine *engine, QWidget *parent = nullptr);
    ~ConfigurationWindow() override;

    void SetStationSource(StationSource source) { m_StationSource = std::move(source); }
    void SetMessenger(Messenger messenger) { m_Messenger = std::move(messenger); }
    void SetPortReopener(PortReopener reopener) { m_Workflow->SetReopener(std::move(reopener)); }

    // What 读取模块, 写入模块 and 取消 do.
    void ReadModule();
    void ApplyToModule();
    void CancelOperation();
    bool Busy() const;
    // What 打开配置文件… and 保存配置文件… do once a file is chosen.
    bool LoadProfile(const QString &path);
    bool SaveProfile(const QString &path);
    // The test record's file; the record is kept while its box is ticked.
    void SetTestRecordFile(const QString &path);
    // Brings the apply part to the front: 写入模块 has the focus.
    void ShowApplyPart();

    // The configuration as the table holds it, with the user's edits.
    const ModuleConfiguration &EditedConfiguration() const { return m_Edited; }
    const std::vector<FieldWriteResult> &LastResults() const { return m_Results; }
    QString StatusText() const;

    QTableWidget *fieldTable = nullptr;
    QPushButton *readButton = nullptr;
    QPushButton *openProfileButton = nullptr;
    QPushButton *saveProfileButton = nullptr;
    QPushButton *applyButton = nullptr;
    QCheckBox *offsetsBox = nullptr;
    QCheckBox *inputTypesBox = nullptr;
    QCheckBox *stationBox = nullptr;
    QCheckBox *lineBox = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *cancelButton = nullptr;
    QCheckBox *recordBox = nullptr;
    QLineEdit *recordPath = nullptr;
    QPushButton *chooseRecordButton = nullptr;
    QLabel *statusLabel = nullptr;
    // Which module the table shows: its station and hardware number, or
    // the profile it came from.
    QLabel *moduleLabel = nullptr;

signals:
    // A read, or a commissioning run with its test record, ended (finished,
    // failed or cancelled).
    void OperationFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Stage { Idle, Reading, Commissioning, RecordRead, Sampling };

    void BuildLayout();
    QWidget *BuildButtons();
    QWidget *BuildApplyRow();
    QWidget *BuildRecordRow();
    void BuildTable();
    QWidget *ValueEditor(const ConfigurationField &field);

    void ShowConfiguration(const ModuleConfiguration &configuration);
    void ShowValue(const ConfigurationField &field);
    void ShowMissingReasons(const ModuleConfiguration &configuration);
    void ShowResults(const std::vector<FieldWriteResult> &results);
    void ShowDeclined(const std::vector<ConfigurationField> &declined);
    void FollowModule(std::int32_t station, const ModuleConfiguration &held, bool sameModule);
    void ShowModule();
    QString ReachQuestion(const CommissioningWorkflow::Confirmation &confirmation) const;
    QString RestartQuestion(const CommissioningWorkflow::Confirmation &confirmation) const;
    void SetResultText(int row, const QString &text, bool problem);
    void NumberEdited(const ConfigurationField &field, QLineEdit *editor);
    void ListChosen(const ConfigurationField &field, QComboBox *editor);

    void Reader_Finished(const ModuleConfiguration &configuration);
    void Workflow_Applied(const CommissioningWorkflow::Outcome &outcome);
    void Workflow_Confirmation(const CommissioningWorkflow::Confirmation &confirmation);
    void Workflow_Stage(CommissioningWorkflow::Stage stage);
    void Workflow_Finished(const CommissioningWorkflow::Outcome &outcome);
    QString AppliedText(const CommissioningWorkflow::Outcome &outcome) const;
    QString CancelledText(const CommissioningWorkflow::Outcome &outcome) const;
    QString EndText(const CommissioningWorkflow::Outcome &outcome, QMessageBox::Icon *icon) const;
    void AfterRecord(std::function<void()> next);
    void StartSample();
    void Sample_Finished();
    void WriteRecord(const ReadingsSample &sample);
    void OpenProfile_Click();
    void SaveProfile_Click();
    void ChooseRecord_Click();
    void RecordBox_Toggled(bool checked);
    bool OpenRecord();

    ConfigurationWriter::Groups ChosenGroups() const;
    std::optional<std::int32_t> Station();
    void Begin(Stage stage, std::int32_t station, const QString &status);
    void End(const QString &status, QMessageBox::Icon icon = QMessageBox::NoIcon);
    void Tell(const QString &text, QMessageBox::Icon icon);
    void SetProgress(int done, int total);
    void UpdateButtons();

    RequestEngine *m_Engine;
    ConfigurationReader *m_Reader = nullptr;
    CommissioningWorkflow *m_Workflow = nullptr;
    std::unique_ptr<DeviceReply> m_Reply;
    StationSource m_StationSource;
    Messenger m_Messenger;
    Stage m_Stage = Stage::Idle;
    bool m_Cancelled = false;
    std::int32_t m_Station = 0;
    // The station of the module the table's values came from; none for a
    // profile or before the first read.
    std::optional<std::int32_t> m_ModuleStation;
    QString m_ProfilePath;
    ModuleConfiguration m_Edited;
    ModuleConfiguration m_Recorded;
    std::vector<FieldWriteResult> m_Results;
    TestRecordEntry::Action m_RecordAction = TestRecordEntry::Action::Read;
    // The test record of an apply is taken before the run goes on.
    bool m_RecordDue = false;
    std::function<void()> m_AfterRecord;
    QString m_AppliedStatus;
    TestRecord m_Record;
};
