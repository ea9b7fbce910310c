/*
 * Decides whether a write may go out, asking the user when it would reach several modules. Agreed
 * weighs the station, the modules heard and the stored setting before showing the question. The
 * setting is read afresh on each call, so a change applies to the next write.
 */
#include "everymodulequestion.h"

#include "appinfo.h"
#include "confirmation.h"
#include "stationsheard.h"
#include "valuepolicy.h"

#include <QSettings>

namespace {

const QString ConfigGroup = QStringLiteral("Config");
const QString AskingKey = QStringLiteral("AskBeforeEveryModuleWrite");

QString questionText(std::size_t heard)
{
    return QCoreApplication::translate("EveryModuleQuestion",
                                       "偏移值写入站 0: 线路上的每个模块都会收到并保存这个偏移值。"
                                       "此线路上已有 %1 个模块应答过。\n\n确定写入所有模块吗?")
        .arg(heard);
}

} // namespace

namespace EveryModuleQuestion {

bool Agreed(QWidget *parent, std::int32_t station, const StationsHeard &heard)
{
    if (!ValuePolicy::ReachesEveryModule(station) || !heard.Several() || !Asking())
        return true;
    const ConfirmationAnswer answer =
        AskConfirmationOrStopAsking(parent, questionText(heard.Count()), AppInfo::ApplicationTitle());
    // Stored only along with a yes; after a refusal, turning the question off would let later
    // writes through unasked.
    if (answer.Agreed && answer.StopAsking)
        SetAsking(false);
    return answer.Agreed;
}

bool Asking()
{
    QSettings settings(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
    settings.beginGroup(ConfigGroup);
    // A missing key counts as true, so the question is on until turned off.
    return settings.value(AskingKey, true).toBool();
}

void SetAsking(bool asking)
{
    QSettings settings(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
    settings.beginGroup(ConfigGroup);
    settings.setValue(AskingKey, asking);
}

} // namespace EveryModuleQuestion
