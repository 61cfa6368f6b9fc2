// The command-line tools' language as the locale decides it, and the width of text on a terminal
// by which their tables are aligned.

#include "DisplayWidth.h"
#include "TestRegistry.h"
#include "Translations.h"

#include <QTest>

using namespace velmora;
using translations::Language;

// QTest runs a slot once for each row that the slot of the same name with "_data" adds, and QFETCH
// reads the row's columns by name and type. So a new case is one more newRow, and a column's name
// and type must agree in both slots.
class TstLanguage : public QObject {
    Q_OBJECT
private slots:
    void displayWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ASCII") << QStringLiteral("tblUser") << 7;
        QTest::newRow("Han characters") << QStringLiteral("渠道结构") << 8;
        // Han characters take two columns and ASCII takes one: 2 + 2 + 1 + 2 + 1 + 1 = 9, the
        // blank included.
        QTest::newRow("mixed") << QStringLiteral("会员9号 A") << 9;
        QTest::newRow("CJK punctuation and fullwidth forms") << QStringLiteral("\u3002\uFF0C\uFF21") << 6;
        QTest::newRow("ideographic space") << QStringLiteral("\u3000") << 2;
        QTest::newRow("kana and Hangul") << QStringLiteral("カナ한글") << 8;
        QTest::newRow("Latin letters with accents, Greek, Cyrillic") << QStringLiteral("éΩЖ") << 3;
        QTest::newRow("curly quotes and dashes are narrow") << QStringLiteral("“–”") << 3;
        QTest::newRow("combining accent takes no column") << QStringLiteral("e\u0301") << 1;
        QTest::newRow("zero-width space and joiner") << QStringLiteral("a\u200Bb\u200D") << 2;
        QTest::newRow("control character") << QStringLiteral("a\tb") << 2;
        // A character beyond the BMP is two UTF-16 units in a QString, so the width has to be
        // taken per code point: the pair gives 2 once, not once for each unit.
        QTest::newRow("ideograph beyond the BMP") << QStringLiteral("\U00020BB7") << 2;
        QTest::newRow("emoji beyond the BMP") << QStringLiteral("\U0001F600") << 2;
        QTest::newRow("halfwidth katakana") << QStringLiteral("\uFF76") << 1;
        // The leading consonant counts 2 and the vowel that joins it counts 0, so the syllable is
        // as wide as a precomposed one.
        QTest::newRow("Hangul syllable from jamo") << QStringLiteral("\u1100\u1161") << 2;
        // Half of a surrogate pair is no valid character, yet it still gets one column. It is
        // built from a QChar because a string literal cannot portably hold it.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << 1;
    }
    void displayWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        // The namespace is written out because this slot has the same name and would hide the
        // function.
        QCOMPARE(velmora::displayWidth(text), width);
    }

    // Columns as wide as their widest cell by display width, right-aligned where asked, no
    // blanks at a line's end, short rows allowed.
    void textTableAlignsByDisplayWidth()
    {
        // The widths are 8 (渠道结构), 4 (读入) and 5 (a.csv), with two blanks between columns. tblUser
        // is 7 wide, so 1 blank of filling, 2 between and 2 before the right-aligned 12 make the 5
        // blanks expected. The last row has two cells and ends after the second.
        const QString table = textTable({{QStringLiteral("数据表"), QStringLiteral("读入"), QStringLiteral("来源")},
                                         {QStringLiteral("tblUser"), QStringLiteral("12"), QStringLiteral("a.csv")},
                                         {QStringLiteral("渠道结构"), QStringLiteral("3")}},
                                        {false, true, false});
        QCOMPARE(table, QStringLiteral("数据表    读入  来源\n"
                                       "tblUser     12  a.csv\n"
                                       "渠道结构     3\n"));
        // No rows give an empty string, without even a line break.
        QCOMPARE(textTable({}), QString());
    }

    void languageOfLocaleName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("zh_CN.UTF-8") << "zh_CN.UTF-8" << true;
        QTest::newRow("zh_CN.GB18030") << "zh_CN.GB18030" << true;
        QTest::newRow("zh_TW") << "zh_TW" << true;
        QTest::newRow("zh") << "zh" << true;
        QTest::newRow("zh_SG.utf8@variant") << "zh_SG.utf8@variant" << true;
        QTest::newRow("zh-Hans-CN (Windows)") << "zh-Hans-CN" << true;
        QTest::newRow("C") << "C" << false;
        QTest::newRow("C.UTF-8") << "C.UTF-8" << false;
        QTest::newRow("POSIX") << "POSIX" << false;
        QTest::newRow("en_US.UTF-8") << "en_US.UTF-8" << false;
        QTest::newRow("de_DE") << "de_DE" << false;
        QTest::newRow("empty") << "" << false;
        // Beginning with "zh" is not enough: the language part has to end there, at the end of the
        // name or at a separator such as "_" or "-".
        QTest::newRow("zha (another language)") << "zha" << false;
    }
    void languageOfLocaleName()
    {
        QFETCH(QString, name);
        QFETCH(bool, chinese);
        // Compared as a bool, so the false rows say no more than "not Chinese".
        QCOMPARE(translations::languageOfLocaleName(name) == Language::Chinese, chinese);
    }

    // LC_ALL before LC_MESSAGES before LANG; an empty one counts as not set.
    void languageOfEnvironment_data()
    {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcMessages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("nothing set") << "" << "" << "" << false;
        QTest::newRow("LANG alone") << "" << "" << "zh_CN.UTF-8" << true;
        QTest::newRow("LC_MESSAGES before LANG") << "" << "C" << "zh_CN.UTF-8" << false;
        QTest::newRow("LC_MESSAGES Chinese") << "" << "zh_CN.UTF-8" << "en_US.UTF-8" << true;
        // The first variable that is set decides alone: C.UTF-8 is not passed over in favour of
        // the Chinese values after it.
        QTest::newRow("LC_ALL before both") << "C.UTF-8" << "zh_CN.UTF-8" << "zh_CN.UTF-8" << false;
        QTest::newRow("LC_ALL Chinese") << "zh_CN.UTF-8" << "C" << "C" << true;
    }
    void languageOfEnvironment()
    {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcMessages);
        QFETCH(QString, lang);
        QFETCH(bool, chinese);
        // The three values are passed in as arguments, so the result does not depend on the
        // environment the tests run in.
        QCOMPARE(translations::languageOfEnvironment(lcAll, lcMessages, lang) == Language::Chinese, chinese);
    }
};

VELMORA_TEST_CLASS(TstLanguage)
#include "tst_language.moc"
