#pragma once

#include <QStringList>

class QCoreApplication;

// The languages the programs speak: Chinese, the window's own, and English,
// the command line's own. Each program carries a translation into the other.
namespace Language {

enum class Tongue { Chinese, English };

// The first of the system's languages (most preferred first, as
// QLocale::uiLanguages() lists them) that is Chinese or English; English
// when there is neither: a technician who reads neither is more likely to
// read English.
Tongue FromSystem(const QStringList &uiLanguages);

// Installs the translation :/translations/NAME.qm in the application; false
// when it cannot be loaded. The translator is the application's child.
bool Install(QCoreApplication *application, const QString &name);

// Installs Qt's own translation (dialog buttons, file dialogs) for the
// language, from Qt's translations folder or, where Qt is carried beside
// the program, its translations folder; false when there is none.
bool InstallQt(QCoreApplication *application, Tongue tongue);

} // namespace Language
