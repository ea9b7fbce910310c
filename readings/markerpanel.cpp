/*
 * Shows what the chart reads at markers A and B and what happened between them. Show drives it
 * all: FillRows makes the table fit the chart's groups, then ShowValues fills the values and the
 * difference from the chart, and ShowStatistics the minimum, maximum and mean from each group's
 * history. The three share one row numbering, group by group and trace by trace within it.
 * FillRows must come first, since SetCell writes into items that already exist.
 */
#include "markerpanel.h"

#include "chartcursor.h"
#include "readingschart.h"
#include "valuepolicy.h"
#include "readingshistory.h"
#include "stationgroups.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double TenthsPerDegree = ValuePolicy::TenthsPerDegree;
constexpr int SecondsDecimals = 3;
constexpr double MsPerSecond = 1000.0;
constexpr int A = 0;
constexpr int B = 1;

// The history's statistics are in tenths, while the chart's values go to ValueText as they are;
// this brings the former to degrees and passes an absent value on.
std::optional<double> degrees(std::optional<double> tenths)
{
    return tenths ? std::optional<double>(*tenths / TenthsPerDegree) : std::nullopt;
}

} // namespace

MarkerPanel::MarkerPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("markerPanel"));
    timesLabel = new QLabel(this);
    timesLabel->setObjectName(QStringLiteral("markerTimes"));
    timesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    clearMarkersButton = new QPushButton(tr("清除标记"), this);
    clearMarkersButton->setObjectName(QStringLiteral("clearMarkersButton"));
    markerTable = new QTableWidget(0, ColumnCount, this);
    markerTable->setObjectName(QStringLiteral("markerTable"));
    markerTable->setHorizontalHeaderLabels(
        {tr("通道"), QStringLiteral("A"), QStringLiteral("B"), tr("B−A"), tr("最小 (A–B)"), tr("最大 (A–B)"), tr("平均 (A–B)")});
    markerTable->verticalHeader()->hide();
    markerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    markerTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto *top = new QHBoxLayout;
    top->addWidget(timesLabel, 1);
    top->addWidget(clearMarkersButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(markerTable);
    // The panel does not clear the markers itself: it passes the click on as a signal and changes
    // when Show is called again.
    connect(clearMarkersButton, &QPushButton::clicked, this, &MarkerPanel::ClearMarkersClicked);
    setVisible(false);
}

// Row group * TraceCount + trace; names follow the groups' names.
void MarkerPanel::FillRows(const ReadingsChart &chart)
{
    const int rows = chart.GroupCount() * ReadingsChart::TraceCount;
    // Items are built only when the number of rows changes and are otherwise reused, with just
    // their text replaced.
    if (markerTable->rowCount() != rows) {
        markerTable->setRowCount(rows);
        for (int row = 0; row < rows; ++row) {
            for (int column = NameColumn; column < ColumnCount; ++column) {
                auto *item = new QTableWidgetItem;
                item->setTextAlignment(column == NameColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                            : Qt::AlignRight | Qt::AlignVCenter);
                markerTable->setItem(row, column, item);
            }
        }
    }
    // The names are written on each call, because a label can change while the number of rows
    // stays the same.
    for (int row = 0; row < rows; ++row)
        SetCell(row, NameColumn, chart.TraceLabel(row % ReadingsChart::TraceCount, row / ReadingsChart::TraceCount));
}

void MarkerPanel::Show(const ChartCursor &cursor, const ReadingsChart &chart, const StationGroups &groups)
{
    FillRows(chart);
    const std::optional<QDateTime> a = cursor.Marker(A);
    const std::optional<QDateTime> b = cursor.Marker(B);
    // One marker is enough to show the panel; the columns that need both stay blank until the
    // second is set.
    setVisible(a || b);
    QStringList times;
    if (a)
        times << tr("A %1").arg(cursor.TimeText(*a));
    if (b)
        times << tr("B %1").arg(cursor.TimeText(*b));
    // The sign tells the order: with A at 12:00:00 and B at 12:00:02.5 it reads 2.500, the other
    // way round -2.500.
    if (a && b)
        times << tr("B−A %1 秒").arg(QString::number(a->msecsTo(*b) / MsPerSecond, 'f', SecondsDecimals));
    timesLabel->setText(times.join(QStringLiteral("   ")));
    ShowValues(cursor, chart);
    ShowStatistics(cursor, groups);
}

void MarkerPanel::ShowValues(const ChartCursor &cursor, const ReadingsChart &chart)
{
    const std::optional<QDateTime> a = cursor.Marker(A);
    const std::optional<QDateTime> b = cursor.Marker(B);
    for (int group = 0; group < chart.GroupCount(); ++group) {
        const ReadingsChart::SampleValues atA = a ? chart.ValuesAt(*a, group) : ReadingsChart::SampleValues{};
        const ReadingsChart::SampleValues atB = b ? chart.ValuesAt(*b, group) : ReadingsChart::SampleValues{};
        for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace) {
            const int row = group * ReadingsChart::TraceCount + trace;
            // A hidden trace keeps its row, so the row numbering does not depend on what is
            // visible. Its cells are still filled.
            markerTable->setRowHidden(row, !chart.TraceVisible(trace, group));
            const auto &valueA = atA[trace];
            const auto &valueB = atB[trace];
            // Two kinds of nothing: a marker not set leaves the cell blank, while a marker set
            // where the trace has no value shows ValueText's text for an absent one.
            SetCell(row, AColumn, a ? ReadingsChart::ValueText(valueA) : QString());
            SetCell(row, BColumn, b ? ReadingsChart::ValueText(valueB) : QString());
            const bool both = valueA && valueB;
            // B minus A whatever their order in time: 21.5 at A and 20.0 at B give -1.5. If either
            // value is missing there is no difference.
            SetCell(row, DifferenceColumn,
                    a && b ? ReadingsChart::ValueText(both ? std::optional<double>(*valueB - *valueA) : std::nullopt)
                           : QString());
        }
    }
}

void MarkerPanel::ShowStatistics(const ChartCursor &cursor, const StationGroups &groups)
{
    const bool both = cursor.BothMarkers();
    // Groups and table rows come from different objects; the smaller count keeps SetCell from
    // reaching a row that is not there.
    const int shown = std::min(groups.Count(), markerTable->rowCount() / ReadingsChart::TraceCount);
    for (int group = 0; group < shown; ++group) {
        ReadingsHistory::SpanStatistics statistics{};
        if (both) {
            const QDateTime a = *cursor.Marker(A);
            const QDateTime b = *cursor.Marker(B);
            // B may be set earlier than A, so the two are put in time order for the span; the
            // statistics are the same either way round.
            statistics = groups.At(group).History.Over(std::min(a, b), std::max(a, b));
        }
        for (int trace = 0; trace < ReadingsChart::TraceCount; ++trace) {
            const int row = group * ReadingsChart::TraceCount + trace;
            const ReadingsHistory::Statistics &s = statistics[trace];
            // A span without samples of this trace has a count of zero, and its figures must then
            // be shown as absent, not as 0 degrees.
            const bool any = both && s.Count > 0;
            const auto text = [&](double tenths) {
                return both ? ReadingsChart::ValueText(any ? degrees(tenths) : std::nullopt) : QString();
            };
            SetCell(row, MinimumColumn, text(s.MinimumTenths));
            SetCell(row, MaximumColumn, text(s.MaximumTenths));
            SetCell(row, MeanColumn, text(s.MeanTenths));
        }
    }
}

void MarkerPanel::SetCell(int row, int column, const QString &text)
{
    // Precondition: FillRows has made an item for this cell, as the pointer is used without a
    // test.
    markerTable->item(row, column)->setText(text);
}
