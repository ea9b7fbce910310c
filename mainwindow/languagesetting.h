#pragma once

#include "language.h"

class QCoreApplication;

// The language the user chose in 帮助 → 语言, kept beside the form's port and
// rate in the per-user settings. It takes effect when the program starts.
namespace LanguageSetting {

enum class Choice { System, Chinese, English };

Choice Stored();
void Store(Choice choice);

// The window's language under the choice, the system's languages listed as
// QLocale::uiLanguages() lists them.
Language::Tongue InEffect(Choice choice, const QStringList &uiLanguages);

// The window's own texts are Chinese; for English the translation is
// installed. Returns the language the window speaks from now on.
Language::Tongue Apply(QCoreApplication *application);

// The translation that makes the window English.
inline constexpr char EnglishTranslation[] = "htx7520_en";

} // namespace LanguageSetting
