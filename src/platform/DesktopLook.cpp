/*
 * Registers substitutes for the Chinese and Latin faces, then builds the application's 9-point
 * font, with one version for Windows and one for other systems. The serif names lead to serif
 * faces first and the sans names to sans faces. The Windows version loads the font files beside
 * the program before it asks which families exist.
 */
#include "DesktopLook.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#endif

namespace velmora::platform {

#ifdef Q_OS_WIN

namespace {

void registerBundledFonts()
{
    const QDir fonts(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts")));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttc"), QStringLiteral("*.otf"), QStringLiteral("*.ttf")},
                                               QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
}

}  // namespace

QFont desktopFont()
{
    // Has to come first: hasFamily() below finds the bundled Noto only once it is registered.
    registerBundledFonts();
    const QString noto = QStringLiteral("Noto Sans CJK SC");
    const QStringList sans{QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun"), noto};
    const QStringList serif{QStringLiteral("SimSun"), QStringLiteral("NSimSun"), noto};
    // A substitute is used only when the face asked for is missing.
    for (const char *face : {"宋体", "SimSun", "新宋体", "NSimSun"})
        QFont::insertSubstitutions(QString::fromUtf8(face), serif);
    for (const char *face : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromUtf8(face), sans);
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("Tahoma"), noto});

    // Keeps the order of preference: with YaHei missing and the other two present, the list is
    // SimSun, Noto and the font starts with SimSun.
    QStringList families;
    for (const QString &f : sans)
        if (QFontDatabase::hasFamily(f))
            families << f;
    // front() needs a list that is not empty, so with none of the three found the full list of
    // names goes in.
    if (families.isEmpty())
        families = sans;
    QFont font(families.front(), 9);
    font.setFamilies(families);
    return font;
}

QString desktopStyle() { return QStringLiteral("windows"); }

#else

QFont desktopFont()
{
    const QStringList cjkSans{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                              QStringLiteral("WenQuanYi Micro Hei")};
    const QStringList cjkSerif{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
    for (const char *face : {"宋体", "SimSun", "新宋体", "NSimSun"})
        QFont::insertSubstitutions(QString::fromUtf8(face), cjkSerif);
    for (const char *face : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromUtf8(face), cjkSans);
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans")});

    QFont font(QStringLiteral("Noto Sans CJK SC"), 9);
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    return font;
}

QString desktopStyle() { return QString(); }

#endif

}  // namespace velmora::platform
