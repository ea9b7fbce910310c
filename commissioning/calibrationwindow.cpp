/*
 * Builds the calibration form and drives a CalibrationRun from it. StartCalibration takes a
 * snapshot of the controls and hands it to the run, whose signals then fill the table, the chart,
 * the progress bar and the status line. When the run has computed offsets it waits until
 * WriteOffsets or DeclineOffsets passes the user's answer back. Saving to CSV or PDF joins the
 * run's outcome with that snapshot and with the names typed in by then. Rows count from 0 and
 * channels from 1, and UpdateControls must be called after a change of the run's state, as nothing
 * else enables the buttons.
 */
#include "calibrationwindow.h"

#include "calibrationpdf.h"
#include "readingschart.h"
#include "valuepolicy.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using State = CalibrationChannel::State;
using Ending = CalibrationRun::Outcome::Ending;
using R = CalibrationRecord;

const QSize InitialSize{1100, 760};
constexpr int NoProgress = 0;
// An idle bar gets the range 0 to 1: with 0 to 0 QProgressBar would show its busy animation
// instead of an empty bar.
constexpr int OneStep = 1;
constexpr int TableStretch = 3;
constexpr int ChartStretch = 2;
constexpr int DegreeDecimals = 2;
// The readings come in tenths: their spread has one decimal.
constexpr int SpreadDecimals = 1;
// A reference from a cold store to a kiln: what a calibrator or a bath
// covers.
constexpr double LowestReference = -200.0;
constexpr double HighestReference = 1800.0;
constexpr double DefaultReference = 25.0;
constexpr double BandStep = 0.1;
constexpr int LongestWaitSeconds = 3600;
constexpr int MillisecondsPerSecond = 1000;
constexpr int InstrumentWidthInCharacters = 16;

// In the order of the header labels in BuildTable, so the two lists must change together. The
// first two columns hold cell widgets, and those from StateColumn on hold text items, which is why
// the loops that create or clear items start there. ColumnCount stays last to equal the number of
// columns, 11.
enum Column {
    ChannelColumn,
    ReferenceColumn,
    StateColumn,
    AsFoundColumn,
    AsFoundSpreadColumn,
    AsFoundErrorColumn,
    OffsetBeforeColumn,
    OffsetAfterColumn,
    AsLeftColumn,
    AsLeftErrorColumn,
    ReasonColumn,
    ColumnCount,
};

// Takes away just the editable flag: the cell can still be selected, but a double click opens no
// editor.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QDoubleSpinBox *degreeBox(QWidget *parent, double lowest, double highest, double value)
{
    auto *box = new QDoubleSpinBox(parent);
    // The decimals come first, because QDoubleSpinBox rounds its range and its value to the
    // decimals in force.
    box->setDecimals(DegreeDecimals);
    box->setRange(lowest, highest);
    box->setValue(value);
    box->setSuffix(QStringLiteral(" °C"));
    return box;
}

QString csvFilter()
{
    // Goes through the window's tr, so that this free function shares the translation context of
    // the class.
    return CalibrationWindow::tr("CSV 文件 (*.csv)");
}

} // namespace

CalibrationWindow::CalibrationWindow(RequestEngine *engine, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_Run(new CalibrationRun(engine, this))
{
    setObjectName(QStringLiteral("CalibrationWindow"));
    setWindowTitle(tr("校准"));
    // The widgets must exist before the signals are connected and before SetStatus and
    // UpdateControls run, since all of these use the widget pointers without a test.
    BuildLayout();
    connect(m_Run, &CalibrationRun::ChannelChanged, this, &CalibrationWindow::Run_ChannelChanged);
    connect(m_Run, &CalibrationRun::SampleTaken, this, &CalibrationWindow::Run_SampleTaken);
    connect(m_Run, &CalibrationRun::Progress, this, &CalibrationWindow::Run_Progress);
    connect(m_Run, &CalibrationRun::ConfirmationRequested, this, &CalibrationWindow::Run_ConfirmationRequested);
    connect(m_Run, &CalibrationRun::Finished, this, &CalibrationWindow::Run_Finished);
    SetStatus(tr("选择通道并施加参考温度, 然后点\"开始\"。"));
    UpdateControls();
    resize(InitialSize);
}

CalibrationWindow::~CalibrationWindow() = default;

// ---- Layout ----

void CalibrationWindow::BuildLayout()
{
    // Made before BuildTable, which hides a trace of the chart and connects the channel checkboxes
    // to it.
    chart = new ReadingsChart(this);
    chart->setObjectName(QStringLiteral("calibrationChart"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(NoProgress, OneStep);
    progressBar->setValue(NoProgress);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);

    auto *top = new QHBoxLayout;
    top->addWidget(BuildSettingsPanel());
    top->addWidget(BuildTable(), 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, TableStretch);
    layout->addWidget(chart, ChartStretch);
    layout->addWidget(progressBar);
    layout->addWidget(BuildButtonRow());
    layout->addWidget(statusLabel);
}

QWidget *CalibrationWindow::BuildSettingsPanel()
{
    auto *panel = new QWidget(this);
    // Hands the widget back, so that it can be named inside the addRow call that places it.
    const auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    stationBox = new QSpinBox(panel);
    stationBox->setRange(ValuePolicy::LowestStation, ValuePolicy::HighestStation);
    referenceBox = degreeBox(panel, LowestReference, HighestReference, DefaultReference);
    // Connected after degreeBox has set the default: ReferenceForAll uses the per-channel boxes,
    // and these are null until BuildTable has run.
    connect(referenceBox, &QDoubleSpinBox::valueChanged, this, &CalibrationWindow::ReferenceForAll);
    samplesBox = new QSpinBox(panel);
    samplesBox->setRange(CalibrationSettings::FewestSamples, CalibrationSettings::MostSamples);
    samplesBox->setValue(CalibrationSettings::DefaultSamples);
    bandBox = degreeBox(panel, 0, CalibrationSettings::LargestBand, CalibrationSettings::DefaultBand);
    bandBox->setSingleStep(BandStep);
    toleranceBox = degreeBox(panel, 0, CalibrationSettings::LargestBand, CalibrationSettings::DefaultTolerance);
    toleranceBox->setSingleStep(BandStep);
    waitBox = new QSpinBox(panel);
    waitBox->setRange(1, LongestWaitSeconds);
    // The cast cuts off a fraction of a second, as the box counts whole ones.
    waitBox->setValue(static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(CalibrationSettings::DefaultStabilityTimeout).count()));
    waitBox->setSuffix(QStringLiteral(" s"));
    technicianEdit = new QLineEdit(panel);
    instrumentEdit = new QLineEdit(panel);
    // Room for a name, and an instrument with its serial number.
    instrumentEdit->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * InstrumentWidthInCharacters);

    auto *form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(tr("站地址"), named(stationBox, "stationBox"));
    form->addRow(tr("参考温度 (全部通道)"), named(referenceBox, "referenceBox"));
    form->addRow(tr("采样数"), named(samplesBox, "samplesBox"));
    form->addRow(tr("稳定带"), named(bandBox, "bandBox"));
    form->addRow(tr("容差 ±"), named(toleranceBox, "toleranceBox"));
    form->addRow(tr("最长等待"), named(waitBox, "waitBox"));
    form->addRow(tr("校准人员"), named(technicianEdit, "technicianEdit"));
    form->addRow(tr("参考仪器"), named(instrumentEdit, "instrumentEdit"));
    return panel;
}

QWidget *CalibrationWindow::BuildTable()
{
    channelTable = new QTableWidget(ChannelCount, ColumnCount, this);
    channelTable->setObjectName(QStringLiteral("channelTable"));
    channelTable->setHorizontalHeaderLabels({tr("通道"), tr("参考 °C"), tr("状态"), tr("校准前 °C"), tr("波动"),
                                             tr("误差"), tr("当前偏移"), tr("新偏移"), tr("校准后 °C"), tr("误差"),
                                             tr("原因")});
    channelTable->verticalHeader()->hide();
    channelTable->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < ChannelCount; ++row) {
        auto *check = new QCheckBox(ReadingsChart::TraceName(row), channelTable);
        // Object names count from 1 as the channels do: row 0 is channelCheck1.
        check->setObjectName(QStringLiteral("channelCheck%1").arg(row + 1));
        check->setChecked(true);
        // The row is captured by value, because the loop variable is gone when the box is toggled.
        // The check was set before connecting, so the chart hears of later changes alone.
        connect(check, &QCheckBox::toggled, this, [this, row](bool on) { chart->SetTraceVisible(row, on); });
        channelChecks[row] = check;
        referenceBoxes[row] = degreeBox(channelTable, LowestReference, HighestReference, DefaultReference);
        referenceBoxes[row]->setObjectName(QStringLiteral("referenceBox%1").arg(row + 1));
        channelTable->setCellWidget(row, ChannelColumn, check);
        channelTable->setCellWidget(row, ReferenceColumn, referenceBoxes[row]);
        for (int column = StateColumn; column < ColumnCount; ++column)
            channelTable->setItem(row, column, readOnlyItem(QString()));
    }
    // The cold junction has no row and so no checkbox to switch its trace: it is hidden from the
    // start.
    chart->SetTraceVisible(ReadingsChart::ColdJunctionTrace, false);
    channelTable->resizeColumnsToContents();
    return channelTable;
}

QWidget *CalibrationWindow::BuildButtonRow()
{
    auto *row = new QWidget(this);
    // The slot's type is left open, because one button passes a lambda and the others pass member
    // functions.
    const auto button = [this, row](const QString &text, const char *name, auto slot) {
        auto *b = new QPushButton(text, row);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    startButton = button(tr("开始"), "startButton", [this] { StartCalibration(); });
    writeButton = button(tr("写入偏移值"), "writeButton", &CalibrationWindow::WriteOffsets);
    declineButton = button(tr("不写入"), "declineButton", &CalibrationWindow::DeclineOffsets);
    cancelButton = button(tr("取消"), "cancelButton", &CalibrationWindow::CancelCalibration);
    saveRecordButton = button(tr("保存记录…"), "saveRecordButton", &CalibrationWindow::AskForRecordFile);
    savePdfButton = button(tr("保存 PDF…"), "savePdfButton", &CalibrationWindow::AskForPdfFile);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : {startButton, writeButton, declineButton, cancelButton})
        layout->addWidget(b);
    layout->addStretch(1);
    layout->addWidget(saveRecordButton);
    layout->addWidget(savePdfButton);
    return row;
}

void CalibrationWindow::ReferenceForAll(double reference)
{
    // Overwrites what was set for single channels, unchecked ones included, and nothing flows
    // back. With 100 here and row 3 then set to 99.5, a change to 101 puts 101 in row 3 too.
    // Entering the same value again changes no row, as valueChanged is not emitted.
    for (QDoubleSpinBox *box : referenceBoxes)
        box->setValue(reference);
}

// ---- Settings ----

void CalibrationWindow::SetStation(std::int32_t station)
{
    // Ignored during a run, so that the box keeps showing the station being calibrated. QSpinBox
    // brings a number outside its range to the nearest limit.
    if (!Running())
        stationBox->setValue(station);
}

CalibrationSettings CalibrationWindow::Settings() const
{
    CalibrationSettings settings;
    settings.Station = stationBox->value();
    // Channels are numbered from 1: with rows 0 and 2 checked, Points holds channels 1 and 3. With
    // none checked it stays empty.
    for (int row = 0; row < ChannelCount; ++row) {
        if (channelChecks[row]->isChecked())
            settings.Points.push_back({row + 1, referenceBoxes[row]->value()});
    }
    settings.Samples = samplesBox->value();
    settings.Band = bandBox->value();
    settings.Tolerance = toleranceBox->value();
    // The longest wait, 3600 s, makes 3,600,000 ms, well within an int.
    settings.StabilityTimeout = std::chrono::milliseconds(waitBox->value() * MillisecondsPerSecond);
    return settings;
}

CalibrationWitness CalibrationWindow::Witness() const
{
    // Trimmed, so that a field of blanks counts as empty.
    return {technicianEdit->text().trimmed(), instrumentEdit->text().trimmed()};
}

// ---- The run ----

bool CalibrationWindow::StartCalibration()
{
    if (Running())
        return false;
    // Kept apart from the controls, which the user may change once the run has ended: the record
    // must show the settings that were measured with.
    m_RunSettings = Settings();
    // Clears all rows and not just the chosen ones, or a channel left out this time would still
    // show values of the run before.
    for (int row = 0; row < ChannelCount; ++row) {
        for (int column = StateColumn; column < ColumnCount; ++column)
            channelTable->item(row, column)->setText(QString());
    }
    chart->Clear();
    progressBar->setRange(NoProgress, OneStep);
    progressBar->setValue(NoProgress);
    SetStatus(tr("正在读取模块的硬件编号和偏移值…"));
    // Comes after the clearing and the status text, so that anything the run signals from within
    // Start is not wiped. UpdateControls follows because Running() may have changed.
    m_Run->Start(m_RunSettings);
    UpdateControls();
    return true;
}

void CalibrationWindow::WriteOffsets()
{
    // Set before Confirm, so that a status the run causes from within that call replaces this one
    // and not the reverse.
    SetStatus(tr("正在写入偏移值 (每个都读回核对)…"));
    m_Run->Confirm(true);
    UpdateControls();
}

void CalibrationWindow::DeclineOffsets()
{
    m_Run->Confirm(false);
    UpdateControls();
}

void CalibrationWindow::CancelCalibration()
{
    m_Run->Cancel();
    UpdateControls();
}

void CalibrationWindow::Run_ChannelChanged(const CalibrationChannel &channel)
{
    ShowChannel(channel);
    // Other states leave the status line as it is; the table's state column shows them.
    if (channel.Status == State::SettlingAsFound || channel.Status == State::SettlingAsLeft)
        SetStatus(tr("等待读数稳定…"));
}

void CalibrationWindow::ShowChannel(const CalibrationChannel &c)
{
    const int row = c.Channel - 1;
    const auto set = [this, row](int column, const QString &text) { channelTable->item(row, column)->setText(text); };
    // Both arms must have the type std::optional<double>. A missing reading goes on as none, so
    // R::Degrees alone decides how an empty value looks.
    const auto mean = [](const std::optional<StableReading> &r) {
        return R::Degrees(r ? std::optional<double>(r->Mean) : std::nullopt);
    };
    set(StateColumn, CalibrationChannel::StateText(c.Status));
    set(AsFoundColumn, mean(c.AsFound));
    set(AsFoundSpreadColumn, R::Degrees(c.AsFound ? std::optional<double>(c.AsFound->Spread) : std::nullopt, SpreadDecimals));
    set(AsFoundErrorColumn, R::Degrees(c.AsFoundError()));
    set(OffsetBeforeColumn, R::OffsetDegrees(c.OffsetBefore));
    set(OffsetAfterColumn, R::OffsetDegrees(c.OffsetAfter));
    set(AsLeftColumn, mean(c.AsLeft));
    set(AsLeftErrorColumn, R::Degrees(c.AsLeftError()));
    set(ReasonColumn, c.Reason);
    // Ten rows: cheap enough to fit the columns to every change.
    channelTable->resizeColumnsToContents();
}

// The chart shows what the run reads; the chosen channels' traces only.
void CalibrationWindow::Run_SampleTaken(const ReadingsSample &sample)
{
    ReadingsChart::SampleValues values;
    // Takes over each value of the sample, whether or not its trace is shown: visibility is
    // switched separately through SetTraceVisible.
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        values[value] = sample.Degrees(value);
    chart->AddSample(sample.Time, values);
}

void CalibrationWindow::Run_Progress(int done, int total)
{
    // The range comes before the value, because QProgressBar ignores a value outside its range:
    // with the idle range 0 to 1 still set, a 5 would be dropped.
    progressBar->setRange(NoProgress, total);
    progressBar->setValue(done);
}

void CalibrationWindow::Run_ConfirmationRequested(const std::vector<CalibrationChannel> &channels)
{
    // Brings the rows up to date first, so that the new offsets stand beside the current ones when
    // the user is asked to compare them.
    for (const CalibrationChannel &channel : channels)
        ShowChannel(channel);
    SetStatus(tr("请核对\"新偏移\"与\"当前偏移\"。点\"写入偏移值\"写入模块 (站地址 %1), 或点\"不写入\"只保留测量结果。")
                  .arg(m_RunSettings.Station));
    UpdateControls();
    // Emitted last, so that a slot which answers at once finds the table, the status and the
    // buttons ready.
    emit OffsetsComputed();
}

void CalibrationWindow::Run_Finished(const CalibrationRun::Outcome &outcome)
{
    // Set for every ending, a cancelled run included, and before UpdateControls, which enables the
    // save buttons from it.
    m_HasOutcome = true;
    for (const CalibrationChannel &channel : outcome.Channels)
        ShowChannel(channel);
    // A channel in any other state counts in neither number: of 8 channels with 6 passed and 1
    // failed, the text names 6 and 1.
    const auto passed = std::count_if(outcome.Channels.begin(), outcome.Channels.end(),
                                      [](const CalibrationChannel &c) { return c.Status == State::Passed; });
    const auto failed = std::count_if(outcome.Channels.begin(), outcome.Channels.end(),
                                      [](const CalibrationChannel &c) { return c.Status == State::Failed; });
    QStringList written;
    for (int channel : outcome.WrittenChannels())
        written << ReadingsChart::TraceName(channel - 1);
    const QString writtenText = written.isEmpty() ? tr("没有写入偏移值。")
                                                  : tr("已写入: %1。").arg(written.join(QStringLiteral(", ")));
    switch (outcome.End) {
    case Ending::NotStarted: SetStatus(outcome.Reason); break;
    case Ending::MeasuredOnly: SetStatus(tr("仅测量, 没有写入偏移值。")); break;
    // Offsets may have been written before the cancel, so the text also names the channels
    // written.
    case Ending::Cancelled: SetStatus(tr("校准已取消。") + writtenText); break;
    case Ending::Completed:
        SetStatus(tr("校准结束: %1 个通道合格, %2 个不合格。").arg(passed).arg(failed) + writtenText
                  + (outcome.Reason.isEmpty() ? QString() : QLatin1Char(' ') + outcome.Reason));
        break;
    }
    UpdateControls();
    // Comes after UpdateControls, so a slot may save the record or start the next run.
    emit CalibrationEnded();
}

// ---- The record ----

void CalibrationWindow::AskForRecordFile()
{
    // A record is added to the chosen file, so the dialog's question about overwriting would
    // mislead. The PDF dialog keeps that question.
    const QString path = QFileDialog::getSaveFileName(this, tr("保存校准记录"), {}, csvFilter(), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        SaveRecord(path);
}

void CalibrationWindow::AskForPdfFile()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("保存 PDF"), {}, tr("PDF 文件 (*.pdf)"));
    if (!path.isEmpty())
        SavePdf(path);
}

bool CalibrationWindow::SaveRecord(const QString &path)
{
    QString error;
    CalibrationRecord record;
    // Without an outcome Write is not called and error stays empty, hence the second test of
    // m_HasOutcome to choose the text.
    if (!m_HasOutcome || !record.Write(path, Outcome(), m_RunSettings, Witness(), &error)) {
        SetStatus(m_HasOutcome ? error : tr("还没有校准结果。"));
        return false;
    }
    SetStatus(tr("校准记录已加入 %1。").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool CalibrationWindow::SavePdf(const QString &path)
{
    QString error;
    if (!m_HasOutcome || !CalibrationPdf::Write(path, Outcome(), m_RunSettings, Witness(), &error)) {
        SetStatus(m_HasOutcome ? error : tr("还没有校准结果。"));
        return false;
    }
    SetStatus(tr("PDF 已保存: %1。").arg(QDir::toNativeSeparators(path)));
    return true;
}

// ---- Helpers ----

QString CalibrationWindow::StatusText() const
{
    return statusLabel->text();
}

void CalibrationWindow::SetStatus(const QString &text)
{
    statusLabel->setText(text);
}

void CalibrationWindow::UpdateControls()
{
    const bool running = Running();
    const bool asking = m_Run->CurrentStage() == CalibrationRun::Stage::AskingToWrite;
    startButton->setEnabled(!running);
    writeButton->setEnabled(asking);
    declineButton->setEnabled(asking);
    cancelButton->setEnabled(running);
    // Not during a run: Outcome() then gives the run in progress, while the user expects a
    // finished one.
    saveRecordButton->setEnabled(!running && m_HasOutcome);
    savePdfButton->setEnabled(!running && m_HasOutcome);
    // The list type is spelled out because pointers to different widget classes have no common
    // type to deduce. The technician and instrument fields are left out and stay editable, since
    // they are read when a file is saved.
    for (QWidget *w : std::initializer_list<QWidget *>{stationBox, referenceBox, samplesBox, bandBox, toleranceBox, waitBox})
        w->setEnabled(!running);
    for (int row = 0; row < ChannelCount; ++row) {
        channelChecks[row]->setEnabled(!running);
        referenceBoxes[row]->setEnabled(!running);
    }
}

// Closing the window ends a run as 取消 does: nothing more is written.
void CalibrationWindow::closeEvent(QCloseEvent *event)
{
    // Asks the run to stop and does not wait: its last signals may still arrive while the window
    // is hidden.
    CancelCalibration();
    event->accept();
}
