#pragma once

#include <QFile>
#include <QString>

// A CSV file the tool appends rows to, one at a time, each handed to the
// system before the next is written, so that a killed process loses at most
// the row it had not written yet and the file stays valid CSV. Used by the
// readings log and the bench's test record; the kind names the file in
// messages ("记录文件", "测试记录").
class CsvRowFile
{
public:
    enum class OpenMode {
        Append,  // a file of ours is continued; a new or empty file gets the header
        Replace, // whatever the file held is gone (the user agreed)
    };

    CsvRowFile(QString headerRow, QString kind);

    // A cell as RFC 4180 has it: text with a separator, a quote or a line
    // break is quoted, its quotes doubled.
    static QString Field(const QString &text);

    // What ends every row, also in a file written whole.
    static QByteArray LineEnd();

    // False with a sentence for the user: the file cannot be opened or
    // written, or is no file of ours (another header) and would be mixed
    // with one; such a file is left as it is.
    bool Open(const QString &path, OpenMode mode, QString *error);
    bool WriteRow(const QString &row, QString *error);
    void Close();
    bool IsOpen() const { return m_File.isOpen(); }
    // The system's reason for the last failed write ("No space left on
    // device"), for messages in another language than the window's.
    QString LastError() const { return m_LastError; }
    QString FileName() const { return m_File.fileName(); }

private:
    bool PrepareAppend(QString *error);
    qint64 EndOfLastWholeLine();
    bool WriteLine(const QString &line, QString *error);
    bool WriteAll(const QByteArray &bytes);
    QString FailureText(const QString &sentence) const;

    QString m_HeaderRow;
    QString m_Kind;
    QFile m_File;
    QString m_LastError;
};
