#pragma once

#include "ColumnStore.h"
#include "KeyList.h"
#include "Recordset.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// Every row of a record set, to be read again in a worker for work over all of them (an export,
// sums, a sort) that must not hold up the window. Made in the window thread by
// Recordset::rowsForWorker(); read() then runs in any one thread: in a job's work on the job's
// connection (see Job), elsewhere in a job of its own that it waits for.
//
// The rows come in the set's order as the set knew them when this was made: a keyset's rows are
// read by a query in the keys' order and matched to the keys (where another user changed the
// database since, the rest is fetched key by key); a row deleted since comes as deleted; a set
// read whole hands over a copy of its rows.
class SetRows {
public:
    int rowCount() const { return rowCount_; }
    const QStringList &fieldNames() const { return names_; }
    // Whether a field holds dates (written as their stored text "yyyy-MM-dd HH:mm:ss").
    bool isDateField(int field) const { return dates_.value(field); }

    // Receives row (0-based, in the set's order) and its raw values (a date as its stored text,
    // null as a null QVariant); deleted is true for a row deleted since its keys were read (values
    // then empty). Returns false to stop.
    using Sink = std::function<bool(int row, const std::vector<QVariant> &values, bool deleted)>;
    // How a keyset's rows are read: by one query where the engine lets others write meanwhile
    // (the server), or by short queries of a range of keys each, every one ended within a few tens
    // of milliseconds and giving way to a write of this program, between which others may write.
    // On SQLite, whose readers keep writers out, every read is by short queries.
    enum class Reads { OneQuery, ShortQueries };
    // Reads every row in order into sink. Returns the reason when reading failed, else empty (also
    // when cancelled: *cancel set, or sink returned false). progress (when given) counts the rows.
    QString read(const Sink &sink, const std::atomic<bool> *cancel = nullptr,
                 std::atomic<qint64> *progress = nullptr, Reads reads = Reads::OneQuery) const;
    // The same rows with only field read (the others null in what the sink gets), by short
    // queries: for work over one column (a sort), which then reads no more than it needs. A column
    // of a view that is its table's own is read from the table; one that follows from a column of
    // the table (the structure from the member's name) is read as that column from the table and
    // looked up in the view once per distinct value. Null when the set cannot read a field alone
    // (a set read whole, a field that is an expression or alias).
    std::shared_ptr<SetRows> withOnlyField(int field) const;
    // The database the rows are read from (empty for a set read whole).
    const QString &location() const { return location_; }

private:
    friend class RecordsetStorage;
    // shared: one pool for the texts of every statement (their rows then share one QString for
    // each distinct text), or null for a pool per statement.
    QString readKeyset(const QSqlDatabase &db, const Sink &sink, const std::atomic<bool> *cancel,
                       std::atomic<qint64> *progress, Reads reads, StringPool *shared = nullptr) const;
    // The same for a field that follows from a column of the table: that column of every row, then
    // the field once per distinct value of it. Throws DbError.
    void readFollowing(const QSqlDatabase &db, const Sink &sink, const std::atomic<bool> *cancel,
                       std::atomic<qint64> *progress) const;

    int rowCount_ = 0;
    QStringList names_;
    QList<bool> dates_;
    bool keyset_ = false;
    // A keyset: where and how its rows are read again.
    QString location_;
    QString rowSql_;   // "SELECT key, list FROM source ..." in the keys' order
    QString pageSql_;  // the rows of keys: "... WHERE key IN (%1)"
    QString rangeSql_; // the rows of a range of keys: "... WHERE key BETWEEN ? AND ? ORDER BY key"
    QString source_;                    // the table or view, with its alias
    QString table_;                     // the table or view itself
    QStringList plainColumns_;          // the select list's plain column names ("*" for all); empty if not plain
    int onlyField_ = -1;                // the one field read, or -1 for every field
    // The one field read follows from a column of the view's table (see withOnlyField): the
    // query of the field for some rows by key, "SELECT key, field FROM source WHERE key IN (%1)".
    QString lookupSql_;
    QVariantList params_;
    KeyList keys_;
    std::vector<ColumnStore> prototypes_;               // an empty store per field, typed as the set's
    std::vector<int> pendingRows_;                      // rows whose values come from the set (new or changed)
    std::vector<std::vector<QVariant>> pendingValues_;  // ... and those values
    // A set read whole: its rows.
    std::vector<std::vector<QVariant>> rows_;
};

}  // namespace velmora
