#pragma once

#include "Recordset.h"

#include "ColumnStore.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <map>
#include <optional>
#include <vector>

namespace velmora {

// The private state of a Recordset: its rows, its position and its pending change.
class RecordsetStorage {
public:
    struct Field {
        QString name;
        Recordset::ColumnKind declaredKind = Recordset::ColumnKind::Other;
        bool kindDeclared = false;  // a column of the base table with a declared type
        bool baseColumn = false;    // a column of the one base table (writable)
    };
    using Pos = Recordset::Place;

    QString connectionName;
    QString sql;
    QVariantList params;

    bool open = false;
    bool writable = false;
    QString baseTable;       // as written in the query
    QString sourceText;      // table and alias, for re-reading a row
    QString selectList;
    int keyField = -1;       // the ID column, or -1 (then rows are named by every value)

    std::vector<Field> fields;
    std::vector<ColumnStore> columns;
    StringPool pool;
    std::vector<qint64> bookmarks;  // ascending: rows are only appended or removed
    qint64 nextBookmark = 1;

    Pos pos = Pos::EOF_;
    int cur = -1;  // the row for Row; for Deleted the row that followed the deleted one

    int pendingRow = -1;
    bool pendingIsNew = false;
    std::map<int, QVariant> buffer;  // field -> new raw value
    Pos beforeAddPos = Pos::EOF_;
    int beforeAddIndex = -1;

    int rowCount() const { return int(bookmarks.size()); }
    // Runs sql on db and replaces every row; throws DbError and keeps the old rows on failure.
    void load(const QSqlDatabase &db);
    void appendRow(const QVariantList &raws);
    void appendEmptyRow();
    void removeRow(int row);
    void setRow(int row, const QVariantList &raws);
    // The row of the base table whose key is id, read through selectList as load() reads rows;
    // nothing when it is not there or cannot be read.
    std::optional<QVariantList> readRow(const QSqlDatabase &db, const QVariant &id) const;
    int indexOfBookmark(qint64 bookmark) const;
    QVariant raw(int row, int field) const { return columns[field].raw(row, pool); }
    void clearRows();
};

}  // namespace velmora
