#include "songfont.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QStringList>

namespace SongFont {

namespace {

// Debian's fonts-arphic-uming is a Song (Ming) face like SimSun; WenQuanYi
// Zen Hei is the fallback when only that one is installed.
const QStringList StandIns{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                           QStringLiteral("WenQuanYi Zen Hei")};

QStringList families()
{
    const QString song = QString::fromUtf16(Family);
    const QString translated =
        QCoreApplication::translate("SongFont", "宋体", "The window's font families, comma-separated, first choice first");
    QStringList chosen;
    for (const QString &family : translated.split(u',', Qt::SkipEmptyParts))
        chosen << family.trimmed();
    // A translation "A, B" gives A, B, 宋体; the untranslated text already is 宋体, which is not added
    // twice.
    if (!chosen.contains(song))
        chosen << song;
    return chosen;
}

} // namespace

void InstallSubstitutions()
{
    const QString song = QString::fromUtf16(Family);
    const QStringList families = QFontDatabase::families();
    const bool hasSimSun = families.contains(QStringLiteral("SimSun")) || families.contains(song);
    // Either name is enough: a font database may list the face under its English or its Chinese
    // name.
    if (hasSimSun)
        return;
    QFont::insertSubstitutions(song, StandIns);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), StandIns);
}

QFont Font(double pointSize, bool bold)
{
    QFont font;
    font.setFamilies(families());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace SongFont
