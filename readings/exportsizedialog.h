#pragma once

#include <QDialog>
#include <QSize>

class QSpinBox;

// 图片尺寸: the exported picture's width and height in pixels.
class ExportSizeDialog : public QDialog
{
    Q_OBJECT

public:
    ExportSizeDialog(QSize size, QWidget *parent = nullptr);

    QSize Size() const;

    QSpinBox *widthBox = nullptr;
    QSpinBox *heightBox = nullptr;
};
