#pragma once

#include "calibrationrecord.h"

#include <QString>

// The printable calibration certificate: title, the module's identity, the
// date, the technician and the reference instrument, a row a channel and a
// pass/fail summary. The document is put together here with Qt Core alone;
// laying it out as a PDF needs Qt GUI (fonts) and lives apart
// (calibrationpdfdocument.h), so that a program can load it only when a PDF
// is asked for.
namespace CalibrationPdf {

// The document's title, in the language of the installed translation.
QString Title();
// The document as HTML, in the language of the installed translation.
QString Html(const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
             const CalibrationWitness &witness);
// Writes the PDF, replacing the file; false with a sentence for the user.
// Needs a QGuiApplication; defined in the GUI part (htx_calibrationpdf).
bool Write(const QString &path, const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
           const CalibrationWitness &witness, QString *error);

} // namespace CalibrationPdf
