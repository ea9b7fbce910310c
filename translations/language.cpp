/*
 * Chooses between the two tongues from the system's language list, and loads translations into the
 * application, the program's own from its resources and Qt's from disk. Both installers hand the
 * translator to the application as its child and report failure by returning false.
 */
#include "language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const QString ChinesePrefix = QStringLiteral("zh");
const QString EnglishPrefix = QStringLiteral("en");
const QString TranslationFolder = QStringLiteral(":/translations");
// Debian's qt6-translations-l10n names them after the locale.
const QString QtChineseTranslation = QStringLiteral("qtbase_zh_CN");
const QString QtEnglishTranslation = QStringLiteral("qtbase_en");

// "zh", "zh-CN", "zh_Hans_CN" but not "zha": the language is the part before
// the first separator.
bool isLanguage(const QString &tag, const QString &language)
{
    // "zh-CN" is cut at the hyphen and "zh_Hans_CN" at the underscore, both leaving "zh"; "zha"
    // stays whole and does not match.
    return tag.section(u'-', 0, 0).section(u'_', 0, 0).compare(language, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace Language {

Tongue FromSystem(const QStringList &uiLanguages)
{
    // List order decides: "fr-FR", "en-US", "zh-CN" gives English, as French is skipped and
    // "en-US" comes before "zh-CN".
    for (const QString &tag : uiLanguages) {
        if (isLanguage(tag, ChinesePrefix))
            return Tongue::Chinese;
        if (isLanguage(tag, EnglishPrefix))
            return Tongue::English;
    }
    return Tongue::English;
}

bool Install(QCoreApplication *application, const QString &name)
{
    auto *translator = new QTranslator(application);
    if (!translator->load(name, TranslationFolder)) {
        // Without this the failed translator would stay with its parent until the application
        // ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool InstallQt(QCoreApplication *application, Tongue tongue)
{
    const QString name = tongue == Tongue::Chinese ? QtChineseTranslation : QtEnglishTranslation;
    const QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    // The first folder that loads wins; each attempt uses a new translator.
    for (const QString &folder : folders) {
        auto *translator = new QTranslator(application);
        if (translator->load(name, folder))
            return QCoreApplication::installTranslator(translator);
        delete translator;
    }
    return false;
}

} // namespace Language
