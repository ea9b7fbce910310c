#pragma once

#include "configurationfield.h"
#include "invocation.h"

#include <QString>

#include <cstdint>
#include <vector>

// What a write from the command line must pass before anything is sent, as
// the value policy rules it: a value the module takes, a confirmation for a
// setting that changes how the module is reached, every module's consent
// for such a setting at station 0, and --force for a rate the PC cannot use.
namespace WriteGuard {

struct Write
{
    ConfigurationField Field;
    std::int32_t Value;
};

// The sentence refusing the writes at the invocation's station; empty when
// they may go. command names the command in the sentence ("set station").
QString Refusal(const Invocation &invocation, const std::vector<Write> &writes, const QString &command);
// The part of it that needs no values: whether writes that do or do not
// change how the module is reached may go to the invocation's station.
QString ReachRefusal(const Invocation &invocation, bool changesReach, const QString &command);

} // namespace WriteGuard
