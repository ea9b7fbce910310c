#include "readingswindow.h"

#include "chartaxisbar.h"
#include "chartcursor.h"
#include "chartexport.h"
#include "chartlimits.h"
#include "exportsizedialog.h"
#include "limitsdialog.h"
#include "markerpanel.h"
#include "readingschart.h"
#include "readingssampler.h"
#include "valuepolicy.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace std::chrono_literals;

QString Title()
{
    return ReadingsWindow::tr("连续采集");
}

QString OpenSensorText()
{
    return ReadingsWindow::tr("错误");
}

const QString NoValueText = QStringLiteral("--");
constexpr double MillisecondsPerSecond = 1000.0;
constexpr double IntervalStepSeconds = 0.1;
constexpr int IntervalDecimals = 1;
constexpr double TenthsPerDegree = ValuePolicy::TenthsPerDegree;
// Statistics over a long span cost a pass over its samples: at most this
// often, however fast the samples come.
constexpr std::chrono::milliseconds StatisticsRefresh = 250ms;
const QSize InitialSize{1100, 640};
const QString LimitsGroup = QStringLiteral("Config/ReadingsLimits");
const QString SpanFormat = QStringLiteral("hh:mm:ss");
constexpr int ValueTableWidth = 380;

enum Column { NameColumn, LatestColumn, MinimumColumn, MaximumColumn, MeanColumn, ColumnCount };

QString degreesText(double tenths)
{
    return QString::number(tenths / TenthsPerDegree, 'f', 1);
}

QTableWidgetItem *readOnlyItem(const QString &text = {})
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

ReadingsWindow::ReadingsWindow(RequestEngine *engine, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_Sampler(new ReadingsSampler(engine, this))
    , m_StatisticsTimer(new QTimer(this))
    , m_History(ReadingsChart::MaxSamples)
{
    m_ExportSize = ChartExport::DefaultSize;
    setObjectName(QStringLiteral("ReadingsWindow"));
    setWindowTitle(Title());
    m_StatisticsTimer->setObjectName(QStringLiteral("statisticsRefresh"));
    m_StatisticsTimer->setSingleShot(true);
    m_StatisticsTimer->setInterval(StatisticsRefresh);
    BuildLayout();
    ConnectControls();
    UpdateButtons();
    resize(InitialSize);
}

// The cursor watches the chart's mouse events and tells this window: it
// goes first, so that the chart's last events reach no half-destroyed window.
ReadingsWindow::~ReadingsWindow()
{
    delete m_Cursor;
}

// ---- Layout ----

void ReadingsWindow::BuildLayout()
{
    m_Chart = new ReadingsChart(this);
    m_Chart->setObjectName(QStringLiteral("chart"));
    m_Cursor = new ChartCursor(m_Chart);
    m_Limits = new ChartLimits(m_Chart);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(BuildTableSide());
    splitter->addWidget(BuildChartSide());
    splitter->setStretchFactor(1, 1);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("problemLabel"));
    problemLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    problemLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildControls());
    layout->addWidget(BuildLogRow());
    axisBar = new ChartAxisBar(m_Chart, this);
    layout->addWidget(axisBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusLabel);
    layout->addWidget(problemLabel);
}

QWidget *ReadingsWindow::BuildControls()
{
    auto *row = new QWidget(this);
    intervalSeconds = new QDoubleSpinBox(row);
    intervalSeconds->setObjectName(QStringLiteral("intervalSeconds"));
    intervalSeconds->setDecimals(IntervalDecimals);
    intervalSeconds->setSingleStep(IntervalStepSeconds);
    intervalSeconds->setRange(ReadingsSampler::ShortestInterval.count() / MillisecondsPerSecond,
                              ReadingsSampler::LongestInterval.count() / MillisecondsPerSecond);
    intervalSeconds->setValue(ReadingsSampler::DefaultInterval.count() / MillisecondsPerSecond);
    intervalSeconds->setSuffix(tr(" 秒"));
    const auto button = [row](const char *name, const QString &text) {
        auto *b = new QPushButton(text, row);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    startButton = button("startButton", tr("开始"));
    pauseButton = button("pauseButton", tr("暂停"));
    clearButton = button("clearButton", tr("清除"));
    exportButton = button("exportButton", tr("导出…"));
    limitsButton = button("limitsButton", tr("限值…"));
    followBox = new QCheckBox(tr("跟随最新"), row);
    followBox->setObjectName(QStringLiteral("followBox"));
    followBox->setChecked(true);
    quietBox = new QCheckBox(tr("采集帧不进监视器"), row);
    quietBox->setObjectName(QStringLiteral("quietBox"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("间隔"), row));
    layout->addWidget(intervalSeconds);
    for (QWidget *w : {static_cast<QWidget *>(startButton), static_cast<QWidget *>(pauseButton),
                       static_cast<QWidget *>(clearButton), static_cast<QWidget *>(exportButton),
                       static_cast<QWidget *>(limitsButton),
                       static_cast<QWidget *>(followBox), static_cast<QWidget *>(quietBox)})
        layout->addWidget(w);
    layout->addStretch(1);
    return row;
}

QWidget *ReadingsWindow::BuildLogRow()
{
    auto *row = new QWidget(this);
    logBox = new QCheckBox(tr("记录到文件"), row);
    logBox->setObjectName(QStringLiteral("logBox"));
    logPath = new QLineEdit(row);
    logPath->setObjectName(QStringLiteral("logPath"));
    logPath->setReadOnly(true);
    logPath->setPlaceholderText(tr("CSV 文件: 每个采样一行"));
    chooseLogButton = new QPushButton(tr("选择…"), row);
    chooseLogButton->setObjectName(QStringLiteral("chooseLogButton"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(logBox);
    layout->addWidget(logPath, 1);
    layout->addWidget(chooseLogButton);
    return row;
}

void ReadingsWindow::BuildValueTable()
{
    valueTable = new QTableWidget(ReadingsSample::ValueCount, ColumnCount, this);
    valueTable->setObjectName(QStringLiteral("valueTable"));
    valueTable->setHorizontalHeaderLabels({tr("通道"), tr("当前"), tr("最小"),
                                           tr("最大"), tr("平均")});
    valueTable->verticalHeader()->hide();
    valueTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < ReadingsSample::ValueCount; ++row) {
        auto *name = new QTableWidgetItem(ReadingsChart::TraceName(row));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        name->setCheckState(Qt::Checked);
        name->setData(Qt::DecorationRole, ReadingsChart::TraceColour(row));
        valueTable->setItem(row, NameColumn, name);
        for (int column = LatestColumn; column < ColumnCount; ++column)
            valueTable->setItem(row, column, readOnlyItem(NoValueText));
    }
    // Values such as "-204.8" and "错误" fit without being cut.
    QHeaderView *header = valueTable->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    valueTable->setMinimumWidth(ValueTableWidth);
}

// The table, and under it what its columns cover.
QWidget *ReadingsWindow::BuildTableSide()
{
    auto *side = new QWidget(this);
    BuildValueTable();
    spanLabel = new QLabel(side);
    spanLabel->setObjectName(QStringLiteral("spanLabel"));
    spanLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(valueTable, 1);
    layout->addWidget(spanLabel);
    return side;
}

QWidget *ReadingsWindow::BuildChartSide()
{
    auto *side = new QSplitter(Qt::Vertical, this);
    markerPanel = new MarkerPanel(side);
    side->addWidget(m_Chart);
    side->addWidget(markerPanel);
    side->setStretchFactor(0, 1);
    return side;
}

void ReadingsWindow::ConnectControls()
{
    connect(startButton, &QPushButton::clicked, this, &ReadingsWindow::Start);
    connect(pauseButton, &QPushButton::clicked, this, &ReadingsWindow::Pause);
    connect(clearButton, &QPushButton::clicked, this, &ReadingsWindow::Clear_Click);
    connect(exportButton, &QPushButton::clicked, this, &ReadingsWindow::Export_Click);
    connect(limitsButton, &QPushButton::clicked, this, &ReadingsWindow::Limits_Click);
    connect(m_Cursor, &ChartCursor::CursorMoved, this, &ReadingsWindow::Cursor_Moved);
    connect(m_Cursor, &ChartCursor::MarkersChanged, this, &ReadingsWindow::ShowMarkers);
    connect(markerPanel, &MarkerPanel::ClearMarkersClicked, m_Cursor, &ChartCursor::ClearMarkers);
    connect(chooseLogButton, &QPushButton::clicked, this, &ReadingsWindow::ChooseLog_Click);
    connect(logBox, &QCheckBox::toggled, this, &ReadingsWindow::LogBox_Toggled);
    connect(followBox, &QCheckBox::toggled, m_Chart, &ReadingsChart::SetFollowing);
    connect(m_Chart, &ReadingsChart::FollowingChanged, followBox, &QCheckBox::setChecked);
    connect(m_Chart, &ReadingsChart::VisibleSpanChanged, this, &ReadingsWindow::StatisticsDue);
    connect(m_StatisticsTimer, &QTimer::timeout, this, &ReadingsWindow::RefreshStatistics);
    connect(quietBox, &QCheckBox::toggled, this, [this](bool quiet) { m_Sampler->SetFramesLogged(!quiet); });
    connect(intervalSeconds, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        m_Sampler->SetInterval(std::chrono::milliseconds(std::llround(seconds * MillisecondsPerSecond)));
    });
    connect(valueTable, &QTableWidget::cellChanged, this, &ReadingsWindow::ValueTable_Changed);
    connect(m_Sampler, &ReadingsSampler::Started, this, &ReadingsWindow::Sampler_Started);
    connect(m_Sampler, &ReadingsSampler::SampleTaken, this, &ReadingsWindow::Sampler_SampleTaken);
    connect(m_Sampler, &ReadingsSampler::Stopped, this, &ReadingsWindow::Sampler_Stopped);
    connect(m_Sampler, &ReadingsSampler::PaceChanged, this, &ReadingsWindow::Sampler_PaceChanged);
}

// ---- Start and pause ----

void ReadingsWindow::SetInterval(std::chrono::milliseconds interval)
{
    intervalSeconds->setValue(interval.count() / MillisecondsPerSecond);
}

void ReadingsWindow::SetLogFile(const QString &path, ReadingsLog::OpenMode mode)
{
    logPath->setText(QDir::toNativeSeparators(path));
    m_LogMode = mode;
    logBox->setChecked(true);
}

void ReadingsWindow::Start()
{
    if (Running())
        return;
    const std::optional<std::int32_t> station = m_StationSource ? m_StationSource() : std::nullopt;
    if (!station || !ValuePolicy::IsAddressable(*station)) {
        ShowProblem(tr("地址无效: 站地址须是 0 到 %1 的整数").arg(ValuePolicy::HighestStation));
        return;
    }
    if (logBox->isChecked() && !OpenLog())
        return;
    ShowProblem({});
    m_PortLost = false;
    m_Station = *station;
    m_Limits->SetStation(m_Station);
    m_KeepingUp = true;
    m_Sampler->SetStation(m_Station);
    m_Sampler->SetInterval(std::chrono::milliseconds(std::llround(intervalSeconds->value() * MillisecondsPerSecond)));
    m_Sampler->SetFramesLogged(!quietBox->isChecked());
    m_Sampler->Start();
    UpdateButtons();
    UpdateStatus();
}

void ReadingsWindow::Pause()
{
    if (Running())
        NoteGap();
    m_Sampler->Stop();
    m_Log.Close();
    UpdateButtons();
    UpdateStatus();
}

bool ReadingsWindow::Running() const
{
    return m_Sampler->Running();
}

void ReadingsWindow::closeEvent(QCloseEvent *event)
{
    Pause();
    event->accept();
}

// ---- The sampler's results ----

void ReadingsWindow::Sampler_Started(std::optional<std::int32_t> hardwareNumber)
{
    m_HardwareNumber = hardwareNumber;
    UpdateStatus();
}

void ReadingsWindow::Sampler_SampleTaken(const ReadingsSample &sample)
{
    ++m_SampleCount;
    // The chart shows the station the samples come from.
    m_Station = sample.Station;
    m_Limits->SetStation(m_Station);
    WriteLog(sample);
    ReadingsChart::SampleValues values;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        values[value] = sample.Degrees(value);
    m_Chart->AddSample(sample.Time, values);
    m_History.Add(sample);
    m_Limits->Note(sample);
    m_Latest = sample;
    if (!m_Cursor->Cursor().isValid())
        ShowLatest();
    StatisticsDue();
    UpdateStatus();
}

void ReadingsWindow::Sampler_Stopped(RequestError reason)
{
    NoteGap();
    m_Log.Close();
    const QString why = reason == RequestError::SearchRunning ? tr("自动查找占用了串口")
                        : m_PortLost                          ? tr("串口已断开")
                                                              : tr("串口已关闭");
    m_PortLost = false;
    ShowProblem(tr("连续采集已停止: %1").arg(why));
    UpdateButtons();
    UpdateStatus();
}

void ReadingsWindow::Sampler_PaceChanged(bool keepingUp)
{
    m_KeepingUp = keepingUp;
    UpdateStatus();
}

// ---- The log ----

bool ReadingsWindow::OpenLog()
{
    const QString path = QDir::fromNativeSeparators(logPath->text());
    if (path.isEmpty()) {
        ShowProblem(tr("请先选择记录文件"));
        return false;
    }
    QString error;
    if (!m_Log.Open(path, m_LogMode, &error)) {
        ShowProblem(error);
        return false;
    }
    // Replacing was agreed for this start only: a later start continues.
    m_LogMode = ReadingsLog::OpenMode::Append;
    return true;
}

void ReadingsWindow::WriteLog(const ReadingsSample &sample)
{
    if (!m_Log.IsOpen())
        return;
    QString error;
    if (m_Log.Write(sample, m_HardwareNumber, &error, &m_Limits->Limits()))
        return;
    // The readings go on; the log does not pretend to.
    m_Log.Close();
    logBox->setChecked(false);
    ShowProblem(error + tr(" 记录已停止。"));
}

void ReadingsWindow::LogBox_Toggled(bool checked)
{
    if (!checked) {
        m_Log.Close();
        return;
    }
    if (logPath->text().isEmpty()) {
        ChooseLog_Click();
        if (logPath->text().isEmpty()) {
            logBox->setChecked(false);
            return;
        }
    }
    if (Running() && !m_Log.IsOpen() && !OpenLog())
        logBox->setChecked(false);
}

void ReadingsWindow::ChooseLog_Click()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("选择记录文件"), logPath->text(),
                                                      tr("CSV 文件 (*.csv);;所有文件 (*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    ReadingsLog::OpenMode mode = ReadingsLog::OpenMode::Append;
    if (QFileInfo(path).size() > 0) {
        QMessageBox question(QMessageBox::Question, Title(),
                             tr("文件 %1 已存在。\n追加到其后, 还是覆盖它 (原有内容将丢失)?")
                                 .arg(QDir::toNativeSeparators(path)),
                             QMessageBox::Cancel, this);
        QPushButton *append = question.addButton(tr("追加"), QMessageBox::AcceptRole);
        QPushButton *replace = question.addButton(tr("覆盖"), QMessageBox::DestructiveRole);
        question.setDefaultButton(append);
        question.exec();
        if (question.clickedButton() != append && question.clickedButton() != replace)
            return;
        if (question.clickedButton() == replace)
            mode = ReadingsLog::OpenMode::Replace;
    }
    m_Log.Close();
    SetLogFile(path, mode);
    if (Running() && !OpenLog())
        logBox->setChecked(false);
}

// ---- Chart and table ----

// A gap where the readings paused or stopped: the line does not bridge the
// time nothing was read.
void ReadingsWindow::NoteGap()
{
    m_Chart->AddGap(QDateTime::currentDateTime());
}

void ReadingsWindow::ShowLatest()
{
    std::array<QString, ReadingsSample::ValueCount> texts;
    texts.fill(NoValueText);
    ReadingsLimits::Crossings crossings{};
    if (m_Latest) {
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            if (m_Latest->States[value] == ReadingsSample::ValueState::OpenSensor)
                texts[value] = OpenSensorText();
            else if (m_Latest->States[value] == ReadingsSample::ValueState::Measured)
                texts[value] = m_Latest->DegreesText(value);
        }
        crossings = m_Limits->Limits().Check(*m_Latest);
    }
    valueTable->horizontalHeaderItem(LatestColumn)->setText(tr("当前"));
    ShowValues(texts, crossings);
    ShowSpan();
}

void ReadingsWindow::ShowValues(const std::array<QString, ReadingsSample::ValueCount> &texts,
                                const ReadingsLimits::Crossings &crossings)
{
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        QTableWidgetItem *item = valueTable->item(value, LatestColumn);
        item->setText(texts[value]);
        const QColor ground = ChartLimits::CrossingColour(crossings[value]);
        item->setBackground(ground.isValid() ? QBrush(ground) : QBrush());
    }
}

// While the mouse is over the chart, 当前 is the value at the cursor.
void ReadingsWindow::Cursor_Moved(const QDateTime &time)
{
    if (!time.isValid()) {
        ShowLatest();
        return;
    }
    const ReadingsChart::SampleValues values = m_Chart->ValuesAt(time);
    std::array<QString, ReadingsSample::ValueCount> texts;
    ReadingsLimits::Crossings crossings{};
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        texts[value] = ReadingsChart::ValueText(values[value]);
        if (values[value])
            crossings[value] = m_Limits->Limits().Check({m_Limits->Station(), value},
                                                        static_cast<std::int16_t>(std::lround(*values[value] * TenthsPerDegree)));
    }
    valueTable->horizontalHeaderItem(LatestColumn)->setText(tr("光标处"));
    ShowValues(texts, crossings);
    spanLabel->setText(tr("光标处: %1").arg(m_Cursor->TimeText(time)));
}

void ReadingsWindow::ShowMarkers()
{
    markerPanel->Show(*m_Cursor, *m_Chart, m_History);
}

// What the columns cover: the newest sample, and the span the chart shows.
void ReadingsWindow::ShowSpan()
{
    const auto [first, last] = m_Chart->VisibleSpan();
    const QString format = first.date() == last.date() ? SpanFormat : QStringLiteral("yyyy-MM-dd ") + SpanFormat;
    spanLabel->setText(tr("当前: 最新采样; 最小/最大/平均: 图中所示 %1 – %2")
                           .arg(first.toString(format), last.toString(format)));
}

// Not restarted by later changes: while the chart follows, its span moves
// with every sample, and the figures must still come.
void ReadingsWindow::StatisticsDue()
{
    if (!m_StatisticsTimer->isActive())
        m_StatisticsTimer->start();
}

void ReadingsWindow::RefreshStatistics()
{
    if (!m_Cursor->Cursor().isValid())
        ShowSpan();
    if (m_Cursor->Marker(0) || m_Cursor->Marker(1))
        ShowMarkers();
    const auto [first, last] = m_Chart->VisibleSpan();
    const ReadingsHistory::SpanStatistics statistics = m_History.Over(first, last);
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        const ReadingsHistory::Statistics &s = statistics[value];
        const bool any = s.Count > 0;
        valueTable->item(value, MinimumColumn)->setText(any ? degreesText(s.MinimumTenths) : NoValueText);
        valueTable->item(value, MaximumColumn)->setText(any ? degreesText(s.MaximumTenths) : NoValueText);
        valueTable->item(value, MeanColumn)->setText(any ? degreesText(s.MeanTenths) : NoValueText);
    }
}

void ReadingsWindow::ValueTable_Changed(int row, int column)
{
    if (column != NameColumn)
        return;
    m_Chart->SetTraceVisible(row, valueTable->item(row, column)->checkState() == Qt::Checked);
    m_Limits->UpdateLines();
    ShowMarkers();
}

void ReadingsWindow::Clear_Click()
{
    if (m_SampleCount > 0 &&
        !Confirmed(tr("清除图表、统计和超限计数? 已采集的 %1 个采样将从窗口中消失 (记录文件不受影响)。")
                       .arg(m_SampleCount)))
        return;
    m_Chart->Clear();
    m_History.Clear();
    m_Limits->ResetCounts();
    m_Cursor->ClearMarkers();
    m_Latest.reset();
    m_SampleCount = 0;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        for (int column = LatestColumn; column < ColumnCount; ++column)
            valueTable->item(value, column)->setText(NoValueText);
    }
    ShowLatest();
    UpdateStatus();
}

bool ReadingsWindow::Confirmed(const QString &question)
{
    if (m_Confirm)
        return m_Confirm(question);
    QMessageBox box(QMessageBox::Question, Title(), question, QMessageBox::Ok | QMessageBox::Cancel, this);
    // A key press meant for the window must not answer yes.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void ReadingsWindow::Export_Click()
{
    QString filter;
    const QString path = QFileDialog::getSaveFileName(
        this, tr("导出"), QString(),
        tr("PNG 图片 (*.png);;PDF 文档 (*.pdf);;CSV 文件, 图中所示的采样 (*.csv)"), &filter);
    if (path.isEmpty())
        return;
    const ChartExport::Source source{m_Station, m_HardwareNumber};
    QString error;
    if (ChartExport::FormatOf(path) == ChartExport::Format::Csv) {
        if (!ChartExport::SaveCsv(m_History, *m_Chart, source, m_Limits->Limits(), path, &error))
            ShowProblem(error);
        return;
    }
    ExportPicture(path);
}

void ReadingsWindow::ExportPicture(const QString &path)
{
    ExportSizeDialog size(m_ExportSize, this);
    if (size.exec() != QDialog::Accepted)
        return;
    m_ExportSize = size.Size();
    QString error;
    if (!ChartExport::SavePicture(*m_Chart, {m_Station, m_HardwareNumber}, path, m_ExportSize, &error))
        ShowProblem(error);
}

void ReadingsWindow::Limits_Click()
{
    const std::optional<std::int32_t> station =
        Running() || !m_StationSource ? std::optional<std::int32_t>(m_Station) : m_StationSource();
    LimitsDialog dialog(m_Limits->Limits(), station.value_or(m_Station), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!Running())
        m_Limits->SetStation(station.value_or(m_Station));
    SetLimits(dialog.Limits());
}

void ReadingsWindow::SetLimits(const ReadingsLimits &limits)
{
    m_Limits->SetLimits(limits);
    SaveSettings();
    if (m_Cursor->Cursor().isValid())
        Cursor_Moved(m_Cursor->Cursor());
    else
        ShowLatest();
}

void ReadingsWindow::SetSettingsSource(SettingsSource source)
{
    m_SettingsSource = std::move(source);
    if (!m_SettingsSource)
        return;
    const std::unique_ptr<QSettings> settings = m_SettingsSource();
    settings->beginGroup(LimitsGroup);
    ReadingsLimits limits;
    limits.Load(*settings);
    m_Limits->SetLimits(limits);
}

void ReadingsWindow::SaveSettings() const
{
    if (!m_SettingsSource)
        return;
    const std::unique_ptr<QSettings> settings = m_SettingsSource();
    settings->beginGroup(LimitsGroup);
    m_Limits->Limits().Save(*settings);
}

// ---- Status ----

void ReadingsWindow::ShowProblem(const QString &text)
{
    problemLabel->setText(text);
}

QString ReadingsWindow::StatusText() const
{
    return statusLabel->text();
}

QString ReadingsWindow::ProblemText() const
{
    return problemLabel->text();
}

// The focus goes from the button just used to its opposite, never on to
// 清除, so that a second key press does no harm.
void ReadingsWindow::UpdateButtons()
{
    const bool running = Running();
    const bool hadFocus = startButton->hasFocus() || pauseButton->hasFocus();
    pauseButton->setEnabled(running);
    startButton->setEnabled(!running);
    if (hadFocus)
        (running ? pauseButton : startButton)->setFocus();
}

void ReadingsWindow::UpdateStatus()
{
    QStringList parts;
    parts << (Running() ? tr("采集中") : tr("已暂停"));
    if (m_SampleCount > 0 || Running())
        parts << tr("站地址 %1").arg(m_Station);
    if (m_HardwareNumber)
        parts << tr("硬件编号 %1").arg(*m_HardwareNumber);
    parts << tr("采样 %1 个").arg(m_SampleCount);
    if (m_Log.IsOpen())
        parts << tr("记录到 %1").arg(QDir::toNativeSeparators(m_Log.FileName()));
    if (const QString limits = m_Limits->Summary(); !limits.isEmpty())
        parts << limits;
    if (Running() && !m_KeepingUp)
        parts << tr("线路跟不上所设间隔: 采样一个接一个进行, 间隔以线路所需为准");
    statusLabel->setText(parts.join(QStringLiteral(" · ")));
}
