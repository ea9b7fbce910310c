#pragma once

#include <cstdint>

class QWidget;
class StationsHeard;

// A write to station 0 reaches every module on the line. The form's offset
// write always goes there; once more than one module has answered on this
// line the user is asked first, unless they said not to be asked again
// (kept in the per-user settings beside the form's port and rate).
namespace EveryModuleQuestion {

// Whether the write may go to the station: at once for a module's own
// station or a line where at most one module answered, else as the user
// answers.
bool Agreed(QWidget *parent, std::int32_t station, const StationsHeard &heard);

// The setting: asked unless turned off.
bool Asking();
void SetAsking(bool asking);

} // namespace EveryModuleQuestion
