#include "RecordsetStorage.h"

#include "DbError.h"
#include "RowReader.h"
#include "Schema.h"
#include "SingleTableQuery.h"
#include "Engine.h"

#include <algorithm>

namespace velmora {
namespace {

Recordset::ColumnKind kindOfDeclaredType(const QString &type, const QString &column)
{
    using Kind = Recordset::ColumnKind;
    if (schema::isDateColumn(column))
        return Kind::DateTime;
    if (type.contains(QLatin1String("INT")))
        return Kind::Integer;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("NUMERIC"))
        || type.contains(QLatin1String("DECIMAL")))
        return Kind::Real;
    if (type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("CHAR"))
        || type.contains(QLatin1String("CLOB")))
        return Kind::Text;
    return Kind::Other;
}

ColumnStore::Repr reprOfKind(Recordset::ColumnKind kind)
{
    using Kind = Recordset::ColumnKind;
    switch (kind) {
    case Kind::Integer: return ColumnStore::Repr::Integer;
    case Kind::Real: return ColumnStore::Repr::Real;
    case Kind::Text: return ColumnStore::Repr::Text;
    case Kind::DateTime: return ColumnStore::Repr::Date;
    case Kind::Other: break;
    }
    return ColumnStore::Repr::Undecided;
}

bool isIdColumn(const QString &name) { return name.compare(schema::col::ID, Qt::CaseInsensitive) == 0; }

// The fields of a result with the column names names: a column of the base table (tableCols) takes
// its declared type, a date column of the schema is a date wherever it comes from. *key is the
// first ID column of the base table, or -1.
std::vector<RecordsetStorage::Field> describeFields(const QStringList &names,
                                                    const QList<sqldialect::TableColumn> &tableCols, int *key)
{
    std::vector<RecordsetStorage::Field> fields;
    *key = -1;
    for (int i = 0; i < names.size(); ++i) {
        RecordsetStorage::Field f;
        f.name = names[i];
        for (const auto &tc : tableCols) {
            if (tc.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                f.baseColumn = true;
                f.declaredKind = kindOfDeclaredType(tc.declaredType, f.name);
                f.kindDeclared = true;
                break;
            }
        }
        if (!f.kindDeclared && schema::isDateColumn(f.name)) {
            f.declaredKind = Recordset::ColumnKind::DateTime;
            f.kindDeclared = true;
        }
        if (f.baseColumn && *key < 0 && isIdColumn(f.name))
            *key = i;
        fields.push_back(std::move(f));
    }
    return fields;
}

// An empty store per field, typed by what is declared of it.
std::vector<ColumnStore> emptyColumns(const std::vector<RecordsetStorage::Field> &fields)
{
    std::vector<ColumnStore> columns;
    for (const auto &f : fields) {
        const bool dates = f.kindDeclared && f.declaredKind == Recordset::ColumnKind::DateTime;
        columns.emplace_back(f.kindDeclared ? reprOfKind(f.declaredKind) : ColumnStore::Repr::Undecided, dates);
    }
    return columns;
}

}  // namespace

void RecordsetStorage::clearRows()
{
    columns.clear();
    pool.clear();
    bookmarks.clear();
}

void RecordsetStorage::load(const QSqlDatabase &db)
{
    const std::optional<SingleTableQuery> single = parseSingleTable(sql);
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    const QList<sqldialect::TableColumn> tableCols =
        single ? engine.tableColumns(db, single->table) : QList<sqldialect::TableColumn>();
    const bool tableHasId = std::any_of(tableCols.begin(), tableCols.end(),
                                        [](const sqldialect::TableColumn &c) { return isIdColumn(c.name); });

    // A table reads in the order of its IDs on every engine, so a refreshed window keeps its rows
    // in place.
    const QString run = single ? engine.inIdOrder(sql, single->selectList, tableHasId) : sql;
    std::unique_ptr<RowReader> reader = startReading(db, run, params);
    int newKey = -1;
    std::vector<Field> newFields = describeFields(reader->columnNames(), tableCols, &newKey);

    // The rows are read aside: a failure keeps the rows the set has.
    std::vector<ColumnStore> newColumns = emptyColumns(newFields);
    StringPool newPool;
    const std::optional<std::size_t> rows = reader->readInto(newColumns, newPool);
    if (!rows)
        throw DbError(engine.describeReadError(reader->error()));
    reader.reset();
    newPool.endLoading();

    columns = std::move(newColumns);
    pool = std::move(newPool);
    bookmarks.resize(*rows);
    for (std::size_t i = 0; i < *rows; ++i)
        bookmarks[i] = qint64(i) + 1;
    nextBookmark = qint64(*rows) + 1;
    fields = std::move(newFields);
    keyField = newKey;
    writable = single.has_value() && !tableCols.isEmpty() && (newKey >= 0 || !tableHasId);
    baseTable = single ? single->table : QString();
    if (!tableCols.isEmpty()) {
        // The table's own spelling: PostgreSQL takes a mixed-case name quoted only as spelled.
        const QString real = engine.tableName(db, single->table);
        if (!real.isEmpty())
            baseTable = real;
    }
    sourceText = single ? single->source : QString();
    selectList = single ? single->selectList : QString();
}

std::optional<QVariantList> RecordsetStorage::readRow(const QSqlDatabase &db, const QVariant &id) const
{
    if (keyField < 0)
        return std::nullopt;
    try {
        std::unique_ptr<RowReader> reader = startReading(
            db,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                .arg(selectList, sourceText, sqldialect::quoteIdentifier(fields[keyField].name)),
            {id});
        if (reader->columnNames().size() != int(fields.size()))
            return std::nullopt;
        std::vector<ColumnStore> one = emptyColumns(fields);
        StringPool onePool;
        const std::optional<std::size_t> rows = reader->readInto(one, onePool);
        if (!rows || *rows != 1)
            return std::nullopt;
        QVariantList raws;
        for (const ColumnStore &c : one)
            raws << c.raw(0, onePool);
        return raws;
    } catch (const DbError &) {
        return std::nullopt;
    }
}

void RecordsetStorage::appendRow(const QVariantList &raws)
{
    for (int i = 0; i < int(columns.size()); ++i)
        columns[i].append(raws.value(i), pool);
    bookmarks.push_back(nextBookmark++);
}

void RecordsetStorage::appendEmptyRow()
{
    for (auto &c : columns)
        c.append(QVariant(), pool);
    bookmarks.push_back(nextBookmark++);
}

void RecordsetStorage::removeRow(int row)
{
    for (auto &c : columns)
        c.remove(std::size_t(row));
    bookmarks.erase(bookmarks.begin() + row);
}

void RecordsetStorage::setRow(int row, const QVariantList &raws)
{
    for (int i = 0; i < int(columns.size()); ++i)
        columns[i].set(std::size_t(row), raws.value(i), pool);
}

int RecordsetStorage::indexOfBookmark(qint64 bookmark) const
{
    auto it = std::lower_bound(bookmarks.begin(), bookmarks.end(), bookmark);
    if (it == bookmarks.end() || *it != bookmark)
        return -1;
    return int(it - bookmarks.begin());
}

}  // namespace velmora
