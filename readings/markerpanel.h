#pragma once

#include <QWidget>

class ChartCursor;
class QLabel;
class QPushButton;
class QTableWidget;
class ReadingsChart;
class StationGroups;

// The two markers side by side: each trace's value at A and at B, the
// difference, and the lowest, highest and mean between them; above the
// table the markers' times and the time between them. Hidden while no
// marker is set.
class MarkerPanel : public QWidget
{
    Q_OBJECT

public:
    enum Column { NameColumn, AColumn, BColumn, DifferenceColumn, MinimumColumn, MaximumColumn, MeanColumn, ColumnCount };

    explicit MarkerPanel(QWidget *parent = nullptr);

    // A row per trace of each group of the chart; the statistics from each
    // group's own samples.
    void Show(const ChartCursor &cursor, const ReadingsChart &chart, const StationGroups &groups);

    QLabel *timesLabel = nullptr;
    QTableWidget *markerTable = nullptr;
    QPushButton *clearMarkersButton = nullptr;

signals:
    void ClearMarkersClicked();

private:
    void ShowValues(const ChartCursor &cursor, const ReadingsChart &chart);
    void ShowStatistics(const ChartCursor &cursor, const StationGroups &groups);
    void FillRows(const ReadingsChart &chart);
    void SetCell(int row, int column, const QString &text);
};
