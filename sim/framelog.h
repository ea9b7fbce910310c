#pragma once

#include "bytearray.h"

#include <QString>

// The simulator's --verbose log: one hex line per frame in and out, on
// standard error, whichever line carries the frames.
class FrameLog
{
public:
    void SetVerbose(bool verbose) { m_verbose = verbose; }
    void Write(const QString &direction, const ByteArray &bytes, const QString &note = QString()) const;

private:
    bool m_verbose = false;
};
