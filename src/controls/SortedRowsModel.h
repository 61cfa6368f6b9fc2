#pragma once

#include <QAbstractProxyModel>
#include <QHash>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class QTableView;

namespace velmora {

// The role under which the program's table models give a cell's typed value: numbers as numbers,
// dates as QDateTime, text as QString, null as a null QVariant. Sorting and the copied, exported
// and printed texts read it; a model without it is read by its display text.
inline constexpr int ValueRole = Qt::UserRole + 1;
// True on the cells of a row that is marked (shown and printed in red).
inline constexpr int FlaggedRole = Qt::UserRole + 2;
// The same value as ValueRole, read from the database when it is not at hand: for work over every
// row (copy, CSV, printout), never for painting.
inline constexpr int FetchedValueRole = Qt::UserRole + 3;

// What the cells of one column sort by, a few bytes a row: its kind and a 64-bit value (a whole
// number, a real, a date's milliseconds, a text's rank in the collation, computed once per
// distinct text from its collation key). order() gives the rows in the order SortedRowsModel
// shows them. Any one thread.
class SortKeys {
public:
    explicit SortKeys(int rows);
    // row's typed value: numbers, QDateTime or QDate, text, null.
    void set(int row, const QVariant &value);
    // row's value of a date column as it is stored ("yyyy-MM-dd HH:mm:ss" text, read as a
    // wall-clock time); any other value as set() takes it.
    void setStoredDate(int row, const QVariant &value);
    // The rows in order (the keys are used up).
    std::vector<int> order(Qt::SortOrder order);

private:
    void setText(int row, const QString &text);
    // The order by counting where the column has few distinct values; empty where it has not.
    std::vector<int> orderInBuckets(bool descending);
    std::vector<quint8> kinds_;
    std::vector<qint64> values_;
    QHash<QString, int> textIds_;  // distinct text -> its place in texts_
    QStringList texts_;
    struct Recent {
        QString text;  // held, so that its data stays that text's
        int id = -1;
    };
    std::array<Recent, 64> recent_;
};

// The rows of a flat table model shown in the order of one column, without touching the model:
// a permutation computed from that column's values (ValueRole). Numbers sort as numbers, dates by
// time, text by the Chinese collation (pinyin; digit runs by their value); nulls come last in both
// directions; rows with equal values keep the model's order in both directions. Numbers come
// before dates and dates before text when a column mixes them.
//
// The order is fixed when sort() runs: a later change of a value does not move its row. A reset of
// the model (a new query) shows its rows unsorted again. Rows inserted or removed while sorted are
// placed by sorting again; while unsorted the proxy passes every change through unchanged.
class SortedRowsModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit SortedRowsModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;

    // Sorts by column (of the source); a column out of range shows the rows unsorted.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Shows the rows in order, an order computed elsewhere (orderOfValues in a worker) for the
    // source's rows as they are now; an order of another length shows them unsorted.
    void setOrder(int column, Qt::SortOrder sortOrder, std::vector<int> order);
    // The same with the order's inverse (inverse[order[i]] == i) computed there too, so that the
    // window thread does not walk ten million rows for it.
    void setOrder(int column, Qt::SortOrder sortOrder, std::vector<int> order, std::vector<int> inverse);
    static std::vector<int> inverseOf(const std::vector<int> &order);
    // Shows rows (source rows, the first of the order by column, from the database) first and every
    // other row after them in the source's order, until setOrder() gives the whole order.
    void setLeadingRows(int column, Qt::SortOrder sortOrder, std::vector<int> rows);
    // The source rows in the order shown, also while leading rows are shown; empty when unsorted.
    std::vector<int> currentOrder() const;
    // The order sort() gives rows whose values in the sorted column are valueOf(row), 0 <= row < rows.
    // A pure function, for any thread.
    static std::vector<int> orderOfValues(int rows, const std::function<QVariant(int)> &valueOf,
                                          Qt::SortOrder order);
    // The model's own order again.
    void clearSort();
    bool isSorted() const { return column_ >= 0; }
    // -1 when unsorted.
    int sortColumn() const { return column_; }
    Qt::SortOrder sortOrder() const { return order_; }

    // The source row shown at row, and the row at which a source row is shown; -1 out of range.
    int sourceRow(int row) const;
    int shownRow(int sourceRow) const;
    // The source rows in the order shown; empty when unsorted (the source's own order) and while
    // only the leading rows of an order are known (see currentOrder()).
    const std::vector<int> &shownOrder() const { return toSource_; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    // Row headers are positions on screen (1, 2, ...), not mapped to source rows.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The shown order changed: sorted, reversed, or back to the model's order.
    void orderChanged();

private:
    // The permutation for column and order over the source's rows as they are now.
    std::vector<int> computeOrder(int column, Qt::SortOrder order) const;
    // Replaces the permutation, keeping persistent indexes (the current row, the selection) on
    // their source rows.
    void applyOrder(std::vector<int> order, int column, Qt::SortOrder sortOrder, std::vector<int> inverse = {});
    void disconnectSource();
    // Runs change (which replaces the order) as a change of layout, keeping persistent indexes (the
    // current row, the selection) on their source rows.
    void reorder(const std::function<void()> &change);
    // The whole order computed here again, after the rows changed while sorted.
    void resort();

    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    std::vector<int> toSource_;    // shown row -> source row; empty when unsorted
    std::vector<int> fromSource_;  // source row -> shown row
    // While only the first rows of an order are known: those rows, shown first, and the same
    // rows ascending with their shown row.
    std::vector<int> leading_;
    std::vector<std::pair<int, int>> leadingSorted_;
    bool resetting_ = false;       // a structural change while sorted is being turned into a reset
    QList<QMetaObject::Connection> connections_;
};

}  // namespace velmora

namespace velmora {

// Makes a click on one of view's column headings sort rows (the model view shows) by that
// column, a second click reverse it, with the heading's arrow; when rows goes back to its model's
// order (a new query) the arrow goes. Sorting shows the busy cursor and keeps the current row in
// sight.
// sort, when given, sorts instead of rows->sort (a grid whose rows are read by a worker).
void sortOnHeadingClicks(QTableView *view, SortedRowsModel *rows, std::function<void(int, Qt::SortOrder)> sort = {});

}  // namespace velmora
