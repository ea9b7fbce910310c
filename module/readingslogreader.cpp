/*
 * Reads a readings log line by line and passes each parsed sample to the caller's sink, so the
 * file is not held in memory. Read compares the first line with ReadingsLog's header and gives
 * each later complete line to ParseRow, which splits it and converts the cells from left to right.
 * The first bad row ends the read with an error that names its line, though the sink has already
 * had the rows before it.
 */
#include "readingslogreader.h"

#include "isotime.h"
#include "readingslog.h"
#include "valuepolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <array>
#include <limits>

namespace {

// time, station, hardware_number, the values, status.
constexpr int LeadingColumns = 3;
// With CH1 to CH10 and CJ as the values this is 3 + 11 + 1 = 15, which puts the status at index
// 14.
constexpr int ColumnCount = LeadingColumns + ReadingsSample::ValueCount + 1;
constexpr int StatusColumn = ColumnCount - 1;
constexpr int HighestHardwareNumber = std::numeric_limits<std::uint16_t>::max();
// The tool's rows are about a hundred bytes; a longer line is no row of its.
constexpr qint64 LongestLine = 4096;
// The progress is told about every this many rows: often enough for a bar
// that moves, seldom enough to cost nothing.
constexpr qint64 ProgressRows = 2048;

// Plain digits, no sign, at most five: as every number of a row is.
std::optional<int> wholeNumberOf(QByteArrayView text, int highest)
{
    // Five digits are enough for 65535, the highest hardware number, and keep value at 99999 or
    // less, so it cannot overflow before the comparison with highest. Leading zeros pass: "007"
    // gives 7.
    constexpr qsizetype MostDigits = 5;
    if (text.isEmpty() || text.size() > MostDigits)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value <= highest ? std::optional<int>(value) : std::nullopt;
}

// "12.5", "-0.3" or "12": the tenths, without a double's rounding.
std::optional<std::int16_t> tenthsOf(QByteArrayView text)
{
    // The sign is kept apart from the digits because the whole part of "-0.3" is 0 and could not
    // carry it.
    const bool negative = !text.isEmpty() && text.front() == '-';
    if (negative)
        text = text.sliced(1);
    const qsizetype point = text.indexOf('.');
    // Without a point the tenth counts as 0, so "12" gives 120. With one, exactly one digit must
    // follow: "12." and "12.50" are both refused.
    const QByteArrayView tenth = point < 0 ? QByteArrayView("0") : text.sliced(point + 1);
    constexpr int Highest = std::numeric_limits<std::int16_t>::max();
    const auto whole = wholeNumberOf(point < 0 ? text : text.first(point), Highest);
    const auto tenths = tenth.size() == 1 ? wholeNumberOf(tenth, 9) : std::nullopt;
    // The negative side reaches one further, as 16 bits do: "-3276.8" gives -32768, while "3276.8"
    // is refused.
    if (!whole || !tenths || *whole * 10 + *tenths > Highest + (negative ? 1 : 0))
        return std::nullopt;
    const int value = *whole * 10 + *tenths;
    return static_cast<std::int16_t>(negative ? -value : value);
}

// The cells of a row; false when there are not as many as the header's.
bool splitCells(QByteArrayView line, std::array<QByteArrayView, ColumnCount> &cells, int *found)
{
    int count = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype comma = line.indexOf(',', start);
        const QByteArrayView cell = comma < 0 ? line.sliced(start) : line.sliced(start, comma - start);
        // Surplus cells are counted but not stored, so the array is not overrun and the error can
        // still tell how many columns the line has. An empty line counts as one cell.
        if (count < ColumnCount)
            cells[static_cast<std::size_t>(count)] = cell;
        ++count;
        if (comma < 0)
            break;
        start = comma + 1;
    }
    *found = count;
    return count == ColumnCount;
}

bool takeValues(const std::array<QByteArrayView, ColumnCount> &cells, ReadingsSample &sample, QString *reason)
{
    for (int value = 0; value < ReadingsSample::ValueCount; ++value) {
        const QByteArrayView cell = cells[static_cast<std::size_t>(LeadingColumns + value)];
        // An empty cell is no error: the value keeps the state it had in the fresh sample and is
        // not marked Measured.
        if (cell.isEmpty())
            continue;
        const auto tenths = tenthsOf(cell);
        if (!tenths) {
            *reason = QCoreApplication::translate("ReadingsLogReader", "的 %1 值 \"%2\" 不是温度").arg(ReadingsSample::ValueName(value), QString::fromUtf8(cell));
            return false;
        }
        sample.Tenths[value] = *tenths;
        sample.States[value] = ReadingsSample::ValueState::Measured;
    }
    return true;
}

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    // The file is not opened in text mode, so a carriage return is still there and rows ending in
    // either LF or CR LF are accepted.
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

// The reason continues the sentence right after the line number, so callers pass a fragment and
// not a full sentence.
ReadingsLogReader::Result refused(const QString &path, qint64 line, const QString &reason)
{
    ReadingsLogReader::Result result;
    result.ErrorLine = line;
    result.Error = QCoreApplication::translate("ReadingsLogReader", "无法打开记录 %1: 第 %2 行%3。").arg(QDir::toNativeSeparators(path)).arg(line).arg(reason);
    return result;
}

} // namespace

bool ReadingsLogReader::ParseRow(QByteArrayView line, ReadingsSample &sample,
                                 std::optional<std::int32_t> &hardwareNumber, QString *reason)
{
    std::array<QByteArrayView, ColumnCount> cells;
    int found = 0;
    if (!splitCells(line, cells, &found)) {
        *reason = QCoreApplication::translate("ReadingsLogReader", "有 %1 列, 应有 %2 列").arg(found).arg(ColumnCount);
        return false;
    }
    // Read uses one sample for all rows. Without this reset, an empty cell would keep the
    // temperature of an earlier row; the hardware number is reset below for the same reason.
    sample = ReadingsSample();
    const auto time = IsoTime::Parse(cells[0]);
    if (!time) {
        *reason = QCoreApplication::translate("ReadingsLogReader", "的时间 \"%1\" 无效").arg(QString::fromUtf8(cells[0]));
        return false;
    }
    sample.Time = *time;
    const auto station = wholeNumberOf(cells[1], ValuePolicy::HighestStation);
    if (!station) {
        *reason = QCoreApplication::translate("ReadingsLogReader", "的站地址 \"%1\" 无效").arg(QString::fromUtf8(cells[1]));
        return false;
    }
    sample.Station = *station;
    hardwareNumber.reset();
    if (!cells[2].isEmpty()) {
        const auto number = wholeNumberOf(cells[2], HighestHardwareNumber);
        if (!number) {
            *reason = QCoreApplication::translate("ReadingsLogReader", "的硬件编号 \"%1\" 无效").arg(QString::fromUtf8(cells[2]));
            return false;
        }
        hardwareNumber = *number;
    }
    if (!takeValues(cells, sample, reason))
        return false;
    // The status is taken after the temperatures, so TakeStatusText finds the measured values
    // already marked.
    sample.TakeStatusText(QString::fromUtf8(cells[StatusColumn]));
    return true;
}

ReadingsLogReader::Result ReadingsLogReader::Read(const QString &path, const RowSink &sink,
                                                  const ProgressSink &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Result result;
        result.Error = QCoreApplication::translate("ReadingsLogReader", "无法打开记录 %1: %2。").arg(QDir::toNativeSeparators(path), file.errorString());
        return result;
    }
    const qint64 total = file.size();
    // readLine stores at most one byte less than the size it is given and ends with a zero byte,
    // so the extra byte lets a line of 4096 bytes, line feed included, fit.
    std::array<char, LongestLine + 1> buffer{};
    qint64 lineNumber = 0;
    Result result;
    ReadingsSample sample;
    std::optional<std::int32_t> hardwareNumber;
    QString reason;
    while (!file.atEnd()) {
        const qint64 length = file.readLine(buffer.data(), static_cast<qint64>(buffer.size()));
        // The failed line has not been counted yet, hence the + 1.
        if (length < 0)
            return refused(path, lineNumber + 1, QCoreApplication::translate("ReadingsLogReader", ": %1").arg(file.errorString()));
        ++lineNumber;
        const QByteArrayView line(buffer.data(), length);
        if (!line.endsWith('\n')) {
            // A last line without its line feed is not parsed: its status could be cut short and
            // the column count still be right.
            if (file.atEnd()) {
                // Being written, or cut short: what is whole is shown.
                result.IncompleteLastRow = true;
                break;
            }
            return refused(path, lineNumber, QCoreApplication::translate("ReadingsLogReader", "长于 %1 字节, 不是记录的一行").arg(LongestLine));
        }
        if (lineNumber == 1) {
            if (withoutLineEnd(line) != ReadingsLog::HeaderRow().toUtf8())
                return refused(path, lineNumber, QCoreApplication::translate("ReadingsLogReader", "不是连续采集记录的表头"));
            continue;
        }
        if (!ParseRow(withoutLineEnd(line), sample, hardwareNumber, &reason))
            return refused(path, lineNumber, reason);
        sink(sample, hardwareNumber);
        ++result.Rows;
        // The total was taken at the start, so the position can pass it if the log grows
        // meanwhile. Cancelling returns before Ok is set, and the sink keeps the rows it was
        // given.
        if (progress && result.Rows % ProgressRows == 0 && !progress(file.pos(), total)) {
            result.Cancelled = true;
            return result;
        }
    }
    // A header without its line feed counts as missing too, while a complete header with no rows
    // is a valid log.
    if (lineNumber == 0 || (lineNumber == 1 && result.IncompleteLastRow))
        return refused(path, 1, QCoreApplication::translate("ReadingsLogReader", "缺少表头: 文件是空的"));
    result.Ok = true;
    return result;
}
