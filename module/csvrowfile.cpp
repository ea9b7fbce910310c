#include "csvrowfile.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

CsvRowFile::CsvRowFile(QString headerRow, QString kind)
    : m_HeaderRow(std::move(headerRow))
    , m_Kind(std::move(kind))
{
}

QString CsvRowFile::Field(const QString &text)
{
    static const QString needsQuotes = QStringLiteral(",\"\r\n");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return needsQuotes.contains(c); }))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray CsvRowFile::LineEnd()
{
    return QByteArrayLiteral("\n");
}

bool CsvRowFile::Open(const QString &path, OpenMode mode, QString *error)
{
    Close();
    m_File.setFileName(path);
    // Unbuffered: each row reaches the system in one write.
    QIODevice::OpenMode flags = QIODevice::ReadWrite | QIODevice::Unbuffered;
    if (mode == OpenMode::Replace)
        flags |= QIODevice::Truncate;
    if (!m_File.open(flags)) {
        *error = FailureText(QCoreApplication::translate("CsvRowFile", "无法打开%1 %2: %3。"));
        return false;
    }
    if (!PrepareAppend(error)) {
        m_File.close();
        return false;
    }
    return true;
}

// A file of ours is continued after its last whole row: a row cut short by a
// crash or a full disk is dropped rather than glued to the next one. A file
// that is not ours is left as it is.
bool CsvRowFile::PrepareAppend(QString *error)
{
    if (m_File.size() == 0)
        return WriteLine(m_HeaderRow, error);
    const QByteArray headerLine = m_File.readLine();
    if (headerLine.trimmed() != m_HeaderRow.toUtf8()) {
        *error = QCoreApplication::translate("CsvRowFile", "文件 %1 不是%2, 不能在其后追加。请另选文件。")
                     .arg(QDir::toNativeSeparators(m_File.fileName()), m_Kind);
        return false;
    }
    if (!headerLine.endsWith(LineEnd())) {
        // Only the header, cut before its line end.
        m_File.seek(m_File.size());
        return m_File.write(LineEnd()) == LineEnd().size();
    }
    const qint64 wholeRows = EndOfLastWholeLine();
    if (wholeRows != m_File.size() && !m_File.resize(wholeRows)) {
        *error = FailureText(QCoreApplication::translate("CsvRowFile", "无法整理%1 %2: %3。"));
        return false;
    }
    return m_File.seek(wholeRows);
}

// Searched from the end, a block at a time: a day's log is large.
qint64 CsvRowFile::EndOfLastWholeLine()
{
    constexpr qint64 BlockSize = 4096;
    qint64 end = m_File.size();
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - BlockSize);
        m_File.seek(start);
        const QByteArray block = m_File.read(end - start);
        const qsizetype lineEnd = block.lastIndexOf(LineEnd().front());
        if (lineEnd >= 0)
            return start + lineEnd + 1;
        end = start;
    }
    return 0;
}

bool CsvRowFile::WriteRow(const QString &row, QString *error)
{
    return WriteLine(row, error);
}

// A row goes in whole or not at all: when the disk fills in the middle of
// it, the file is cut back to the end of the row before, so that it still
// ends in a whole row and is continued cleanly.
bool CsvRowFile::WriteLine(const QString &line, QString *error)
{
    const QByteArray bytes = line.toUtf8() + LineEnd();
    const qint64 start = m_File.pos();
    if (WriteAll(bytes))
        return true;
    m_LastError = m_File.errorString();
    *error = FailureText(QCoreApplication::translate("CsvRowFile", "无法写入%1 %2: %3。"));
    m_File.resize(start);
    m_File.seek(start);
    return false;
}

// Qt reports a short write as done, without its reason; the next write of
// the rest fails with it (ENOSPC, EFBIG, EIO).
bool CsvRowFile::WriteAll(const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = m_File.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return m_File.flush();
}

void CsvRowFile::Close()
{
    if (m_File.isOpen())
        m_File.close();
}

// One sentence with the system's own reason: "无法写入连续采集记录 /x.csv:
// No space left on device。" / "Cannot write the readings log /x.csv: No
// space left on device."
QString CsvRowFile::FailureText(const QString &sentence) const
{
    return sentence.arg(m_Kind, QDir::toNativeSeparators(m_File.fileName()), m_File.errorString());
}
