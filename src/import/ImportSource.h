#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>

namespace velmora::import {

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
};

class Source {
public:
    virtual ~Source() = default;
    // What the source is, for the summary ("Jet 4 file Data.mdb", "CSV folder old", ...).
    virtual QString description() const = 0;
    // The user tables it holds (system tables of a Jet file left out).
    virtual QStringList tables() const = 0;
    // Opens table, one of tables(). Throws DbError.
    virtual std::unique_ptr<TableReader> open(const QString &table) = 0;
};

// The old database at path: a folder of CSV files (one table per file, named after the file), an
// .xlsx workbook (one table per sheet) or an Access/Jet file (Jet 3 .mdb, Jet 4 .mdb, .accdb,
// told by its first bytes). Throws DbError naming the problem.
std::unique_ptr<Source> openSource(const QString &path);

std::unique_ptr<Source> openCsvFolder(const QString &folder);
std::unique_ptr<Source> openWorkbook(const QString &file);
std::unique_ptr<Source> openJetFile(const QString &file);

// A date and time counted in days from 1899-12-30 with the time of day as the fraction (Jet's
// dates and a 1900-based workbook's serial numbers after February 1900). Jet counts days before
// 1899-12-30 as negative numbers whose fraction is still the time of day. Seconds are rounded to
// the nearest. Nothing when it lies outside years 1 to 9999.
std::optional<QDateTime> dateFromDayNumber(double days);

}  // namespace velmora::import
