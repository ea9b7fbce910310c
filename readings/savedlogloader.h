#pragma once

#include "readingslogreader.h"

class QWidget;

// Reads a saved readings log for a window, with a progress dialog that shows
// itself only when the reading takes longer than a moment, and can call it
// off.
namespace SavedLogLoader {

ReadingsLogReader::Result Load(QWidget *parent, const QString &path, const ReadingsLogReader::RowSink &sink);
// What the reading freed goes back to the system where the C library keeps
// it.
void ReturnFreedMemory();

} // namespace SavedLogLoader
