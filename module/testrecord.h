#pragma once

#include "configurationwriter.h"
#include "csvrowfile.h"
#include "moduleconfiguration.h"
#include "readingssample.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// One module handled on the bench: its configuration as read, its
// temperatures at that moment, and what was applied to it with each value's
// result.
struct TestRecordEntry
{
    enum class Action { Read, Apply };

    QDateTime Time;
    Action Done = Action::Read;
    std::int32_t Station = 0;
    ModuleConfiguration Configuration;
    ReadingsSample Readings;
    // Empty after a read.
    std::vector<FieldWriteResult> Applied;
};

// The bench's test record as CSV, one row a module handled, each row handed
// to the system at once, so that a batch survives a crash of the tool; one
// file serves the whole batch. A value that did not come is an empty cell.
class TestRecord
{
public:
    // time,action,station,hardware_number, each other configuration field by
    // its profile name, CH1..CH10,CJ, and "result:" and the name of each
    // field that can be written.
    static QString HeaderRow();
    static QString Row(const TestRecordEntry &entry);
    // What became of one value, as a cell: "confirmed", "refused: exception
    // 03", "no answer", "read back 12".
    static QString ResultText(const FieldWriteResult &result);

    TestRecord();

    // A record of ours is continued, a new or empty file gets the header; a
    // file that is not a record of ours is refused and left as it is. False
    // with a sentence for the user.
    bool Open(const QString &path, QString *error) { return m_File.Open(path, CsvRowFile::OpenMode::Append, error); }
    bool Write(const TestRecordEntry &entry, QString *error);
    void Close() { m_File.Close(); }
    bool IsOpen() const { return m_File.IsOpen(); }
    QString FileName() const { return m_File.FileName(); }

private:
    CsvRowFile m_File;
};
