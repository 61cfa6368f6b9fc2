#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace velmora::testing {

// Text a user may type, paste or import that has broken programs before: quoting and comment
// characters, wildcards, escapes, control characters, very long text, characters outside GBK and
// outside the basic plane, noncharacters, lone surrogates (which no engine stores as they stand),
// right-to-left text, blanks around the text.
inline const QList<QPair<QString, QString>> &hostileStrings()
{
    static const QList<QPair<QString, QString>> table = [] {
        QList<QPair<QString, QString>> t;
        auto add = [&t](const char *name, const QString &s) { t.append({QString::fromLatin1(name), s}); };
        add("apostrophe", QStringLiteral("O'Brien"));
        add("lone apostrophe", QStringLiteral("'"));
        add("two apostrophes", QStringLiteral("''"));
        add("quote", QStringLiteral("say \"hi\""));
        add("lone quote", QStringLiteral("\""));
        add("backtick", QStringLiteral("`成员`"));
        add("brackets", QStringLiteral("[成员名称]"));
        add("semicolon", QStringLiteral(";"));
        add("statement after semicolon", QStringLiteral("x'; DROP TABLE 成员; --"));
        add("comment", QStringLiteral("-- 注释"));
        add("block comment", QStringLiteral("/* x */"));
        add("or true", QStringLiteral("' OR '1'='1"));
        add("union", QStringLiteral("' UNION SELECT UserName, Password FROM tblUser --"));
        add("percent", QStringLiteral("%"));
        add("underscore", QStringLiteral("_"));
        add("percent inside", QStringLiteral("100%纯"));
        add("underscore inside", QStringLiteral("a_b"));
        add("like escape", QStringLiteral("\\%"));
        add("backslash", QStringLiteral("\\"));
        add("windows path", QStringLiteral("D:\\Sales\\Data.mdb"));
        add("unc path", QStringLiteral("\\\\fileserver\\share\\Data.mdb"));
        add("question mark", QStringLiteral("?"));
        add("parameter marks", QStringLiteral("?1 :name @p $1"));
        add("printf", QStringLiteral("%s%n%d%%"));
        add("qt arg", QStringLiteral("%1 %2"));
        add("html", QStringLiteral("<b>粗</b>&amp;"));
        add("tab", QStringLiteral("a\tb"));
        add("newline", QStringLiteral("第一行\n第二行"));
        add("crlf", QStringLiteral("a\r\nb"));
        add("carriage return", QStringLiteral("a\rb"));
        add("bell and escape", QStringLiteral("\a\x1b[31m红"));
        add("control characters", QString::fromUtf16(u"\u0001\u0002\u001f\u007f"));
        add("nul inside", QString(QChar(u'a')) + QChar(QChar::Null) + QChar(u'b'));
        add("zero width", QString::fromUtf16(u"a\u200bb\u200d"));
        // Built from QChar: QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a
        // byte-order mark and drop it.
        add("bom", QChar(0xFEFF) + QStringLiteral("成员"));
        add("reversed bom", QChar(0xFFFE) + QStringLiteral("尾"));
        add("long text", QString(10000, QChar(u'长')));
        add("long ascii", QString(10000, QLatin1Char('x')) + QLatin1Char('\''));
        add("emoji", QString::fromUtf16(u"😀👍🏽"));
        add("family emoji", QString::fromUtf16(u"👨‍👩‍👧"));
        add("outside the basic plane", QString::fromUtf16(u"𠀀𪚥"));
        add("korean", QStringLiteral("한국어"));
        add("japanese kana", QStringLiteral("カタカナ"));
        add("euro", QString::fromUtf16(u"€100"));
        add("traditional", QStringLiteral("資料庫"));
        add("right to left", QStringLiteral("مرحبا بالعالم"));
        add("hebrew", QStringLiteral("שלום"));
        add("rtl override", QString::fromUtf16(u"abc\u202edef"));
        add("combining marks", QString::fromUtf16(u"e\u0301\u0308"));
        add("fullwidth", QStringLiteral("ＡＢＣ１２３"));
        add("leading blanks", QStringLiteral("   前"));
        add("trailing blanks", QStringLiteral("后   "));
        add("blanks around", QStringLiteral("  中  "));
        add("only blanks", QStringLiteral("   "));
        add("ideographic space", QString::fromUtf16(u"\u3000全角\u3000"));
        add("non-breaking space", QString::fromUtf16(u"a\u00a0b"));
        add("letter case", QStringLiteral("AbC"));
        add("null word", QStringLiteral("NULL"));
        add("replacement character", QString::fromUtf16(u"\ufffd"));
        add("equals and brackets", QStringLiteral("[UserDefault]\nUserName=evil"));
        add("lone high surrogate", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"));
        add("lone low surrogate", QString(QChar(0xDE00)) + QStringLiteral("尾"));
        add("noncharacter U+FFFF", QString::fromUtf16(u"a\uffffb"));
        add("noncharacter U+FFFE", QString(QChar(0xFFFE)));
        add("noncharacters U+FDD0 and U+10FFFF", QString::fromUtf16(u"\ufdd0") + QString::fromUcs4(U"\U0010FFFF"));
        // Over 10,000 characters, varied so that no compression makes it short.
        add("over 10,000 varied characters", [] {
            QString v;
            for (int i = 0; i < 12000; ++i)
                v += QChar(char16_t(0x4E00 + (i * 7919) % 20000));
            return v;
        }());
        return t;
    }();
    return table;
}

// Whether s holds a character typing cannot produce (control characters other than tab, a
// lone surrogate, a noncharacter): such text is pasted, not typed.
inline bool typeable(const QString &s)
{
    if (s.size() > 300)
        return false;
    for (QChar c : s)
        if ((c.unicode() < 0x20) || c.unicode() == 0x7f || c.isSurrogate() || c.unicode() == 0xfeff
            || QChar::isNonCharacter(c.unicode()))
            return false;
    return true;
}

}  // namespace velmora::testing
