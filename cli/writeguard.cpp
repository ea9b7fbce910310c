/*
 * Decides before anything is sent whether writes from the command line may go, and returns the
 * sentence that refuses them or an empty string. Refusal looks at the values first, then at how
 * far the write reaches, then at the rate, and stops at the first objection. ReachRefusal can also
 * be asked alone by a caller that has no values yet.
 */
#include "writeguard.h"

#include "valuepolicy.h"

#include <QCoreApplication>

#include <algorithm>

namespace WriteGuard {

namespace {

// One setting that changes how the module is reached is enough to put the whole set of writes
// under the stricter rules; an empty set is not under them.
bool changesReach(const std::vector<Write> &writes)
{
    return std::any_of(writes.begin(), writes.end(), [](const Write &w) { return ValuePolicy::ChangesReach(w.Field); });
}

QString valueRefusal(const std::vector<Write> &writes)
{
    // The first invalid value refuses the whole set, so no part of it is written.
    for (const Write &write : writes) {
        if (!ValuePolicy::IsValid(write.Field, write.Value))
            return QCoreApplication::translate("WriteGuard", "%1.").arg(ValuePolicy::Refusal(write.Field, write.Value));
    }
    return {};
}

QString rateRefusal(const Invocation &invocation, const std::vector<Write> &writes)
{
    for (const Write &write : writes) {
        // --force lifts this check alone. A rate outside the module's own values has been refused
        // by valueRefusal before, with or without it.
        if (write.Field.Type() == ValuePolicy::Kind::BaudRate && !ValuePolicy::PcCanUseRate(write.Value)
            && !invocation.Forced)
            return QCoreApplication::translate("WriteGuard", "%1: after its next restart the module is out of the PC's "
                                                             "reach. Add --force to write it all the same.")
                .arg(ValuePolicy::UnusableRateWarning(write.Value));
    }
    return {};
}

} // namespace

// Station 0 reaches every module: a new station address or line settings
// there go to all of them, and all take them at their next restart.
QString ReachRefusal(const Invocation &invocation, bool changesReach, const QString &command)
{
    // The checks below split on this: at station 0 the option asked for is --all-modules, at a
    // single station it is --confirm. "set baud" at station 5 needs --confirm; at station 0 it
    // needs --all-modules and no --confirm, while "set offset" needs neither.
    const bool everyModule = ValuePolicy::ReachesEveryModule(invocation.Line.Station);
    // The option is refused where it has no effect, so it cannot sit unnoticed in a script that
    // later writes to station 0.
    if (invocation.AllModules && !(everyModule && changesReach))
        return QCoreApplication::translate("WriteGuard", "%1: --all-modules goes only with --station 0 and a new station "
                                                         "address or line settings.")
            .arg(command);
    if (changesReach && everyModule && !invocation.AllModules)
        return QCoreApplication::translate("WriteGuard", "%1 at station 0 reaches every module on the line: each would take it "
                                                         "and answer only at it after its next restart. Add --all-modules to "
                                                         "write it to every module, or name the module's own station.")
            .arg(command);
    if (changesReach && !everyModule && !invocation.Confirmed)
        return QCoreApplication::translate("WriteGuard", "%1 needs --confirm: after its next restart the module answers only at "
                                                         "the new station address and line settings, so a script must then use "
                                                         "them too.")
            .arg(command);
    return {};
}

QString Refusal(const Invocation &invocation, const std::vector<Write> &writes, const QString &command)
{
    // The order decides which sentence the user sees when several apply: there is no use in asking
    // for --confirm or --force for a value that cannot be written anyway.
    QString refusal = valueRefusal(writes);
    if (refusal.isEmpty())
        refusal = ReachRefusal(invocation, changesReach(writes), command);
    if (refusal.isEmpty())
        refusal = rateRefusal(invocation, writes);
    return refusal;
}

} // namespace WriteGuard
