/*
 * Repairs the text of a finished PDF held in memory: it finds printed ideographs whose glyph a
 * font also uses for a radical, and overwrites the radical's code with the ideograph's in the
 * ToUnicode maps. fixPdfText collects the printed characters, has replacements turn them into a
 * radical-to-ideograph table, and passes that table to fixMap for one map after another. The bytes
 * are edited in place and their number stays the same.
 */
#include "PdfTextFix.h"

#include "ReportDocument.h"

#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

namespace velmora {
namespace {

constexpr char32_t kRadicalsFirst = 0x2E80;
constexpr char32_t kRadicalsLast = 0x2FDF;

bool isRadical(char32_t c) { return c >= kRadicalsFirst && c <= kRadicalsLast; }

// The characters of the Basic Multilingual Plane that doc prints, radicals left out.
QSet<char16_t> printedCharacters(const ReportDocument &doc)
{
    QSet<char16_t> chars;
    // Surrogates are left out because the codes rewritten later are single four-digit ones.
    // Characters below U+2E80 are left out too, which keeps Latin letters and digits from the
    // glyph lookup.
    const auto add = [&chars](const QString &text) {
        for (QChar c : text)
            if (!c.isSurrogate() && !isRadical(c.unicode()) && c.unicode() >= 0x2E80)
                chars.insert(c.unicode());
    };
    add(doc.title);
    add(doc.inputsLine());
    add(doc.totalsLine());
    for (const QString &s : doc.notes)
        add(s);
    for (const QString &s : doc.headings)
        add(s);
    for (const QStringList &row : doc.rows)
        for (const QString &s : row)
            add(s);
    // The footer's words.
    add(QStringLiteral("打印日期第页共"));
    return chars;
}

// Radical -> the printed ideograph drawn with the same glyph, over the fonts given.
QHash<quint16, quint16> replacements(const QSet<char16_t> &printed, const QList<QFont> &fonts)
{
    QHash<quint16, quint16> result;
    for (const QFont &font : fonts) {
        const QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid())
            continue;
        // Built anew for each font, since a glyph number has meaning within one font only. If two
        // printed characters share a glyph, the one inserted last stays.
        QHash<quint32, quint16> ideographOfGlyph;
        for (char16_t c : printed) {
            const QList<quint32> g = raw.glyphIndexesForString(QString(QChar(c)));
            // Glyph 0 stands for a missing character. Without this test, a character the font
            // lacks would seem to share its glyph with the radicals the font lacks.
            if (g.size() == 1 && g[0] != 0)
                ideographOfGlyph.insert(g[0], c);
        }
        // If 金 (U+91D1) is printed and the font draws ⾦ (U+2FA6) with the same glyph, the result
        // gains 2FA6 -> 91D1. A later font that finds another ideograph for the same radical
        // replaces the entry.
        for (char32_t r = kRadicalsFirst; r <= kRadicalsLast; ++r) {
            const QList<quint32> g = raw.glyphIndexesForString(QString(QChar(char16_t(r))));
            if (g.size() != 1 || g[0] == 0)
                continue;
            const auto it = ideographOfGlyph.constFind(g[0]);
            if (it != ideographOfGlyph.constEnd())
                result.insert(quint16(r), it.value());
        }
    }
    return result;
}

// Rewrites the destination codes of one ToUnicode map in place.
void fixMap(char *map, qsizetype length, const QHash<quint16, quint16> &swap)
{
    // Exactly four digits between the brackets, so longer destinations such as surrogate pairs
    // don't match and stay as they are.
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]{4})>"));
    enum class Section { None, Range, Char } section = Section::None;
    qsizetype lineStart = 0;
    while (lineStart < length) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < length && map[lineEnd] != '\n')
            ++lineEnd;
        const QByteArray line(map + lineStart, lineEnd - lineStart);
        if (line.endsWith("beginbfrange"))
            section = Section::Range;
        else if (line.endsWith("beginbfchar"))
            section = Section::Char;
        else if (line.startsWith("endbf"))
            section = Section::None;
        else if (section != Section::None) {
            // Sources first (two codes in a range, one for a character), then destinations.
            const int sources = section == Section::Range ? 2 : 1;
            // In the range line "<0003> <0003> <2FA6>" the first two codes are sources and are
            // passed over; the third is looked up and becomes <91D1>.
            int n = 0;
            auto it = hex.globalMatch(QString::fromLatin1(line));
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                if (n++ < sources)
                    continue;
                const quint16 code = quint16(m.captured(1).toUInt(nullptr, 16));
                const auto found = swap.constFind(code);
                if (found == swap.constEnd())
                    continue;
                const QByteArray replacement = QByteArray::number(found.value(), 16).toUpper().rightJustified(4, '0');
                // Latin-1 gives one character per byte, so the match's position is also the byte
                // offset within the line. Four digits overwrite four, with no terminator.
                memcpy(map + lineStart + m.capturedStart(1), replacement.constData(), 4);
            }
        }
        lineStart = lineEnd + 1;
    }
}

}  // namespace

void fixPdfText(QByteArray &pdf, const ReportDocument &doc, const QList<QFont> &fonts)
{
    const QHash<quint16, quint16> swap = replacements(printedCharacters(doc), fonts);
    if (swap.isEmpty())
        return;
    // Qt writes each ToUnicode map uncompressed between "begincmap" and "endcmap".
    qsizetype from = 0;
    while ((from = pdf.indexOf("/CMapName /Adobe-Identity-UCS", from)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", from);
        if (end < 0)
            break;
        fixMap(pdf.data() + from, end - from, swap);
        // The next search starts where this map ended, so the loop moves forward through the file.
        from = end;
    }
}

}  // namespace velmora
