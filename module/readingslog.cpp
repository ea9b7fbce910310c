/*
 * Builds the header and the rows of the readings log as text and hands each row to the row file
 * for writing. HeaderRow and Row must keep their columns in the same order, since
 * ReadingsLogReader finds cells by position and refuses a file whose first line differs from
 * HeaderRow.
 */
#include "readingslog.h"

#include "isotime.h"
#include "readingslimits.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Cells are joined without quoting, so none of them may contain this character.
const QChar Separator = u',';

} // namespace

ReadingsLog::ReadingsLog()
    : m_File(HeaderRow(), QCoreApplication::translate("ReadingsLog", "连续采集记录"))
{
}

QString ReadingsLog::HeaderRow()
{
    QStringList cells{QStringLiteral("time"), QStringLiteral("station"), QStringLiteral("hardware_number")};
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        cells << ReadingsSample::ValueName(value);
    cells << QStringLiteral("status");
    return cells.join(Separator);
}

QString ReadingsLog::Row(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber,
                         const ReadingsLimits *limits)
{
    // An unknown hardware number leaves its cell empty but in place, so later columns do not
    // shift.
    QStringList cells{TimeText(sample.Time), QString::number(sample.Station),
                      hardwareNumber ? QString::number(*hardwareNumber) : QString()};
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        cells << sample.DegreesText(value);
    // The status may hold "; " but never the separator or a quote.
    cells << (limits ? limits->StatusText(sample) : sample.StatusText());
    return cells.join(Separator);
}

QString ReadingsLog::TimeText(const QDateTime &time)
{
    return IsoTime::Text(time, IsoTime::Precision::Milliseconds);
}

bool ReadingsLog::Write(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber, QString *error,
                        const ReadingsLimits *limits)
{
    return m_File.WriteRow(Row(sample, hardwareNumber, limits), error);
}
