#pragma once

// The program's exit statuses, which scripts test: each names who is to act.
namespace ExitStatus {

constexpr int Done = 0;
// The module refused a request, did not answer, or differs from a profile.
constexpr int ModuleFailed = 1;
// The work failed while it ran (a file that cannot be written any more):
// the same status, as scripts know it, as a module's failure.
constexpr int Failed = ModuleFailed;
// The arguments make no sense; nothing was sent.
constexpr int BadUsage = 2;
// The port could not be opened, or was lost.
constexpr int PortUnusable = 3;
// Ended by a signal (SIGINT, SIGTERM) after printing what was done: 128
// plus the signal's number, as a shell reports a program the signal ended.
constexpr int SignalBase = 128;

} // namespace ExitStatus
