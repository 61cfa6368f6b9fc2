#pragma once

#include "Job.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;

namespace velmora {

class clsCurrentDb;
class RecordsetStorage;
class SetRows;

// A client-side result set, navigated both ways. Rows of a single-table query ("select * from 成员")
// can be changed, added and deleted through it; writes go to that table keyed by ID with an
// optimistic lock (see UpdateBatch). Every failure throws DbError with a Chinese description.
//
// A set over a table with an ID, or over a view with one row per row of such a table (v物流Log,
// v成员评价), is a keyset: the keys are read first (a large set's in a worker with a connection of
// its own, while the window shows the first rows), and the rows are fetched by key a page at a
// time when they are looked at. Membership is fixed when the keys are read: rows others add later
// come only with Requery, and a row another user deleted since then stays in its place and reads
// as deleted (isRowDeleted; its values are null, and a save or delete of it is refused as a
// conflict). A row shows the values it had when its page was fetched. A query of a table that
// ends with "order by ID desc" is a keyset too, its keys read newest first. Every other set reads
// all its rows when it opens.
//
// RecordCount, the moves and ValueAt behave as if every key were known: when one is needed that is
// not read yet, they wait for the worker. Windows use knownCount(), the cached*() reads and the
// signals instead, which never wait and do no database work.
//
// Values: integers as qlonglong, fractions as double, text as QString, dates of the schema's date
// columns as QDateTime, null as a null QVariant. The window thread only.
class Recordset : public QObject {
    Q_OBJECT
public:
    // A place in the set as AbsolutePosition gives it: a row by its 1-based number
    // (Position(3) for the third row), or one of the codes for no row, whose values are ADO's
    // (the record windows print the number).
    enum class Position : qint64 { Unknown = -1, BeforeFirst = -2, AfterLast = -3 };

    enum class ColumnKind { Integer, Real, Text, DateTime, Other };

    ~Recordset() override;

    bool isOpen() const;
    // Rows of the set, a pending new row included.
    int RecordCount() const;
    // BOF and EOF of the result set (EOF is a C macro, hence the names).
    bool AtBOF() const;
    bool AtEOF() const;
    // The current row's 1-based number; BeforeFirst / AfterLast before the first / after the last
    // row, Unknown when closed, empty or after a Delete.
    Position AbsolutePosition() const;
    // A positive number naming the current row, stable while the set lives (Requery renews them).
    // Throws when there is no current row.
    qint64 Bookmark() const;
    // Makes the row of bookmark current (leaving a changed row saves it first); throws for an
    // unknown bookmark.
    void setBookmark(qint64 bookmark);

    // The moves. Leaving a changed or new row saves it first (immediate update); when that save
    // fails the move does not happen and the error is thrown. MoveFirst and MoveLast throw on an
    // empty set; MoveNext at EOF and MovePrevious at BOF throw. MoveLast on a set still reading
    // its keys goes to the last row at once where it can (see readLastRows), else waits for them.
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    // Makes row index (0-based, 0..RecordCount()-1) current, as choosing a grid row does. The
    // current row itself is no move: nothing is saved and no MoveComplete is emitted.
    void moveTo(int index);

    // Appends an empty pending row and makes it current (saving a changed current row first).
    void AddNew();
    // Discards the pending change; a pending new row is dropped and the row current before AddNew
    // is current again. Without a pending change it does nothing.
    void CancelUpdate();
    // Writes every pending change in one transaction. An update names the row by ID and by the
    // values its changed columns had when read; a delete by ID and every original value. When
    // no row matches, nothing is written and it throws ConflictError ("该记录已被其他用户修改...");
    // the pending change stays so the user can save again. After an insert the new row is read back (ID and
    // every value the database filled in).
    void UpdateBatch();
    // Deletes the current row from the database at once; the position is then on no row
    // (neither BOF nor EOF; AbsolutePosition Unknown) until the next move. A row changed or
    // deleted by another user since it was read throws ConflictError and stays.
    void Delete();
    // Runs the query again; the first row is current. A pending change is dropped.
    void Requery();
    void Close();

    // True once every key of the set is read (its count is final).
    bool isComplete() const;
    // True for a keyset (rows fetched by page), false for a set read whole.
    bool isKeyset() const;
    // True when every row's values are at hand (always for a set read whole).
    bool isFullyCached() const;
    // The rows known so far, a pending new row included; RecordCount() once complete.
    int knownCount() const;
    // Keys read so far by the worker (for a progress display).
    qint64 keysRead() const;
    // The rows the set will hold, known before the last key where it can be (the count of a
    // whole table comes first); RecordCount() once complete; -1 while it is not known. Never waits.
    int expectedCount() const;
    // The job reading the keys (a null job once every key is read), for the progress strip.
    Job loadingJob() const;
    // While the keys are read: reads the last page ahead (the set's order reversed, its first
    // page, in one short statement), so that the last row is known at once; its position then
    // follows once every key is read (AbsolutePosition is Unknown until then). False when that
    // would take long: the last row is then known when the keys are. Throws DbError.
    bool readLastRows();
    // Whether the last rows were read ahead and the rows before them are still being read.
    bool hasRowsReadAhead() const;
    // The rows known from the first in order: knownCount() but the rows read ahead.
    int rowsInOrder() const;
    // The first count rows in the order of field (descending or not), as a sort of the grid orders
    // them, where the database gives them at once (numbers and dates of a plain column, in short
    // statements); empty where it cannot. Every key read first. Throws DbError.
    std::vector<int> firstRowsInOrder(int field, bool descending, int count) const;
    // Stops reading keys: the set then holds the rows read so far (wasCancelled() is true).
    void cancelLoading();
    bool wasCancelled() const;
    // Why reading the keys stopped early (the set then holds those read), or empty.
    QString loadError() const;
    // Whether row index's values are at hand without database work.
    bool isCached(int index) const;
    // ValueAt without database work (an invalid QVariant also when the row is not cached).
    QVariant cachedValueAt(int index, int field) const;
    // True when row index was deleted by another user since the keys were read (fetching it).
    bool isRowDeleted(int index) const;
    // The same without database work: false while the row is not cached.
    bool isCachedRowDeleted(int index) const;
    // Asks for the pages of rows first..last to be fetched soon (from the event loop); rowsFetched
    // tells when.
    void requestRows(int first, int last);
    // The row of the record with that ID among the rows known, or -1.
    int indexOfId(const QVariant &id) const;
    // The smallest and the largest ID among the rows known (a keyset's keys, without reading
    // rows); false when the set has no ID column or no row.
    bool idRange(qint64 *least, qint64 *most) const;
    // Every row as the set knows it now, to be read again in a worker (export, sums, sorting):
    // waits for the keys first.
    std::shared_ptr<SetRows> rowsForWorker() const;

    bool isWritable() const;
    bool hasPendingChange() const;
    // True while the pending change is a new row (after AddNew, until it is saved or dropped).
    bool isPendingNew() const;
    // True when the pending change writes field.
    bool isChangedField(int field) const;

    int FieldCount() const;
    QString FieldName(int field) const;
    // Index of the column named name without regard to case, or -1.
    int fieldIndex(const QString &name) const;
    ColumnKind fieldKind(int field) const;

    // The current row's value; throws when there is no current row or no such column.
    QVariant Value(int field) const;
    QVariant Value(const QString &name) const;
    // Writes a column of the current row: the row then holds a pending change. A value that does not
    // fit the column (letters for a number, an impossible date) throws and changes nothing.
    // Dates are accepted as QDate, QDateTime or text in the common forms (2010-3-1, 2010/03/01,
    // with or without a time).
    void SetValue(int field, const QVariant &value);
    void SetValue(const QString &name, const QVariant &value);

    // After a save of the current row was refused as a conflict: the row as the database holds it
    // now, read again by its ID (values as valueAt gives them); nothing when it is gone, is a new
    // row or the set has no ID. Throws DbError when the database cannot be read.
    std::optional<QVariantList> storedValues() const;
    // Takes what the database holds now as the current row's values read. With keepChange the
    // pending change stays, to be saved over them and checked against them; else it goes. False
    // (nothing changed) when the row cannot be read again, as for storedValues.
    bool takeStoredValues(bool keepChange);

    // Read access without moving. A keyset fetches the row's page when it is not cached (windows
    // paint from cachedValueAt, which never does).
    QVariant valueAt(int index, int field) const;
    // The same, except that a date of a date column comes as the text the database holds,
    // "YYYY-MM-DD HH:MM:SS", with no QDateTime built (which costs a time-zone lookup per value).
    QVariant storedValueAt(int index, int field) const;
    // Index of the current row, or -1 when there is none.
    int currentIndex() const;

signals:
    // After every change of the current row (a move, AddNew, Requery, a bookmark write, a delete).
    void MoveComplete();
    // Before a row is changed; every change proceeds.
    void WillChangeRecord();
    // For views: the whole content changed (open, Requery, Close).
    void rowsReset();
    void rowInserted(int index);
    void rowRemoved(int index);
    void rowChanged(int index);
    // Keys arrived: rows first .. first + count - 1 were added at the end.
    void rowsAppended(int first, int count);
    // Keys arrived before the last rows read ahead: rows first .. first + count - 1 are new, the
    // rows from first on moved down by count.
    void rowsInserted(int first, int count);
    // expectedCount() became known before the last key.
    void countKnown();
    // Rows first..last were fetched (after requestRows).
    void rowsFetched(int first, int last);
    // Every key is read (or the read stopped: loadError(), wasCancelled()).
    void loadFinished();

private:
    friend class clsCurrentDb;
    friend class RecordsetStorage;
    // Where the current position lies: on a row, before the first, after the last, or on the gap
    // a deleted row left.
    enum class Place { BOF, Row, EOF_, Deleted };
    Recordset(clsCurrentDb *db, QString sql, QVariantList params, bool keyset);
    void wire();
    // What open reads, read on db (a job's connection, in its thread) into a storage of its own,
    // the first page of a keyset included. Throws DbError.
    static std::unique_ptr<RecordsetStorage> readAside(const QSqlDatabase &db, const QString &location,
                                                       const QString &sql, const QVariantList &params, bool keyset);
    // Opens the set on what readAside read, without database work but starting the loader of
    // the keys still to come.
    void adopt(std::unique_ptr<RecordsetStorage> storage);
    // The first row is current (the page read with the keys); a pending change goes.
    void settleAtFirstRow();
    void fetchRequested();
    void open();
    // Runs the query (again); the first row is current.
    void reload();
    // Moves to place (and row index for Place::Row) after saving a pending change of another row.
    void moveToPosition(Place place, int index);
    // Writes the pending change of the current row; throws and keeps it on failure.
    void saveCurrentRow();
    QString rowCondition(const QSqlDatabase &db, int row, const std::vector<int> &fields,
                         QVariantList &binds) const;
    std::vector<int> baseFields() const;

    std::unique_ptr<RecordsetStorage> d;
    std::vector<int> requestedPages_;
};

// The text a grid or a bound box shows for a row another user deleted since the keys were read.
inline const QString kDeletedRowText = QStringLiteral("#已删除");

}  // namespace velmora
