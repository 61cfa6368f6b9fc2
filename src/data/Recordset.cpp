/*
 * Keeps a cursor over the rows of one query, holds the unsaved edits of at most one row, and
 * writes that row back to its table with a check for other users' changes. Rows, position and edit
 * buffer live in one storage object behind d, whose keys may still be loading while the set is in
 * use, so methods wait for the rows they need. An edit goes from SetValue or AddNew into the
 * buffer, the readers lay it over the values read, and saveCurrentRow writes it when UpdateBatch
 * is called or the cursor leaves the row. The set must be opened, by open or adopt, before it is
 * moved or edited.
 */
#include "Recordset.h"

#include "CurrentDb.h"
#include "DateValue.h"
#include "DbError.h"
#include "RecordsetStorage.h"
#include "PurchaseChange.h"
#include "Schema.h"
#include "ServerRights.h"
#include "SetRows.h"
#include "SqlDialect.h"
#include "StoredText.h"
#include "WriteTransaction.h"

#include <QSqlError>
#include <algorithm>
#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>

namespace velmora {
namespace {

using Pos = RecordsetStorage::Pos;

// The rows fetched when a set opens.
constexpr int kFirstPageRows = 200;

// Update and delete share this text: a WHERE clause that matches no row cannot tell a changed row
// from a deleted one, so both are named.
const QString kConflict = QStringLiteral("该记录已被其他用户修改或删除,未保存任何内容。请刷新后重试。");

// bool is not in the list, so sameValue does not take true and 1 for the same value.
bool isNumeric(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double
        || t == QMetaType::UInt || t == QMetaType::ULongLong;
}

// Decides whether an edit is a change at all. Null equals only null, so null and 0 differ, while a
// whole number 5 and a real 5.0 are equal although their types are not.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() == b.typeId())
        return a == b;
    if (isNumeric(a) && isNumeric(b))
        return a.toDouble() == b.toDouble();
    // Other mixed types count as different even when they look alike, such as the text "5" and the
    // number 5.
    return false;
}

}  // namespace

// Runs no SQL: it only notes what a later load needs.
Recordset::Recordset(clsCurrentDb *db, QString sql, QVariantList params, bool keyset)
    : d(std::make_unique<RecordsetStorage>())
{
    d->connectionName = db->connectionName();
    d->location = db->location();
    d->sql = std::move(sql);
    d->params = std::move(params);
    d->keysetRequested = keyset;
    wire();
}

// The callbacks and the owner belong to one storage object, so this must run again whenever d is
// replaced. Without it the new storage would load with nobody told.
void Recordset::wire()
{
    d->owner = this;
    d->rowsAppended = [this](int first, int count) { emit rowsAppended(first, count); };
    d->rowsInserted = [this](int first, int count) { emit rowsInserted(first, count); };
    d->loadEnded = [this] { emit loadFinished(); };
    d->countKnown = [this] { emit countKnown(); };
    d->firstRowCame = [this] { emit MoveComplete(); };
}

Recordset::~Recordset() = default;

// The flag is set after the load, so a first open that throws leaves the set closed.
void Recordset::open()
{
    reload();
    d->open = true;
}

// Reads a set on the connection passed in, with no owner and no callbacks, so no signal is emitted
// for it. The result becomes usable through adopt.
std::unique_ptr<RecordsetStorage> Recordset::readAside(const QSqlDatabase &db, const QString &location,
                                                       const QString &sql, const QVariantList &params, bool keyset)
{
    auto storage = std::make_unique<RecordsetStorage>();
    storage->connectionName = db.connectionName();
    storage->location = location;
    storage->sql = sql;
    storage->params = params;
    storage->keysetRequested = keyset;
    storage->read(db);
    if (storage->knownRows() > 0)
        storage->fetch(0, kFirstPageRows - 1);
    return storage;
}

// Takes over a storage filled by readAside. The order matters: wire needs the new d, and loading
// starts only once the callbacks are there to report it. Unsaved edits go with the storage that is
// replaced.
void Recordset::adopt(std::unique_ptr<RecordsetStorage> storage)
{
    // Must come before the move, which destroys the storage this name is read from. From here on
    // the rows are read over this set's own connection.
    storage->connectionName = d->connectionName;
    d = std::move(storage);
    wire();
    d->startLoading();
    settleAtFirstRow();
    d->open = true;
}

// Drops a pending edit without saving it, as settleAtFirstRow clears the buffer.
void Recordset::reload()
{
    d->load(d->connection());
    settleAtFirstRow();
}

// Clears the edit state and places the cursor after a load: on row 0 when a row is known,
// otherwise at EOF with index -1.
void Recordset::settleAtFirstRow()
{
    d->pendingRow = -1;
    d->pendingIsNew = false;
    d->buffer.clear();
    // The first page is read with the keys, as a window shows it at once: its rows have the
    // values of this moment, also for the check that a row is unchanged when it is saved. When no
    // key has come yet, the first row becomes current once it comes (the window does not wait).
    d->firstRowPending = false;
    if (d->knownRows() > 0) {
        d->fetch(0, kFirstPageRows - 1);
        d->pos = Pos::Row;
        d->cur = 0;
    } else {
        // EOF is final only for a load that has ended with no rows. While keys are still to come
        // it is provisional, and firstRowPending marks that.
        d->pos = Pos::EOF_;
        d->cur = -1;
        d->firstRowPending = !d->complete;
    }
}

// Can wait for the first row. It throws on a closed set, where plain queries such as RecordCount
// answer with 0 instead.
static void requireOpen(RecordsetStorage &d)
{
    // The first row of a set whose keys had not begun to come when it opened is waited for here,
    // where a caller asks for the position.
    d.settleFirstRow();
    if (!d.open)
        throw DbError(QStringLiteral("记录集已关闭,不能进行此操作。"));
}

// Also fails right after Delete, whose position is Deleted and not Row, until the cursor is moved.
static void requireCurrent(RecordsetStorage &d)
{
    requireOpen(d);
    if (d.pos != Pos::Row)
        throw DbError(QStringLiteral("没有当前记录:当前位置在第一条记录之前、最后一条记录之后,或当前记录已被删除。"));
}

// The purchases, whose writes change the members' yearly sums the schema keeps.
static bool isPurchaseTable(const QString &table) { return table.compare(schema::tbl::Purchase, Qt::CaseInsensitive) == 0; }

// Does not look at open, so callers run requireOpen or requireCurrent first.
static void requireWritable(const RecordsetStorage &d)
{
    if (!d.writable)
        throw DbError(QStringLiteral("该记录集是只读的(查询不只读取一张表),不能修改。"));
}

bool Recordset::isOpen() const { return d->open; }

// Can take long on a set that is still loading, as the full count needs every key; knownCount
// gives the rows known so far.
int Recordset::RecordCount() const { return d->open ? d->rowCount() : 0; }

// A closed set answers true here and in isFullyCached: it has nothing left to read.
bool Recordset::isComplete() const { return !d->open || d->complete; }

bool Recordset::isKeyset() const { return d->open && d->keyset; }

bool Recordset::isFullyCached() const { return !d->open || d->fullyCached(); }

int Recordset::knownCount() const { return d->open ? d->knownRows() : 0; }

qint64 Recordset::keysRead() const { return d->open ? d->keysRead() : 0; }

int Recordset::expectedCount() const { return d->open ? d->expectedCount() : 0; }

bool Recordset::hasRowsReadAhead() const { return d->open && d->tailCount > 0; }

// Leaves out the rows read ahead at the end, whose final numbers are not known yet.
int Recordset::rowsInOrder() const { return d->open ? int(d->headRows()) : 0; }

Job Recordset::loadingJob() const { return d->open ? d->loadingJob() : Job(); }

std::vector<int> Recordset::firstRowsInOrder(int field, bool descending, int count) const
{
    if (!d->open)
        return {};
    return d->firstRowsInOrder(d->connection(), field, descending, count);
}

void Recordset::cancelLoading()
{
    if (d->open && !d->complete)
        d->cancelLoading();
}

// Unlike the queries above, this and loadError do not test open.
bool Recordset::wasCancelled() const { return d->cancelled; }

QString Recordset::loadError() const { return d->loadError; }

// An empty set is at BOF and at EOF at once, because waitForRows(1) finds no row. A deleted
// current row is at neither.
bool Recordset::AtBOF() const
{
    if (!d->open)
        return true;
    d->settleFirstRow();
    if (d->pos == Pos::Deleted)
        return false;
    return d->pos == Pos::BOF || !d->waitForRows(1);
}

// Standing on the last row is not EOF: with 3 rows, index 2 gives false, and only a further
// MoveNext makes this true.
bool Recordset::AtEOF() const
{
    if (!d->open)
        return true;
    d->settleFirstRow();
    if (d->pos == Pos::Deleted)
        return false;
    return d->pos == Pos::EOF_ || !d->waitForRows(1);
}

// A closed or empty set gives Unknown before the position is looked at, so BeforeFirst and
// AfterLast occur only where there are rows.
Recordset::Position Recordset::AbsolutePosition() const
{
    if (d->open)
        d->settleFirstRow();
    if (!d->open || !d->waitForRows(1))
        return Position::Unknown;
    switch (d->pos) {
    case Pos::Row:
        // A row read ahead at the end: its number follows once every key is read.
        if (d->tailCount > 0 && d->cur >= int(d->headRows()))
            return Position::Unknown;
        // cur counts from 0 and the position from 1, so the first row gives 1.
        return Position(d->cur + 1);
    case Pos::BOF: return Position::BeforeFirst;
    case Pos::EOF_: return Position::AfterLast;
    case Pos::Deleted: return Position::Unknown;
    }
    return Position::Unknown;
}

// Names the row itself and not its place: setBookmark looks the index up again each time.
qint64 Recordset::Bookmark() const
{
    requireCurrent(*d);
    return d->bookmarks.at(std::size_t(d->cur));
}

// Going back to the pending row keeps its edit unsaved; going to another row saves it first. If
// that save throws, the position stays as it was. Saving neither adds nor removes rows, so the
// index found before it still holds.
void Recordset::setBookmark(qint64 bookmark)
{
    requireOpen(*d);
    const int index = d->indexOfBookmark(bookmark);
    if (index < 0)
        throw DbError(QStringLiteral("书签无效:该记录不在记录集中。"));
    if (d->pendingRow >= 0 && d->pendingRow != index)
        saveCurrentRow();
    d->pos = Pos::Row;
    d->cur = index;
    emit MoveComplete();
}

// The shared end of the Move methods. A pending edit is saved before the position changes, also on
// the way to BOF or EOF, so a save that fails leaves the cursor on the edited row with the edit
// intact.
void Recordset::moveToPosition(Place p, int index)
{
    if (d->pendingRow >= 0 && !(p == Pos::Row && index == d->pendingRow))
        saveCurrentRow();
    d->pos = p;
    d->cur = index;
    emit MoveComplete();
}

// Waits for one row only, not for the whole load.
void Recordset::MoveFirst()
{
    requireOpen(*d);
    if (!d->waitForRows(1))
        throw DbError(QStringLiteral("记录集中没有记录,无法移到第一条记录。"));
    moveToPosition(Pos::Row, 0);
}

void Recordset::MoveLast()
{
    requireOpen(*d);
    // The last row of a set still reading its keys is read ahead; failing that, the keys are
    // waited for.
    const bool ahead = !d->complete && d->readLastRows(d->connection()) && d->knownRows() > 0;
    // The known rows include those read ahead. With 200 rows in order and 50 read ahead the cursor
    // goes to index 249, which is not yet the row's true number; AbsolutePosition therefore gives
    // Unknown there.
    const int rows = ahead ? d->knownRows() : d->rowCount();
    if (rows == 0)
        throw DbError(QStringLiteral("记录集中没有记录,无法移到最后一条记录。"));
    moveToPosition(Pos::Row, rows - 1);
}

// True also when there is nothing to read ahead, because the set is closed or every key has come.
bool Recordset::readLastRows()
{
    if (!d->open || d->complete)
        return true;
    return d->readLastRows(d->connection());
}

// Works out a target index from the position, then goes there or, when no such row exists, to EOF.
// A second move past the end throws.
void Recordset::MoveNext()
{
    requireOpen(*d);
    int target = 0;
    switch (d->pos) {
    case Pos::EOF_:
        throw DbError(QStringLiteral("已经位于最后一条记录之后,不能再向后移动。"));
    case Pos::BOF:
        if (!d->waitForRows(1))
            throw DbError(QStringLiteral("记录集中没有记录,不能向后移动。"));
        target = 0;
        break;
    case Pos::Row:
        // The row after the last one read in order is not known yet where the last rows were
        // read ahead: the keys before them come first.
        d->waitForHead(d->cur + 2);
        target = d->cur + 1;
        break;
    // The row after the deleted one has moved into its index. After deleting index 3 the next row
    // is index 3 again, so adding 1 would skip a row.
    case Pos::Deleted:
        d->waitForHead(d->cur + 1);
        target = d->cur;
        break;
    }
    // An index needs one row more than its number: on the last of 3 rows the target is 3, a fourth
    // row is asked for, none comes, and the cursor goes to EOF.
    if (!d->waitForRows(target + 1))
        moveToPosition(Pos::EOF_, -1);
    else
        moveToPosition(Pos::Row, target);
}

void Recordset::MovePrevious()
{
    requireOpen(*d);
    int target = 0;
    switch (d->pos) {
    case Pos::BOF:
        throw DbError(QStringLiteral("已经位于第一条记录之前,不能再向前移动。"));
    // The last row must be known to step back onto it, so this waits for every key.
    case Pos::EOF_: {
        const int n = d->rowCount();
        if (n == 0)
            throw DbError(QStringLiteral("记录集中没有记录,不能向前移动。"));
        target = n - 1;
        break;
    }
    // Removing a row leaves those before it in place, so cur - 1 is right in both cases. From
    // index 0 it gives -1, which becomes BOF below.
    case Pos::Row:
    case Pos::Deleted:
        // From the first of the rows read ahead, the row before is known once every key is.
        if (d->tailCount > 0 && d->cur == int(d->headRows()))
            d->rowCount();
        target = d->cur - 1;
        break;
    }
    if (target < 0)
        moveToPosition(Pos::BOF, -1);
    else
        moveToPosition(Pos::Row, target);
}

// index counts from 0, while the error text counts from 1 as users do.
void Recordset::moveTo(int index)
{
    requireOpen(*d);
    if (index < 0 || !d->waitForRows(index + 1))
        throw DbError(QStringLiteral("记录位置 %1 不存在。").arg(index + 1));
    // Already there: no save of a pending edit and no signal.
    if (d->pos == Pos::Row && d->cur == index)
        return;
    moveToPosition(Pos::Row, index);
}

// Adds an empty row to the set only; the database hears of it when the row is saved. An earlier
// pending row is saved first, and if that fails no new row appears.
void Recordset::AddNew()
{
    requireOpen(*d);
    requireWritable(*d);
    if (d->pendingRow >= 0)
        saveCurrentRow();
    // The new row goes after the last: every key is read first.
    d->rowCount();
    emit WillChangeRecord();
    // Kept for CancelUpdate. It is taken after the save and after all keys are read, so the index
    // belongs to the final order of the rows.
    d->beforeAddPos = d->pos;
    d->beforeAddIndex = d->cur;
    d->appendEmptyRow();
    const int index = d->knownRows() - 1;
    d->pendingRow = index;
    d->pendingIsNew = true;
    d->buffer.clear();
    // Listeners run while the new row is already marked pending but the cursor is still at its
    // earlier position.
    emit rowInserted(index);
    d->pos = Pos::Row;
    d->cur = index;
    emit MoveComplete();
}

// An unsaved new row disappears and the cursor returns to where AddNew found it. An edited row
// only loses its buffer and shows the values read again. The database is not touched.
void Recordset::CancelUpdate()
{
    if (!d->open || d->pendingRow < 0)
        return;
    const int row = d->pendingRow;
    d->buffer.clear();
    d->pendingRow = -1;
    if (d->pendingIsNew) {
        d->pendingIsNew = false;
        d->removeRow(row);
        emit rowRemoved(row);
        d->pos = d->beforeAddPos;
        d->cur = d->beforeAddIndex;
        // An index that names no row falls back to EOF. Deleted is left alone, since after
        // deleting the last row its index rightly equals the row count.
        if (d->pos == Pos::Row && (d->cur < 0 || d->cur >= d->knownRows())) {
            d->pos = Pos::EOF_;
            d->cur = -1;
        }
        emit MoveComplete();
    } else {
        emit rowChanged(row);
    }
}

// Saves the one pending row; with none it does nothing.
void Recordset::UpdateBatch()
{
    requireOpen(*d);
    if (d->pendingRow < 0)
        return;
    saveCurrentRow();
}

// Builds a WHERE clause that finds the row only while the given fields still hold the values read.
// The values are appended to binds in the order of their placeholders, after any the caller has
// put there. For key 7 and a number read as 3 the clause tests both, and binds gains 7 and then 3.
QString Recordset::rowCondition(const QSqlDatabase &db, int row, const std::vector<int> &fields,
                                QVariantList &binds) const
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    QStringList parts;
    if (d->keyField >= 0) {
        parts << sqldialect::quoteIdentifier(d->fields[d->keyField].name) + QStringLiteral(" = ?");
        binds << d->raw(row, d->keyField);
    }
    // Text is compared exactly, not by the column's case-blind rule: a change of letter case by
    // another user is a change, and a value another program stored as it would never be typed
    // (bytes that are no UTF-8) is compared as the bytes that were read.
    for (int f : fields) {
        if (f == d->keyField)
            continue;
        const QString column = sqldialect::quoteIdentifier(d->fields[f].name);
        // raw gives the value as read, not the buffered edit; comparing with the edit would look
        // for a value the database does not hold yet.
        const QVariant original = d->raw(row, f);
        if (fieldKind(f) == ColumnKind::Text && (original.isNull() || original.typeId() == QMetaType::QString)) {
            parts << engine.exactTextEquals(column);
            binds << engine.exactTextValue(original);
        } else {
            parts << engine.nullSafeEquals(column);
            binds << original;
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// Only columns of the base table can stand in a WHERE clause on it, so the query's other columns
// are left out.
std::vector<int> Recordset::baseFields() const
{
    std::vector<int> out;
    for (int i = 0; i < int(d->fields.size()); ++i)
        if (d->fields[i].baseColumn)
            out.push_back(i);
    return out;
}

// Checks the texts, then in one transaction checks purchases, inserts or updates, and reads the
// row back. The set's row, buffer and pending marks change only after the commit, so an exception
// before that leaves the edit pending for another try.
void Recordset::saveCurrentRow()
{
    const int row = d->pendingRow;
    if (row < 0)
        return;
    QSqlDatabase db = d->connection();
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    const QString table = sqldialect::quoteIdentifier(d->baseTable);
    // Text the engine would not store exactly as it stands is refused before anything is written.
    for (const auto &[field, value] : d->buffer) {
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString text = value.toString();
        const QString &name = d->fields[field].name;
        // at counts from 0 and the message from 1. The lone surrogate itself is shown in
        // hexadecimal, as in U+D83D.
        if (const qsizetype at = values::firstUnstorableCharacter(text); at >= 0)
            throw DbError(QStringLiteral("“%1”的文本第 %2 个字符是无效字符(不成对的代理字符 U+%3),无法原样保存,"
                                         "未保存任何内容。请删去该字符后重试。")
                              .arg(name)
                              .arg(at + 1)
                              .arg(QString::number(text.at(at).unicode(), 16).toUpper()));
        if (auto refused = engine.refusedText(text, name))
            throw DbError(*refused);
        if (schema::isNameColumn(name)) {
            // Counted in code points, since size() of the text would count a character beyond the
            // basic plane, such as a rare Han character, as two.
            const qsizetype characters = text.toUcs4().size();
            if (characters > schema::kMaxNameLength)
                throw DbError(QStringLiteral("“%1”最长 %2 个字,现在是 %3 个字。请缩短后再保存,未保存任何内容。")
                                  .arg(name)
                                  .arg(schema::kMaxNameLength)
                                  .arg(characters));
        }
    }
    // Comes after the text checks, so listeners are not told of a change that was refused by them.
    emit WillChangeRecord();

    WriteTransaction tx(db);
    tx.begin();
    if (isPurchaseTable(d->baseTable)) {
        schema::PurchaseChange change;
        if (!d->pendingIsNew && d->keyField >= 0)
            change.id = d->raw(row, d->keyField);
        for (const auto &[field, value] : d->buffer)
            change.values[d->fields[field].name] = value;
        if (auto refused = schema::refusedPurchaseChange(db, change))
            throw DbError(*refused);
    }
    QVariant id;
    if (d->pendingIsNew) {
        QSqlQuery q(db);
        QString sql;
        // A new row saved with no field set has no columns to list, and an empty column list would
        // not do in every engine.
        if (d->buffer.empty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList cols, marks;
            for (const auto &[field, value] : d->buffer) {
                cols << sqldialect::quoteIdentifier(d->fields[field].name);
                marks << QStringLiteral("?");
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
        sql = engine.insertReturning(sql, d->keyField >= 0 ? d->fields[d->keyField].name : QString());
        if (!sqldialect::prepare(db, q, sql))
            tx.fail(q);
        // Goes through the unchanged buffer in the same order as the loop that listed the columns,
        // so each placeholder gets its own column's value.
        for (const auto &[field, value] : d->buffer)
            q.addBindValue(engine.toDriver(value));
        if (!q.exec())
            tx.fail(q);
        // The ID is taken while the query is still active; finish then releases it before the row
        // is read back.
        id = engine.lastInsertId(q);
        q.finish();
    } else {
        std::vector<int> changed;
        QStringList sets;
        QVariantList binds;
        for (const auto &[field, value] : d->buffer) {
            changed.push_back(field);
            sets << sqldialect::quoteIdentifier(d->fields[field].name) + QStringLiteral(" = ?");
            // SET stands before WHERE, so the new values are bound first and rowCondition adds the
            // old ones behind them.
            binds << value;
        }
        // With a key only the changed columns are compared, so two users who edit different
        // columns of one row do not conflict. Without a key all base columns together must
        // identify the row.
        const QString where = rowCondition(db, row, d->keyField >= 0 ? changed : baseFields(), binds);
        QSqlQuery q(db);
        if (!sqldialect::prepare(db, q, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                            .arg(table, sets.join(QStringLiteral(", ")), where)))
            tx.fail(q);
        sqldialect::bindAll(db, q, binds);
        if (!q.exec())
            tx.fail(q);
        const int affected = q.numRowsAffected();
        // Both counts are tested before the commit, so a conflict or an ambiguous match never
        // reaches it.
        if (affected == 0)
            throw ConflictError(kConflict);
        if (affected > 1)
            throw DbError(QStringLiteral("无法唯一确定要修改的记录(有 %1 条相同的记录),未保存任何内容。").arg(affected));
        if (d->keyField >= 0)
            id = d->raw(row, d->keyField);
    }

    // Read the row back, so the set shows what the database holds (ID, defaults), read as the set
    // reads its rows: the next check that the row is unchanged compares with exactly these values.
    QVariantList fresh;
    bool haveFresh = false;
    if (d->keyField >= 0 && id.isValid() && !id.isNull()) {
        if (auto row = d->readRow(db, id)) {
            fresh = std::move(*row);
            haveFresh = true;
        }
    }
    // Used when there is no key or the row was not found by its ID. The row is put together from
    // the buffer and the values held: held 1 and 2 with the second edited to 5 gives 1 and 5.
    if (!haveFresh) {
        for (int i = 0; i < int(d->fields.size()); ++i) {
            auto it = d->buffer.find(i);
            fresh << (it != d->buffer.end() ? it->second : d->raw(row, i));
        }
        if (d->keyField >= 0 && d->pendingIsNew)
            fresh[d->keyField] = id;
    }
    // The read-back above runs inside the transaction and so sees the row just written.
    tx.commit();

    // Needs pendingIsNew, which is therefore cleared only further down. A new row had no key until
    // the insert gave it one.
    if (d->pendingIsNew)
        d->setKey(row, id);
    d->setRow(row, fresh);
    d->buffer.clear();
    d->pendingRow = -1;
    d->pendingIsNew = false;
    emit rowChanged(row);
}

// Removes the current row, from the database too unless it is a new row not yet saved. An unsaved
// edit of the row is dropped, but only once the delete has been committed.
void Recordset::Delete()
{
    requireCurrent(*d);
    requireWritable(*d);
    const int row = d->cur;
    // The database has never seen this row, so nothing is sent to it.
    if (d->pendingRow == row && d->pendingIsNew) {
        emit WillChangeRecord();
        d->buffer.clear();
        d->pendingRow = -1;
        d->pendingIsNew = false;
    } else {
        QSqlDatabase db = d->connection();
        emit WillChangeRecord();
        WriteTransaction tx(db);
        tx.begin();
        if (isPurchaseTable(d->baseTable) && d->keyField >= 0) {
            if (auto refused = schema::refusedPurchaseChange(db, {d->raw(row, d->keyField), {}, true}))
                throw DbError(*refused);
        }
        QVariantList binds;
        // Compares every base column, unlike an update: a row in which another user changed
        // anything is not deleted unseen.
        const QString where = rowCondition(db, row, baseFields(), binds);
        QSqlQuery q(db);
        if (!sqldialect::prepare(db, q, QStringLiteral("DELETE FROM %1 WHERE %2")
                                            .arg(sqldialect::quoteIdentifier(d->baseTable), where)))
            tx.fail(q);
        sqldialect::bindAll(db, q, binds);
        if (!q.exec()) {
            // The server keeps the delete right of the levels itself.
            if (serverrights::isPermissionDenied(q.lastError())) {
                // This path throws its own text and does not go through tx.fail, so it ends the
                // transaction itself.
                tx.rollback();
                throw DbError(QStringLiteral("你没有权限删除"));
            }
            tx.fail(q);
        }
        const int affected = q.numRowsAffected();
        if (affected == 0)
            throw ConflictError(kConflict);
        if (affected > 1)
            throw DbError(QStringLiteral("无法唯一确定要删除的记录(有 %1 条相同的记录),未删除任何内容。").arg(affected));
        tx.commit();
        d->buffer.clear();
        d->pendingRow = -1;
        d->pendingIsNew = false;
    }
    d->removeRow(row);
    emit rowRemoved(row);
    // cur now marks the gap: MoveNext goes to this index and MovePrevious to the one before.
    d->pos = Pos::Deleted;
    d->cur = row;
    emit MoveComplete();
}

// Unsaved edits are lost and the cursor starts again from the first row. rowsReset goes out first,
// so views drop their old rows before they hear of the new position.
void Recordset::Requery()
{
    requireOpen(*d);
    reload();
    emit rowsReset();
    emit MoveComplete();
}

// Drops a pending edit without saving. open is cleared first, so listeners of rowsReset find a
// closed set. A second call does nothing and emits nothing.
void Recordset::Close()
{
    if (!d->open)
        return;
    d->open = false;
    d->clearRows();
    d->buffer.clear();
    d->pendingRow = -1;
    d->pendingIsNew = false;
    d->pos = Pos::EOF_;
    d->cur = -1;
    emit rowsReset();
}

bool Recordset::isWritable() const { return d->open && d->writable; }

bool Recordset::hasPendingChange() const { return d->open && d->pendingRow >= 0; }

bool Recordset::isPendingNew() const { return hasPendingChange() && d->pendingIsNew; }

// Fields of a new row that nobody has set are not changed fields, although the row is pending.
bool Recordset::isChangedField(int field) const { return hasPendingChange() && d->buffer.count(field) > 0; }

// Gives 0 for a closed set, which makes FieldName, fieldIndex and fieldKind answer with an empty
// name, -1 and Other there.
int Recordset::FieldCount() const { return d->open ? int(d->fields.size()) : 0; }

QString Recordset::FieldName(int field) const
{
    if (field < 0 || field >= FieldCount())
        return QString();
    return d->fields[field].name;
}

// Ignores letter case; when two columns share a name the first one is found.
int Recordset::fieldIndex(const QString &name) const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (d->fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A declared kind goes before the form in which the column's values happen to be held.
// rowCondition relies on this to choose the exact comparison for text.
Recordset::ColumnKind Recordset::fieldKind(int field) const
{
    if (field < 0 || field >= FieldCount())
        return ColumnKind::Other;
    const auto &f = d->fields[field];
    if (f.kindDeclared)
        return f.declaredKind;
    switch (d->reprOf(field)) {
    case ColumnStore::Repr::Integer: return ColumnKind::Integer;
    case ColumnStore::Repr::Real: return ColumnKind::Real;
    case ColumnStore::Repr::Text: return ColumnKind::Text;
    case ColumnStore::Repr::Date: return ColumnKind::DateTime;
    default: return ColumnKind::Other;
    }
}

// Turns a bad index into a DbError before it is used to reach into the field list.
static int checkedField(const Recordset &rs, int field)
{
    if (field < 0 || field >= rs.FieldCount())
        throw DbError(QStringLiteral("记录集中没有第 %1 列。").arg(field));
    return field;
}

static int checkedField(const Recordset &rs, const QString &name)
{
    const int f = rs.fieldIndex(name);
    if (f < 0)
        throw DbError(QStringLiteral("记录集中没有名为“%1”的列。").arg(name));
    return f;
}

// Shows an unsaved edit, as valueAt does, but throws where there is no current row or no such
// column.
QVariant Recordset::Value(int field) const
{
    requireCurrent(*d);
    return valueAt(d->cur, checkedField(*this, field));
}

QVariant Recordset::Value(const QString &name) const
{
    requireCurrent(*d);
    return valueAt(d->cur, checkedField(*this, name));
}

// Puts a value into the buffer; nothing is written until the row is saved. A value equal to the
// one the row shows now is ignored without a signal.
void Recordset::SetValue(int field, const QVariant &value)
{
    requireCurrent(*d);
    checkedField(*this, field);
    requireWritable(*d);
    const auto &f = d->fields[field];
    if (!f.baseColumn)
        throw DbError(QStringLiteral("“%1”不是表“%2”的列,不能修改。").arg(f.name, d->baseTable));
    // Converted first, since the comparisons below and the buffer work with the stored form.
    const QVariant stored = values::toStoredValue(value, fieldKind(field), f.name);
    if (schema::isMoneyColumn(f.name))
        if (const std::optional<QString> refused = schema::refusedMoney(f.name, stored))
            throw DbError(*refused);
    const int row = d->cur;
    const bool isNew = d->pendingRow == row && d->pendingIsNew;
    if (field == d->keyField) {
        // Giving the key the value it already has is accepted, for a new row null; another value
        // is refused.
        const QVariant original = isNew ? QVariant() : d->raw(row, field);
        if (sameValue(stored, original))
            return;
        throw DbError(QStringLiteral("“%1”由数据库自动填写,不能修改。").arg(f.name));
    }
    auto it = d->buffer.find(field);
    const bool buffered = it != d->buffer.end();
    // Compares with what the row holds now: the buffered edit if there is one, else null for a new
    // row, else the value read.
    if (buffered ? sameValue(stored, it->second) : (isNew ? stored.isNull() : sameValue(stored, d->raw(row, field))))
        return;
    emit WillChangeRecord();
    // Read as 5 and set to 8, a field is buffered; set to 5 again, it leaves the buffer. A new row
    // keeps even a null that replaces an earlier entry, so its INSERT names that column with null.
    if (!isNew && sameValue(stored, d->raw(row, field)))
        d->buffer.erase(field);  // back to the value read: no longer a change
    else
        d->buffer[field] = stored;
    // A new row stays pending with an empty buffer, as it still has to be inserted or cancelled.
    // An edited row with no change left has nothing to save.
    d->pendingRow = (isNew || !d->buffer.empty()) ? row : -1;
    emit rowChanged(row);
}

// Reads what the database holds for the current row now and leaves the set as it is. Nothing comes
// back without a key, for an unsaved new row, or when the row is gone.
std::optional<QVariantList> Recordset::storedValues() const
{
    requireCurrent(*d);
    if (d->keyField < 0 || (d->pendingRow == d->cur && d->pendingIsNew))
        return std::nullopt;
    const QSqlDatabase db = d->connection();
    const std::optional<QVariantList> raws = d->readRow(db, d->raw(d->cur, d->keyField));
    if (!raws)
        return std::nullopt;
    QVariantList values;
    for (int f = 0; f < int(d->fields.size()); ++f)
        values << d->columns[f].present(raws->value(f));
    return values;
}

// Replaces the values read with those stored now, so the next save checks against these. Read as
// 5, edited to 8 and meanwhile stored as 7, a field kept with keepChange still saves 8, but its
// WHERE now expects 7. When it returns false nothing has changed.
bool Recordset::takeStoredValues(bool keepChange)
{
    requireCurrent(*d);
    if (d->keyField < 0 || (d->pendingRow == d->cur && d->pendingIsNew))
        return false;
    const QSqlDatabase db = d->connection();
    const std::optional<QVariantList> raws = d->readRow(db, d->raw(d->cur, d->keyField));
    if (!raws)
        return false;
    const int row = d->cur;
    emit WillChangeRecord();
    d->setRow(row, *raws);
    if (keepChange) {
        // A change that now equals what is stored is no change any more.
        for (auto it = d->buffer.begin(); it != d->buffer.end();)
            it = sameValue(it->second, d->raw(row, it->first)) ? d->buffer.erase(it) : std::next(it);
    } else {
        d->buffer.clear();
    }
    // With no edit left the row must not stay pending, or a save would build an UPDATE without
    // columns.
    if (d->buffer.empty() && d->pendingRow == row)
        d->pendingRow = -1;
    emit rowChanged(row);
    return true;
}

void Recordset::SetValue(const QString &name, const QVariant &value)
{
    requireCurrent(*d);
    SetValue(checkedField(*this, name), value);
}

// Lays the pending row's buffer over the values read. It may wait for the row to load, and gives
// an empty value where no such row or column exists.
QVariant Recordset::valueAt(int index, int field) const
{
    if (!d->open || index < 0 || field < 0 || field >= int(d->fields.size()) || !d->waitForRows(index + 1))
        return QVariant();
    if (index == d->pendingRow) {
        auto it = d->buffer.find(field);
        if (it != d->buffer.end())
            return d->columns[field].present(it->second);
    }
    if (!d->keyset)
        return d->columns[field].value(std::size_t(index), d->pool);
    // In a keyset the value may have to be read now, and that can fail. The cell then shows as
    // empty and the caller gets no exception.
    try {
        return d->columns[field].present(d->raw(index, field));
    } catch (const DbError &) {
        return QVariant();
    }
}

// Differs from valueAt for date columns: a value read comes back in its raw form, not as
// presented. Other kinds are handed on to valueAt.
QVariant Recordset::storedValueAt(int index, int field) const
{
    if (!d->open || index < 0 || field < 0 || field >= int(d->fields.size()) || !d->waitForRows(index + 1))
        return QVariant();
    const ColumnStore &column = d->columns[field];
    if (d->reprOf(field) != ColumnStore::Repr::Date)
        return valueAt(index, field);
    if (index == d->pendingRow) {
        auto it = d->buffer.find(field);
        if (it != d->buffer.end())
            return column.present(it->second);
    }
    if (!d->keyset)
        return column.raw(std::size_t(index), d->pool);
    try {
        return d->raw(index, field);
    } catch (const DbError &) {
        return QVariant();
    }
}

bool Recordset::isCached(int index) const
{
    return d->open && index >= 0 && index < d->knownRows() && d->isCached(index);
}

// Answers from memory alone, without waiting or reading. An empty value can therefore also mean
// that the row has not been fetched; isCached tells the two apart.
QVariant Recordset::cachedValueAt(int index, int field) const
{
    if (!isCached(index) || field < 0 || field >= int(d->fields.size()))
        return QVariant();
    if (index == d->pendingRow) {
        auto it = d->buffer.find(field);
        if (it != d->buffer.end())
            return d->columns[field].present(it->second);
    }
    if (!d->keyset)
        return d->columns[field].value(std::size_t(index), d->pool);
    return d->columns[field].present(d->cachedRaw(index, field));
}

// May wait for the row and read from the database; a failed read counts as not deleted.
// isCachedRowDeleted asks only what is already known.
bool Recordset::isRowDeleted(int index) const
{
    if (!d->open || index < 0 || !d->waitForRows(index + 1))
        return false;
    try {
        return d->isDeletedByOther(index);
    } catch (const DbError &) {
        return false;
    }
}

bool Recordset::isCachedRowDeleted(int index) const
{
    return d->open && index >= 0 && index < d->knownRows() && d->cachedDeleted(index);
}

// Asks for rows without blocking. The range is widened to whole pages of 200, so rows 150 to 410
// ask for pages 0, 1 and 2. A list that is not empty means a call is already queued, so many
// requests in one turn of the event loop lead to a single fetchRequested.
void Recordset::requestRows(int first, int last)
{
    if (!d->open || !d->keyset || last < first)
        return;
    const bool scheduled = !requestedPages_.empty();
    for (int page = first / kFirstPageRows; page <= last / kFirstPageRows; ++page)
        if (std::find(requestedPages_.begin(), requestedPages_.end(), page) == requestedPages_.end())
            requestedPages_.push_back(page);
    if (!scheduled)
        QMetaObject::invokeMethod(this, &Recordset::fetchRequested, Qt::QueuedConnection);
}

void Recordset::fetchRequested()
{
    std::vector<int> pages;
    // Emptied before the work, so a request made by a listener of rowsFetched starts a new list
    // and queues a new call. The set may have been closed since the request, hence the test that
    // follows.
    pages.swap(requestedPages_);
    if (!d->open || !d->keyset)
        return;
    for (const int page : pages) {
        const int first = page * kFirstPageRows;
        // Cut to the rows known: with 450 rows page 2 runs from 400 to 449, while page 3 would
        // start at 600, past its end, and is skipped.
        const int last = std::min(first + kFirstPageRows, d->knownRows()) - 1;
        if (last < first)
            continue;
        try {
            d->fetch(first, last);
        } catch (const DbError &) {
            continue;  // the rows stay uncached; a later look asks again
        }
        emit rowsFetched(first, last);
    }
}

int Recordset::indexOfId(const QVariant &id) const { return d->open ? d->indexOfKey(id) : -1; }

// Finds the smallest and largest key among the rows known so far. False means there is no key to
// report, and the outputs must then not be used.
bool Recordset::idRange(qint64 *least, qint64 *most) const
{
    if (!d->open || d->keyField < 0)
        return false;
    if (d->keyset)
        return d->keys.range(least, most);
    // Marks whether an ID has been seen, so the first one sets both bounds: 7, 3 and 9 give 7 and
    // 7, then 3 and 7, then 3 and 9. Rows with a null ID set no bound.
    bool any = false;
    for (int r = 0; r < d->knownRows(); ++r) {
        const QVariant v = d->raw(r, d->keyField);
        if (v.isNull())
            continue;
        const qint64 id = v.toLongLong();
        *least = any ? std::min(*least, id) : id;
        *most = any ? std::max(*most, id) : id;
        any = true;
    }
    return any;
}

std::shared_ptr<SetRows> Recordset::rowsForWorker() const
{
    requireOpen(*d);
    return d->rowsForWorker();
}

// Gives -1 at BOF, at EOF and after Delete. It does not wait for a first row that is still to
// come.
int Recordset::currentIndex() const
{
    return d->open && d->pos == Pos::Row ? d->cur : -1;
}

}  // namespace velmora
