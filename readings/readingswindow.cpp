/*
 * Runs the continuous readings of one or several stations and shows them, or shows a saved log
 * with the same chart and table. Start settles the stations and the log file, then sets the
 * sampler going; each sample it reports is written to the log and passed to TakeSample, which
 * feeds the chart, the group's history, the limits and the table, and the end of a round releases
 * the redraw. A group number means the same station in m_Groups, in the chart and in the limits,
 * so these grow and are reset together. The statistics are worked out apart from the samples, on a
 * timer, over the span the chart shows.
 */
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
#include "savedlogloader.h"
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

// A function and not a constant, because tr looks the text up when it is called: a constant at
// namespace scope would be filled before a translator could be installed.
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

// The order is that of the header labels in BuildValueTable. NameColumn must stay first and the
// value columns follow it without a break, as FillValueTable fills them in a loop from
// LatestColumn up to ColumnCount.
enum Column { NameColumn, LatestColumn, MinimumColumn, MaximumColumn, MeanColumn, ColumnCount };

// Takes a double so that a mean, which is seldom a whole number of tenths, is rounded once and
// only here: 204.6 tenths are 20.46 degrees and read "20.5".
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

// m_Groups is built on *m_Chart, so the chart has to be declared before it in the class: members
// are initialised in that order, not in the order of this list. In the body, BuildLayout makes the
// widgets that ConnectControls and UpdateButtons then use.
ReadingsWindow::ReadingsWindow(RequestEngine *engine, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_Sampler(new ReadingsSampler(engine, this))
    , m_Chart(new ReadingsChart(this))
    , m_StatisticsTimer(new QTimer(this))
    , m_Groups(*m_Chart)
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
    m_Chart->setObjectName(QStringLiteral("chart"));
    // The cursor and the limits come before the table side: filling the table asks the cursor
    // whether it is over the chart, and checks the newest samples against the limits.
    m_Cursor = new ChartCursor(m_Chart);
    m_Limits = new ChartLimits(m_Chart);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    // The table is filled here before the marker panel exists. That works because
    // RefreshStatistics calls ShowMarkers, which uses the panel, only when the cursor has a
    // marker.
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
    layout->addWidget(BuildStationsRow());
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
    // Decimals, then range, then value: the spin box rounds its range to the decimals it has and
    // cuts a value to the range in force, so a value set first would be held to the default range.
    intervalSeconds->setDecimals(IntervalDecimals);
    intervalSeconds->setSingleStep(IntervalStepSeconds);
    intervalSeconds->setRange(ReadingsSampler::ShortestInterval.count() / MillisecondsPerSecond,
                              ReadingsSampler::LongestInterval.count() / MillisecondsPerSecond);
    intervalSeconds->setValue(ReadingsSampler::DefaultInterval.count() / MillisecondsPerSecond);
    intervalSeconds->setSuffix(tr(" 秒"));
    // The row is the parent of each button. ShowReadOnly relies on that: it hides controls by
    // their row and looks for the export button among the row's direct children.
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
    // Matches the chart, which starts out following. Nothing is connected yet, so the tick reaches
    // no one.
    followBox->setChecked(true);
    quietBox = new QCheckBox(tr("采集帧不进监视器"), row);
    quietBox->setObjectName(QStringLiteral("quietBox"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("间隔"), row));
    layout->addWidget(intervalSeconds);
    // The casts give the list one element type; the pointers to buttons and check boxes would
    // otherwise differ, and the loop could not deduce what it runs over.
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
    // Not for typing: a path comes in through SetLogFile, which sets together with it whether the
    // file is continued or replaced.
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

QWidget *ReadingsWindow::BuildStationsRow()
{
    auto *row = new QWidget(this);
    stationsEdit = new QLineEdit(row);
    stationsEdit->setObjectName(QStringLiteral("stationsEdit"));
    stationsEdit->setPlaceholderText(tr("空: 主窗口的地址; 同一线路上的多个站: 1, 3, 17"));
    scanStationsButton = new QPushButton(tr("扫描到的站"), row);
    scanStationsButton->setObjectName(QStringLiteral("scanStationsButton"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("站地址"), row));
    layout->addWidget(stationsEdit, 1);
    layout->addWidget(scanStationsButton);
    return row;
}

void ReadingsWindow::BuildValueTable()
{
    valueTable = new QTableWidget(0, ColumnCount, this);
    valueTable->setObjectName(QStringLiteral("valueTable"));
    valueTable->setHorizontalHeaderLabels({tr("通道"), tr("当前"), tr("最小"),
                                           tr("最大"), tr("平均")});
    valueTable->verticalHeader()->hide();
    valueTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FillValueTable();
    // Values such as "-204.8" and "错误" fit without being cut.
    QHeaderView *header = valueTable->horizontalHeader();
    // The mode for all columns has to come before the one for the name column, which it would
    // otherwise overwrite.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    valueTable->setMinimumWidth(ValueTableWidth);
}

// A row per value of each group, below the group's heading when there are
// several; a trace hidden before keeps its tick.
void ReadingsWindow::FillValueTable()
{
    // Each item set and each tick would emit cellChanged and run ValueTable_Changed, which sets a
    // trace's visibility and renews limit lines and markers. The block lasts to the end of the
    // method, so it covers the statistics and latest values filled in below as well.
    const QSignalBlocker quiet(valueTable);
    // A heading spans the whole width. When the number of groups changes, its old row may hold a
    // value, whose columns would stay hidden under the span left there.
    valueTable->clearSpans();
    valueTable->setRowCount(m_Groups.RowCount());
    for (int group = 0; group < m_Groups.Count(); ++group) {
        const int heading = m_Groups.HeadingRow(group);
        if (heading >= 0) {
            auto *label = new QTableWidgetItem(m_Groups.Label(group));
            label->setFlags(Qt::ItemIsEnabled);
            valueTable->setItem(heading, NameColumn, label);
            valueTable->setSpan(heading, NameColumn, 1, ColumnCount);
        }
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            const int row = m_Groups.Row(group, value);
            // The table owns its items and deletes the one it held in a cell when another is set,
            // so no pointer to an item may be kept across a refill.
            auto *name = new QTableWidgetItem(ReadingsChart::TraceName(value));
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            name->setCheckState(m_Chart->TraceVisible(value, group) ? Qt::Checked : Qt::Unchecked);
            name->setData(Qt::DecorationRole, ReadingsChart::TraceColour(value));
            valueTable->setItem(row, NameColumn, name);
            for (int column = LatestColumn; column < ColumnCount; ++column)
                valueTable->setItem(row, column, readOnlyItem(NoValueText));
        }
    }
    // The new cells all read "--" until here. The statistics are worked out at once instead of
    // waiting for the timer, and the latest column goes back to what it showed: the values at the
    // cursor, or the newest ones.
    RefreshStatistics();
    if (m_Cursor->Cursor().isValid())
        Cursor_Moved(m_Cursor->Cursor());
    else
        ShowLatest();
}

// The table, and under it what its columns cover.
QWidget *ReadingsWindow::BuildTableSide()
{
    auto *side = new QWidget(this);
    // First: filling the table tells what its columns cover.
    spanLabel = new QLabel(side);
    spanLabel->setObjectName(QStringLiteral("spanLabel"));
    spanLabel->setWordWrap(true);
    BuildValueTable();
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
    // The box and the chart set each other. The circle ends because a check box emits toggled only
    // when its state changes, so the chart's answer to a click finds the box already right.
    connect(followBox, &QCheckBox::toggled, m_Chart, &ReadingsChart::SetFollowing);
    connect(m_Chart, &ReadingsChart::FollowingChanged, followBox, &QCheckBox::setChecked);
    connect(m_Chart, &ReadingsChart::VisibleSpanChanged, this, &ReadingsWindow::StatisticsDue);
    connect(m_StatisticsTimer, &QTimer::timeout, this, &ReadingsWindow::RefreshStatistics);
    connect(quietBox, &QCheckBox::toggled, this, [this](bool quiet) { m_Sampler->SetFramesLogged(!quiet); });
    // Rounded, not cut: a tenth of a second has no exact binary form, and a product just below a
    // whole number of milliseconds would lose one.
    connect(intervalSeconds, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        m_Sampler->SetInterval(std::chrono::milliseconds(std::llround(seconds * MillisecondsPerSecond)));
    });
    connect(valueTable, &QTableWidget::cellChanged, this, &ReadingsWindow::ValueTable_Changed);
    connect(scanStationsButton, &QPushButton::clicked, this, [this] {
        // Without a source of scanned stations the list is empty, which ends in the same message
        // as a scan that found none. Otherwise the addresses replace what was typed, in the form
        // "1, 3, 17", and are parsed like typed ones at the next Start.
        const std::vector<std::int32_t> found = m_ScannedStations ? m_ScannedStations() : std::vector<std::int32_t>();
        if (found.empty()) {
            ShowProblem(tr("没有扫描到的站: 请先用 工具 → 扫描总线… 找出线路上的模块"));
            return;
        }
        QStringList words;
        for (const std::int32_t station : found)
            words << QString::number(station);
        stationsEdit->setText(words.join(QStringLiteral(", ")));
    });
    connect(m_Sampler, &ReadingsSampler::Started, this, &ReadingsWindow::Sampler_Started);
    connect(m_Sampler, &ReadingsSampler::SampleTaken, this, &ReadingsWindow::Sampler_SampleTaken);
    connect(m_Sampler, &ReadingsSampler::RoundTaken, this, &ReadingsWindow::Sampler_RoundTaken);
    connect(m_Sampler, &ReadingsSampler::Stopped, this, &ReadingsWindow::Sampler_Stopped);
    connect(m_Sampler, &ReadingsSampler::PaceChanged, this, &ReadingsWindow::Sampler_PaceChanged);
}

// ---- Start and pause ----

void ReadingsWindow::SetInterval(std::chrono::milliseconds interval)
{
    // Goes through the spin box, which holds the interval to its range and to tenths of a second,
    // and whose change signal hands it to the sampler: 120 ms becomes 0.12 and is kept as 0.1 s.
    intervalSeconds->setValue(interval.count() / MillisecondsPerSecond);
}

void ReadingsWindow::SetLogFile(const QString &path, ReadingsLog::OpenMode mode)
{
    // Path and mode must be in place before the box is ticked: the tick runs LogBox_Toggled, which
    // asks for a file when the path is empty and opens the log at once while readings run.
    logPath->setText(QDir::toNativeSeparators(path));
    m_LogMode = mode;
    logBox->setChecked(true);
}

void ReadingsWindow::Start()
{
    if (Running())
        return;
    // Whatever can refuse the start comes first, the stations and then the log. Each leaves its
    // own message, and nothing of the window's state for the run has changed when it returns.
    const std::optional<std::vector<std::int32_t>> stations = StationsToRead();
    if (!stations)
        return;
    if (logBox->isChecked() && !OpenLog())
        return;
    ShowProblem({});
    m_PortLost = false;
    m_Stations = *stations;
    // Limit lines show for the first station before its first sample.
    if (!m_Groups.At(0).Station) {
        m_Limits->SetStation(m_Stations.front());
        UpdateGroupStations();
    }
    m_KeepingUp = true;
    m_Sampler->SetStations(m_Stations);
    // The sampler is told everything again at each start, so it does not depend on the controls
    // having been changed since the window was built.
    m_Sampler->SetInterval(std::chrono::milliseconds(std::llround(intervalSeconds->value() * MillisecondsPerSecond)));
    m_Sampler->SetFramesLogged(!quietBox->isChecked());
    m_Sampler->Start();
    UpdateButtons();
    UpdateStatus();
}

void ReadingsWindow::Pause()
{
    // Asked before the sampler stops, as afterwards it no longer runs. Closing the window and
    // opening a saved log come here too, and while nothing is being read they must not add a gap.
    if (Running())
        NoteGap();
    m_Sampler->Stop();
    // A round cut short is shown as far as it came.
    ShowRound();
    m_Log.Close();
    UpdateButtons();
    UpdateStatus();
}

// The list typed in 站地址, or else the station in the form's 地址.
std::optional<std::vector<std::int32_t>> ReadingsWindow::StationsToRead()
{
    if (!stationsEdit->text().trimmed().isEmpty()) {
        QString error;
        const auto stations = ReadingsSampler::ParseStations(stationsEdit->text(), &error);
        // A typed list that cannot be parsed stops the start. It does not fall back to the form's
        // station, which would read another module than the one asked for.
        if (!stations)
            ShowProblem(error);
        return stations;
    }
    const std::optional<std::int32_t> station = m_StationSource ? m_StationSource() : std::nullopt;
    if (!station || !ValuePolicy::IsAddressable(*station)) {
        ShowProblem(tr("地址无效: 站地址须是 0 到 %1 的整数").arg(ValuePolicy::HighestStation));
        return std::nullopt;
    }
    return std::vector<std::int32_t>{*station};
}

bool ReadingsWindow::Running() const
{
    return m_Sampler->Running();
}

void ReadingsWindow::closeEvent(QCloseEvent *event)
{
    // A closed window is by default only hidden, and its sampler would go on reading the line and
    // writing the log.
    Pause();
    event->accept();
}

// ---- A saved log ----

bool ReadingsWindow::OpenSavedLog(const QString &path)
{
    Pause();
    // Set before the rows are read: GroupFor and TakeSample then leave the table alone, and
    // FillValueTable below builds it once for all the groups found.
    m_ReadOnly = true;
    ShowReadOnly(path);
    // Following would move the time axis with every row read.
    m_Chart->SetFollowing(false);
    // The rows take the same way as live samples from TakeSample on. What Sampler_SampleTaken does
    // besides is left out: they are not written to a log again, and SampleShown is not emitted for
    // them.
    const ReadingsLogReader::Result result = SavedLogLoader::Load(
        this, path, [this](const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber) {
            TakeSample(sample, hardwareNumber);
        });
    m_Chart->ReleaseSpareRoom();
    SavedLogLoader::ReturnFreedMemory();
    // The statistics are over the span shown: the whole log, first.
    m_Chart->ShowAll();
    FillValueTable();
    // The line holds one message, so the order is a ranking: a cancelled read is reported as such
    // even if it also counts as failed, and an incomplete last row is mentioned only when nothing
    // else went wrong.
    if (result.Cancelled)
        ShowProblem(tr("读取已取消: 只显示了记录的前 %1 行").arg(result.Rows));
    else if (!result.Ok)
        ShowProblem(result.Error);
    else if (result.IncompleteLastRow)
        ShowProblem(tr("记录的最后一行不完整 (仍在写入, 或写入时中断), 未显示"));
    UpdateStatus();
    // Called off, what was read stays shown, and the window says how much.
    return result.Ok || result.Cancelled;
}

// Nothing here reads the line or writes a file: what is left are the chart,
// the table and the picture.
void ReadingsWindow::ShowReadOnly(const QString &path)
{
    setWindowTitle(tr("采集记录 %1").arg(QDir::toNativeSeparators(path)));
    for (QWidget *control : std::initializer_list<QWidget *>{
             intervalSeconds, startButton, pauseButton, clearButton, followBox, quietBox, logBox, logPath,
             chooseLogButton, stationsEdit, scanStationsButton})
        control->parentWidget()->hide();
    // The loop above hid this row too, since the start button and others share it with the export
    // button. It is shown again, and then its direct children, the interval's label among them,
    // are hidden except for the export button.
    exportButton->parentWidget()->show();
    for (QWidget *control : exportButton->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        control->setVisible(control == exportButton);
}

// ---- The sampler's results ----

void ReadingsWindow::Sampler_Started(std::optional<std::int32_t>)
{
    UpdateStatus();
}

// Each station's values go to the log, the table and the form at once; the
// chart, the statistics and the status line change once for the round of
// stations.
void ReadingsWindow::Sampler_SampleTaken(const ReadingsSample &sample)
{
    // Undone by ShowRound, which Sampler_RoundTaken, Pause and Sampler_Stopped call. A new way to
    // end a round has to call it too, or the samples go on waiting for their redraw.
    m_Chart->HoldSampleRedraws();
    WriteLog(sample);
    TakeSample(sample, m_Sampler->HardwareNumberOf(sample.Station));
    emit SampleShown(sample);
}

void ReadingsWindow::Sampler_RoundTaken()
{
    ShowRound();
    UpdateStatus();
}

void ReadingsWindow::ShowRound()
{
    m_Chart->ReleaseSampleRedraws();
    StatisticsDue();
}

void ReadingsWindow::TakeSample(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber)
{
    ++m_SampleCount;
    const int group = GroupFor(sample, hardwareNumber);
    ReadingsChart::SampleValues values;
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        values[value] = sample.Degrees(value);
    // No point is given for a sample whose time is not valid. Such a sample is still counted,
    // shown as the newest and noted for the limits, but it stays out of the history and so out of
    // the statistics.
    const std::optional<std::uint64_t> point = m_Chart->AddSample(sample.Time, values, group);
    // Fetched only after GroupFor, which may add a group. The history must get the sample after
    // the chart has it, because it asks the chart at which time the point is drawn.
    StationGroups::Group &g = m_Groups.At(group);
    if (point)
        g.History.Add(sample, *point);
    g.Latest = sample;
    m_Limits->Note(sample);
    // A log read back fills its table once, at the end; the cursor's values
    // stay while the mouse is over the chart.
    if (!m_ReadOnly && !m_Cursor->Cursor().isValid())
        ShowLatest(group);
}

// A station (or module) not seen before gets its traces and rows.
int ReadingsWindow::GroupFor(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber)
{
    // Asked before the call below, which can give the waiting first group its station. With the
    // first station nothing is added, yet the names and headings change; a second station adds a
    // group; any later sample of a known one returns early.
    const bool firstTaken = !m_Groups.At(0).Station;
    const auto [group, added] = m_Groups.GroupFor(sample.Station, hardwareNumber);
    if (!added && !firstTaken)
        return group;
    // The chart gets its group first: naming it and filling its rows both address the chart by
    // this number.
    if (added)
        m_Chart->AddGroup();
    UpdateGroupStations();
    if (!m_ReadOnly)
        FillValueTable();
    return group;
}

// The chart's groups named, and the limits found by each group's station.
void ReadingsWindow::UpdateGroupStations()
{
    std::vector<std::int32_t> stations;
    for (int group = 0; group < m_Groups.Count(); ++group) {
        // A group without a sample yet stands for the station the limits were last given, by Start
        // or by the limits dialog. The list is in group order, so the place in it is the group's
        // number.
        stations.push_back(m_Groups.At(group).Station.value_or(m_Limits->Station()));
        m_Chart->SetGroupName(group, m_Groups.Label(group));
    }
    m_Limits->SetStations(stations);
}

void ReadingsWindow::Sampler_Stopped(RequestError reason)
{
    ShowRound();
    NoteGap();
    m_Log.Close();
    // A search that took the port explains the stop whatever else happened. m_PortLost only
    // chooses between a port lost and a port closed, and it is cleared here and in Start so that
    // it never explains a later stop.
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
    // When opening fails, m_LogMode stays as chosen, so another try at the same file still
    // replaces it if that was agreed.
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
    if (m_Log.Write(sample, m_Sampler->HardwareNumberOf(sample.Station), &error, &m_Limits->Limits()))
        return;
    // The readings go on; the log does not pretend to.
    m_Log.Close();
    // A tick left on would make the next Start open the failed log again.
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
        // Still empty means that the choice was called off. Taking the tick away runs this method
        // again with false, which only closes the log.
        if (logPath->text().isEmpty()) {
            logBox->setChecked(false);
            return;
        }
    }
    // While paused nothing is opened, as Start does that. The log may be open already, because
    // ChooseLog_Click above opens the chosen file during readings.
    if (Running() && !m_Log.IsOpen() && !OpenLog())
        logBox->setChecked(false);
}

void ReadingsWindow::ChooseLog_Click()
{
    // The dialog's own question about overwriting is turned off: it could not offer to append,
    // which the question below does.
    const QString path = QFileDialog::getSaveFileName(this, tr("选择记录文件"), logPath->text(),
                                                      tr("CSV 文件 (*.csv);;所有文件 (*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    ReadingsLog::OpenMode mode = ReadingsLog::OpenMode::Append;
    // The size is 0 for a file that does not exist as well as for an empty one. Neither has
    // anything to lose, so no question is asked.
    if (QFileInfo(path).size() > 0) {
        QMessageBox question(QMessageBox::Question, Title(),
                             tr("文件 %1 已存在。\n追加到其后, 还是覆盖它 (原有内容将丢失)?")
                                 .arg(QDir::toNativeSeparators(path)),
                             QMessageBox::Cancel, this);
        QPushButton *append = question.addButton(tr("追加"), QMessageBox::AcceptRole);
        QPushButton *replace = question.addButton(tr("覆盖"), QMessageBox::DestructiveRole);
        question.setDefaultButton(append);
        question.exec();
        // Cancel, the Escape key and closing the box all end here, with the former path, mode and
        // open log untouched.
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

// 当前 is each group's newest sample again.
void ReadingsWindow::ShowLatest()
{
    valueTable->horizontalHeaderItem(LatestColumn)->setText(tr("当前"));
    for (int group = 0; group < m_Groups.Count(); ++group)
        ShowLatest(group);
    ShowSpan();
}

void ReadingsWindow::ShowLatest(int group)
{
    // Starts from "--" for each value, which is what remains for a group without a sample and for
    // a value that is neither measured nor an open sensor. The crossings start empty too, so the
    // colours of an earlier sample go.
    std::array<QString, ReadingsSample::ValueCount> texts;
    texts.fill(NoValueText);
    ReadingsLimits::Crossings crossings{};
    if (const std::optional<ReadingsSample> &sample = m_Groups.At(group).Latest) {
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            if (sample->States[value] == ReadingsSample::ValueState::OpenSensor)
                texts[value] = OpenSensorText();
            else if (sample->States[value] == ReadingsSample::ValueState::Measured)
                texts[value] = sample->DegreesText(value);
        }
        crossings = m_Limits->Limits().Check(*sample);
    }
    ShowValues(group, texts, crossings);
}

void ReadingsWindow::ShowValues(int group, const std::array<QString, ReadingsSample::ValueCount> &texts,
                                const ReadingsLimits::Crossings &crossings)
{
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        // The group's rows must have been made by FillValueTable, as a cell never set has no item.
        // Changing an item here emits cellChanged, which ValueTable_Changed ignores for this
        // column.
        QTableWidgetItem *item = valueTable->item(m_Groups.Row(group, value), LatestColumn);
        item->setText(texts[value]);
        const QColor ground = ChartLimits::CrossingColour(crossings[value]);
        // An empty brush takes away the colour of a value that is back within its limits.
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
    for (int group = 0; group < m_Groups.Count(); ++group) {
        const ReadingsChart::SampleValues values = m_Chart->ValuesAt(time, group);
        const std::int32_t station = m_Groups.At(group).Station.value_or(m_Limits->Station());
        std::array<QString, ReadingsSample::ValueCount> texts;
        ReadingsLimits::Crossings crossings{};
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            // An open sensor reads "--" here and not 错误 as in the newest sample: the chart keeps
            // only measured values and cannot tell why one is missing.
            texts[value] = ReadingsChart::ValueText(values[value]);
            if (values[value])
                crossings[value] = m_Limits->Limits().Check(
                    {station, value}, static_cast<std::int16_t>(std::lround(*values[value] * TenthsPerDegree)));
        }
        ShowValues(group, texts, crossings);
    }
    valueTable->horizontalHeaderItem(LatestColumn)->setText(tr("光标处"));
    spanLabel->setText(tr("光标处: %1").arg(m_Cursor->TimeText(time)));
}

void ReadingsWindow::ShowMarkers()
{
    markerPanel->Show(*m_Cursor, *m_Chart, m_Groups);
}

// What the columns cover: the newest sample, and the span the chart shows.
void ReadingsWindow::ShowSpan()
{
    const auto [first, last] = m_Chart->VisibleSpan();
    // The date is shown only when the span crosses midnight: from 23:50 to 00:10 the times alone
    // would seem to run backwards.
    const QString format = first.date() == last.date() ? SpanFormat : QStringLiteral("yyyy-MM-dd ") + SpanFormat;
    spanLabel->setText(tr("当前: 最新采样; 最小/最大/平均: 图中所示 %1 – %2")
                           .arg(first.toString(format), last.toString(format)));
}

// Not restarted by later changes: while the chart follows, its span moves
// with every sample, and the figures must still come.
void ReadingsWindow::StatisticsDue()
{
    // With changes at 0, 100 and 200 ms the figures come once, at about 250 ms. Restarted each
    // time, the timer would never run out at a sample every 100 ms.
    if (!m_StatisticsTimer->isActive())
        m_StatisticsTimer->start();
}

void ReadingsWindow::RefreshStatistics()
{
    // While the mouse is over the chart the label belongs to Cursor_Moved, which shows the
    // cursor's time there.
    if (!m_Cursor->Cursor().isValid())
        ShowSpan();
    // New samples can fall between the markers, so their panel is renewed along with the
    // statistics.
    if (m_Cursor->Marker(0) || m_Cursor->Marker(1))
        ShowMarkers();
    const auto [first, last] = m_Chart->VisibleSpan();
    for (int group = 0; group < m_Groups.Count(); ++group) {
        const ReadingsHistory::SpanStatistics statistics = m_Groups.At(group).History.Over(first, last);
        for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
            const ReadingsHistory::Statistics &s = statistics[value];
            // Without a measured value the statistics are all zero, which would read as a
            // temperature of 0.0, so the count decides.
            const bool any = s.Count > 0;
            const int row = m_Groups.Row(group, value);
            valueTable->item(row, MinimumColumn)->setText(any ? degreesText(s.MinimumTenths) : NoValueText);
            valueTable->item(row, MaximumColumn)->setText(any ? degreesText(s.MaximumTenths) : NoValueText);
            valueTable->item(row, MeanColumn)->setText(any ? degreesText(s.MeanTenths) : NoValueText);
        }
    }
}

void ReadingsWindow::ValueTable_Changed(int row, int column)
{
    const auto [group, value] = m_Groups.Locate(row);
    // cellChanged comes for every cell that changes, also when a sample renews the latest values.
    // Only the name column carries a tick, and a heading's row has no value, which Locate tells by
    // a negative number.
    if (column != NameColumn || value < 0)
        return;
    m_Chart->SetTraceVisible(value, valueTable->item(row, column)->checkState() == Qt::Checked, group);
    m_Limits->UpdateLines();
    ShowMarkers();
}

void ReadingsWindow::Clear_Click()
{
    if (m_SampleCount > 0 &&
        !Confirmed(tr("清除图表、统计和超限计数? 已采集的 %1 个采样将从窗口中消失 (记录文件不受影响)。")
                       .arg(m_SampleCount)))
        return;
    // The chart and m_Groups go back to one group together, before the names and the table are
    // made anew from both. Readings under way go on, and the next sample claims the first group.
    m_Chart->SetGroupCount(1);
    m_Groups.Reset();
    m_Limits->ResetCounts();
    m_Cursor->ClearMarkers();
    m_SampleCount = 0;
    UpdateGroupStations();
    FillValueTable();
    UpdateStatus();
}

bool ReadingsWindow::Confirmed(const QString &question)
{
    // When set, this answers in place of the box, and no dialog is opened.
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
    QString error;
    // The path's ending decides the format. A CSV holds samples and needs no picture size, so it
    // is saved without the size dialog.
    if (ChartExport::FormatOf(path) == ChartExport::Format::Csv) {
        if (!ChartExport::SaveCsv(m_Groups, *m_Chart, m_Limits->Limits(), path, &error))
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
    // Kept once accepted, so the next export in this window offers the same size; a cancelled
    // dialog leaves the former one.
    m_ExportSize = size.Size();
    QString error;
    if (!ChartExport::SavePicture(*m_Chart, ExportSources(), path, m_ExportSize, &error))
        ShowProblem(error);
}

ChartExport::Sources ReadingsWindow::ExportSources() const
{
    ChartExport::Sources sources;
    for (int group = 0; group < m_Groups.Count(); ++group) {
        const StationGroups::Group &g = m_Groups.At(group);
        // In group order, one entry for each group. A group that has no sample yet is given the
        // limits' station, as in UpdateGroupStations.
        sources.push_back({g.Station.value_or(m_Limits->Station()), g.HardwareNumber});
    }
    return sources;
}

// The limits of the station whose row is chosen in the table; before any
// sample, of the station the readings will start with.
void ReadingsWindow::Limits_Click()
{
    const int row = valueTable->currentRow();
    // No row chosen gives -1 and stands for the first group. A heading's row also leads to its
    // group, as only the first half of the answer is used.
    const int group = row >= 0 ? m_Groups.Locate(row).first : 0;
    std::optional<std::int32_t> station = m_Groups.At(group).Station;
    // The form's address counts only while nothing runs. During readings it may have been edited
    // since, and the station that Start gave the limits is used until the first sample is in.
    if (!station && !Running() && m_StationSource)
        station = m_StationSource();
    const std::int32_t chosen = station.value_or(m_Limits->Station());
    LimitsDialog dialog(m_Limits->Limits(), chosen, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!m_Groups.At(0).Station) {
        m_Limits->SetStation(chosen);
        UpdateGroupStations();
    }
    SetLimits(dialog.Limits());
}

void ReadingsWindow::SetLimits(const ReadingsLimits &limits)
{
    m_Limits->SetLimits(limits);
    SaveSettings();
    // The colours in the table were decided by the former limits. Whichever values the column
    // shows, at the cursor or newest, are checked again.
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
    // Given to the limits directly and not through SetLimits, which would save at once what has
    // just been read.
    m_Limits->SetLimits(limits);
}

void ReadingsWindow::SaveSettings() const
{
    if (!m_SettingsSource)
        return;
    // Made for this one use: the settings object is destroyed on return, and QSettings writes what
    // is pending when it is destroyed. A source that is set must return an object, as it is used
    // unchecked.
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
    // Noted before the buttons change, since disabling the one with the focus moves the focus
    // away. It is given on only after the opposite button is enabled, because a disabled one
    // cannot take it.
    const bool hadFocus = startButton->hasFocus() || pauseButton->hasFocus();
    pauseButton->setEnabled(running);
    startButton->setEnabled(!running);
    if (hadFocus)
        (running ? pauseButton : startButton)->setFocus();
}

void ReadingsWindow::UpdateStatus()
{
    QStringList parts;
    if (!m_ReadOnly)
        parts << (Running() ? tr("采集中") : tr("已暂停"));
    // Several stations are only counted. A single one is named with its hardware number if known,
    // and before its first sample it is named from the list Start was given, which is never empty
    // while readings run. One station reads, for example, 采集中 · 站地址 3 · 采样 12 个.
    if (m_Groups.Count() > 1) {
        parts << tr("%1 个站").arg(m_Groups.Count());
    } else if (const StationGroups::Group &only = m_Groups.At(0); only.Station) {
        parts << tr("站地址 %1").arg(*only.Station);
        if (only.HardwareNumber)
            parts << tr("硬件编号 %1").arg(*only.HardwareNumber);
    } else if (Running()) {
        parts << tr("站地址 %1").arg(m_Stations.front());
    }
    parts << tr("采样 %1 个").arg(m_SampleCount);
    if (m_Log.IsOpen())
        parts << tr("记录到 %1").arg(QDir::toNativeSeparators(m_Log.FileName()));
    if (const QString limits = m_Limits->Summary(); !limits.isEmpty())
        parts << limits;
    if (Running() && !m_KeepingUp)
        parts << tr("线路跟不上所设间隔: 采样一个接一个进行, 间隔以线路所需为准");
    statusLabel->setText(parts.join(QStringLiteral(" · ")));
}
