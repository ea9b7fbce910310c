#include "markerpanel.h"

#include "chartcursor.h"
#include "readingschart.h"
#include "valuepolicy.h"
#include "readingshistory.h"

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
    markerTable = new QTableWidget(ReadingsChart::TraceCount, ColumnCount, this);
    markerTable->setObjectName(QStringLiteral("markerTable"));
    markerTable->setHorizontalHeaderLabels(
        {tr("通道"), QStringLiteral("A"), QStringLiteral("B"), tr("B−A"), tr("最小 (A–B)"), tr("最大 (A–B)"), tr("平均 (A–B)")});
    markerTable->verticalHeader()->hide();
    markerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    markerTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < ReadingsChart::TraceCount; ++row) {
        for (int column = NameColumn; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(column == NameColumn ? ReadingsChart::TraceName(row) : QString());
            item->setTextAlignment(column == NameColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignRight | Qt::AlignVCenter);
            markerTable->setItem(row, column, item);
        }
    }
    auto *top = new QHBoxLayout;
    top->addWidget(timesLabel, 1);
    top->addWidget(clearMarkersButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(markerTable);
    connect(clearMarkersButton, &QPushButton::clicked, this, &MarkerPanel::ClearMarkersClicked);
    setVisible(false);
}

void MarkerPanel::Show(const ChartCursor &cursor, const ReadingsChart &chart, const ReadingsHistory &history)
{
    const std::optional<QDateTime> a = cursor.Marker(A);
    const std::optional<QDateTime> b = cursor.Marker(B);
    setVisible(a || b);
    QStringList times;
    if (a)
        times << tr("A %1").arg(cursor.TimeText(*a));
    if (b)
        times << tr("B %1").arg(cursor.TimeText(*b));
    if (a && b)
        times << tr("B−A %1 秒").arg(QString::number(a->msecsTo(*b) / MsPerSecond, 'f', SecondsDecimals));
    timesLabel->setText(times.join(QStringLiteral("   ")));
    ShowValues(cursor, chart);
    ShowStatistics(cursor, history);
}

void MarkerPanel::ShowValues(const ChartCursor &cursor, const ReadingsChart &chart)
{
    const std::optional<QDateTime> a = cursor.Marker(A);
    const std::optional<QDateTime> b = cursor.Marker(B);
    const ReadingsChart::SampleValues atA = a ? chart.ValuesAt(*a) : ReadingsChart::SampleValues{};
    const ReadingsChart::SampleValues atB = b ? chart.ValuesAt(*b) : ReadingsChart::SampleValues{};
    for (int row = 0; row < ReadingsChart::TraceCount; ++row) {
        markerTable->setRowHidden(row, !chart.TraceVisible(row));
        const auto &valueA = atA[row];
        const auto &valueB = atB[row];
        SetCell(row, AColumn, a ? ReadingsChart::ValueText(valueA) : QString());
        SetCell(row, BColumn, b ? ReadingsChart::ValueText(valueB) : QString());
        const bool both = valueA && valueB;
        SetCell(row, DifferenceColumn, a && b ? ReadingsChart::ValueText(both ? std::optional<double>(*valueB - *valueA)
                                                                               : std::nullopt)
                                              : QString());
    }
}

void MarkerPanel::ShowStatistics(const ChartCursor &cursor, const ReadingsHistory &history)
{
    const bool both = cursor.BothMarkers();
    ReadingsHistory::SpanStatistics statistics{};
    if (both) {
        const QDateTime a = *cursor.Marker(A);
        const QDateTime b = *cursor.Marker(B);
        statistics = history.Over(std::min(a, b), std::max(a, b));
    }
    for (int row = 0; row < ReadingsChart::TraceCount; ++row) {
        const ReadingsHistory::Statistics &s = statistics[row];
        const bool any = both && s.Count > 0;
        const auto text = [&](double tenths) {
            return both ? ReadingsChart::ValueText(any ? degrees(tenths) : std::nullopt) : QString();
        };
        SetCell(row, MinimumColumn, text(s.MinimumTenths));
        SetCell(row, MaximumColumn, text(s.MaximumTenths));
        SetCell(row, MeanColumn, text(s.MeanTenths));
    }
}

void MarkerPanel::SetCell(int row, int column, const QString &text)
{
    markerTable->item(row, column)->setText(text);
}
