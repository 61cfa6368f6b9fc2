#pragma once

#include "Recordset.h"

#include "ColumnStore.h"
#include "Job.h"
#include "KeyList.h"
#include "KeyLoader.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmora {

class SetRows;

// The private state of a Recordset: its rows, its position and its pending change.
//
// Rows are held in one of two ways. A set over one table with an ID, or over a view with one row
// per row of such a table (v物流Log, v成员评价), is a keyset: its keys (the IDs, in the set's
// order) are read first, in a worker of their own when there are many, and the rows are fetched
// by key a page at a time when they are looked at, into a bounded cache. Every other set (an
// aggregate, a view without keys, a query asking for an order of its own) reads all its rows at
// once into typed column arrays.
class RecordsetStorage {
public:
    struct Field {
        QString name;
        Recordset::ColumnKind declaredKind = Recordset::ColumnKind::Other;
        bool kindDeclared = false;  // a column of the base table with a declared type
        bool baseColumn = false;    // a column of the one base table (writable)
    };
    using Pos = Recordset::Place;

    // A row of a keyset in the cache: the raw values of the fields, or deleted when the row's key
    // was no longer in the database when the row was fetched.
    struct CachedRow {
        std::vector<QVariant> raw;
        bool deleted = false;
        quint64 used = 0;
    };

    RecordsetStorage();
    ~RecordsetStorage();
    // The set's connection (the window's); throws DbError when it is closed.
    QSqlDatabase connection() const;

    QString connectionName;
    QString location;  // where the loader opens a connection of its own
    QObject *owner = nullptr;  // the record set: the loader's keys reach it in the window thread
    QString sql;
    QVariantList params;
    bool keysetRequested = true;  // false: every row is read at once whatever the query

    bool open = false;
    bool writable = false;
    QString baseTable;       // as written in the query
    QString sourceText;      // table and alias, for re-reading a row
    QString selectList;
    int keyField = -1;       // the ID column, or -1 (then rows are named by every value)

    std::vector<Field> fields;
    // Whole sets: the rows. Keysets: no rows, one empty store per field that shows raw values.
    std::vector<ColumnStore> columns;
    StringPool pool;
    KeyList bookmarks;  // ascending: rows are only appended or removed
    qint64 nextBookmark = 1;

    Pos pos = Pos::EOF_;
    int cur = -1;  // the row for Row; for Deleted the row that followed the deleted one

    int pendingRow = -1;
    bool pendingIsNew = false;
    std::map<int, QVariant> buffer;  // field -> new raw value
    Pos beforeAddPos = Pos::EOF_;
    int beforeAddIndex = -1;

    // --- Keysets
    bool keyset = false;
    KeyList keys;               // each row's key; a new row not yet saved has one below 0
    bool complete = true;       // every key is read
    bool cancelled = false;     // the read of the keys was cancelled: the set holds those read
    QString loadError;          // why the read of the keys stopped early
    // While the keys are read: the last rows of the set, read ahead (readLastRows), are the last
    // tailCount keys; the loader's keys go before them.
    std::size_t tailCount = 0;
    // Called (in the window thread) when keys arrive from the loader: first row and count; then
    // once when the last has come.
    std::function<void(int, int)> rowsAppended;
    // Keys that came before the rows read ahead: rows first .. first + count - 1 are new.
    std::function<void(int, int)> rowsInserted;
    std::function<void()> loadEnded;
    // The number of rows the set will hold became known before its last key (expectedCount()).
    std::function<void()> countKnown;
    // The set opened before its first key came; that key has come and its row is current now.
    std::function<void()> firstRowCame;
    bool firstRowPending = false;
    // Waits for the first key of a set that opened without one (see firstRowPending).
    void settleFirstRow();

    // Rows known so far (every row once complete), a pending new row included.
    int knownRows() const { return int(bookmarks.size()); }
    // The rows known from the first on, without a gap: all but the rows read ahead.
    std::size_t headRows() const { return keys.size() - tailCount; }
    // The rows the set will hold: knownRows() once complete; while the keys are read, the count
    // of a whole table when it came first; else -1.
    int expectedCount() const { return complete ? knownRows() : int(expectedCount_); }
    // The rows of the set, every key read first (waiting for the loader).
    int rowCount();
    // Waits for the loader until at least n rows are known or every key is read; true when n
    // rows are known.
    bool waitForRows(int n);
    // Waits for the loader until the rows before those read ahead are at least n, or they join.
    void waitForHead(int n);
    // Takes the keys the loader has read (window thread); false when there were none.
    bool takeKeys();
    // Stops reading keys: the set keeps the rows known. Never waits.
    void cancelLoading();
    qint64 keysRead() const;
    // The job that reads the keys, or a null job.
    Job loadingJob() const;
    // While the keys are read: reads the set's last page ahead (the order reversed, its first
    // page, in one short statement) so that the last row is known at once. False when that
    // statement would take long (the loader then has to reach the end).
    bool readLastRows(const QSqlDatabase &db);
    // The first count rows of the set in the order of field (descending or not), from the
    // database in short statements, where it can give them at once as the grid orders them:
    // numbers and dates of a plain column. Empty where it cannot (text, an expression, a statement
    // that would take long).
    std::vector<int> firstRowsInOrder(const QSqlDatabase &db, int field, bool descending, int count);

    // Runs the query and replaces every row; throws DbError and keeps the old rows on failure.
    // A keyset's keys after the first are read by a loader (read() and startLoading()).
    void load(const QSqlDatabase &db);
    // What load does on db without starting the loader: any thread, on a connection of that
    // thread (a job's, which then hands the storage to the window thread).
    void read(const QSqlDatabase &db);
    // Starts the loader of a keyset whose keys are not all read (window thread); else nothing.
    void startLoading();
    void appendRow(const QVariantList &raws);
    void appendEmptyRow();
    void removeRow(int row);
    void setRow(int row, const QVariantList &raws);
    // After a new row was saved: its key is the ID the database gave it.
    void setKey(int row, const QVariant &id);
    // The row of the base table whose key is id, read through selectList as load() reads rows;
    // nothing when it is not there or cannot be read.
    std::optional<QVariantList> readRow(const QSqlDatabase &db, const QVariant &id) const;
    int indexOfBookmark(qint64 bookmark) const;
    // The row index of the record with that ID among the rows known, or -1.
    int indexOfKey(const QVariant &id) const;
    // The raw value of a row's field; a keyset fetches the row's page first when it is not cached.
    QVariant raw(int row, int field);
    // The same without fetching: an invalid QVariant when the row is not cached.
    QVariant cachedRaw(int row, int field) const;
    // Whether row's values are at hand without database work.
    bool isCached(int row) const;
    bool fullyCached() const { return !keyset || (complete && cache_.size() >= keys.size()); }
    // True when the row was no longer in the database when it was fetched (fetching it first).
    bool isDeletedByOther(int row);
    bool cachedDeleted(int row) const;
    // Fetches the rows first..last of a keyset that are not cached (a page query per 500 keys).
    void fetch(int first, int last);
    // The kind of values a field holds, from its declaration or the rows read.
    ColumnStore::Repr reprOf(int field) const;
    // Every row, to be read again in a worker (see SetRows).
    std::shared_ptr<SetRows> rowsForWorker();
    void clearRows();

private:
    void loadWhole(const QSqlDatabase &db);
    // Starts a keyset; false when the query is to be read whole instead.
    bool startKeyset(const QSqlDatabase &db);
    CachedRow *cached(int row);
    const CachedRow *cached(int row) const;
    void evict();
    // Adds a batch of the loader's keys; end: the read ends here whatever the batch says.
    bool absorb(KeyLoader::Batch batch, bool end);
    // The read of the keys is over (the loader goes): the set holds the keys it has, in order.
    void endLoading();

    std::unique_ptr<KeyLoader> loader_;
    quint64 loadGeneration_ = 0;  // renewed by every read of the keys: a stale wake is ignored
    qint64 expectedCount_ = -1;
    qint64 keysBeforeLoader_ = 0;
    QString keySource_;     // the table or view the keys are read from
    QString keyCondition_;  // their filter, or empty
    bool descending_ = false;  // the keys in descending order (a set read newest first)
    QString wholeTable_;    // the table whose every ID is a key (no filter), or empty
    QString pageSql_;  // the rows of keys: "SELECT key, list FROM source WHERE key IN (%1)"
    QString rangeSql_; // the rows of a range of keys: "... WHERE key BETWEEN ? AND ? ORDER BY key"
    QString rowSql_;   // every row with its key, in the keys' order
    std::unordered_map<qint64, CachedRow> cache_;
    quint64 useClock_ = 0;
    qint64 nextNewKey_ = -1;
    std::vector<ColumnStore::Repr> learnedRepr_;
};

}  // namespace velmora
