/*
 * Keeps a row of controls and the chart's value axis in step. Edits go to the chart through
 * AutoBox_Toggled and RangeEdited, and both end in ShowChartAxis, which reads the axis back, so
 * the controls show what the chart holds and not what was typed. The chart owns the range and the
 * automatic flag; its change signal and its replots lead to the same refresh.
 */
#include "chartaxisbar.h"

#include "readingschart.h"
#include "readingslimits.h"
#include "valuepolicy.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>


namespace {

// A double, so that the divisions below keep their tenths.
constexpr double TenthsPerDegree = ValuePolicy::TenthsPerDegree;
constexpr int Decimals = 1;
// What the module can report.
constexpr double Lowest = ReadingsLimits::LowestTenths / TenthsPerDegree;
constexpr double Highest = ReadingsLimits::HighestTenths / TenthsPerDegree;

} // namespace

ChartAxisBar::ChartAxisBar(ReadingsChart *chart, QWidget *parent)
    : QWidget(parent)
    , m_Chart(chart)
{
    setObjectName(QStringLiteral("chartAxisBar"));
    autoBox = new QCheckBox(tr("温度轴自动"), this);
    autoBox->setObjectName(QStringLiteral("valueAxisAutoBox"));
    lowestBox = DegreesBox("valueAxisLowest");
    highestBox = DegreesBox("valueAxisHighest");
    resetButton = new QPushButton(tr("复位视图"), this);
    resetButton->setObjectName(QStringLiteral("resetViewButton"));
    auto *hint = new QLabel(tr("Ctrl+滚轮: 缩放温度 · Shift+拖动: 框选放大 · Ctrl+单击: 放置标记"), this);
    hint->setObjectName(QStringLiteral("chartHint"));
    hint->setEnabled(false);
    // A hint, not a control: in a narrow window it takes more lines, never
    // the room of the controls.
    hint->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(autoBox);
    layout->addWidget(new QLabel(tr("从"), this));
    layout->addWidget(lowestBox);
    layout->addWidget(new QLabel(tr("到"), this));
    layout->addWidget(highestBox);
    layout->addWidget(resetButton);
    layout->addWidget(hint, 1);
    connect(autoBox, &QCheckBox::toggled, this, &ChartAxisBar::AutoBox_Toggled);
    connect(lowestBox, &QDoubleSpinBox::editingFinished, this, &ChartAxisBar::RangeEdited);
    connect(highestBox, &QDoubleSpinBox::editingFinished, this, &ChartAxisBar::RangeEdited);
    connect(resetButton, &QPushButton::clicked, chart, &ReadingsChart::ResetView);
    connect(chart, &ReadingsChart::ValueAxisChanged, this, &ChartAxisBar::ShowChartAxis);
    // While fitted, the fields show the range the data was fitted to.
    connect(chart->Plot(), &QCustomPlot::afterReplot, this, [this] {
        // The refresh sets this bar's own widgets and not the plot, so a replot does not set off
        // another one.
        if (m_Chart->ValueAxisAuto())
            ShowChartAxis();
    });
    // No signal has come yet, so the controls are filled from the chart once here.
    ShowChartAxis();
}

QDoubleSpinBox *ChartAxisBar::DegreesBox(const char *name)
{
    auto *box = new QDoubleSpinBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(Decimals);
    box->setRange(Lowest, Highest);
    box->setSuffix(QStringLiteral(" °C"));
    box->setKeyboardTracking(false);
    return box;
}

void ChartAxisBar::ShowChartAxis()
{
    const bool automatic = m_Chart->ValueAxisAuto();
    const auto [lowest, highest] = m_Chart->ValueRange();
    // The blockers must outlive the setters below. An unblocked setChecked would come back through
    // AutoBox_Toggled, and disabling a field that has the focus can emit editingFinished, which
    // would fix the range just shown as fitted.
    const QSignalBlocker blockAuto(autoBox);
    const QSignalBlocker blockLowest(lowestBox);
    const QSignalBlocker blockHighest(highestBox);
    autoBox->setChecked(automatic);
    // The box rounds to one decimal and clamps to its limits: 23.46 is shown as 23.5 while the
    // chart keeps its own value.
    lowestBox->setValue(lowest);
    highestBox->setValue(highest);
    lowestBox->setEnabled(!automatic);
    highestBox->setEnabled(!automatic);
}

// Unticking fixes the axis at the range the fields show. If both ends round to the same tenth, say
// 21.01 and 21.04 to 21.0, RangeEdited does not take them and the box goes back to the chart's
// state.
void ChartAxisBar::AutoBox_Toggled(bool automatic)
{
    if (automatic)
        m_Chart->SetValueAxisAuto();
    else
        RangeEdited();
    ShowChartAxis();
}

// A range the wrong way round is not taken: the fields show the axis again.
void ChartAxisBar::RangeEdited()
{
    // Equal ends are not taken either, as they would leave the axis without height.
    if (lowestBox->value() < highestBox->value())
        m_Chart->SetValueRange(lowestBox->value(), highestBox->value());
    ShowChartAxis();
}
