#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>

namespace velmora::import {

// A value of the row just read that the source changed on the way and the import reports: the
// column (an index into columns()) and what became of the value.
struct ValueNote {
    int column = -1;
    QString text;
};

// The rows of one table of an old database, in the order the source holds them.
//
// Values come as the source types them: a null QVariant for NULL, QString for text (empty text is
// not NULL), qlonglong for whole numbers and booleans (0/1), double for other numbers and
// currency, QDateTime in UTC for dates and times (a wall-clock value: no time zone applies),
// QByteArray for binary data.
class TableReader {
public:
    virtual ~TableReader() = default;
    // The column names of the heading, in the source's order.
    virtual QStringList columns() const = 0;
    // The next row: one value per column, or *problem set when the row cannot be read as one
    // (a CSV line with another number of fields); false after the last row. Throws DbError when
    // the source itself cannot be read further.
    virtual bool next(QVariantList &values, QString *problem) = 0;
    // The number of rows when the source knows it beforehand (a Jet table does).
    virtual std::optional<qint64> rowCount() const { return std::nullopt; }
    // The values of the row just read that the source changed (empty for most rows).
    virtual QList<ValueNote> notes() const { return {}; }
    // The lines (or sheet rows) read so far that hold no field at all: left out, not rows.
    virtual qint64 blankLines() const { return 0; }
    // Where the rows come from and how they were read, for the summary ("物流.csv, GBK"); empty
    // when the table's name says it all.
    virtual QString origin() const { return {}; }
};

class Source {
public:
    virtual ~Source() = default;
    // What the source is, for the summary ("Jet 4 file Data.mdb", "CSV folder old", ...).
    virtual QString description() const = 0;
    // The user tables it holds (system tables of a Jet file left out).
    virtual QStringList tables() const = 0;
    // The table as the user finds it in the source: its file ("物流.CSV"), sheet or table.
    virtual QString describeTable(const QString &table) const = 0;
    // Opens table, one of tables(). Throws DbError.
    virtual std::unique_ptr<TableReader> open(const QString &table) = 0;
};

// How the text of CSV files is decoded.
enum class TextEncoding {
    Detect,  // UTF-8 when the whole file is UTF-8 (with or without a byte-order mark), else GBK
    Utf8,
    Gbk,
};

struct SourceOptions {
    TextEncoding encoding = TextEncoding::Detect;
};

// The old database at path: a folder of CSV files (one table per file, named after the file), an
// .xlsx workbook (one table per sheet) or an Access/Jet file (Jet 3 .mdb, Jet 4 .mdb, .accdb,
// told by its first bytes). Throws DbError naming the problem.
std::unique_ptr<Source> openSource(const QString &path, const SourceOptions &options = {});

std::unique_ptr<Source> openCsvFolder(const QString &folder, TextEncoding encoding = TextEncoding::Detect);
std::unique_ptr<Source> openWorkbook(const QString &file);
std::unique_ptr<Source> openJetFile(const QString &file);

// A date and time counted in days from 1899-12-30 with the time of day as the fraction (Jet's
// dates). Jet counts days before 1899-12-30 as negative numbers whose fraction is still the time
// of day. Seconds are rounded to the nearest. Nothing when it lies outside years 1 to 9999.
std::optional<QDateTime> dateFromDayNumber(double days);

// A workbook's serial date: days from 1899-12-31 with a 29 February 1900 that never was (serial
// 60), or from 1904-01-01 in the 1904 date system. Serial 60 itself becomes 1900-02-28, and
// *note (when given) says so; otherwise *note is left as it is. Nothing outside years 1 to 9999.
std::optional<QDateTime> dateFromSerial(double serial, bool date1904, QString *note = nullptr);

}  // namespace velmora::import
