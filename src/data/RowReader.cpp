/*
 * Runs a query and hands its rows to column stores in batches. startReading() takes the engine's
 * fast reader when it offers one and otherwise falls back to QtSql. The fallback executes the
 * query in its constructor, so a failure to run throws before a reader exists, while a failure
 * during reading comes back from readInto() and is kept for error().
 */
#include "RowReader.h"

#include "DbError.h"
#include "SqlDialect.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace velmora {
namespace {

// Any engine through QtSql, forward only, each value as the set keeps it (Engine::fromDriver).
class QueryRowReader : public RowReader {
public:
    QueryRowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
        : engine_(sqldialect::engineOf(db)), q_(db)
    {
        // Set before prepare and exec, since the driver chooses how to hold the result by then.
        q_.setForwardOnly(true);
        engine_.prepareForReading(q_);
        if (!sqldialect::prepare(db, q_, sql))
            throw DbError(engine_.describeQueryError(q_.lastError()));
        sqldialect::bindAll(db, q_, params);
        if (!q_.exec())
            throw DbError(engine_.describeQueryError(q_.lastError()));
        rec_ = q_.record();
    }

    QStringList columnNames() const override
    {
        QStringList names;
        for (int i = 0; i < rec_.count(); ++i)
            names << rec_.fieldName(i);
        return names;
    }

    std::optional<std::size_t> readInto(std::vector<ColumnStore> &columns, StringPool &pool,
                                        std::size_t maxRows) override
    {
        const int n = int(columns.size());
        std::vector<int> driverTypes;
        for (int i = 0; i < n; ++i)
            driverTypes.push_back(rec_.field(i).metaType().id());
        std::size_t rows = 0;
        // The limit is tested before next(), so no row is fetched and then lost between batches.
        // With 1000 rows and maxRows 500, the calls return 500, 500 and 0.
        while (rows < maxRows && q_.next()) {
            for (int i = 0; i < n; ++i)
                columns[i].append(engine_.fromDriver(q_.value(i), driverTypes[i]), pool);
            ++rows;
        }
        if (rows == maxRows)
            return rows;
        const bool failed = q_.lastError().isValid();
        // Copied before finish(), which clears the query's last error. Rows appended before the
        // failure stay in columns.
        if (failed)
            error_ = q_.lastError();
        q_.finish();
        if (failed)
            return std::nullopt;
        return rows;
    }

    QSqlError error() const override { return error_; }

private:
    const sqldialect::Engine &engine_;
    QSqlQuery q_;
    QSqlRecord rec_;
    QSqlError error_;
};

}  // namespace

std::unique_ptr<RowReader> startReading(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    if (auto fast = sqldialect::engineOf(db).startFastReader(db, sql, params))
        return fast;
    return std::make_unique<QueryRowReader>(db, sql, params);
}

}  // namespace velmora
