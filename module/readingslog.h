#pragma once

#include "csvrowfile.h"
#include "readingssample.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

class ReadingsLimits;

// The continuous readings as CSV, one row a sample of a station (several
// stations of a line interleave, each row naming its own), each row handed to the
// system before the next sample is asked for, so that a killed process loses
// at most the sample in flight and the file stays valid CSV.
class ReadingsLog
{
public:
    using OpenMode = CsvRowFile::OpenMode;

    ReadingsLog();

    // time,station,hardware_number,CH1,...,CH10,CJ,status; read back by
    // ReadingsLogReader.
    static QString HeaderRow();
    // With limits, the status column also names the values beyond them.
    static QString Row(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber,
                       const ReadingsLimits *limits = nullptr);
    static QString TimeText(const QDateTime &time);

    // False with a sentence for the user: the file cannot be opened or
    // written, or is no log of ours and would be mixed with one.
    bool Open(const QString &path, OpenMode mode, QString *error) { return m_File.Open(path, mode, error); }
    bool Write(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber, QString *error,
               const ReadingsLimits *limits = nullptr);
    void Close() { m_File.Close(); }
    bool IsOpen() const { return m_File.IsOpen(); }
    // The system's reason for the last failed write.
    QString LastError() const { return m_File.LastError(); }
    QString FileName() const { return m_File.FileName(); }

private:
    CsvRowFile m_File;
};
