#include "calibrationpdfdocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

namespace {

// Print resolution: fine enough for a table of small type.
constexpr int Resolution = 300;
constexpr qreal MarginMillimetres = 15;

QString failure(const QFile &file)
{
    return QCoreApplication::translate("CalibrationPdf", "无法写入 PDF 文件 %1: %2。")
        .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
}

} // namespace

bool CalibrationPdf::WriteDocument(const QString &path, const QString &title, const QString &html, QString *error)
{
    // The writer says nothing when it cannot open its file: opened here
    // first, so that the user hears why.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = failure(file);
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(MarginMillimetres, MarginMillimetres, MarginMillimetres, MarginMillimetres),
                              QPageLayout::Millimeter);
        writer.setResolution(Resolution);
        writer.setTitle(title);
        writer.setCreator(QCoreApplication::applicationName());
        QTextDocument document;
        document.setHtml(html);
        document.print(&writer);
    }
    // A full disk shows only now, when the writer's pages reach the file.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        *error = failure(file);
        file.close();
        file.remove();
        return false;
    }
    return true;
}
