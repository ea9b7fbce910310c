#pragma once

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class ReadingsChart;

// The chart's value axis, set in the window: fitted to the data shown
// (自动) or a fixed range, which zooming the values on the chart also sets;
// and 复位视图, back to the fitted axis following the newest samples.
class ChartAxisBar : public QWidget
{
    Q_OBJECT

public:
    explicit ChartAxisBar(ReadingsChart *chart, QWidget *parent = nullptr);

    QCheckBox *autoBox = nullptr;
    QDoubleSpinBox *lowestBox = nullptr;
    QDoubleSpinBox *highestBox = nullptr;
    QPushButton *resetButton = nullptr;

private:
    QDoubleSpinBox *DegreesBox(const char *name);
    void ShowChartAxis();
    void AutoBox_Toggled(bool automatic);
    void RangeEdited();

    ReadingsChart *m_Chart;
};
