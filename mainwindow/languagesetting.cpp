/*
 * Keeps the user's language choice in the per-user settings and turns it into the language the
 * window speaks. Stored and Store translate between the choice and its text in the settings;
 * InEffect settles the system choice from the system's language list. Apply joins these at
 * start-up and installs the translations, so it has to run before any window text is fetched with
 * tr().
 */
#include "languagesetting.h"

#include "appinfo.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>

namespace {

const QString ConfigGroup = QStringLiteral("Config");
const QString LanguageKey = QStringLiteral("Language");
const QString SystemValue = QStringLiteral("System");
const QString ChineseValue = QStringLiteral("Chinese");
const QString EnglishValue = QStringLiteral("English");

// QSettings cannot be copied; returning the unnamed object builds it directly in the caller's
// variable. Its destructor writes pending changes, so Store needs no sync().
QSettings userSettings()
{
    return QSettings(QSettings::UserScope, AppInfo::ExecutableName, AppInfo::ExecutableName);
}

} // namespace

namespace LanguageSetting {

Choice Stored()
{
    QSettings settings = userSettings();
    settings.beginGroup(ConfigGroup);
    const QString value = settings.value(LanguageKey).toString().trimmed();
    if (value.compare(ChineseValue, Qt::CaseInsensitive) == 0)
        return Choice::Chinese;
    if (value.compare(EnglishValue, Qt::CaseInsensitive) == 0)
        return Choice::English;
    // Missing or unknown: the system decides, as before there was a choice.
    return Choice::System;
}

void Store(Choice choice)
{
    QSettings settings = userSettings();
    settings.beginGroup(ConfigGroup);
    switch (choice) {
    case Choice::System: settings.setValue(LanguageKey, SystemValue); break;
    case Choice::Chinese: settings.setValue(LanguageKey, ChineseValue); break;
    case Choice::English: settings.setValue(LanguageKey, EnglishValue); break;
    }
}

Language::Tongue InEffect(Choice choice, const QStringList &uiLanguages)
{
    switch (choice) {
    case Choice::Chinese: return Language::Tongue::Chinese;
    case Choice::English: return Language::Tongue::English;
    case Choice::System: break;
    }
    return Language::FromSystem(uiLanguages);
}

Language::Tongue Apply(QCoreApplication *application)
{
    Language::Tongue tongue = InEffect(Stored(), QLocale::system().uiLanguages());
    // If the English translation cannot be installed, the window's texts remain Chinese. The
    // result then says Chinese, so that Qt's own texts are chosen to match.
    if (tongue == Language::Tongue::English && !Language::Install(application, QString::fromLatin1(EnglishTranslation)))
        tongue = Language::Tongue::Chinese;
    // Qt's texts follow, or message-box buttons and file dialogs stay English
    // in the Chinese window. Without Qt's translations they stay English.
    Language::InstallQt(application, tongue);
    return tongue;
}

} // namespace LanguageSetting
