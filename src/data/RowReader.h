#pragma once

#include "ColumnStore.h"

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;

namespace velmora {

// The rows of one query, read once from the first to the last into the columns of a set.
class RowReader {
public:
    virtual ~RowReader() = default;
    // The result's column names as the engine gives them (without double quotes).
    virtual QStringList columnNames() const = 0;
    // Appends the next rows, at most maxRows of them, to columns (one store per name of
    // columnNames()) and returns the number of rows read: fewer than maxRows once the last row is
    // read. Nothing on an error of the engine, which error() then describes.
    virtual std::optional<std::size_t> readInto(std::vector<ColumnStore> &columns, StringPool &pool,
                                                std::size_t maxRows = std::size_t(-1)) = 0;
    virtual QSqlError error() const = 0;
};

// Runs sql with params on db for reading: SQLite's rows straight from the engine wherever that
// reads the same values as QtSql, every other query through QtSql. Throws DbError ("查询无法执行:...")
// when the query cannot run.
std::unique_ptr<RowReader> startReading(const QSqlDatabase &db, const QString &sql, const QVariantList &params);

}  // namespace velmora
