#include "SortedRowsModel.h"

#include "PinyinCollation.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <numeric>

namespace velmora {
namespace {

// What a cell sorts by. Text is replaced by its rank among the column's distinct texts, so the
// collation runs once per distinct text, not once per comparison.
struct SortKey {
    enum Kind : quint8 { Integer, Real, Date, Text, Null };
    Kind kind = Null;
    qint64 whole = 0;  // Integer, Date (milliseconds), Text (rank)
    double real = 0;   // Real

    int group() const { return kind == Integer || kind == Real ? 0 : kind == Date ? 1 : kind == Text ? 2 : 3; }
};

// -1, 0, 1; both keys not null.
int compareKeys(const SortKey &a, const SortKey &b)
{
    if (a.group() != b.group())
        return a.group() < b.group() ? -1 : 1;
    if (a.kind == SortKey::Real || b.kind == SortKey::Real) {
        const long double x = a.kind == SortKey::Real ? a.real : a.whole;
        const long double y = b.kind == SortKey::Real ? b.real : b.whole;
        return x < y ? -1 : y < x ? 1 : 0;
    }
    return a.whole < b.whole ? -1 : b.whole < a.whole ? 1 : 0;
}

qint64 dateKey(const QDate &date, const QTime &time)
{
    return date.toJulianDay() * qint64(86400000) + (time.isValid() ? time.msecsSinceStartOfDay() : 0);
}

// The collation gives a character that has several readings its most common one (长 zhang,
// 厦 sha); at the start of a name, where place names put it, these characters are read as in
// the place names (长沙 chang, 厦门 xia). For the sort the first character stands in for a
// character of that one reading.
QString placeNameSortText(const QString &text)
{
    static const QHash<QChar, QChar> standIns = [] {
        const char16_t pairs[][2] = {
            {u'长', u'常'},  // 长沙, 长春 chang
            {u'厦', u'夏'},  // 厦门 xia
            {u'重', u'崇'},  // 重庆 chong
            {u'蚌', u'崩'},  // 蚌埠 beng
            {u'六', u'路'},  // 六安 lu
            {u'乐', u'勒'},  // 乐山 le
            {u'单', u'善'},  // 单县 shan
            {u'番', u'潘'},  // 番禺 pan
            {u'莘', u'深'},  // 莘县 shen
            {u'朝', u'潮'},  // 朝阳 chao
            {u'蔚', u'玉'},  // 蔚县 yu
            {u'铅', u'沿'},  // 铅山 yan
            {u'涡', u'郭'},  // 涡阳 guo
            {u'都', u'督'},  // 都江堰 du
            {u'荥', u'星'},  // 荥阳 xing
            {u'牟', u'木'},  // 牟平 mu
            {u'犍', u'钱'},  // 犍为 qian
            {u'歙', u'社'},  // 歙县 she
            {u'浚', u'迅'},  // 浚县 xun
            {u'曲', u'屈'},  // 曲阜 qu
            {u'枞', u'宗'},  // 枞阳 zong
            {u'泌', u'必'},  // 泌阳 bi
        };
        QHash<QChar, QChar> table;
        for (const auto &p : pairs)
            table.insert(QChar(p[0]), QChar(p[1]));
        return table;
    }();
    if (text.isEmpty())
        return text;
    const auto it = standIns.constFind(text.front());
    if (it == standIns.constEnd())
        return text;
    QString key = text;
    key[0] = it.value();
    return key;
}

}  // namespace

SortedRowsModel::SortedRowsModel(QObject *parent) : QAbstractProxyModel(parent) {}

void SortedRowsModel::disconnectSource()
{
    for (const QMetaObject::Connection &c : std::as_const(connections_))
        disconnect(c);
    connections_.clear();
}

void SortedRowsModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    disconnectSource();
    QAbstractProxyModel::setSourceModel(source);
    column_ = -1;
    toSource_.clear();
    fromSource_.clear();
    if (source) {
        using M = QAbstractItemModel;
        connections_ << connect(source, &M::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connections_ << connect(source, &M::modelReset, this, [this] {
            const bool wasSorted = isSorted();
            column_ = -1;
            toSource_.clear();
            fromSource_.clear();
            endResetModel();
            if (wasSorted)
                emit orderChanged();
        });
        connections_ << connect(source, &M::dataChanged, this,
                                [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
                                    if (!isSorted()) {
                                        emit dataChanged(mapFromSource(tl), mapFromSource(br), roles);
                                        return;
                                    }
                                    for (int r = tl.row(); r <= br.row(); ++r)
                                        emit dataChanged(mapFromSource(tl.siblingAtRow(r)),
                                                         mapFromSource(br.siblingAtRow(r)), roles);
                                });
        connections_ << connect(source, &M::headerDataChanged, this, &SortedRowsModel::headerDataChanged);
        connections_ << connect(source, &M::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
        connections_ << connect(source, &M::layoutChanged, this, [this] {
            if (isSorted()) {
                toSource_ = computeOrder(column_, order_);
                fromSource_.assign(toSource_.size(), 0);
                for (int i = 0; i < int(toSource_.size()); ++i)
                    fromSource_[toSource_[i]] = i;
            }
            endResetModel();
        });

        // Rows and columns: passed through while unsorted; while sorted a reset, sorted again.
        const auto aboutToChange = [this](auto passThrough) {
            if (isSorted()) {
                resetting_ = true;
                beginResetModel();
            } else {
                passThrough();
            }
        };
        const auto changed = [this](auto passThrough) {
            if (resetting_) {
                resetting_ = false;
                toSource_ = computeOrder(column_, order_);
                fromSource_.assign(toSource_.size(), 0);
                for (int i = 0; i < int(toSource_.size()); ++i)
                    fromSource_[toSource_[i]] = i;
                endResetModel();
            } else {
                passThrough();
            }
        };
        connections_ << connect(source, &M::rowsAboutToBeInserted, this, [=, this](const QModelIndex &, int first, int last) {
            aboutToChange([&] { beginInsertRows({}, first, last); });
        });
        connections_ << connect(source, &M::rowsInserted, this, [=, this] { changed([&] { endInsertRows(); }); });
        connections_ << connect(source, &M::rowsAboutToBeRemoved, this, [=, this](const QModelIndex &, int first, int last) {
            aboutToChange([&] { beginRemoveRows({}, first, last); });
        });
        connections_ << connect(source, &M::rowsRemoved, this, [=, this] { changed([&] { endRemoveRows(); }); });
        connections_ << connect(source, &M::columnsAboutToBeInserted, this, [=, this](const QModelIndex &, int first, int last) {
            aboutToChange([&] { beginInsertColumns({}, first, last); });
        });
        connections_ << connect(source, &M::columnsInserted, this, [=, this] { changed([&] { endInsertColumns(); }); });
        connections_ << connect(source, &M::columnsAboutToBeRemoved, this, [=, this](const QModelIndex &, int first, int last) {
            aboutToChange([&] { beginRemoveColumns({}, first, last); });
        });
        connections_ << connect(source, &M::columnsRemoved, this, [=, this] { changed([&] { endRemoveColumns(); }); });
        // A sort column that no longer exists shows the rows unsorted.
        connections_ << connect(source, &M::columnsRemoved, this, [this] {
            if (isSorted() && column_ >= sourceModel()->columnCount())
                clearSort();
        });
    }
    endResetModel();
}

std::vector<int> SortedRowsModel::computeOrder(int column, Qt::SortOrder order) const
{
    const QAbstractItemModel *src = sourceModel();
    const int rows = src ? src->rowCount() : 0;
    return orderOfValues(rows, [src, column](int r) {
        const QModelIndex cell = src->index(r, column);
        QVariant v = cell.data(ValueRole);
        if (!v.isValid())
            v = cell.data(Qt::DisplayRole);
        return v;
    }, order);
}

std::vector<int> SortedRowsModel::orderOfValues(int rows, const std::function<QVariant(int)> &valueOf,
                                                Qt::SortOrder order)
{
    std::vector<SortKey> keys(rows);
    QHash<QString, int> textIds;  // distinct text -> its place in texts
    QStringList texts;
    std::vector<int> textOf(rows, -1);

    for (int r = 0; r < rows; ++r) {
        const QVariant v = valueOf(r);
        SortKey &k = keys[r];
        if (!v.isValid() || v.isNull())
            continue;  // Null
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::Bool:
            k.kind = SortKey::Integer;
            k.whole = v.toLongLong();
            break;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::ULong:
        case QMetaType::UShort:
            if (v.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
                k.kind = SortKey::Integer;
                k.whole = qint64(v.toULongLong());
            } else {
                k.kind = SortKey::Real;
                k.real = v.toDouble();
            }
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            k.kind = SortKey::Real;
            k.real = v.toDouble();
            break;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            k.kind = SortKey::Date;
            k.whole = dateKey(dt.date(), dt.time());
            break;
        }
        case QMetaType::QDate:
            k.kind = SortKey::Date;
            k.whole = dateKey(v.toDate(), QTime());
            break;
        default: {
            k.kind = SortKey::Text;
            const QString text = v.toString();
            auto it = textIds.constFind(text);
            if (it == textIds.constEnd()) {
                it = textIds.insert(text, int(texts.size()));
                texts << text;
            }
            textOf[r] = it.value();
            break;
        }
        }
    }

    if (!texts.isEmpty()) {
        // Each distinct text gets its rank in the collation; texts the collation holds equal
        // share one, so their rows keep the model's order.
        const platform::PinyinCollator collator;
        QStringList readings;
        readings.reserve(texts.size());
        for (const QString &t : std::as_const(texts))
            readings << placeNameSortText(t);
        // By the reading first; a stand-in and the character it stands for stay apart.
        const auto compare = [&](int a, int b) {
            const int byReading = collator.compare(readings[a], readings[b]);
            return byReading != 0 ? byReading : collator.compare(texts[a], texts[b]);
        };
        std::vector<int> byCollation(texts.size());
        std::iota(byCollation.begin(), byCollation.end(), 0);
        std::sort(byCollation.begin(), byCollation.end(), [&](int a, int b) { return compare(a, b) < 0; });
        std::vector<qint64> rank(texts.size());
        qint64 current = 0;
        for (size_t i = 0; i < byCollation.size(); ++i) {
            if (i > 0 && compare(byCollation[i - 1], byCollation[i]) != 0)
                ++current;
            rank[byCollation[i]] = current;
        }
        for (int r = 0; r < rows; ++r)
            if (textOf[r] >= 0)
                keys[r].whole = rank[textOf[r]];
    }

    std::vector<int> result(rows);
    std::iota(result.begin(), result.end(), 0);
    const bool descending = order == Qt::DescendingOrder;
    std::stable_sort(result.begin(), result.end(), [&](int a, int b) {
        const SortKey &x = keys[a];
        const SortKey &y = keys[b];
        if (x.kind == SortKey::Null || y.kind == SortKey::Null)
            return x.kind != SortKey::Null && y.kind == SortKey::Null;  // nulls last either way
        const int c = compareKeys(x, y);
        return descending ? c > 0 : c < 0;
    });
    return result;
}

std::vector<int> SortedRowsModel::inverseOf(const std::vector<int> &order)
{
    std::vector<int> inverse(order.size(), 0);
    for (int i = 0; i < int(order.size()); ++i)
        inverse[std::size_t(order[std::size_t(i)])] = i;
    return inverse;
}

void SortedRowsModel::applyOrder(std::vector<int> order, int column, Qt::SortOrder sortOrder, std::vector<int> inverse)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<QPersistentModelIndex> sources;
    sources.reserve(before.size());
    for (const QModelIndex &i : before)
        sources << QPersistentModelIndex(mapToSource(i));

    column_ = column;
    order_ = sortOrder;
    toSource_ = std::move(order);
    fromSource_ = inverse.size() == toSource_.size() ? std::move(inverse) : inverseOf(toSource_);

    QModelIndexList after;
    after.reserve(before.size());
    for (const QPersistentModelIndex &s : sources)
        after << mapFromSource(s);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit orderChanged();
}

void SortedRowsModel::setOrder(int column, Qt::SortOrder sortOrder, std::vector<int> order)
{
    if (!sourceModel() || column < 0 || column >= sourceModel()->columnCount()
        || int(order.size()) != sourceModel()->rowCount()) {
        clearSort();
        return;
    }
    applyOrder(std::move(order), column, sortOrder);
}

void SortedRowsModel::setOrder(int column, Qt::SortOrder sortOrder, std::vector<int> order, std::vector<int> inverse)
{
    if (!sourceModel() || column < 0 || column >= sourceModel()->columnCount()
        || int(order.size()) != sourceModel()->rowCount() || inverse.size() != order.size()) {
        clearSort();
        return;
    }
    applyOrder(std::move(order), column, sortOrder, std::move(inverse));
}

void SortedRowsModel::sort(int column, Qt::SortOrder order)
{
    if (!sourceModel() || column < 0 || column >= sourceModel()->columnCount()) {
        clearSort();
        return;
    }
    applyOrder(computeOrder(column, order), column, order);
}

void SortedRowsModel::clearSort()
{
    if (!isSorted())
        return;
    applyOrder({}, -1, Qt::AscendingOrder);
}

int SortedRowsModel::sourceRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return isSorted() ? toSource_[row] : row;
}

int SortedRowsModel::shownRow(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= rowCount())
        return -1;
    return isSorted() ? fromSource_[sourceRow] : sourceRow;
}

QModelIndex SortedRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex SortedRowsModel::parent(const QModelIndex &) const { return {}; }

int SortedRowsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    // While a sorted reset is announced the source already has its new rows; the permutation
    // tells what is still shown.
    return isSorted() ? int(toSource_.size()) : sourceModel()->rowCount();
}

int SortedRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool SortedRowsModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex SortedRowsModel::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

QModelIndex SortedRowsModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this)
        return {};
    const int row = sourceRow(proxyIndex.row());
    return row < 0 ? QModelIndex() : sourceModel()->index(row, proxyIndex.column());
}

QModelIndex SortedRowsModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    if (isSorted() && (sourceIndex.row() >= int(fromSource_.size())))
        return {};
    const int row = isSorted() ? fromSource_[sourceIndex.row()] : sourceIndex.row();
    return createIndex(row, sourceIndex.column());
}

QVariant SortedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    return sourceModel()->headerData(section, orientation, role);
}

}  // namespace velmora
