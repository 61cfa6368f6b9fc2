#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>

namespace velmora {

struct ReportDocument;

// Qt's PDF writer gives each glyph the lowest character that the font draws with it. CJK fonts
// draw many ideographs with the glyph of a radical (页 and ⻚, 金 and ⾦), so the text copied from
// or searched in the file would hold radicals. This puts back, in the files' ToUnicode maps, the
// ideograph that doc prints wherever a radical (U+2E80 to U+2FDF) shares its glyph in one of the
// fonts. Each entry keeps its length, so the file's offsets stay valid.
void fixPdfText(QByteArray &pdf, const ReportDocument &doc, const QList<QFont> &fonts);

}  // namespace velmora
