/*
 * Turns each read or apply of a module's configuration into one comma-separated row and hands it
 * to a file that was given the matching header. HeaderRow and Row walk the same lists in the same
 * order: the front columns, the configuration fields, the readings, then one result per field.
 * Nothing but that shared order ties a cell to its heading, so a column added to one must be added
 * to the other at the same place. Cells are joined without quoting, so no cell text may contain a
 * comma.
 */
#include "testrecord.h"

#include "modulelists.h"
#include "readingslog.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>


namespace {

using Kind = ConfigurationField::Kind;
using Status = FieldWriteResult::Status;

const QChar Separator = u',';
// Each configuration field has two columns, its value and its write result; the prefix keeps their
// headings apart.
const QString ResultPrefix = QStringLiteral("result:");
// A double, so that dividing the whole-number tenths keeps the fraction.
constexpr double TenthsPerDegree = 10.0;
constexpr int ExceptionCodeDigits = 2;
constexpr int Hexadecimal = 16;

// The configuration's own columns: the hardware number has its place at the
// front, next to the time.
std::vector<ConfigurationField> configurationColumns()
{
    std::vector<ConfigurationField> fields;
    for (const ConfigurationField &field : ConfigurationField::All())
        if (field.Type() != Kind::HardwareNumber)
            fields.push_back(field);
    return fields;
}

// What an apply can write: everything but the read-only hardware number.
const std::vector<ConfigurationField> &writableColumns()
{
    // Built on the first call and kept, so the returned reference stays valid and every row sees
    // the same columns.
    static const std::vector<ConfigurationField> fields = configurationColumns();
    return fields;
}

QString errorName(RequestError error)
{
    // Without a default case a compiler can warn when an enumerator is added and has no text here.
    switch (error) {
    case RequestError::None: return QStringLiteral("ok");
    case RequestError::PortClosed: return QStringLiteral("port closed");
    case RequestError::SearchRunning: return QStringLiteral("search running");
    case RequestError::NoAnswer: return QStringLiteral("no answer");
    case RequestError::Exception: return QStringLiteral("refused");
    case RequestError::InvalidAnswer: return QStringLiteral("invalid answer");
    case RequestError::Cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

// Values as a spreadsheet takes them: numbers plain, offsets in degrees,
// list entries by the module's names.
QString cellOf(const ConfigurationField &field, std::int32_t value)
{
    // A value outside the list is written as its plain number, so an unexpected setting still
    // shows in the record.
    const auto listEntry = [value](const auto &names) {
        return value >= 0 && value < static_cast<std::int32_t>(names.size()) ? QString::fromLatin1(names[value])
                                                                             : QString::number(value);
    };
    switch (field.Type()) {
    case Kind::StopBits: return listEntry(ModuleLists::StopBitsNames);
    case Kind::Parity: return listEntry(ModuleLists::ParityNames);
    case Kind::InputType: {
        // The value is a code, not an index into the list, so its position is looked up first; a
        // code with no entry is written as a number.
        const std::optional<int> position = ModuleLists::InputTypePosition(static_cast<std::uint8_t>(value));
        return position ? QString::fromLatin1(ModuleLists::InputTypes[*position].Name) : QString::number(value);
    }
    // Tenths to degrees with one decimal: -5 becomes "-0.5" and 20 becomes "2.0".
    case Kind::Offset: return QString::number(value / TenthsPerDegree, 'f', 1);
    default: return QString::number(value);
    }
}

// An absent value gives an empty cell rather than none, which keeps the later cells under their
// headings.
QString cellOf(const ConfigurationField &field, const ConfigurationValue &value)
{
    return value.Present() ? cellOf(field, *value.Value) : QString();
}

QString readingCell(const ReadingsSample &sample, int value)
{
    return sample.States[value] == ReadingsSample::ValueState::OpenSensor ? QStringLiteral("open")
                                                                          : sample.DegreesText(value);
}

} // namespace

QString TestRecord::HeaderRow()
{
    QStringList cells{QStringLiteral("time"), QStringLiteral("action"), QStringLiteral("station"),
                      ConfigurationField(Kind::HardwareNumber).Name()};
    for (const ConfigurationField &field : writableColumns())
        cells << field.Name();
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        cells << ReadingsSample::ValueName(value);
    for (const ConfigurationField &field : writableColumns())
        cells << ResultPrefix + field.Name();
    return cells.join(Separator);
}

QString TestRecord::Row(const TestRecordEntry &entry)
{
    const ModuleConfiguration &c = entry.Configuration;
    // Any action other than Read is written as "apply".
    QStringList cells{ReadingsLog::TimeText(entry.Time),
                      entry.Done == TestRecordEntry::Action::Read ? QStringLiteral("read") : QStringLiteral("apply"),
                      QString::number(entry.Station), cellOf({Kind::HardwareNumber}, c.HardwareNumber())};
    for (const ConfigurationField &field : writableColumns())
        cells << cellOf(field, c.At(field));
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        cells << readingCell(entry.Readings, value);
    for (const ConfigurationField &field : writableColumns()) {
        // Results are matched by field, so Applied may be in any order or incomplete: a field
        // without an entry gets an empty cell, and the first entry counts if there are two.
        const auto result = std::find_if(entry.Applied.begin(), entry.Applied.end(),
                                         [&field](const FieldWriteResult &r) { return r.Field == field; });
        cells << (result == entry.Applied.end() ? QString() : ResultText(*result));
    }
    return cells.join(Separator);
}

QString TestRecord::ResultText(const FieldWriteResult &result)
{
    const QString readBack = result.ReadBack ? cellOf(result.Field, *result.ReadBack) : QString();
    switch (result.Outcome) {
    case Status::Confirmed: return QStringLiteral("confirmed");
    case Status::Refused:
        // The code is written as two hexadecimal digits, padded with a zero: 2 gives "refused:
        // exception 02" and 10 gives "0a".
        return QStringLiteral("refused: exception %1")
            .arg(result.ExceptionCode, ExceptionCodeDigits, Hexadecimal, QLatin1Char('0'));
    case Status::NoAnswer: return QStringLiteral("no answer");
    case Status::InvalidAnswer: return QStringLiteral("invalid answer");
    case Status::ReadBackDiffers: return QStringLiteral("read back %1").arg(readBack);
    // This outcome and NotSent carry the request's error as their reason, for example "not sent:
    // port closed".
    case Status::NotConfirmed: return QStringLiteral("not confirmed: %1").arg(errorName(result.Error));
    case Status::NotSent: return QStringLiteral("not sent: %1").arg(errorName(result.Error));
    case Status::NotInConfiguration: return QStringLiteral("not in configuration");
    case Status::NotWritable: return QStringLiteral("not writable");
    }
    return {};
}

TestRecord::TestRecord()
    : m_File(HeaderRow(), QCoreApplication::translate("TestRecord", "测试记录"))
{
}

// The outcome and any error text come from the file; the entry is formatted afresh and not kept
// here.
bool TestRecord::Write(const TestRecordEntry &entry, QString *error)
{
    return m_File.WriteRow(Row(entry), error);
}
