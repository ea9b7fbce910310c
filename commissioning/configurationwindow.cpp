/*
 * Shows a module's settings in a table for editing, and moves them between the table, a module and
 * profile files. m_Edited holds the values behind the table: the editors write to it and ShowValue
 * paints it back. One operation runs at a time, from Begin to End, and in between control comes
 * back through signals of the reader, the workflow or a sample's reply. m_Stage tells which of
 * them is at work, so it must change at each handover: cancelling and Reader_Finished depend on
 * it. When a test record is wanted, AfterRecord holds back the workflow's next step until the
 * record has been dealt with.
 */
#include "configurationwindow.h"

#include "configurationreader.h"
#include "confirmation.h"
#include "devicereply.h"
#include "profilefile.h"
#include "requestengine.h"
#include "valuepolicy.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

using Kind = ConfigurationField::Kind;
using Group = ConfigurationWriter::Group;
using Workflow = CommissioningWorkflow;
using Ending = CommissioningWorkflow::Outcome::Ending;
using Question = CommissioningWorkflow::Confirmation::Question;

// A function and not a constant, so that tr runs at the time of use, with the translator installed
// by then.
QString Title()
{
    return ConfigurationWindow::tr("模块配置");
}

QString ProfileFilter()
{
    return ConfigurationWindow::tr("配置文件 (*.json);;所有文件 (*)");
}

QString RecordFilter()
{
    return ConfigurationWindow::tr("CSV 文件 (*.csv);;所有文件 (*)");
}

// Starts with a blank because it is appended to another sentence.
QString notRestartedText()
{
    return ConfigurationWindow::tr(" 模块没有重启: 新设置在下次重启后生效。");
}

// A row whose value the table holds from another module than the one last
// talked to.
QString notReadText(std::int32_t station)
{
    // FollowModule recognises its own marks by comparing a cell with this text, so the same
    // station must give the same wording each time.
    return ConfigurationWindow::tr("未从站 %1 读取").arg(station);
}

QString MissingPlaceholder()
{
    return ConfigurationWindow::tr("(无值)");
}

const QColor ProblemColour{0xc0, 0x00, 0x00};
const QSize InitialSize{640, 760};
// Offsets are kept as whole tenths of a degree: 1.5 °C is 15.
constexpr double TenthsPerDegree = 10.0;
// What one signed byte holds: the module keeps an offset in one.
constexpr double TenthsTolerance = 1e-6;
constexpr int NoProgress = 0;
constexpr int OneStep = 1;

enum Column { LabelColumn, ValueColumn, ResultColumn, ColumnCount };

int rowOf(const ConfigurationField &field)
{
    // BuildTable makes as many rows as ConfigurationField::All() has fields, so the indices must
    // be distinct and run from 0 to one below that number.
    return field.Index();
}

bool isListField(const ConfigurationField &field)
{
    // Decides between a list and a typed value. A kind not named here falls to the default:
    // ValueEditor gives it a line edit unless it is the hardware number, and typedNumber reads it
    // in tenths unless it is the station address.
    switch (field.Type()) {
    case Kind::BaudRate:
    case Kind::StopBits:
    case Kind::Parity:
    case Kind::InputType: return true;
    default: return false;
    }
}

// Each entry carries the value it stands for, in the field's unit.
void fillList(QComboBox *box, const ConfigurationField &field)
{
    // ListChosen reads the attached value and ShowValue searches for it, so the text shown may
    // differ freely from the number.
    for (const std::int32_t value : ValuePolicy::ValuesOf(field.Type()))
        box->addItem(field.Type() == Kind::BaudRate ? QString::number(value) : field.ValueText(value), value);
}

// A number as the user types it: the station address whole, an offset in
// degrees with at most one decimal; none when it is no such number.
std::optional<std::int32_t> typedNumber(const ConfigurationField &field, const QString &text)
{
    QString typed = text.trimmed();
    // Both spellings of the unit are accepted. Removing one can leave a blank behind, hence the
    // second trim: "1.5 °C" becomes "1.5 " and then "1.5".
    typed.remove(QStringLiteral("°C")).remove(u'℃');
    typed = typed.trimmed();
    bool ok = false;
    if (field.Type() == Kind::StationAddress) {
        // toInt refuses an empty text and one with a decimal point, so "3.0" is no station.
        const int station = typed.toInt(&ok);
        return ok ? std::optional<std::int32_t>(station) : std::nullopt;
    }
    // "1.5" gives 15. "1.25" gives 12.5, which rounds to 13 and is refused, being 0.5 away. The
    // small tolerance takes up the error that binary fractions leave in the product. The last test
    // keeps the number within std::int32_t, since casting a larger double is undefined.
    const double tenths = typed.toDouble(&ok) * TenthsPerDegree;
    const double whole = std::round(tenths);
    if (!ok || std::abs(tenths - whole) > TenthsTolerance || std::abs(whole) > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

// A typed number the module takes; none with a sentence naming the field.
std::optional<std::int32_t> parseNumber(const ConfigurationField &field, const QString &text, QString *error)
{
    // Checks in two steps, first whether the text is a number of the field's form and then whether
    // the policy allows it, so that each failure gets its own sentence. The error is written only
    // on failure.
    const std::optional<std::int32_t> value = typedNumber(field, text);
    if (!value) {
        *error = field.Type() == Kind::StationAddress
            ? ConfigurationWindow::tr("%1: \"%2\" 不是整数").arg(field.Label(), text)
            : ConfigurationWindow::tr("%1: \"%2\" 不是精确到 0.1 的温度").arg(field.Label(), text);
        return std::nullopt;
    }
    if (!ValuePolicy::IsValid(field, *value)) {
        *error = ValuePolicy::Refusal(field, *value);
        return std::nullopt;
    }
    return value;
}

QString editorText(const ConfigurationField &field, std::int32_t value)
{
    // The reverse of typedNumber: -15 becomes "-1.5", which reads back as -15. The unit is left
    // out, as the user edits this text.
    if (field.Type() == Kind::Offset)
        return QString::number(value / TenthsPerDegree, 'f', 1);
    return QString::number(value);
}

} // namespace

ConfigurationWindow::ConfigurationWindow(RequestEngine *engine, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_Engine(engine)
    , m_Reader(new ConfigurationReader(engine, this))
    , m_Workflow(new CommissioningWorkflow(engine, this))
{
    setObjectName(QStringLiteral("ConfigurationWindow"));
    setWindowTitle(Title());
    // Must come first: the slots and the three calls at the end use the widgets without a test.
    BuildLayout();
    // The reader and the workflow share one bar. When the reader runs for a test record, the
    // workflow is waiting for an answer or has ended.
    connect(m_Reader, &ConfigurationReader::Progress, this, &ConfigurationWindow::SetProgress);
    connect(m_Reader, &ConfigurationReader::Finished, this, &ConfigurationWindow::Reader_Finished);
    connect(m_Workflow, &Workflow::Progress, this, &ConfigurationWindow::SetProgress);
    connect(m_Workflow, &Workflow::Applied, this, &ConfigurationWindow::Workflow_Applied);
    connect(m_Workflow, &Workflow::ConfirmationRequested, this, &ConfigurationWindow::Workflow_Confirmation);
    connect(m_Workflow, &Workflow::StageChanged, this, &ConfigurationWindow::Workflow_Stage);
    connect(m_Workflow, &Workflow::Finished, this, &ConfigurationWindow::Workflow_Finished);
    // m_Edited is still empty here, so this fills the table with placeholders.
    ShowConfiguration(m_Edited);
    ShowModule();
    UpdateButtons();
    resize(InitialSize);
}

ConfigurationWindow::~ConfigurationWindow() = default;

// ---- Layout ----

void ConfigurationWindow::BuildLayout()
{
    BuildTable();
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(NoProgress, OneStep);
    progressBar->setValue(NoProgress);
    cancelButton = new QPushButton(tr("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &ConfigurationWindow::CancelOperation);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(progressBar, 1);
    progressRow->addWidget(cancelButton);
    moduleLabel = new QLabel(this);
    moduleLabel->setObjectName(QStringLiteral("moduleLabel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildButtons());
    layout->addWidget(moduleLabel);
    layout->addWidget(fieldTable, 1);
    layout->addWidget(BuildApplyRow());
    layout->addWidget(BuildRecordRow());
    layout->addLayout(progressRow);
    layout->addWidget(statusLabel);
}

QWidget *ConfigurationWindow::BuildButtons()
{
    auto *row = new QWidget(this);
    const auto button = [row](const char *name, const QString &text) {
        auto *b = new QPushButton(text, row);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    readButton = button("readButton", tr("读取模块"));
    openProfileButton = button("openProfileButton", tr("打开配置文件…"));
    saveProfileButton = button("saveProfileButton", tr("保存配置文件…"));
    connect(readButton, &QPushButton::clicked, this, &ConfigurationWindow::ReadModule);
    connect(openProfileButton, &QPushButton::clicked, this, &ConfigurationWindow::OpenProfile_Click);
    connect(saveProfileButton, &QPushButton::clicked, this, &ConfigurationWindow::SaveProfile_Click);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(readButton);
    layout->addWidget(openProfileButton);
    layout->addWidget(saveProfileButton);
    layout->addStretch(1);
    return row;
}

QWidget *ConfigurationWindow::BuildApplyRow()
{
    auto *row = new QWidget(this);
    const auto box = [row](const char *name, const QString &text, bool checked) {
        auto *b = new QCheckBox(text, row);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(checked);
        return b;
    };
    offsetsBox = box("offsetsBox", tr("偏移值"), true);
    inputTypesBox = box("inputTypesBox", tr("输入类型"), true);
    // This box and the next start unchecked, because what they write changes how the module is
    // reached after a restart. Choosing them is left to the user.
    stationBox = box("stationBox", tr("站地址"), false);
    lineBox = box("lineBox", tr("通信参数"), false);
    applyButton = new QPushButton(tr("写入模块"), row);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    connect(applyButton, &QPushButton::clicked, this, &ConfigurationWindow::ApplyToModule);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QCheckBox *b : {offsetsBox, inputTypesBox, stationBox, lineBox})
        layout->addWidget(b);
    layout->addStretch(1);
    layout->addWidget(applyButton);
    return row;
}

QWidget *ConfigurationWindow::BuildRecordRow()
{
    auto *row = new QWidget(this);
    recordBox = new QCheckBox(tr("测试记录"), row);
    recordBox->setObjectName(QStringLiteral("recordBox"));
    recordPath = new QLineEdit(row);
    recordPath->setObjectName(QStringLiteral("recordPath"));
    // The path is set through SetTestRecordFile, which closes the old file first. Typing here
    // would let the shown path and the open record drift apart.
    recordPath->setReadOnly(true);
    recordPath->setPlaceholderText(tr("CSV 文件: 每次读取或写入一行"));
    chooseRecordButton = new QPushButton(tr("选择…"), row);
    chooseRecordButton->setObjectName(QStringLiteral("chooseRecordButton"));
    connect(recordBox, &QCheckBox::toggled, this, &ConfigurationWindow::RecordBox_Toggled);
    connect(chooseRecordButton, &QPushButton::clicked, this, &ConfigurationWindow::ChooseRecord_Click);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(recordBox);
    layout->addWidget(recordPath, 1);
    layout->addWidget(chooseRecordButton);
    return row;
}

void ConfigurationWindow::BuildTable()
{
    const auto &fields = ConfigurationField::All();
    // Assigned before the loop, because ValueEditor makes its editors children of this table.
    fieldTable = new QTableWidget(static_cast<int>(fields.size()), ColumnCount, this);
    fieldTable->setObjectName(QStringLiteral("fieldTable"));
    fieldTable->setHorizontalHeaderLabels({tr("项目"), tr("数值"), tr("结果")});
    fieldTable->verticalHeader()->hide();
    fieldTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const ConfigurationField &field : fields) {
        const int row = rowOf(field);
        auto *label = new QTableWidgetItem(field.Label());
        label->setFlags(Qt::ItemIsEnabled);
        fieldTable->setItem(row, LabelColumn, label);
        auto *result = new QTableWidgetItem;
        result->setFlags(Qt::ItemIsEnabled);
        fieldTable->setItem(row, ResultColumn, result);
        // Each row gets an item even where an editor covers it. ShowValue writes the hardware
        // number into it, as that row has no editor.
        auto *value = new QTableWidgetItem;
        value->setFlags(Qt::ItemIsEnabled);
        fieldTable->setItem(row, ValueColumn, value);
        if (QWidget *editor = ValueEditor(field))
            fieldTable->setCellWidget(row, ValueColumn, editor);
    }
    QHeaderView *header = fieldTable->horizontalHeader();
    header->setSectionResizeMode(LabelColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ValueColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ResultColumn, QHeaderView::Stretch);
}

// The hardware number is the module's own: shown, never edited.
QWidget *ConfigurationWindow::ValueEditor(const ConfigurationField &field)
{
    const QString name = QStringLiteral("value_") + field.Name();
    if (isListField(field)) {
        auto *box = new QComboBox(fieldTable);
        box->setObjectName(name);
        box->setPlaceholderText(MissingPlaceholder());
        fillList(box, field);
        // activated is emitted for a choice by the user and not for setCurrentIndex, so showing a
        // value does not count as an edit. The field is captured by value, which keeps the slot
        // independent of the caller's reference.
        connect(box, &QComboBox::activated, this, [this, field, box] { ListChosen(field, box); });
        return box;
    }
    if (field.Type() == Kind::HardwareNumber)
        return nullptr;
    auto *edit = new QLineEdit(fieldTable);
    edit->setObjectName(name);
    edit->setPlaceholderText(MissingPlaceholder());
    connect(edit, &QLineEdit::editingFinished, this, [this, field, edit] { NumberEdited(field, edit); });
    return edit;
}

// ---- The table ----

void ConfigurationWindow::ShowConfiguration(const ModuleConfiguration &configuration)
{
    // Replaces the edited values as a whole: edits not saved or written are gone, and fields
    // missing from the new configuration become empty.
    m_Edited = configuration;
    for (const ConfigurationField &field : ConfigurationField::All())
        ShowValue(field);
}

void ConfigurationWindow::ShowValue(const ConfigurationField &field)
{
    // A list is set by its attached value, a line edit by plain text and a row without an editor
    // by its item. A missing value clears the editor, so that its placeholder appears.
    const ConfigurationValue &value = m_Edited.At(field);
    const int row = rowOf(field);
    QWidget *editor = fieldTable->cellWidget(row, ValueColumn);
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        const QSignalBlocker quiet(box);
        // A value the list lacks shows as no entry: never as another one.
        box->setCurrentIndex(value.Present() ? box->findData(*value.Value) : -1);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        const QSignalBlocker quiet(edit);
        edit->setText(value.Present() ? editorText(field, *value.Value) : QString());
    } else {
        fieldTable->item(row, ValueColumn)->setText(value.Present() ? field.ValueText(*value.Value)
                                                                    : MissingPlaceholder());
    }
}

void ConfigurationWindow::ShowMissingReasons(const ModuleConfiguration &configuration)
{
    // Goes over present values too, so that the result of an earlier read or write does not stay
    // beside a new value.
    for (const ConfigurationField &field : ConfigurationField::All()) {
        const ConfigurationValue &value = configuration.At(field);
        SetResultText(rowOf(field), value.MissingText(), !value.Present());
    }
}

void ConfigurationWindow::ShowResults(const std::vector<FieldWriteResult> &results)
{
    // Clears every row first, since the results may cover just some fields; an empty list
    // therefore wipes the column. It must run before ShowDeclined and FollowModule, whose marks it
    // would remove.
    for (int row = 0; row < fieldTable->rowCount(); ++row)
        SetResultText(row, QString(), false);
    for (const FieldWriteResult &result : results)
        SetResultText(rowOf(result.Field), result.Text(), !result.Confirmed());
}

void ConfigurationWindow::ShowDeclined(const std::vector<ConfigurationField> &declined)
{
    for (const ConfigurationField &field : declined)
        SetResultText(rowOf(field), CommissioningWorkflow::DeclinedText(), false);
}

// The table follows the module last talked to: what it holds after a write
// replaces what the table showed. Rows of another module (read at another
// station, or from a profile) are marked as not read from this one, and the
// hardware number, which belongs to that other module, goes.
void ConfigurationWindow::FollowModule(std::int32_t station, const ModuleConfiguration &held, bool sameModule)
{
    // Built from the old station, before m_ModuleStation changes below, to find the marks that an
    // earlier call left.
    const QString notReadBefore = m_ModuleStation ? notReadText(*m_ModuleStation) : QString();
    for (const ConfigurationField &field : ConfigurationField::All()) {
        const ConfigurationValue &value = held.At(field);
        const QString result = fieldTable->item(rowOf(field), ResultColumn)->text();
        if (value.Present()) {
            // The held value replaces an edited one. An outdated mark goes, but a write result in
            // the cell stays.
            m_Edited.Set(field, value);
            if (!notReadBefore.isEmpty() && result == notReadBefore)
                SetResultText(rowOf(field), QString(), false);
        } else if (!sameModule) {
            if (field.Type() == Kind::HardwareNumber)
                m_Edited.Set(field, ConfigurationValue{});
            // Marks blank cells and renews old marks, and leaves write results alone. With a table
            // read at station 1 and an apply to station 5, blank rows without a held value are
            // marked for 5. If another module then answers at 9, those marks change to 9.
            if (result.isEmpty() || result == notReadBefore)
                SetResultText(rowOf(field), notReadText(station), false);
        }
        ShowValue(field);
    }
    m_ModuleStation = station;
    // The table now belongs to a module. A station and a profile path are not kept together, and
    // ShowModule relies on that to choose its text.
    m_ProfilePath.clear();
    ShowModule();
}

void ConfigurationWindow::ShowModule()
{
    if (!m_ModuleStation) {
        moduleLabel->setText(m_ProfilePath.isEmpty()
                                 ? tr("模块: 尚未读取")
                                 : tr("配置文件: %1").arg(QDir::toNativeSeparators(m_ProfilePath)));
        return;
    }
    const ConfigurationValue &number = m_Edited.HardwareNumber();
    moduleLabel->setText(number.Present()
                             ? tr("模块: 站 %1, 硬件编号 %2").arg(*m_ModuleStation).arg(*number.Value)
                             : tr("模块: 站 %1, 硬件编号未读取").arg(*m_ModuleStation));
}

void ConfigurationWindow::SetResultText(int row, const QString &text, bool problem)
{
    QTableWidgetItem *item = fieldTable->item(row, ResultColumn);
    item->setText(text);
    // A default brush gives the cell its normal colour back.
    item->setForeground(problem ? QBrush(ProblemColour) : QBrush());
}

void ConfigurationWindow::NumberEdited(const ConfigurationField &field, QLineEdit *editor)
{
    // editingFinished also comes when the focus merely leaves a field, so an empty field that had
    // no value is no error. Emptying a field that has a value is refused below and the value put
    // back.
    if (editor->text().trimmed().isEmpty() && !m_Edited.At(field).Present())
        return;
    QString error;
    const std::optional<std::int32_t> value = parseNumber(field, editor->text(), &error);
    if (!value) {
        // The value the table had stays: a typing slip never reaches the
        // module.
        ShowValue(field);
        // Told after the old text is back: the dialog takes the focus, which can emit
        // editingFinished again, and that second call must not meet the bad text.
        Tell(error, QMessageBox::Warning);
        return;
    }
    m_Edited.Set(field, *value);
    // Shows the value in its normal form: "1.5 °C" becomes "1.5".
    ShowValue(field);
}

void ConfigurationWindow::ListChosen(const ConfigurationField &field, QComboBox *editor)
{
    // Without a current entry the index is -1 and there is no value to take over.
    if (editor->currentIndex() >= 0)
        m_Edited.Set(field, editor->currentData().toInt());
}

// ---- Read ----

void ConfigurationWindow::ReadModule()
{
    if (Busy())
        return;
    // Asked before Begin, so that a refused station leaves the window idle and the table as it
    // was.
    const std::optional<std::int32_t> station = Station();
    if (!station)
        return;
    m_RecordAction = TestRecordEntry::Action::Read;
    m_Results.clear();
    Begin(Stage::Reading, *station, tr("正在读取站 %1 的配置…").arg(*station));
    m_Reader->Start(*station);
}

void ConfigurationWindow::Reader_Finished(const ModuleConfiguration &configuration)
{
    // The same reader also serves the test record. Its values then go into the record and not into
    // the table. This path goes on after a cancel too, because m_AfterRecord still holds the step
    // that ends or continues the apply.
    if (m_Stage == Stage::RecordRead) {
        m_Recorded = configuration;
        StartSample();
        return;
    }
    ShowConfiguration(configuration);
    ShowMissingReasons(configuration);
    m_ModuleStation = m_Station;
    m_ProfilePath.clear();
    ShowModule();
    // What was read before the cancel stays in the table, but no test record is made of it.
    if (m_Cancelled) {
        End(tr("读取已取消: 没读到的值已标出。"));
        return;
    }
    int missing = 0;
    for (const ConfigurationField &field : ConfigurationField::All())
        missing += configuration.At(field).Present() ? 0 : 1;
    const QString status = missing == 0 ? tr("已读取站 %1 的全部配置。").arg(m_Station)
                                        : tr("已读取站 %1 的配置, %2 项没有值 (见\"结果\")。")
                                              .arg(m_Station)
                                              .arg(missing);
    // Set already here because, with a record, Sample_Finished ends the read with whatever the
    // label shows.
    statusLabel->setText(status);
    if (!recordBox->isChecked()) {
        End(status);
        return;
    }
    m_Recorded = configuration;
    StartSample();
}

// ---- Apply ----

ConfigurationWriter::Groups ConfigurationWindow::ChosenGroups() const
{
    ConfigurationWriter::Groups groups;
    groups.setFlag(Group::Offsets, offsetsBox->isChecked());
    groups.setFlag(Group::InputTypes, inputTypesBox->isChecked());
    groups.setFlag(Group::StationAddress, stationBox->isChecked());
    groups.setFlag(Group::LineSettings, lineBox->isChecked());
    return groups;
}

void ConfigurationWindow::ApplyToModule()
{
    if (Busy())
        return;
    const ConfigurationWriter::Groups groups = ChosenGroups();
    if (!groups) {
        Tell(tr("没有选择要写入的项目。"), QMessageBox::Information);
        return;
    }
    const std::optional<std::int32_t> station = Station();
    if (!station)
        return;
    m_RecordAction = TestRecordEntry::Action::Apply;
    // These two are set again in Workflow_Applied. An apply that ends without getting there must
    // not quote the last status or write a record for it.
    m_RecordDue = false;
    m_AppliedStatus.clear();
    Begin(Stage::Commissioning, *station, tr("正在写入站 %1…").arg(*station));
    m_Workflow->Start(*station, m_Edited, groups);
}

// The window's questions are modal: the answer comes at once.
void ConfigurationWindow::Workflow_Confirmation(const CommissioningWorkflow::Confirmation &confirmation)
{
    // Asked at once, with no test record before it: the record is to show what the module keeps
    // after the write.
    if (confirmation.Asked == Question::WriteReachSettings) {
        m_Workflow->Confirm(AskConfirmation(this, ReachQuestion(confirmation), Title()));
        return;
    }
    const QString question = RestartQuestion(confirmation);
    // The record is read before the question, while the module still answers at its old station
    // and line settings. After the restart the reader would no longer find it there. The question
    // is copied into the lambda, since the confirmation is just a reference to the signal's
    // argument.
    AfterRecord([this, question] {
        // A cancel during the record went to the reader or the reply and not to the workflow,
        // which still waits for an answer. It is passed on here in place of the question.
        if (m_Cancelled)
            m_Workflow->Cancel();
        else
            m_Workflow->Confirm(AskConfirmation(this, question, Title()));
    });
}

namespace {

QString unusableRateWarning(const CommissioningWorkflow::Confirmation &confirmation)
{
    // Empty when there is nothing to warn of, so both questions can join it in without a test.
    if (!confirmation.UnusableRate)
        return {};
    return ConfigurationWindow::tr("注意: %1, 模块重启后本程序将无法再与它通信。\n\n")
        .arg(ValuePolicy::UnusableRateWarning(*confirmation.UnusableRate));
}

QString valuesText(const std::vector<SettingValue> &values)
{
    QStringList texts;
    for (const SettingValue &value : values)
        texts << value.Text();
    return texts.join(ConfigurationWindow::tr(", "));
}

} // namespace

QString ConfigurationWindow::ReachQuestion(const CommissioningWorkflow::Confirmation &confirmation) const
{
    return tr("站地址和通信参数在模块重启后生效。此后模块只在新的站地址和通信参数下应答, "
              "本程序要以新设置重新打开端口才能再与它通信。\n\n")
        + unusableRateWarning(confirmation)
        + tr("确定向站 %1 写入 %2 吗?").arg(confirmation.Station).arg(valuesText(confirmation.Values));
}

QString ConfigurationWindow::RestartQuestion(const CommissioningWorkflow::Confirmation &confirmation) const
{
    return tr("新的站地址和通信参数已写入站 %1, 模块重启后生效。\n\n").arg(confirmation.Station)
        + unusableRateWarning(confirmation)
        + tr("现在重启模块, 并以新设置 (%1) 重新打开端口吗?").arg(valuesText(confirmation.Values));
}

void ConfigurationWindow::Workflow_Applied(const CommissioningWorkflow::Outcome &outcome)
{
    // Kept for WriteRecord, which runs later and no longer has the outcome.
    m_Results = outcome.Results;
    ShowResults(m_Results);
    ShowDeclined(outcome.Declined);
    // The comparison is made before the call changes m_ModuleStation. Values from a profile have
    // no station, which equals none, so they count as another module's.
    FollowModule(outcome.Station, outcome.Held, m_ModuleStation == outcome.Station);
    // Kept because EndText and CancelledText build their sentences on it.
    m_AppliedStatus = AppliedText(outcome);
    statusLabel->setText(m_AppliedStatus);
    // The record holds what the module keeps after the apply.
    m_RecordDue = recordBox->isChecked() && !m_Cancelled;
}

void ConfigurationWindow::Workflow_Stage(CommissioningWorkflow::Stage stage)
{
    switch (stage) {
    case Workflow::Stage::Identifying: statusLabel->setText(tr("正在读取站 %1 的硬件编号…").arg(m_Station)); break;
    case Workflow::Stage::Restarting: statusLabel->setText(tr("正在重启模块…")); break;
    case Workflow::Stage::WaitingOutRestart: statusLabel->setText(tr("等待模块重启…")); break;
    case Workflow::Stage::Confirming: statusLabel->setText(tr("正在以新设置读取硬件编号…")); break;
    // Other stages keep the text that is showing, such as the one Begin set.
    default: break;
    }
}

void ConfigurationWindow::Workflow_Finished(const CommissioningWorkflow::Outcome &outcome)
{
    if (outcome.End == Ending::NothingWritten) {
        // Nothing was written, so results of an earlier apply are cleared before the declined
        // fields are marked.
        ShowResults({});
        ShowDeclined(outcome.Declined);
    }
    ModuleConfiguration identified;
    if (outcome.HardwareNumberAfter) {
        // Restarted and answering at its new reach: the same module when its
        // number is the one read before, another module otherwise.
        identified.Set(ConfigurationField(Kind::StationAddress), outcome.NewReach.Station);
        identified.Set(ConfigurationField(Kind::HardwareNumber), *outcome.HardwareNumberAfter);
        // identified holds just the station and the hardware number. When the module is confirmed
        // the other rows stay as they are; otherwise they are marked as not read from this
        // station.
        FollowModule(outcome.NewReach.Station, identified, outcome.End == Ending::ModuleConfirmed);
    } else if (outcome.HardwareNumber) {
        identified.Set(ConfigurationField(Kind::HardwareNumber), *outcome.HardwareNumber);
        // There is no hardware number from after the restart, so the table stays with the old
        // station and takes the number read there.
        FollowModule(outcome.Station, identified, true);
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Text and icon are worked out now and copied, because the outcome may be gone when the record
    // has been written.
    const QString text = EndText(outcome, &icon);
    // An apply without a restart question gets its test record here. One that was asked has had
    // it, and as AfterRecord cleared m_RecordDue, End runs at once.
    AfterRecord([this, text, icon] { End(text, icon); });
}

// Every result names the station written.
QString ConfigurationWindow::AppliedText(const CommissioningWorkflow::Outcome &outcome) const
{
    const auto &results = outcome.Results;
    const int total = static_cast<int>(results.size());
    const int confirmed =
        static_cast<int>(std::count_if(results.begin(), results.end(), [](const auto &r) { return r.Confirmed(); }));
    // Silence goes before the counts: the text names what was not sent. Otherwise, with 10 results
    // of which 7 are confirmed, it reports 7 confirmed and 3 not.
    if (outcome.StationSilent) {
        const int notSent = static_cast<int>(std::count_if(results.begin(), results.end(), [](const auto &r) {
            return r.Outcome == FieldWriteResult::Status::NotSent;
        }));
        return tr("站 %1 没有应答, 写入已停止: %2 项没有发出 (见\"结果\")。").arg(outcome.Station).arg(notSent);
    }
    const QString declined = outcome.Declined.empty()
        ? QString()
        : tr(" 站地址和通信参数未写入 (已取消)。");
    if (confirmed == total)
        return tr("已写入站 %1 的 %2 项, 全部读回确认。").arg(outcome.Station).arg(total) + declined;
    return tr("写入站 %1 的 %2 项: %3 项确认, %4 项没有确认 (见\"结果\")。")
               .arg(outcome.Station)
               .arg(total)
               .arg(confirmed)
               .arg(total - confirmed)
        + declined;
}

QString ConfigurationWindow::EndText(const CommissioningWorkflow::Outcome &outcome, QMessageBox::Icon *icon) const
{
    // The four endings named here leave the caller's NoIcon, so that End opens no message box.
    // ModuleConfirmed gets the warning too, but its case below replaces it with Information.
    if (outcome.End != Ending::Applied && outcome.End != Ending::RestartDeclined && outcome.End != Ending::Cancelled
        && outcome.End != Ending::NothingWritten)
        *icon = QMessageBox::Warning;
    switch (outcome.End) {
    case Ending::Applied: return m_AppliedStatus;
    case Ending::NothingWritten: return tr("未写入: 站地址和通信参数没有确认。");
    case Ending::RestartDeclined: return m_AppliedStatus + notRestartedText();
    case Ending::SettingsUncertain:
        return m_AppliedStatus + tr(" 模块没有重启: 不能确定站地址和通信参数是否已写入, 请先读取模块。");
    case Ending::Cancelled: return CancelledText(outcome);
    case Ending::IdentifyFailed:
        return tr("模块没有重启: 没能读到站 %1 的硬件编号 (%2), 重启后无法确认是同一个模块。")
                   .arg(outcome.Station)
                   .arg(outcome.Failure.ErrorText())
            + notRestartedText();
    case Ending::RestartFailed: return tr("模块没有重启: %1").arg(outcome.Failure.ErrorText());
    case Ending::ReopenFailed: return tr("模块已重启, 但端口没能以新设置打开: ") + outcome.ReopenError;
    case Ending::NoAnswerAtNewSettings:
        return tr("模块在新设置下 (站 %1) 没有应答: %2").arg(outcome.NewReach.Station).arg(outcome.Failure.ErrorText());
    case Ending::HardwareNumberDiffers:
        return tr("站 %1 在新设置下应答, 但硬件编号是 %2, 不是重启前的 %3: 应答的是另一个模块。")
            .arg(outcome.NewReach.Station)
            .arg(outcome.HardwareNumberAfter.value_or(0))
            .arg(outcome.HardwareNumber.value_or(0));
    case Ending::ModuleConfirmed:
        *icon = QMessageBox::Information;
        return tr("模块已在新设置下应答: 站 %1, 硬件编号 %2。")
            .arg(outcome.NewReach.Station)
            .arg(outcome.HardwareNumberAfter.value_or(0));
    }
    return {};
}

QString ConfigurationWindow::CancelledText(const CommissioningWorkflow::Outcome &outcome) const
{
    // The stage at the cancel decides what can be said of the module. These three have their own
    // text, and the rest depends on whether the restart was sent.
    switch (outcome.CancelledAt) {
    case Workflow::Stage::AskingToWrite: return tr("已取消: 没有写入。");
    case Workflow::Stage::Applying: return tr("写入已取消: ") + m_AppliedStatus;
    case Workflow::Stage::Confirming: return tr("已取消: 端口已以新设置打开, 没有确认硬件编号。");
    default: break;
    }
    // Must follow the switch: at Confirming the restart has been sent as well, but the port is
    // open again.
    if (outcome.RestartSent)
        return tr("已取消: 模块已重启, 端口没有重新打开。");
    return tr("已取消: ") + m_AppliedStatus + notRestartedText();
}

// ---- Test record ----

void ConfigurationWindow::StartSample()
{
    // From here a cancel goes to the reply and no longer to the reader.
    m_Stage = Stage::Sampling;
    // m_Reply owns the reply until Sample_Finished gives it up. The signal is connected after
    // Submit returns, so this counts on Finished not being emitted from within Submit.
    m_Reply.reset(m_Engine->Submit(ReadingsSample::Requests(m_Station)));
    connect(m_Reply.get(), &DeviceReply::Finished, this, &ConfigurationWindow::Sample_Finished);
}

void ConfigurationWindow::Sample_Finished()
{
    const ReadingsSample sample =
        ReadingsSample::FromOutcomes(QDateTime::currentDateTime(), m_Station, m_Reply->Outcomes());
    // Finished is emitted from within the engine: the reply goes after it.
    m_Reply.release()->deleteLater();
    // The record is written before the held step runs, because that step may restart the module.
    WriteRecord(sample);
    if (m_AfterRecord) {
        // The run goes on, and a cancel is the workflow's again.
        m_Stage = Stage::Commissioning;
        // Emptied before the call, because the step may end the operation and a new one may start
        // from there. A step left behind would run again after the next sample.
        std::function<void()> next = std::exchange(m_AfterRecord, nullptr);
        next();
        return;
    }
    // Nothing was held back, so this was a plain read, and its status is already in the label.
    End(statusLabel->text());
}

// The test record of an apply, when one is due, before the run goes on.
void ConfigurationWindow::AfterRecord(std::function<void()> next)
{
    // With no record due the step runs at once, inside this call. Otherwise it waits in
    // m_AfterRecord while the reader and then the sample run, and Sample_Finished calls it.
    if (!m_RecordDue) {
        next();
        return;
    }
    // Cleared first, so that one apply gives one record although this is called before the restart
    // question and again at the end.
    m_RecordDue = false;
    m_AfterRecord = std::move(next);
    m_Stage = Stage::RecordRead;
    m_Reader->Start(m_Station);
}

void ConfigurationWindow::WriteRecord(const ReadingsSample &sample)
{
    // A file that can't be opened or written is reported and the entry dropped, but the caller
    // goes on: a record problem does not stop an apply halfway.
    if (!m_Record.IsOpen() && !OpenRecord())
        return;
    TestRecordEntry entry;
    entry.Time = sample.Time;
    entry.Done = m_RecordAction;
    entry.Station = m_Station;
    entry.Configuration = m_Recorded;
    entry.Readings = sample;
    // A read has no write results, so the field is filled for an apply alone.
    if (m_RecordAction == TestRecordEntry::Action::Apply)
        entry.Applied = m_Results;
    QString error;
    if (!m_Record.Write(entry, &error))
        Tell(error, QMessageBox::Warning);
}

bool ConfigurationWindow::OpenRecord()
{
    if (recordPath->text().isEmpty()) {
        Tell(tr("测试记录还没有选择文件。"), QMessageBox::Warning);
        return false;
    }
    QString error;
    if (!m_Record.Open(recordPath->text(), &error)) {
        Tell(error, QMessageBox::Warning);
        return false;
    }
    return true;
}

void ConfigurationWindow::SetTestRecordFile(const QString &path)
{
    // Closed first, because WriteRecord keeps using an open record and would go on in the old
    // file. With the box unchecked the new one is not opened yet.
    m_Record.Close();
    recordPath->setText(QDir::toNativeSeparators(path));
    if (recordBox->isChecked() && !OpenRecord())
        recordBox->setChecked(false);
}

void ConfigurationWindow::RecordBox_Toggled(bool checked)
{
    if (!checked) {
        m_Record.Close();
        return;
    }
    // The box is already checked here, so a file chosen in the dialog is opened by
    // SetTestRecordFile, and the IsOpen test below keeps it from being opened twice. When the
    // dialog is dismissed the path stays empty, and OpenRecord reports that and the box is
    // unchecked.
    if (recordPath->text().isEmpty())
        ChooseRecord_Click();
    // A file that is not a record of ours is refused now, not after a module
    // has been handled.
    if (!m_Record.IsOpen() && !OpenRecord())
        recordBox->setChecked(false);
}

void ConfigurationWindow::ChooseRecord_Click()
{
    // Rows are added to an existing record, so the dialog does not ask about overwriting.
    const QString path = QFileDialog::getSaveFileName(this, tr("测试记录"), recordPath->text(),
                                                      RecordFilter(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        SetTestRecordFile(path);
}

// ---- Profiles ----

void ConfigurationWindow::OpenProfile_Click()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("打开配置文件"), {}, ProfileFilter());
    if (!path.isEmpty())
        LoadProfile(path);
}

void ConfigurationWindow::SaveProfile_Click()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("保存配置文件"), {}, ProfileFilter());
    if (!path.isEmpty())
        SaveProfile(path);
}

bool ConfigurationWindow::LoadProfile(const QString &path)
{
    if (Busy())
        return false;
    QString error;
    const std::optional<ModuleConfiguration> loaded = ProfileFile::Load(path, &error);
    if (!loaded) {
        const QString text = tr("配置文件 %1 不能使用: %2").arg(QDir::toNativeSeparators(path), error);
        statusLabel->setText(text);
        Tell(text, QMessageBox::Warning);
        return false;
    }
    ShowConfiguration(*loaded);
    ShowMissingReasons(*loaded);
    // Values from a file belong to no module. With the station gone, the next apply treats the
    // module it writes to as another one and marks the rows it does not hold.
    m_ModuleStation.reset();
    m_ProfilePath = path;
    ShowModule();
    m_Results.clear();
    statusLabel->setText(tr("已打开配置文件 %1。").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool ConfigurationWindow::SaveProfile(const QString &givenPath)
{
    // The path with the suffix is the one saved to and the one reported.
    const QString path = ProfileFile::WithSuffix(givenPath);
    QString error;
    if (!ProfileFile::Save(path, m_Edited, &error)) {
        Tell(error, QMessageBox::Warning);
        return false;
    }
    statusLabel->setText(tr("已保存配置文件 %1。").arg(QDir::toNativeSeparators(path)));
    return true;
}

// ---- Operations ----

std::optional<std::int32_t> ConfigurationWindow::Station()
{
    // Counts a missing source, an empty address and one out of range alike as invalid. The user is
    // told here, so callers just return on none.
    const std::optional<std::int32_t> station = m_StationSource ? m_StationSource() : std::nullopt;
    if (!station || *station < ValuePolicy::LowestStation || *station > ValuePolicy::HighestStation) {
        Tell(tr("地址无效: 请在主窗口的\"地址\"中填入 %1 到 %2 之间的站地址。")
                 .arg(ValuePolicy::LowestStation)
                 .arg(ValuePolicy::HighestStation),
             QMessageBox::Warning);
        return std::nullopt;
    }
    return station;
}

void ConfigurationWindow::Begin(Stage stage, std::int32_t station, const QString &status)
{
    // Called when the window is idle. The station is fixed for the whole operation, so a later
    // change of the form's address does not redirect it.
    m_Stage = stage;
    m_Cancelled = false;
    m_Station = station;
    progressBar->setRange(NoProgress, OneStep);
    progressBar->setValue(NoProgress);
    statusLabel->setText(status);
    UpdateButtons();
}

void ConfigurationWindow::End(const QString &status, QMessageBox::Icon icon)
{
    // Idle and the buttons come before the message and the signal, because a message box runs its
    // own event loop and a slot may start the next operation at once.
    m_Stage = Stage::Idle;
    statusLabel->setText(status);
    progressBar->setValue(progressBar->maximum());
    UpdateButtons();
    if (icon != QMessageBox::NoIcon)
        Tell(status, icon);
    emit OperationFinished();
}

void ConfigurationWindow::CancelOperation()
{
    // Set in each stage, since Reader_Finished, Workflow_Applied and the restart question look at
    // it later. The operation does not end here but when the cancelled part reports that it has
    // finished. Begin resets the flag, so a cancel while idle has no effect on the next operation.
    m_Cancelled = true;
    switch (m_Stage) {
    case Stage::Idle: break;
    case Stage::Reading:
    case Stage::RecordRead: m_Reader->Cancel(); break;
    case Stage::Commissioning: m_Workflow->Cancel(); break;
    case Stage::Sampling:
        if (m_Reply)
            m_Reply->Cancel();
        break;
    }
}

bool ConfigurationWindow::Busy() const
{
    return m_Stage != Stage::Idle;
}

QString ConfigurationWindow::StatusText() const
{
    return statusLabel->text();
}

void ConfigurationWindow::Tell(const QString &text, QMessageBox::Icon icon)
{
    // A messenger, when set, takes the place of the modal box, so nothing blocks here.
    if (m_Messenger) {
        m_Messenger(text, icon);
        return;
    }
    QMessageBox box(icon, Title(), text, QMessageBox::Ok, this);
    box.exec();
}

void ConfigurationWindow::SetProgress(int done, int total)
{
    // The range is set first, because QProgressBar ignores a value outside its current range.
    progressBar->setRange(NoProgress, total);
    progressBar->setValue(done);
}

void ConfigurationWindow::UpdateButtons()
{
    const bool idle = !Busy();
    // The table is disabled too, so that m_Edited does not change by typing during an operation.
    // Saving a profile just reads m_Edited, and its button stays enabled.
    for (QWidget *w : {static_cast<QWidget *>(readButton), static_cast<QWidget *>(applyButton),
                       static_cast<QWidget *>(openProfileButton), static_cast<QWidget *>(fieldTable)})
        w->setEnabled(idle);
    cancelButton->setEnabled(!idle);
}

void ConfigurationWindow::ShowApplyPart()
{
    applyButton->setFocus();
}

void ConfigurationWindow::closeEvent(QCloseEvent *event)
{
    // Asks for the cancel without waiting for it, so the reader or the workflow may still report
    // after the window has closed.
    CancelOperation();
    m_Record.Close();
    event->accept();
}
