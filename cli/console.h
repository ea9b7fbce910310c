#pragma once

#include "outputtable.h"

#include <QString>

// Standard output for results, standard error for sentences: a script pipes
// the one and logs the other.
namespace Console {

void Print(const OutputTable &table, OutputTable::Format format);
// "htx7520-cli: sentence" on standard error.
void Tell(const QString &sentence);
// Progress belongs on a terminal only: a log of standard error keeps the
// sentences without a line per station.
bool ErrorIsTerminal();
// One line of progress, written over the last; Finish ends it.
void Progress(const QString &text);
void FinishProgress();

} // namespace Console
