/*
 * Asks for the width and height of an exported picture in two spin boxes, which hold the only copy
 * of the values; Size reads them on demand.
 */
#include "exportsizedialog.h"

#include "chartexport.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace {

QSpinBox *pixelsBox(QWidget *parent, const char *name, int lowest, int highest, int value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The range comes first: a new spin box stops at 99 and would cut a value of 1600 down to
    // that.
    box->setRange(lowest, highest);
    box->setValue(value);
    box->setSuffix(ExportSizeDialog::tr(" 像素"));
    return box;
}

} // namespace

ExportSizeDialog::ExportSizeDialog(QSize size, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportSizeDialog"));
    setWindowTitle(tr("图片尺寸"));
    // A starting size outside the export's bounds is pulled to the nearest one, so a width of 100
    // opens as 320.
    widthBox = pixelsBox(this, "widthBox", ChartExport::SmallestSize.width(), ChartExport::LargestSize.width(),
                         size.width());
    heightBox = pixelsBox(this, "heightBox", ChartExport::SmallestSize.height(), ChartExport::LargestSize.height(),
                          size.height());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportSizeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportSizeDialog::reject);
    auto *layout = new QFormLayout(this);
    layout->addRow(tr("宽"), widthBox);
    layout->addRow(tr("高"), heightBox);
    layout->addRow(buttons);
}

QSize ExportSizeDialog::Size() const
{
    return QSize(widthBox->value(), heightBox->value());
}
