#pragma once

// Shared by the tests of the result grids' additions (sorting, copying, exporting, printing) and
// of the printouts: a small channel, ways to click a heading, to answer the save dialog and the
// print preview, and independent readers of PDF files (poppler's pdftotext, pdfinfo, pdftoppm).

#include "FileChooser.h"
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "tst_search_fixture.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace velmora::testing {

// Six purchases whose IDs name them. 王五 has no structure and 无名 is no member, so their
// structure (and their profit) is null; purchase 5 has no date. Profits: 1000, 450, 10000, null,
// 2000, null; quantities 10, 9, 100, 9, 20, 5.
inline void addSortFixture(TestDb &db)
{
    db.insert("渠道结构", {{"渠道结构", "金牌代理"}, {"每台利润", 100}, {"年销售底线", 50}});
    db.insert("渠道结构", {{"渠道结构", "银牌代理"}, {"每台利润", 50}, {"年销售底线", 20}});
    db.insert("成员", {{"成员名称", "张三"}, {"结构名称", "金牌代理"}, {"地区", "华东"}, {"电话", "010-1"}});
    db.insert("成员", {{"成员名称", "李四"}, {"结构名称", "银牌代理"}, {"地区", "华北"}, {"电话", "010-2"}});
    db.insert("成员", {{"成员名称", "阿明"}, {"结构名称", "金牌代理"}, {"地区", "华东"}, {"电话", "010-3"}});
    db.insert("成员", {{"成员名称", "王五"}, {"地区", "西南"}});
    db.insert("地区", {{"地区", "华北"}});
    db.insert("地区", {{"地区", "华东"}});
    const struct {
        const char *member;
        int quantity;
        QVariant date;
    } rows[] = {{"张三", 10, "2010-03-01 08:00:00"}, {"李四", 9, "2009-12-31 23:59:59"},
                {"阿明", 100, "2010-03-01 07:59:00"}, {"王五", 9, "2010-01-15 12:00:00"},
                {"张三", 20, QVariant()},             {"无名", 5, "2011-01-01 00:00:00"}};
    for (const auto &r : rows)
        db.insert("物流", {{"成员名称", QString::fromUtf8(r.member)}, {"采购数量", r.quantity}, {"进货日期", r.date}});
}

inline void clickHeading(QTableView *grid, const QString &column)
{
    QHeaderView *h = grid->horizontalHeader();
    const int c = gridHeader(grid).indexOf(column);
    QVERIFY2(c >= 0, qPrintable(column));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
}

inline void clickRow(QTableView *grid, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                      grid->visualRect(grid->model()->index(row, 0)).center());
}

// Answers the save dialog with a file of a temporary folder (or as cancelled) and records what
// was asked.
struct AnsweringChooser {
    QTemporaryDir dir;
    QString answer;  // a file name in dir; empty: cancelled
    QList<SaveFileRequest> asked;
    explicit AnsweringChooser(const QString &fileName = QStringLiteral("out"))
    {
        answer = fileName.isEmpty() ? QString() : dir.filePath(fileName);
        setSaveFileChooser([this](QWidget *, const SaveFileRequest &r) {
            asked << r;
            return answer;
        });
    }
    ~AnsweringChooser() { setSaveFileChooser({}); }
};

// Records the documents handed to the print preview.
struct RecordingPreview {
    QList<ReportDocument> shown;
    RecordingPreview()
    {
        setPrintPreviewer([this](QWidget *, const ReportDocument &doc) { shown << doc; });
    }
    ~RecordingPreview() { setPrintPreviewer({}); }
};

inline QString runPoppler(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF file as pdftotext reads it, pages separated by form feeds.
inline QString pdfText(const QString &path) { return runPoppler(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}); }

// The page count pdfinfo reports, -1 when it cannot read the file.
inline int pdfPages(const QString &path)
{
    for (const QString &line : runPoppler(QStringLiteral("pdfinfo"), {path}).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The fonts pdffonts lists: "name emb" per font ("NotoSansCJKsc-Regular yes").
inline QStringList pdfFonts(const QString &path)
{
    QStringList fonts;
    const QStringList lines = runPoppler(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'));
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() >= 7)
            fonts << f[0] + QLatin1Char(' ') + f[f.size() - 5];
    }
    return fonts;
}

// Page page of a PDF file rendered by pdftoppm at 50 dpi.
inline QImage pdfPage(const QString &path, int page)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    runPoppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                                            QStringLiteral("-l"), QString::number(page), path, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

// The text of a printout without its printing date, which differs from one minute to the next.
inline QString withoutPrintingDate(QString text)
{
    static const QRegularExpression date(QStringLiteral("打印日期: [0-9-]+ [0-9:]+"));
    return text.replace(date, QStringLiteral("打印日期"));
}

}  // namespace velmora::testing
