#pragma once

#include "readingslogreader.h"

class QWidget;

// Reads a saved readings log for a window, with a progress dialog that shows
// itself only when the reading takes longer than a moment, and can call it
// off.
namespace SavedLogLoader {

ReadingsLogReader::Result Load(QWidget *parent, const QString &path, const ReadingsLogReader::RowSink &sink);

} // namespace SavedLogLoader
