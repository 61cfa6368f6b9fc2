#include "SpreadsheetWriter.h"

#include "DbError.h"
#include "FileAccess.h"
#include "Recordset.h"
#include "SetRows.h"
#include "Translations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace velmora {
namespace {

constexpr int kMaxCellText = 32767;
// A spreadsheet number is a double: whole numbers are exact up to 2^53 in size.
constexpr qint64 kExactInDouble = qint64(1) << 53;

QByteArray cellText(const QString &text)
{
    if (text.size() <= kMaxCellText)
        return text.toUtf8();
    qsizetype cut = kMaxCellText;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut).toUtf8();
}

// Owns the workbook until it is closed; a workbook dropped unclosed is closed and its file removed.
class Workbook {
public:
    explicit Workbook(const QString &path) : path_(path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // libxlsxwriter opens its files with the narrow fopen; its temporary files go beside the
        // workbook (a private folder), not where the C library would put them (Windows: C:\).
        const QByteArray file = platform::narrowFileName(path);
        const QByteArray folder = platform::narrowFileName(QFileInfo(path).absolutePath());
        options.tmpdir = const_cast<char *>(folder.constData());
        wb_ = workbook_new_opt(file.constData(), &options);
        if (!wb_)
            fail(trChinese("SpreadsheetWriter", "无法建立工作簿"));
    }
    ~Workbook()
    {
        if (wb_) {
            workbook_close(wb_);
            QFile::remove(path_);
        }
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    lxw_worksheet *addSheet()
    {
        lxw_worksheet *ws = workbook_add_worksheet(wb_, nullptr);
        if (!ws)
            fail(trChinese("SpreadsheetWriter", "无法添加工作表"));
        return ws;
    }

    void check(lxw_error e)
    {
        if (e != LXW_NO_ERROR)
            fail(QString::fromUtf8(lxw_strerror(e)));
    }

    void close()
    {
        lxw_workbook *wb = wb_;
        wb_ = nullptr;
        const lxw_error e = workbook_close(wb);
        if (e != LXW_NO_ERROR) {
            QFile::remove(path_);
            throw DbError(describe(QString::fromUtf8(lxw_strerror(e))));
        }
    }

    [[noreturn]] void fail(const QString &why) { throw DbError(describe(why)); }

private:
    QString describe(const QString &why) const
    {
        return trChinese("SpreadsheetWriter", "无法写入电子表格文件 %1:%2").arg(QDir::toNativeSeparators(path_), why);
    }

    QString path_;
    lxw_workbook *wb_ = nullptr;
};

void writeCell(Workbook &book, lxw_worksheet *ws, lxw_row_t row, lxw_col_t col, const QVariant &v)
{
    if (v.isNull())
        return;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: {
        // A larger whole number is written as its decimal text, so that no digit is lost.
        const qint64 n = v.toLongLong();
        if (n > kExactInDouble || n < -kExactInDouble)
            book.check(worksheet_write_string(ws, row, col, QByteArray::number(n).constData(), nullptr));
        else
            book.check(worksheet_write_number(ws, row, col, double(n), nullptr));
        return;
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const quint64 n = v.toULongLong();
        if (n > quint64(kExactInDouble))
            book.check(worksheet_write_string(ws, row, col, QByteArray::number(n).constData(), nullptr));
        else
            book.check(worksheet_write_number(ws, row, col, double(n), nullptr));
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        book.check(worksheet_write_number(ws, row, col, v.toDouble(), nullptr));
        return;
    case QMetaType::QDateTime:
        book.check(worksheet_write_string(
            ws, row, col, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(), nullptr));
        return;
    case QMetaType::QDate:
        book.check(worksheet_write_string(
            ws, row, col, (v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")).toUtf8().constData(),
            nullptr));
        return;
    default:
        book.check(worksheet_write_string(ws, row, col, cellText(v.toString()).constData(), nullptr));
        return;
    }
}

}  // namespace

void writeSpreadsheet(const Recordset &rs, const QString &path, qint64 recordsPerSheet, const RowOrder &order)
{
    if (recordsPerSheet < 1)
        recordsPerSheet = 1;
    Workbook book(path);
    const int fields = rs.FieldCount();
    if (fields > LXW_COL_MAX)
        book.fail(trChinese("SpreadsheetWriter", "列数超过工作表的上限"));
    QList<QByteArray> header;
    for (int f = 0; f < fields; ++f)
        header << cellText(rs.FieldName(f));

    const auto addSheet = [&] {
        lxw_worksheet *ws = book.addSheet();
        for (int f = 0; f < fields; ++f)
            book.check(worksheet_write_string(ws, 0, lxw_col_t(f), header[f].constData(), nullptr));
        return ws;
    };

    // A date column's stored text is already the cell's text: it is written as it is, without
    // building a date and formatting it again.
    const int records = rs.RecordCount();
    if (!order.empty() && int(order.size()) != records)
        book.fail(trChinese("SpreadsheetWriter", "行的顺序与记录数不符"));
    lxw_worksheet *ws = addSheet();
    qint64 rowInSheet = 0;
    for (int r = 0; r < records; ++r) {
        if (rowInSheet == recordsPerSheet) {
            ws = addSheet();
            rowInSheet = 0;
        }
        ++rowInSheet;
        const int record = order.empty() ? r : order[r];
        for (int f = 0; f < fields; ++f)
            writeCell(book, ws, lxw_row_t(rowInSheet), lxw_col_t(f), rs.storedValueAt(record, f));
    }
    book.close();
}

void writeSpreadsheet(const SetRows &rows, const QString &path, qint64 recordsPerSheet, const RowOrder &order,
                      const std::atomic<bool> *cancel, std::atomic<qint64> *progress)
{
    if (recordsPerSheet < 1)
        recordsPerSheet = 1;
    Workbook book(path);
    const QStringList names = rows.fieldNames();
    const int fields = int(names.size());
    if (fields > LXW_COL_MAX)
        book.fail(trChinese("SpreadsheetWriter", "列数超过工作表的上限"));
    QList<QByteArray> header;
    for (const QString &name : names)
        header << cellText(name);
    const auto addSheet = [&] {
        lxw_worksheet *ws = book.addSheet();
        for (int f = 0; f < fields; ++f)
            book.check(worksheet_write_string(ws, 0, lxw_col_t(f), header[f].constData(), nullptr));
        return ws;
    };
    if (!order.empty() && int(order.size()) != rows.rowCount())
        book.fail(trChinese("SpreadsheetWriter", "行的顺序与记录数不符"));

    lxw_worksheet *ws = addSheet();
    qint64 rowInSheet = 0;
    qint64 written = 0;
    const QVariant deletedMark(kDeletedRowText);
    // A row another user deleted since the keys were read is written as the grid shows it.
    const auto writeRow = [&](const std::vector<QVariant> &values, bool deleted) {
        if (rowInSheet == recordsPerSheet) {
            ws = addSheet();
            rowInSheet = 0;
        }
        ++rowInSheet;
        for (int f = 0; f < fields; ++f)
            writeCell(book, ws, lxw_row_t(rowInSheet), lxw_col_t(f), deleted ? deletedMark : values.at(std::size_t(f)));
        if (progress)
            progress->store(++written, std::memory_order_relaxed);
    };
    QString error;
    if (order.empty()) {
        // Each row is written as it is read.
        error = rows.read([&](int, const std::vector<QVariant> &values, bool deleted) {
            writeRow(values, deleted);
            return true;
        }, cancel);
    } else {
        // In the order shown: every row is read first, then written in that order.
        std::vector<std::vector<QVariant>> all(std::size_t(rows.rowCount()));
        std::vector<bool> gone(std::size_t(rows.rowCount()), false);
        error = rows.read([&](int row, const std::vector<QVariant> &values, bool deleted) {
            all[std::size_t(row)] = values;
            gone[std::size_t(row)] = deleted;
            return true;
        }, cancel);
        for (std::size_t i = 0; error.isEmpty() && i < order.size() && !(cancel && cancel->load()); ++i)
            writeRow(all[std::size_t(order[i])], gone[std::size_t(order[i])]);
    }
    if (!error.isEmpty())
        book.fail(error);
    if (cancel && cancel->load())
        return;  // the workbook goes unclosed: its file is removed
    book.close();
}

namespace {

// The folder of this run's exports under the temporary folder, made on the first export: readable
// and writable by this user only, so that other users of the machine see neither the names nor
// the contents of the exported rows. A folder that has gone (a clean-up of the temporary folder),
// or that is no longer the one made here, is replaced by a new one.
QString exportFolder()
{
    static QString folder;
    static uint owner = 0;
    if (!folder.isEmpty()) {
        const QFileInfo info(folder);
        if (info.isDir() && !info.isSymLink() && info.ownerId() == owner && platform::isOwnersOnly(folder))
            return folder;
    }
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("velmora-export-XXXXXX")));
    if (!dir.isValid())
        throw DbError(QStringLiteral("无法在临时文件夹 %1 中建立导出文件夹:%2")
                          .arg(QDir::toNativeSeparators(QDir::tempPath()), dir.errorString()));
    if (!platform::restrictToOwner(dir.path()))
        throw DbError(QStringLiteral("无法设置导出文件夹 %1 的权限").arg(QDir::toNativeSeparators(dir.path())));
    dir.setAutoRemove(false);  // the spreadsheet program opens the files after the export
    folder = dir.path();
    owner = QFileInfo(folder).ownerId();
    return folder;
}

}  // namespace

QString newExportPath(const QString &subject)
{
    QString base = subject.trimmed().isEmpty() ? QStringLiteral("导出数据") : subject.trimmed();
    for (QChar &c : base)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QDir dir(exportFolder());
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1_%2.xlsx").arg(base, stamp)
                                    : QStringLiteral("%1_%2_%3.xlsx").arg(base, stamp).arg(n);
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            return path;
        if (!f.exists())
            throw DbError(QStringLiteral("无法在临时文件夹 %1 中建立文件:%2")
                              .arg(QDir::toNativeSeparators(dir.path()), f.errorString()));
    }
    throw DbError(QStringLiteral("无法在临时文件夹 %1 中建立文件").arg(QDir::toNativeSeparators(dir.path())));
}

}  // namespace velmora
