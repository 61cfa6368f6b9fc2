/*
 * Lays out a report as a title block, a table and a totals line on numbered pages, and writes it
 * as a PDF. writeReportPdf() picks the paper's orientation, has paintReport() draw into memory,
 * corrects the text maps and then saves the bytes. paintReport() measures everything and divides
 * the rows into pages before it draws the first one. Measuring and painting must use the same
 * fonts, widths and wrap flags, or text would not fit the space reserved for it.
 */
#include "ReportPainter.h"

#include "PdfTextFix.h"
#include "Translations.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <numeric>

namespace velmora {
namespace {

constexpr qreal kTitlePoints = 14;
constexpr qreal kInputPoints = 10;
constexpr qreal kTablePoints = 9;
constexpr qreal kFooterPoints = 8;
constexpr qreal kMarginMm = 15;
constexpr qreal kPaddingMm = 1.2;
// Breaks between words where it can and inside a word where it must, so a long number cannot run
// out of its column.
constexpr int kWrapFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

// Distances in device pixels for one device.
struct Units {
    qreal dpi;
    qreal mm(qreal millimetres) const { return millimetres * dpi / 25.4; }
};

// Where the table's columns go and how high each row is, for one page width.
class TableLayout {
public:
    TableLayout(const ReportDocument &doc, QPaintDevice *device, qreal width, const Units &u)
        : doc_(doc), body_(reportFont(kTablePoints), device), head_(reportFont(kTablePoints, true), device),
          pad_(u.mm(kPaddingMm))
    {
        const int columns = int(doc.headings.size());
        // One entry per heading: the headings set the number of columns, and value() gives an
        // empty text where a row has fewer cells.
        std::vector<qreal> natural(columns, 0);
        for (int c = 0; c < columns; ++c) {
            natural[c] = head_.horizontalAdvance(doc.headings[c]);
            for (const QStringList &row : doc.rows)
                natural[c] = std::max(natural[c], body_.horizontalAdvance(row.value(c)));
            natural[c] += 2 * pad_ + 1;
        }
        widths_ = fit(natural, width);
    }

    // The width the columns want unwrapped.
    static qreal naturalWidth(const ReportDocument &doc, QPaintDevice *device, const Units &u)
    {
        // Must add up as the constructor does, padding and extra unit included, or
        // reportPageLayout() would choose the orientation for a table of another width.
        const QFontMetricsF body(reportFont(kTablePoints), device), head(reportFont(kTablePoints, true), device);
        qreal total = 0;
        for (int c = 0; c < doc.headings.size(); ++c) {
            qreal w = head.horizontalAdvance(doc.headings[c]);
            for (const QStringList &row : doc.rows)
                w = std::max(w, body.horizontalAdvance(row.value(c)));
            total += w + 2 * u.mm(kPaddingMm) + 1;
        }
        return total;
    }

    const std::vector<qreal> &widths() const { return widths_; }
    qreal padding() const { return pad_; }
    qreal headingHeight() const { return height(head_, doc_.headings); }
    qreal rowHeight(int row) const { return height(body_, doc_.rows[row]); }

private:
    // Narrow columns keep their width; the wide ones share what is left, so the widest wrap.
    static std::vector<qreal> fit(const std::vector<qreal> &natural, qreal width)
    {
        const qreal total = std::accumulate(natural.begin(), natural.end(), qreal(0));
        std::vector<qreal> w = natural;
        if (natural.empty() || total <= 0)
            return w;
        // A table with room to spare is stretched to the full width: 100 and 200 on a width of 600
        // become 200 and 400.
        if (total <= width) {
            for (qreal &x : w)
                x *= width / total;
            return w;
        }
        std::vector<int> order(natural.size());
        std::iota(order.begin(), order.end(), 0);
        // Narrowest first, so what a narrow column leaves of its share goes to the wider ones.
        // With 100, 300 and 500 on a width of 600, the shares are 200, 250 and 250, and the
        // columns get 100, 250 and 250.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return natural[a] < natural[b]; });
        qreal left = width;
        for (size_t i = 0; i < order.size(); ++i) {
            const qreal share = left / qreal(order.size() - i);
            w[order[i]] = std::min(natural[order[i]], share);
            left -= w[order[i]];
        }
        return w;
    }

    qreal height(const QFontMetricsF &fm, const QStringList &cells) const
    {
        qreal h = fm.height();
        for (size_t c = 0; c < widths_.size(); ++c) {
            const QString text = cells.value(int(c));
            if (text.isEmpty())
                continue;
            // The width is that inside the padding, at least 1 for a very narrow column; the
            // height of 1e9 leaves the wrapped text all the room it wants.
            const QRectF r = fm.boundingRect(QRectF(0, 0, std::max<qreal>(1, widths_[c] - 2 * pad_), 1e9), kWrapFlags, text);
            h = std::max(h, r.height());
        }
        return h + 2 * pad_;
    }

    const ReportDocument &doc_;
    QFontMetricsF body_;
    QFontMetricsF head_;
    qreal pad_;
    std::vector<qreal> widths_;
};

// The rows of one page.
struct Page {
    int first = 0;
    int end = 0;  // one past the last row
    bool titleBlock = false;
    bool totals = false;
};

QString footerDate(const ReportDocument &doc)
{
    const QDateTime when = doc.printed.isValid() ? doc.printed : QDateTime::currentDateTime();
    return QStringLiteral("打印日期: ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The title block: the title, the inputs, the notes. Painted when painter is given; returns its
// height either way.
qreal titleBlock(const ReportDocument &doc, QPaintDevice *device, qreal width, const Units &u, QPainter *painter)
{
    qreal y = 0;
    // Empty text takes neither height nor gap. y moves on by the same amount with and without a
    // painter, so the height measured in the first pass is the height painted in the second.
    const auto paragraph = [&](const QFont &font, const QString &text, qreal gapAfter) {
        if (text.isEmpty())
            return;
        const QFontMetricsF fm(font, device);
        const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e9), kWrapFlags, text);
        if (painter) {
            painter->setFont(font);
            painter->drawText(QRectF(0, y, width, r.height()), kWrapFlags, text);
        }
        y += r.height() + gapAfter;
    };
    paragraph(reportFont(kTitlePoints, true), doc.title, u.mm(2));
    paragraph(reportFont(kInputPoints), doc.inputsLine(), u.mm(1.5));
    for (const QString &note : doc.notes)
        paragraph(reportFont(kTablePoints), note, u.mm(1));
    return y + u.mm(2);
}

qreal totalsHeight(const ReportDocument &doc, QPaintDevice *device, qreal width, const Units &u)
{
    const QFontMetricsF fm(reportFont(kInputPoints), device);
    // The first 2 mm are the gap that paintReport() leaves above the line.
    return u.mm(2) + fm.boundingRect(QRectF(0, 0, width, 1e9), kWrapFlags, doc.totalsLine()).height();
}

// text as it fits into a cell of width and height when wrapped: whole, or cut with "…" at its
// end when it would run past the cell (a cell taller than a page is cut at the page).
QString fittedText(const QFontMetricsF &fm, const QString &text, qreal width, qreal height)
{
    const auto fits = [&](const QString &t) { return fm.boundingRect(QRectF(0, 0, width, 1e9), kWrapFlags, t).height() <= height; };
    if (text.isEmpty() || fits(text))
        return text;
    const QString mark = QStringLiteral("…");
    // Halving keeps low as a length that fits and high as one that does not, until they are
    // neighbours; 0 is taken as fitting without a test. With 8 characters of which 5 fit, mid goes
    // 4, 6, 5 and low ends at 5.
    qsizetype low = 0;  // fits with the mark
    qsizetype high = text.size();  // does not
    while (high - low > 1) {
        const qsizetype mid = (low + high) / 2;
        if (fits(text.left(mid) + mark))
            low = mid;
        else
            high = mid;
    }
    // Not inside a surrogate pair.
    if (low > 0 && text[low - 1].isHighSurrogate())
        --low;
    return text.left(low) + mark;
}

// One row of the table at y, h high: the cells' borders in the grid's pen, the heading's grey
// behind them, the text in ink.
void paintRow(QPainter &p, const TableLayout &t, const QStringList &cells, const QList<bool> &numeric, qreal y,
              qreal h, bool heading, const QPen &grid, const QColor &ink)
{
    // Expects the painter's font to be the one the row was measured with; fittedText() and
    // drawText() both use it.
    const std::vector<qreal> &w = t.widths();
    qreal x = 0;
    p.setPen(grid);
    p.setBrush(Qt::NoBrush);
    for (qreal width : w) {
        const QRectF cell(x, y, width, h);
        if (heading)
            p.fillRect(cell, QColor(0xE8, 0xE8, 0xE8));
        p.drawRect(cell);
        x += width;
    }
    // The text takes a second pass over the columns, so that no cell's background or border covers
    // its neighbour's text.
    p.setPen(ink);
    x = 0;
    const QFontMetricsF fm(p.font(), p.device());
    for (size_t c = 0; c < w.size(); ++c) {
        const QRectF cell(x, y, w[c], h);
        const Qt::Alignment align =
            (numeric.value(int(c), false) && !heading ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
        const QRectF inner = cell.adjusted(t.padding(), t.padding(), -t.padding(), -t.padding());
        p.drawText(inner, int(align) | kWrapFlags, fittedText(fm, cells.value(int(c)), inner.width(), inner.height()));
        x += w[c];
    }
}

}  // namespace

QFont reportFont(qreal pointSize, bool bold)
{
    // Looked up at the first call and kept, so a font registered later changes nothing. The
    // families go by preference, and the application's default family stands in when none of them
    // is there.
    static const QString family = [] {
        for (const char *f : {"Noto Sans CJK SC", "Noto Sans SC", "Noto Serif CJK SC"})
            if (QFontDatabase::hasFamily(QString::fromLatin1(f)))
                return QString::fromLatin1(f);
        return QFont().family();
    }();
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

QPageLayout reportPageLayout(const ReportDocument &doc)
{
    // Measured at 300 dpi on an image, as a printer would set it.
    QImage probe(1, 1, QImage::Format_RGB32);
    // 300 dpi in dots per metre: 300 / 0.0254 = 11811.
    probe.setDotsPerMeterX(11811);
    probe.setDotsPerMeterY(11811);
    const Units u{300};
    // The 210 mm of A4 less both margins leave 180 mm, or about 2126 pixels.
    const qreal portraitWidth = u.mm(210 - 2 * kMarginMm);
    const bool wide = TableLayout::naturalWidth(doc, &probe, u) > portraitWidth;
    return QPageLayout(QPageSize(QPageSize::A4), wide ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

int paintReport(const ReportDocument &doc, QPagedPaintDevice *device)
{
    const Units u{qreal(device->logicalDpiY())};
    // For a paged device this is the area inside the margins, so painting starts at 0, 0.
    const qreal width = device->width();
    const qreal height = device->height();
    const TableLayout table(doc, device, width, u);
    const QFontMetricsF footerFm(reportFont(kFooterPoints), device);
    const qreal footer = footerFm.height() + u.mm(3);
    const qreal bottom = height - footer;
    const qreal titleHeight = titleBlock(doc, device, width, u, nullptr);
    const qreal headingHeight = doc.headings.isEmpty() ? 0 : table.headingHeight();
    const qreal totals = totalsHeight(doc, device, width, u);

    // Pages first, so that every footer can say how many there are.
    std::vector<qreal> rowHeights(doc.rows.size());
    // No row may be taller than a page with only the heading above it.
    for (int r = 0; r < doc.rows.size(); ++r)
        rowHeights[r] = std::min(table.rowHeight(r), bottom - headingHeight);
    std::vector<Page> pages{{0, 0, true, false}};
    qreal y = titleHeight + headingHeight;
    for (int r = 0; r < doc.rows.size(); ++r) {
        // A break needs a row on the current page, so this loop leaves no page empty behind it.
        // With bottom at 1000 and y at 950, a row of 80 opens a new page, and y restarts below the
        // repeated heading.
        if (y + rowHeights[r] > bottom && pages.back().end > pages.back().first) {
            pages.push_back({r, r, false, false});
            y = headingHeight;
        }
        // A row taller than what is left of its page is cut there (its text ends with "…").
        rowHeights[r] = std::min(rowHeights[r], bottom - y);
        y += rowHeights[r];
        pages.back().end = r + 1;
    }
    // The totals get a page of their own when the last one has no room; first and end are then
    // both the row count, so it draws no rows and no heading.
    if (y + totals > bottom)
        pages.push_back({int(doc.rows.size()), int(doc.rows.size()), false, true});
    else
        pages.back().totals = true;

    QPainter p;
    // A result of 0 pages tells writeReportPdf() that painting could not start.
    if (!p.begin(device))
        return 0;
    QPen grid(QColor(0x80, 0x80, 0x80));
    grid.setWidthF(u.mm(0.15));
    const QColor ink(Qt::black);
    const QColor flagged(0xC0, 0x00, 0x00);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            device->newPage();
        const Page &page = pages[i];
        qreal at = 0;
        p.setPen(ink);
        if (page.titleBlock)
            at = titleBlock(doc, device, width, u, &p);
        // A report without rows still shows its headings on the first page.
        if (!doc.headings.isEmpty() && (page.end > page.first || page.titleBlock)) {
            p.setFont(reportFont(kTablePoints, true));
            paintRow(p, table, doc.headings, {}, at, headingHeight, true, grid, ink);
            at += headingHeight;
        }
        p.setFont(reportFont(kTablePoints));
        for (int r = page.first; r < page.end; ++r) {
            // restore() takes the clip away after the row, so that it does not cut the next row or
            // the footer.
            p.save();
            p.setClipRect(QRectF(0, at, width, rowHeights[r] + 1));
            paintRow(p, table, doc.rows[r], doc.numericColumns, at, rowHeights[r], false, grid,
                     doc.flaggedRows.value(r, false) ? flagged : ink);
            p.restore();
            at += rowHeights[r];
        }
        if (page.totals && !doc.totals.isEmpty()) {
            p.setPen(ink);
            p.setFont(reportFont(kInputPoints));
            p.drawText(QRectF(0, at + u.mm(2), width, totals), kWrapFlags, doc.totalsLine());
        }
        p.setPen(ink);
        p.setFont(reportFont(kFooterPoints));
        const QRectF foot(0, height - footerFm.height(), width, footerFm.height());
        p.drawText(foot, int(Qt::AlignLeft | Qt::AlignVCenter), footerDate(doc));
        p.drawText(foot, int(Qt::AlignRight | Qt::AlignVCenter),
                   QStringLiteral("第 %1 页 共 %2 页").arg(i + 1).arg(pages.size()));
    }
    p.end();
    return int(pages.size());
}

QString writeReportPdf(const ReportDocument &doc, const QString &path)
{
    // The PDF is built in memory, because fixPdfText() changes it before it is saved. The inner
    // scope ends the writer and then the buffer before bytes is touched again.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(doc.title);
        writer.setCreator(QStringLiteral("Velmora"));
        writer.setResolution(600);
        writer.setPageLayout(reportPageLayout(doc));
        if (paintReport(doc, &writer) == 0)
            return trChinese("ReportPainter", "无法生成 PDF 文件");
    }
    // Title and headings are bold and the rest is regular, so these two cover both weights in use.
    fixPdfText(bytes, doc, {reportFont(kTitlePoints, true), reportFont(kTablePoints)});

    // QSaveFile writes to a temporary file and renames it in commit(), so a failure leaves an
    // existing file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return trChinese("ReportPainter", "无法写入文件 %1:%2").arg(QDir::toNativeSeparators(path), file.errorString());
    return QString();
}

}  // namespace velmora
