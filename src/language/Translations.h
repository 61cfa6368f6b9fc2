#pragma once

#include <QCoreApplication>
#include <QString>

namespace velmora {

// A text of the program written in Chinese (the window program's own words, also printed by the
// command-line tools), in the language of the translations installed: the window program
// installs none and shows it as it stands; a tool speaking English shows its English form.
// context names the translation's group (the class or file the text belongs to).
inline QString trChinese(const char *context, const char *text) { return QCoreApplication::translate(context, text); }

namespace translations {

// The languages the command-line tools speak. Their texts are written in English (tr()) or, where
// the window program shares them, in Chinese (trChinese()); the translation files give each the
// other language.
enum class Language { English, Chinese };

// The language a locale name asks for ("zh_CN.UTF-8", "zh_TW", "en_US.UTF-8", "C"): Chinese for
// "zh" and "zh_..." (any region, encoding or variant), English for every other name and none.
Language languageOfLocaleName(const QString &name);

// The language of the environment as a Unix program reads it: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty decides.
Language languageOfEnvironment(const QString &lcAll, const QString &lcMessages, const QString &lang);

// The tools' language here: on Linux and other Unix systems but macOS from the environment
// (languageOfEnvironment), elsewhere from the same variables when one is set, otherwise from the
// system's first language of the user interface (QLocale::system()).
Language toolLanguage();

// The file name of the tools' translations into language ("velmora_zh_CN.qm", "velmora_en.qm").
QString translationFileName(Language language);

// The folders the translations are looked for in, first found first: "translations" beside the
// executable (the build folder, a copy on Windows), then "../share/velmora/translations" from
// it (the installed package). Needs the application object.
QStringList translationFolders();

// Installs the tools' translations into language for the rest of the program (needs the
// application object). False when the file is found nowhere: the texts then stay as written.
bool installToolTranslations(Language language);

}  // namespace translations
}  // namespace velmora
