/*
 * Shows a scan of the stations on the bus: a range to ask, the modules that answered and the
 * stations whose answer was odd. StartScan checks the range, clears the tables and starts the
 * BusScanner; its Progress signal moves the bar and fills the tables, and Finished writes the
 * closing sentence and frees the controls. The tables keep no copy of the results; their row
 * counts tell ShowResult what is already on display. A double click hands a found station to the
 * function in m_StationTaker.
 */
#include "busscanwindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString Title()
{
    return BusScanWindow::tr("扫描总线");
}

const QSize InitialSize{420, 560};
constexpr int NoProgress = 0;
constexpr int OneStep = 1;
// Stretch factors of the layout: the spare height goes three parts to the found modules and one to
// the odd answers.
constexpr int TableStretch = 3;
constexpr int OddTableStretch = 1;

// Shared by both tables. ColumnCount comes last and so equals the number of columns; a new column
// belongs before it.
enum Column { StationColumn, DetailColumn, ColumnCount };

// The caller owns the item until it is put into a table, which then takes it over.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The row has to exist before its items are set, and its index is the row count from before the
// insertion.
void appendRow(QTableWidget *table, std::int32_t station, const QString &detail)
{
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, StationColumn, readOnlyItem(QString::number(station)));
    table->setItem(row, DetailColumn, readOnlyItem(detail));
}

} // namespace

// The window is a top-level one even with a parent. BuildLayout must run before UpdateButtons,
// which uses the widgets it makes.
BusScanWindow::BusScanWindow(RequestEngine *engine, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_Scanner(new BusScanner(engine, this))
{
    setObjectName(QStringLiteral("BusScanWindow"));
    setWindowTitle(Title());
    BuildLayout();
    connect(m_Scanner, &BusScanner::Progress, this, &BusScanWindow::Scanner_Progress);
    connect(m_Scanner, &BusScanner::Finished, this, &BusScanWindow::Scanner_Finished);
    UpdateButtons();
    resize(InitialSize);
}

// The scanner goes with the window; deleting it drops the stations not asked.
BusScanWindow::~BusScanWindow() = default;

// ---- Layout ----

void BusScanWindow::BuildLayout()
{
    foundTable = BuildTable("foundTable", tr("硬件编号"));
    oddTable = BuildTable("oddTable", tr("应答异常"));
    connect(foundTable, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { FoundTable_DoubleClicked(row); });
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // A range of 0 to 1 with the value 0 shows an empty bar until StartScan sets the real one.
    progressBar->setRange(NoProgress, OneStep);
    progressBar->setValue(NoProgress);
    // An empty format keeps Qt from writing a percentage on the bar while no scan is running.
    progressBar->setFormat(QString());
    cancelButton = new QPushButton(tr("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &BusScanWindow::CancelScan);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(progressBar, 1);
    progressRow->addWidget(cancelButton);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildRangeRow());
    layout->addLayout(progressRow);
    layout->addWidget(new QLabel(tr("应答的模块 (双击把站地址填入主窗口的\"地址\"):"), this));
    layout->addWidget(foundTable, TableStretch);
    layout->addWidget(new QLabel(tr("应答异常的站:"), this));
    layout->addWidget(oddTable, OddTableStretch);
    layout->addWidget(statusLabel);
}

// Both boxes cover the scanner's full range and do not limit each other, so "from" can exceed "to"
// until StartScan checks it.
QWidget *BusScanWindow::BuildRangeRow()
{
    auto *row = new QWidget(this);
    const auto spin = [row](const char *name, std::int32_t value) {
        auto *box = new QSpinBox(row);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(BusScanner::FirstStation, BusScanner::LastStation);
        box->setValue(value);
        return box;
    };
    fromBox = spin("fromBox", BusScanner::FirstStation);
    toBox = spin("toBox", BusScanner::LastStation);
    startButton = new QPushButton(tr("开始扫描"), row);
    startButton->setObjectName(QStringLiteral("startButton"));
    connect(startButton, &QPushButton::clicked, this, &BusScanWindow::StartScan);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("从站"), row));
    layout->addWidget(fromBox);
    layout->addWidget(new QLabel(tr("到站"), row));
    layout->addWidget(toBox);
    layout->addStretch(1);
    layout->addWidget(startButton);
    return row;
}

QTableWidget *BusScanWindow::BuildTable(const char *name, const QString &secondHeading)
{
    // Starts without rows, since ShowResult takes the row count as the number of results shown.
    auto *table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels({tr("站地址"), secondHeading});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

// ---- Scan ----

bool BusScanWindow::StartScan()
{
    // Keeps a second start from emptying the tables under a running scan, also when the call does
    // not come from the button.
    if (Running())
        return false;
    const std::int32_t first = fromBox->value();
    const std::int32_t last = toBox->value();
    if (first > last) {
        statusLabel->setText(tr("范围无效: 起始站 %1 大于结束站 %2。").arg(first).arg(last));
        return false;
    }
    // Both tables must be empty before the scan begins: with rows left over from the last one,
    // ShowResult would skip as many of the new results.
    foundTable->setRowCount(0);
    oddTable->setRowCount(0);
    // Set ahead of Start, together with the bar's range, so that the first progress report already
    // finds them.
    m_First = first;
    // One step for each station, both ends included: stations 5 to 8 give a range of 0 to 4.
    progressBar->setRange(NoProgress, last - first + OneStep);
    progressBar->setValue(NoProgress);
    if (!m_Scanner->Start(first, last)) {
        statusLabel->setText(tr("扫描没有开始。"));
        return false;
    }
    UpdateButtons();
    return true;
}

// Only asks the scanner to stop; the tables, the status and the buttons are brought up to date
// when Finished arrives.
void BusScanWindow::CancelScan()
{
    m_Scanner->Cancel();
}

void BusScanWindow::Scanner_Progress(std::int32_t station, int found)
{
    m_Asked = station;
    // Counts the stations before the one being asked: in a scan from 5 to 8, station 5 gives 0 and
    // station 8 gives 3. The last step is left to Scanner_Finished.
    progressBar->setValue(station - m_First);
    progressBar->setFormat(tr("正在询问站 %1").arg(station));
    statusLabel->setText(tr("正在询问站 %1, 已找到 %2 个模块…").arg(station).arg(found));
    // The modules show as they answer, not only at the end.
    ShowResult(m_Scanner->Result());
}

void BusScanWindow::Scanner_Finished(const BusScanResult &result)
{
    // Adds what came in after the last progress report, such as the answer of the last station.
    ShowResult(result);
    const int found = static_cast<int>(result.Found.size());
    QString status = tr("找到 %1 个模块").arg(found);
    if (!result.Odd.empty())
        status += tr(", %1 个站应答异常").arg(result.Odd.size());
    // The counts are worded first, and each case then closes or wraps them, so a cancelled or
    // broken scan still tells what it found.
    switch (result.Ended) {
    case RequestError::None:
        // Progress reports stop one step short of the end, so a complete scan fills the bar here.
        // After any other end the bar stays where the scan stopped.
        progressBar->setValue(progressBar->maximum());
        status += tr("。");
        break;
    case RequestError::Cancelled: status = tr("扫描已取消: ") + status + tr("。"); break;
    default:
        // The engine refuses while the port is closed or the search holds
        // the line: the scan ends at the first station not asked.
        status = m_Asked == m_First
            ? tr("扫描没有开始: %1。").arg(RequestErrorText(result.Ended))
            : tr("扫描中止 (%1): ").arg(RequestErrorText(result.Ended)) + status + tr("。");
        break;
    }
    progressBar->setFormat(QString());
    statusLabel->setText(status);
    // The controls follow Running() at this moment, so the scanner has to count as idle by the
    // time it emits Finished.
    UpdateButtons();
    // Comes last, so a listener finds the tables, the status text and the buttons in their final
    // state.
    emit ScanEnded();
}

// Rows are only ever added during a scan: what is in the tables stays.
void BusScanWindow::ShowResult(const BusScanResult &result)
{
    // The row count is the index of the first result not yet shown: with two rows and three
    // modules found, only Found[2] is added. This holds as long as the scanner appends its results
    // and the table is not sorted or trimmed.
    for (auto row = static_cast<std::size_t>(foundTable->rowCount()); row < result.Found.size(); ++row)
        appendRow(foundTable, result.Found[row].Station, QString::number(result.Found[row].HardwareNumber));
    for (auto row = static_cast<std::size_t>(oddTable->rowCount()); row < result.Odd.size(); ++row)
        appendRow(oddTable, result.Odd[row].Request.Station, result.Odd[row].ErrorText());
}

void BusScanWindow::FoundTable_DoubleClicked(int row)
{
    const QTableWidgetItem *item = foundTable->item(row, StationColumn);
    // Without a receiver for the station the double click does nothing.
    if (!item || !m_StationTaker)
        return;
    // Reads the number back from the cell, which works because appendRow writes it as plain
    // digits.
    m_StationTaker(item->text().toInt());
}

QString BusScanWindow::StatusText() const
{
    return statusLabel->text();
}

// The range and the start button are usable only while idle and the cancel button only during a
// scan, so the boxes keep showing the range being scanned.
void BusScanWindow::UpdateButtons()
{
    const bool idle = !Running();
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (QWidget *w : {static_cast<QWidget *>(fromBox), static_cast<QWidget *>(toBox),
                       static_cast<QWidget *>(startButton)})
        w->setEnabled(idle);
    cancelButton->setEnabled(!idle);
}

void BusScanWindow::closeEvent(QCloseEvent *event)
{
    // Closing a widget by default only hides it, and the scanner lives as long as the window;
    // without this the scan would go on asking stations out of sight.
    CancelScan();
    event->accept();
}
