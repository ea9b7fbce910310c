/*
 * Shows one station's limits as a table of editable texts, a row per trace, and turns them back
 * into tenths of a degree when the user confirms. OK leads to accept(), which has TakeRow read
 * each row through ParseDegrees into a working copy. The copy replaces the dialog's limits only
 * after the last row has passed; the first bad row ends the pass with its message in the label.
 */
#include "limitsdialog.h"

#include "readingschart.h"
#include "valuepolicy.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double TenthsPerDegree = ValuePolicy::TenthsPerDegree;
constexpr int Decimals = 1;
// What the module can report.
constexpr double Lowest = ReadingsLimits::LowestTenths / TenthsPerDegree;
constexpr double Highest = ReadingsLimits::HighestTenths / TenthsPerDegree;

// Written with a decimal point whatever the user's locale, which ParseDegrees tries first, so an
// untouched cell reads back as the same tenths: -55 becomes "-5.5" and then -55 again.
QString tenthsText(const std::optional<std::int16_t> &tenths)
{
    return tenths ? QString::number(*tenths / TenthsPerDegree, 'f', Decimals) : QString();
}

} // namespace

LimitsDialog::LimitsDialog(const ReadingsLimits &limits, std::int32_t station, QWidget *parent)
    : QDialog(parent)
    , m_Limits(limits)
    , m_Station(station)
{
    setObjectName(QStringLiteral("LimitsDialog"));
    setWindowTitle(tr("限值 (站地址 %1)").arg(station));
    limitTable = new QTableWidget(ReadingsChart::TraceCount, ColumnCount, this);
    limitTable->setObjectName(QStringLiteral("limitTable"));
    limitTable->setHorizontalHeaderLabels({tr("通道"), tr("下限 (°C)"), tr("上限 (°C)")});
    limitTable->verticalHeader()->hide();
    limitTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < ReadingsChart::TraceCount; ++row) {
        auto *name = new QTableWidgetItem(ReadingsChart::TraceName(row));
        name->setFlags(Qt::ItemIsEnabled);
        limitTable->setItem(row, NameColumn, name);
        const ReadingsLimits::Limit limit = limits.Get({station, row});
        // A cell without a limit still gets an item with empty text, since TakeRow reads the
        // item's text without a null check.
        limitTable->setItem(row, LowColumn, new QTableWidgetItem(tenthsText(limit.LowTenths)));
        limitTable->setItem(row, HighColumn, new QTableWidgetItem(tenthsText(limit.HighTenths)));
    }
    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("problemLabel"));
    problemLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    problemLabel->setWordWrap(true);
    auto *hint = new QLabel(tr("空白表示不设限值。超出限值的采样在表中标出、计数, 并写入记录的 status 列。"), this);
    hint->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LimitsDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(limitTable, 1);
    layout->addWidget(problemLabel);
    layout->addWidget(buttons);
}

// The outer optional tells whether the text could be read, the inner one whether it sets a limit:
// blank text gives a filled outer and an empty inner one.
std::optional<std::optional<std::int16_t>> LimitsDialog::ParseDegrees(const QString &text, QString *error)
{
    const QString trimmed = text.trimmed();
    // No limit, made in place: GCC 12 takes a copied empty optional for an
    // uninitialised one (-Wmaybe-uninitialized) in a Release build.
    if (trimmed.isEmpty())
        return std::optional<std::optional<std::int16_t>>(std::in_place);
    bool ok = false;
    double degrees = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        degrees = QLocale().toDouble(trimmed, &ok);
    // NaN would pass both comparisons, hence the finiteness test. The range test also comes before
    // the narrowing to 16 bits below.
    if (!ok || !std::isfinite(degrees) || degrees < Lowest || degrees > Highest) {
        if (error)
            *error = tr("“%1” 不是 %2 到 %3 °C 之间的温度").arg(trimmed).arg(Lowest).arg(Highest);
        return std::nullopt;
    }
    // Rounded to the nearest tenth, not cut off: "80.26" gives 802.6 and is kept as 803.
    return std::optional<std::int16_t>(static_cast<std::int16_t>(std::lround(degrees * TenthsPerDegree)));
}

void LimitsDialog::accept()
{
    ReadingsLimits limits = m_Limits;
    for (int row = 0; row < ReadingsChart::TraceCount; ++row) {
        if (!TakeRow(row, limits))
            return;
    }
    m_Limits = limits;
    QDialog::accept();
}

bool LimitsDialog::TakeRow(int row, ReadingsLimits &limits)
{
    const QString name = ReadingsChart::TraceName(row);
    QString error;
    const auto low = ParseDegrees(limitTable->item(row, LowColumn)->text(), &error);
    // The high cell is not parsed after a bad low one, so the message stays that of the low cell.
    const auto high = low ? ParseDegrees(limitTable->item(row, HighColumn)->text(), &error) : std::nullopt;
    if (!low || !high) {
        problemLabel->setText(tr("%1: %2").arg(name, error));
        return false;
    }
    if (!limits.Set({m_Station, row}, {*low, *high})) {
        problemLabel->setText(tr("%1: 下限须低于上限").arg(name));
        return false;
    }
    return true;
}
