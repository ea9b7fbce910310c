#pragma once

#include "readingssample.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>

// The continuous readings as CSV, one row a sample, each row handed to the
// system before the next sample is asked for, so that a killed process loses
// at most the sample in flight and the file stays valid CSV.
class ReadingsLog
{
public:
    enum class OpenMode {
        Append,  // a log of ours is continued; a new file gets the header
        Replace, // whatever the file held is gone (the user agreed)
    };

    // time,station,hardware_number,CH1,...,CH10,CJ,status
    static QString HeaderRow();
    static QString Row(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber);
    static QString TimeText(const QDateTime &time);

    // False with a sentence for the user: the file cannot be opened or
    // written, or is no log of ours and would be mixed with one.
    bool Open(const QString &path, OpenMode mode, QString *error);
    bool Write(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber, QString *error);
    void Close();
    bool IsOpen() const { return m_File.isOpen(); }
    QString FileName() const { return m_File.fileName(); }

private:
    bool PrepareAppend(QString *error);
    qint64 EndOfLastWholeLine();
    bool WriteLine(const QString &line, QString *error);
    QString FailureText(const QString &what) const;

    QFile m_File;
};
