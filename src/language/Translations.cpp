/*
 * Chooses between English and Chinese for the command-line tools and loads the matching
 * translation file. toolLanguage gathers locale names from the environment or the system and
 * passes them through languageOfLocaleName. installToolTranslations turns a language into a file
 * name and tries the folders in order. The folder search asks for the application's directory, so
 * the application object has to exist before it.
 */
#include "Translations.h"

#include <QDir>
#include <QLocale>
#include <QTranslator>

namespace velmora::translations {

Language languageOfLocaleName(const QString &name)
{
    const QString n = name.trimmed();
    // The third character has to be a separator, so that zh-Hans and zh.UTF-8 count as Chinese but
    // a longer word beginning with zh does not; the size test keeps at(2) in range.
    const bool chinese = n.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0
                         || (n.size() > 2 && n.startsWith(QLatin1String("zh"), Qt::CaseInsensitive)
                             && QStringLiteral("_-.@").contains(n.at(2)));
    return chinese ? Language::Chinese : Language::English;
}

Language languageOfEnvironment(const QString &lcAll, const QString &lcMessages, const QString &lang)
{
    // The first value that is not empty decides even if it is not Chinese: LC_ALL=C with
    // LANG=zh_CN.UTF-8 gives English.
    for (const QString &value : {lcAll, lcMessages, lang}) {
        if (!value.isEmpty())
            return languageOfLocaleName(value);
    }
    return Language::English;
}

Language toolLanguage()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return languageOfEnvironment(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
                                 qEnvironmentVariable("LANG"));
#else
    // A shell that names a locale (MSYS, Cygwin, a script) is followed as on Linux; otherwise the
    // language of the desk.
    const QString lcAll = qEnvironmentVariable("LC_ALL"), lcMessages = qEnvironmentVariable("LC_MESSAGES"),
                  lang = qEnvironmentVariable("LANG");
    if (!lcAll.isEmpty() || !lcMessages.isEmpty() || !lang.isEmpty())
        return languageOfEnvironment(lcAll, lcMessages, lang);
    const QStringList ui = QLocale::system().uiLanguages();
    return ui.isEmpty() ? (QLocale::system().language() == QLocale::Chinese ? Language::Chinese : Language::English)
                        : languageOfLocaleName(ui.first());
#endif
}

QString translationFileName(Language language)
{
    return language == Language::Chinese ? QStringLiteral("velmora_zh_CN.qm") : QStringLiteral("velmora_en.qm");
}

QStringList translationFolders()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    return {QDir::cleanPath(bin.filePath(QStringLiteral("translations"))),
            QDir::cleanPath(bin.filePath(QStringLiteral("../share/velmora/translations")))};
}

bool installToolTranslations(Language language)
{
    // Kept for the rest of the program: the application holds a pointer to it.
    static QTranslator translator;
    const QString file = translationFileName(language);
    for (const QString &folder : translationFolders()) {
        if (translator.load(file, folder))
            return QCoreApplication::installTranslator(&translator);
    }
    return false;
}

}  // namespace velmora::translations
