#pragma once

#include "calibrationrecord.h"

#include <QString>

// The printable calibration certificate: title, the module's identity, the
// date, the technician and the reference instrument, a row a channel and a
// pass/fail summary, laid out by Qt's own PDF writer on A4. Needs a
// QGuiApplication (fonts); knows nothing of windows.
namespace CalibrationPdf {

// The document as HTML, in the language of the installed translation.
QString Html(const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
             const CalibrationWitness &witness);
// Writes the PDF, replacing the file; false with a sentence for the user.
bool Write(const QString &path, const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
           const CalibrationWitness &witness, QString *error);

} // namespace CalibrationPdf
