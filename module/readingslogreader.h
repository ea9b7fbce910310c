#pragma once

#include "readingssample.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// A readings log read back, as the window and the command line write it
// (ReadingsLog): rows of one or several stations, a continued log with
// another module's hardware number further down included. Rows are handed on
// one at a time, so that a day's log is never held twice. A row still being
// written (the last one, without its line end) is left out; any other row
// that is not the tool's refuses the file, with its line number and why.
class ReadingsLogReader
{
public:
    using RowSink = std::function<void(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber)>;
    // Bytes read so far of the file's size; false calls the reading off.
    using ProgressSink = std::function<bool(qint64 done, qint64 total)>;

    struct Result
    {
        bool Ok = false;
        bool Cancelled = false;
        qint64 Rows = 0;
        // A last row without its line end was left out: the log is being
        // written, or its writer stopped in the middle of a row.
        bool IncompleteLastRow = false;
        // 0, or the line that refused the file (the header is line 1).
        qint64 ErrorLine = 0;
        // A sentence for the user: which file, which line, why.
        QString Error;
    };

    static Result Read(const QString &path, const RowSink &sink, const ProgressSink &progress = {});

    // One row, without its line end; false with the reason.
    static bool ParseRow(QByteArrayView line, ReadingsSample &sample, std::optional<std::int32_t> &hardwareNumber,
                         QString *reason);
};
