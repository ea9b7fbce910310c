/*
 * Joins the HTML builder to the page layout: WriteDocument() gets Title() and Html(), and its
 * result is returned.
 */
#include "calibrationpdf.h"
#include "calibrationpdfdocument.h"

bool CalibrationPdf::Write(const QString &path, const CalibrationRun::Outcome &outcome,
                           const CalibrationSettings &settings, const CalibrationWitness &witness, QString *error)
{
    return WriteDocument(path, Title(), Html(outcome, settings, witness), error);
}
