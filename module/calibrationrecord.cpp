/*
 * Turns a calibration outcome into CSV rows and appends them to a file. Rows() formats one line
 * for each channel through the static text helpers, which the printed document uses too, and
 * Write() passes the lines to m_File one by one. An optional without a value becomes an empty
 * string in these helpers, so a gap in the measurement stays a gap in the record.
 */
#include "calibrationrecord.h"

#include "configurationfield.h"
#include "isotime.h"
#include "valuepolicy.h"

#include <QCoreApplication>

namespace {

using State = CalibrationChannel::State;
using Kind = ConfigurationField::Kind;

const QString Separator = QStringLiteral(",");
constexpr int OffsetDecimals = 1;

QString timeText(const std::optional<StableReading> &reading)
{
    return reading ? IsoTime::Text(reading->Time, IsoTime::Precision::Seconds) : QString();
}

QString spreadText(const std::optional<StableReading> &reading)
{
    return CalibrationRecord::Degrees(reading ? std::optional<double>(reading->Spread) : std::nullopt, OffsetDecimals);
}

QString meanText(const std::optional<StableReading> &reading)
{
    return CalibrationRecord::Degrees(reading ? std::optional<double>(reading->Mean) : std::nullopt);
}

} // namespace

// Names and order have to match the 24 cells built in Rows(); nothing else ties the two together.
QString CalibrationRecord::HeaderRow()
{
    return QStringLiteral("hardware_number,station,channel,input_type,reference,as_found_mean,as_found_spread,"
                          "as_found_error,offset_before,offset_after,offset_written,as_left_mean,as_left_spread,"
                          "as_left_error,tolerance,result,started,as_found_time,as_left_time,samples,band,"
                          "technician,reference_instrument,reason");
}

// A status other than Passed and NotWritten reads as fail, that of a channel still under way
// included.
QString CalibrationRecord::ResultName(const CalibrationChannel &channel)
{
    switch (channel.Status) {
    case State::Passed: return QStringLiteral("pass");
    case State::NotWritten: return QStringLiteral("measured");
    default: return QStringLiteral("fail");
    }
}

// QString::number() ignores the locale, so the decimal mark stays a point. A missing value gives
// an empty string, distinct from a known zero, "0.00".
QString CalibrationRecord::Degrees(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QString();
}

QString CalibrationRecord::OffsetDegrees(std::optional<std::int32_t> tenths)
{
    if (!tenths)
        return {};
    return Degrees(static_cast<double>(*tenths) / ValuePolicy::TenthsPerDegree, OffsetDecimals);
}

// The field is built for channel 1 whatever channel the code came from.
QString CalibrationRecord::InputTypeText(std::optional<std::int32_t> code)
{
    return code ? ConfigurationField(Kind::InputType, 1).ValueText(*code) : QString();
}

// What belongs to the whole run, such as station, tolerance and start time, is repeated in each
// row, so that a row can be read alone in a file holding several runs.
QStringList CalibrationRecord::Rows(const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
                                    const CalibrationWitness &witness)
{
    QStringList rows;
    for (const CalibrationChannel &c : outcome.Channels) {
        const QStringList cells{
            outcome.HardwareNumber ? QString::number(*outcome.HardwareNumber) : QString(),
            QString::number(outcome.Station),
            QString::number(c.Channel),
            InputTypeText(c.InputType),
            Degrees(c.Reference),
            meanText(c.AsFound),
            spreadText(c.AsFound),
            Degrees(c.AsFoundError()),
            OffsetDegrees(c.OffsetBefore),
            OffsetDegrees(c.OffsetAfter),
            c.OffsetWritten ? QStringLiteral("yes") : QStringLiteral("no"),
            meanText(c.AsLeft),
            spreadText(c.AsLeft),
            Degrees(c.AsLeftError()),
            Degrees(settings.Tolerance),
            ResultName(c),
            IsoTime::Text(outcome.Started, IsoTime::Precision::Seconds),
            timeText(c.AsFound),
            timeText(c.AsLeft),
            QString::number(settings.Samples),
            Degrees(settings.Band),
            witness.Technician,
            witness.Instrument,
            c.Reason,
        };
        // Field() is applied to the single cell before the join: a comma in a name or a reason
        // would otherwise shift the columns after it.
        QStringList quoted;
        for (const QString &cell : cells)
            quoted << CsvRowFile::Field(cell);
        rows << quoted.join(Separator);
    }
    return rows;
}

CalibrationRecord::CalibrationRecord()
    : m_File(HeaderRow(), QCoreApplication::translate("CalibrationRecord", "校准记录"))
{
}

// Stops at the first row that fails and closes the file on that way out too. Rows handed over
// before it are not taken back here.
bool CalibrationRecord::Write(const QString &path, const CalibrationRun::Outcome &outcome,
                              const CalibrationSettings &settings, const CalibrationWitness &witness, QString *error)
{
    if (!m_File.Open(path, CsvRowFile::OpenMode::Append, error))
        return false;
    for (const QString &row : Rows(outcome, settings, witness)) {
        if (!m_File.WriteRow(row, error)) {
            m_File.Close();
            return false;
        }
    }
    m_File.Close();
    return true;
}
