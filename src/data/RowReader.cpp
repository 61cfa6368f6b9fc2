#include "RowReader.h"

#include "DbError.h"
#include "SqlDialect.h"
#include "SqliteRowReader.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace velmora {
namespace {

// Any engine through QtSql, forward only, each value as the set keeps it (sqldialect::fromDriver).
class QueryRowReader : public RowReader {
public:
    QueryRowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &params) : db_(db), q_(db)
    {
        q_.setForwardOnly(true);
        sqldialect::prepareForReading(db_, q_);
        if (!sqldialect::prepare(db_, q_, sql))
            throw DbError(QStringLiteral("查询无法执行:%1").arg(q_.lastError().text()));
        sqldialect::bindAll(db_, q_, params);
        if (!q_.exec())
            throw DbError(QStringLiteral("查询无法执行:%1").arg(q_.lastError().text()));
        rec_ = q_.record();
    }

    QStringList columnNames() const override
    {
        QStringList names;
        for (int i = 0; i < rec_.count(); ++i)
            names << rec_.fieldName(i);
        return names;
    }

    std::optional<std::size_t> readInto(std::vector<ColumnStore> &columns, StringPool &pool) override
    {
        const int n = int(columns.size());
        std::vector<int> driverTypes;
        for (int i = 0; i < n; ++i)
            driverTypes.push_back(rec_.field(i).metaType().id());
        std::size_t rows = 0;
        while (q_.next()) {
            for (int i = 0; i < n; ++i)
                columns[i].append(sqldialect::fromDriver(db_, q_.value(i), driverTypes[i]), pool);
            ++rows;
        }
        const bool failed = q_.lastError().isValid();
        if (failed)
            error_ = q_.lastError().text();
        q_.finish();
        if (failed)
            return std::nullopt;
        return rows;
    }

    QString errorText() const override { return error_; }

private:
    QSqlDatabase db_;
    QSqlQuery q_;
    QSqlRecord rec_;
    QString error_;
};

}  // namespace

std::unique_ptr<RowReader> startReading(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    if (auto direct = startSqliteRowReader(db, sql, params))
        return direct;
    return std::make_unique<QueryRowReader>(db, sql, params);
}

}  // namespace velmora
