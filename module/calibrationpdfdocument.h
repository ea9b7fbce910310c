#pragma once

#include <QString>

// The calibration record's page layout: the document's HTML laid out by Qt's
// own PDF writer on A4, landscape. Needs a QGuiApplication (fonts) and
// nothing of the module layer, so that the command line's PDF module
// carries it alone.
namespace CalibrationPdf {

// Writes the PDF, replacing the file; false with a sentence for the user.
bool WriteDocument(const QString &path, const QString &title, const QString &html, QString *error);

} // namespace CalibrationPdf
