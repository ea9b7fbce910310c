#include "readingslog.h"

#include "isotime.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace {

const QChar Separator = u',';
const QByteArray LineEnd = QByteArrayLiteral("\n");

} // namespace

QString ReadingsLog::HeaderRow()
{
    QStringList cells{QStringLiteral("time"), QStringLiteral("station"), QStringLiteral("hardware_number")};
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        cells << ReadingsSample::ValueName(value);
    cells << QStringLiteral("status");
    return cells.join(Separator);
}

QString ReadingsLog::Row(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber)
{
    QStringList cells{TimeText(sample.Time), QString::number(sample.Station),
                      hardwareNumber ? QString::number(*hardwareNumber) : QString()};
    for (int value = 0; value < ReadingsSample::ValueCount; ++value)
        cells << sample.DegreesText(value);
    // The status may hold "; " but never the separator or a quote.
    cells << sample.StatusText();
    return cells.join(Separator);
}

QString ReadingsLog::TimeText(const QDateTime &time)
{
    return IsoTime::Text(time, IsoTime::Precision::Milliseconds);
}

bool ReadingsLog::Open(const QString &path, OpenMode mode, QString *error)
{
    Close();
    m_File.setFileName(path);
    // Unbuffered: each row reaches the system in one write.
    QIODevice::OpenMode flags = QIODevice::ReadWrite | QIODevice::Unbuffered;
    if (mode == OpenMode::Replace)
        flags |= QIODevice::Truncate;
    if (!m_File.open(flags)) {
        *error = FailureText(QStringLiteral("无法打开"));
        return false;
    }
    if (!PrepareAppend(error)) {
        m_File.close();
        return false;
    }
    return true;
}

// A log of ours is continued after its last whole row: a row cut short by a
// crash or a full disk is dropped rather than glued to the next one. A file
// that is not a log of ours is left as it is.
bool ReadingsLog::PrepareAppend(QString *error)
{
    if (m_File.size() == 0)
        return WriteLine(HeaderRow(), error);
    const QByteArray headerLine = m_File.readLine();
    if (headerLine.trimmed() != HeaderRow().toUtf8()) {
        *error = QStringLiteral("文件 %1 不是连续采集记录, 不能在其后追加。请另选文件。")
                     .arg(QDir::toNativeSeparators(m_File.fileName()));
        return false;
    }
    if (!headerLine.endsWith(LineEnd)) {
        // Only the header, cut before its line end.
        m_File.seek(m_File.size());
        return m_File.write(LineEnd) == LineEnd.size();
    }
    const qint64 wholeRows = EndOfLastWholeLine();
    if (wholeRows != m_File.size() && !m_File.resize(wholeRows)) {
        *error = FailureText(QStringLiteral("无法整理"));
        return false;
    }
    return m_File.seek(wholeRows);
}

// Searched from the end, a block at a time: a day's log is large.
qint64 ReadingsLog::EndOfLastWholeLine()
{
    constexpr qint64 BlockSize = 4096;
    qint64 end = m_File.size();
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - BlockSize);
        m_File.seek(start);
        const QByteArray block = m_File.read(end - start);
        const qsizetype lineEnd = block.lastIndexOf(LineEnd.front());
        if (lineEnd >= 0)
            return start + lineEnd + 1;
        end = start;
    }
    return 0;
}

bool ReadingsLog::Write(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber, QString *error)
{
    return WriteLine(Row(sample, hardwareNumber), error);
}

bool ReadingsLog::WriteLine(const QString &line, QString *error)
{
    const QByteArray bytes = line.toUtf8() + LineEnd;
    if (m_File.write(bytes) != bytes.size() || !m_File.flush()) {
        *error = FailureText(QStringLiteral("无法写入"));
        return false;
    }
    return true;
}

void ReadingsLog::Close()
{
    if (m_File.isOpen())
        m_File.close();
}

QString ReadingsLog::FailureText(const QString &what) const
{
    return QStringLiteral("%1记录文件 %2: %3")
        .arg(what, QDir::toNativeSeparators(m_File.fileName()), m_File.errorString());
}
