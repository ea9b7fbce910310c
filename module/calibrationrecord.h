#pragma once

#include "calibrationrun.h"
#include "csvrowfile.h"

#include <QString>
#include <QStringList>

// Who calibrated against what: typed by the user, kept in the record.
struct CalibrationWitness
{
    QString Technician;
    QString Instrument;
};

// The calibration record as CSV, one row a channel, in the columns the
// calibration's documentation lists. Numbers are plain (a point as decimal
// mark, degrees), a value that is not known is an empty cell, and the result
// is one of pass, fail, measured, in every language. One file can keep the
// records of a whole batch: a record of ours is continued, any other file is
// left as it is.
class CalibrationRecord
{
public:
    static QString HeaderRow();
    static QStringList Rows(const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
                            const CalibrationWitness &witness);
    // "pass", "fail", "measured": what a script reads in the result column.
    static QString ResultName(const CalibrationChannel &channel);
    // Degrees as the record and the printed table show them.
    static QString Degrees(std::optional<double> value, int decimals = 2);
    static QString OffsetDegrees(std::optional<std::int32_t> tenths);
    static QString InputTypeText(std::optional<std::int32_t> code);

    CalibrationRecord();

    // Appends the run's rows to the file; false with a sentence for the user.
    bool Write(const QString &path, const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
               const CalibrationWitness &witness, QString *error);

private:
    CsvRowFile m_File;
};
