/*
 * Prints each logged frame as one flushed line, and nothing unless verbose is on.
 */
#include "framelog.h"

#include "framecodec.h"

#include <cstdio>

void FrameLog::Write(const QString &direction, const ByteArray &bytes, const QString &note) const
{
    if (!m_verbose)
        return;
    QString line = QStringLiteral("htx7520-sim: %1 %2").arg(direction, Module1::GetHEXString(bytes));
    // Without bytes, the space the format leaves after the direction already separates the note.
    if (!note.isEmpty())
        line += (bytes.empty() ? QString() : QStringLiteral(" ")) + note;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
