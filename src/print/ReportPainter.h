#pragma once

#include "ReportDocument.h"

#include <QFont>
#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

namespace velmora {

// The font printouts are set in: the CJK font (Noto Sans CJK SC), so that Chinese prints with
// Chinese glyph shapes and is embedded in PDF files.
QFont reportFont(qreal pointSize, bool bold = false);

// The page layout a printout wants: A4 with 15 mm margins, landscape when its table is wider than
// a portrait page.
QPageLayout reportPageLayout(const ReportDocument &doc);

// Paints doc on device, whose page layout is already set: the title, the inputs and the notes on
// the first page, the headings at the top of every page, the rows, the totals after the last
// row, and on every page the footer "打印日期: yyyy-MM-dd HH:mm" and "第 N 页 共 M 页". A table wider
// than the page wraps its cells; a row taller than a page is cut at the page's end. Returns the
// number of pages painted (0 when the device cannot be painted on).
int paintReport(const ReportDocument &doc, QPagedPaintDevice *device);

// Writes doc as a PDF file at path, replacing it only once the whole file is written, with its
// fonts embedded and its text extractable as the characters printed. Returns an empty text, or
// why it failed (in Chinese).
QString writeReportPdf(const ReportDocument &doc, const QString &path);

}  // namespace velmora
