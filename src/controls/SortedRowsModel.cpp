/*
 * Shows a flat table in sorted order by mapping row numbers through a permutation, leaving the
 * source untouched. The sort column's values are packed into small keys, texts are turned into
 * collation ranks, and a counting pass or else a comparison sort yields the source rows in shown
 * order. The model keeps that permutation with its inverse, or for a while just a list of leading
 * rows, and converts indexes by them. All keys must be set before they are ordered, and the arrays
 * change only between the begin and end notifications to the views.
 */
#include "SortedRowsModel.h"

#include "DateValue.h"
#include "PinyinCollation.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace velmora {
namespace {

// Stored as one byte a row beside the 64-bit value, whose meaning depends on it: a plain number,
// the bits of a double, a dateKey, or for text first an index into texts_ and later a rank.
enum Kind : quint8 { Integer, Real, Date, Text, Null };

// Integer and Real share a group so that 2 and 2.5 compare by value. A descending sort reverses
// the groups too, giving text, dates, numbers; nulls are handled before groups are compared, so
// they are not moved to the front.
int groupOf(quint8 kind) { return kind == Integer || kind == Real ? 0 : kind == Date ? 1 : kind == Text ? 2 : 3; }

qint64 dateKey(const QDate &date, const QTime &time)
{
    // Milliseconds on one continuous day count: the same time a day later is 86400000 more, and
    // 01:00 adds 3600000. A date without a valid time counts as midnight and so ties with a
    // date-time at 00:00.
    return date.toJulianDay() * qint64(86400000) + (time.isValid() ? time.msecsSinceStartOfDay() : 0);
}

// The collation gives a character that has several readings its most common one (长 zhang,
// 厦 sha); at the start of a name, where place names put it, these characters are read as in
// the place names (长沙 chang, 厦门 xia). For the sort the first character stands in for a
// character of that one reading.
QString placeNameSortText(const QString &text)
{
    // Built once, on the first call, and only read afterwards. C++ guards the initialisation of a
    // local static, so sorts running in several threads can share the table.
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
    // Only the first character is looked up: 长沙 becomes 常沙, while a 长 further along the text keeps
    // its usual reading.
    const auto it = standIns.constFind(text.front());
    if (it == standIns.constEnd())
        return text;
    QString key = text;
    key[0] = it.value();
    return key;
}

// The bits must become a double again before they are compared, since their order as integers is
// not numeric: the pattern of -1.0 is a smaller signed integer than that of -2.0. Copying with
// memcpy avoids the undefined behaviour of reading one type through a pointer to another.
double realOf(qint64 bits)
{
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

qint64 bitsOf(double d)
{
    qint64 bits = 0;
    std::memcpy(&bits, &d, sizeof d);
    return bits;
}

}  // namespace

std::vector<int> SortKeys::orderInBuckets(bool descending)
{
    // A column with few distinct values (quantities, names, a structure) is ordered by counting:
    // each distinct value is a bucket, the buckets in order, each bucket's rows in the model's
    // order. Linear in the rows; many distinct values (dates, IDs) are left to the comparison sort.
    constexpr std::size_t kMostBuckets = 1 << 18;
    // Until the buckets are known to suffice, values_ is only read. Both early returns therefore
    // leave the keys intact for the comparison sort in order().
    const std::size_t rows = kinds_.size();
    struct Value {
        int group;
        qint64 value;
        // The group takes part in equality, so a date and a whole number that happen to hold the
        // same 64 bits get separate buckets.
        bool operator==(const Value &o) const { return group == o.group && value == o.value; }
        bool operator<(const Value &o) const { return group != o.group ? group < o.group : value < o.value; }
    };
    struct Hash {
        std::size_t operator()(const Value &v) const { return std::hash<qint64>()(v.value) * 31 + std::size_t(v.group); }
    };
    std::unordered_map<Value, quint32, Hash> buckets;
    for (std::size_t r = 0; r < rows; ++r) {
        if (kinds_[r] == Null)
            continue;
        if (kinds_[r] == Real)
            return {};  // fractions compare with whole numbers by value: left to the comparison sort
        // Only a newly added value can exceed the limit: 262144 distinct values are still counted,
        // and the next new one gives up. Nulls were skipped above and use no bucket.
        if (buckets.emplace(Value{groupOf(kinds_[r]), values_[r]}, 0).second && buckets.size() > kMostBuckets)
            return {};
    }
    // The buckets in order (reversed for descending); nulls last either way. Each row's value
    // becomes its bucket's place, in the same array.
    std::vector<Value> sorted;
    sorted.reserve(buckets.size());
    for (const auto &b : buckets)
        sorted.push_back(b.first);
    std::sort(sorted.begin(), sorted.end(), [descending](const Value &a, const Value &b) { return descending ? b < a : a < b; });
    for (std::size_t i = 0; i < sorted.size(); ++i)
        buckets[sorted[i]] = quint32(i);
    // One place past the last bucket, whatever the direction, which is what keeps nulls at the end
    // of a descending order as well.
    const qint64 nullPlace = qint64(sorted.size());
    for (std::size_t r = 0; r < rows; ++r)
        values_[r] = kinds_[r] == Null ? nullPlace : qint64(buckets[Value{groupOf(kinds_[r]), values_[r]}]);
    buckets = {};
    // Counts are stored one slot to the right, so that the running sum turns start[p] into the
    // first position of place p. The two extra slots cover the place of the nulls and the end.
    // Values 5, null, 3, 5 ascending have places 1, 2, 0, 1; the counts 0, 1, 2, 1 sum to starts
    // 0, 1, 3, 4.
    std::vector<std::size_t> start(sorted.size() + 2, 0);
    for (std::size_t r = 0; r < rows; ++r)
        ++start[std::size_t(values_[r]) + 1];
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<int> result(rows);
    // Walking the rows upwards and advancing each start keeps equal values in the model's order.
    // In the example above the result is rows 2, 0, 3, 1.
    for (std::size_t r = 0; r < rows; ++r)
        result[start[std::size_t(values_[r])]++] = int(r);
    return result;
}

// A negative count is taken as zero. Each row starts as Null, so a row that is not set sorts with
// the nulls at the end.
SortKeys::SortKeys(int rows) : kinds_(std::size_t(std::max(rows, 0)), Null), values_(std::size_t(std::max(rows, 0)), 0) {}

void SortKeys::set(int row, const QVariant &v)
{
    quint8 &kind = kinds_[std::size_t(row)];
    qint64 &value = values_[std::size_t(row)];
    // Set first, so that returning early leaves the row null even if it held a value before. The
    // old number may remain in values_, but it is not read for a null row.
    kind = Null;
    if (!v.isValid() || v.isNull())
        return;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Bool:
        kind = Integer;
        value = v.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        // A value above 9223372036854775807 does not fit the signed key and is kept as a double,
        // with a double's precision. One such row makes the column Real in part, which sends the
        // whole column to the comparison sort.
        if (v.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
            kind = Integer;
            value = qint64(v.toULongLong());
        } else {
            kind = Real;
            value = bitsOf(v.toDouble());
        }
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        kind = Real;
        value = bitsOf(v.toDouble());
        break;
    case QMetaType::QDateTime: {
        // The date and time are taken as the value itself reads them, not converted to a common
        // zone, so rows are ordered by the clock time they show.
        const QDateTime dt = v.toDateTime();
        kind = Date;
        value = dateKey(dt.date(), dt.time());
        break;
    }
    case QMetaType::QDate:
        kind = Date;
        value = dateKey(v.toDate(), QTime());
        break;
    default:
        // Strings arrive here, and so does each type not listed above, which then sorts by its
        // text form.
        setText(row, v.toString());
        break;
    }
}

void SortKeys::setText(int row, const QString &text)
{
    // Rows read together often hold the very same string: known by its data, without hashing it.
    Recent &recent = recent_[(quintptr(text.constData()) >> 4) % recent_.size()];
    int id = -1;
    // An unused slot has a null text and the id -1, so a null text must not count as a match. The
    // length is compared as well, because strings of different length can begin at the same
    // address.
    if (!recent.text.isNull() && recent.text.constData() == text.constData() && recent.text.size() == text.size()) {
        id = recent.id;
    } else {
        auto it = textIds_.constFind(text);
        if (it == textIds_.constEnd()) {
            it = textIds_.insert(text, int(texts_.size()));
            texts_ << text;
        }
        id = it.value();
        recent = {text, id};
    }
    kinds_[std::size_t(row)] = Text;
    // For now this is the text's index in texts_, in order of first appearance. It has no sorting
    // meaning until order() replaces it by a rank.
    values_[std::size_t(row)] = id;
}

void SortKeys::setStoredDate(int row, const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        // Wall-clock time, whatever the machine's zone: a time in a daylight-saving gap sorts
        // where it reads. A text that is no stored date sorts as text.
        if (const auto packed = values::packStoredText(v.toString())) {
            // The packed number holds the decimal digits yyyyMMddHHmmss, taken apart by division
            // and remainder. From 20240315083000 come 2024, 3 and 15 for the day and 8, 30 and 0
            // for the time.
            const qint64 p = *packed;
            const QDate day(int(p / 10000000000LL), int(p / 100000000 % 100), int(p / 1000000 % 100));
            const QTime time(int(p / 10000 % 100), int(p / 100 % 100), int(p % 100));
            kinds_[std::size_t(row)] = Date;
            values_[std::size_t(row)] = dateKey(day, time);
            return;
        }
    }
    set(row, v);
}

std::vector<int> SortKeys::order(Qt::SortOrder order)
{
    const std::size_t rows = kinds_.size();
    if (!texts_.isEmpty()) {
        // Each distinct text gets its rank in the collation, once; texts the collation holds
        // equal share one, so their rows keep the model's order.
        const platform::PinyinCollator collator;
        // By the reading first (see placeNameSortText); a stand-in and the character it stands for
        // stay apart.
        QStringList readings;
        readings.reserve(texts_.size());
        for (const QString &t : std::as_const(texts_))
            readings << placeNameSortText(t);
        // The indexes are places in texts_ and readings, which run in parallel. The original text
        // decides only when the readings tie: 长沙 and 常沙 both read as 常沙 and are then told apart by
        // their own characters.
        const auto compare = [&](int a, int b) {
            const int byReading = collator.compare(readings[a], readings[b]);
            return byReading != 0 ? byReading : collator.compare(texts_[a], texts_[b]);
        };
        std::vector<int> byCollation(std::size_t(texts_.size()));
        std::iota(byCollation.begin(), byCollation.end(), 0);
        std::stable_sort(byCollation.begin(), byCollation.end(), [&](int a, int b) { return compare(a, b) < 0; });
        std::vector<qint64> rank(std::size_t(texts_.size()));
        qint64 current = 0;
        // After the sort, equal texts are neighbours, so comparing each with the one before is
        // enough. If the first two of three sorted texts compare equal, the ranks are 0, 0, 1.
        for (std::size_t i = 0; i < byCollation.size(); ++i) {
            if (i > 0 && compare(byCollation[i - 1], byCollation[i]) != 0)
                ++current;
            rank[std::size_t(byCollation[i])] = current;
        }
        // Every index must be replaced before any ordering starts, as both ways of sorting compare
        // values_ directly. From here on a text is just a number, and no collation runs during the
        // row sort.
        for (std::size_t r = 0; r < rows; ++r)
            if (kinds_[r] == Text)
                values_[r] = rank[std::size_t(values_[r])];
        textIds_.clear();
        texts_.clear();
    }
    const bool descending = order == Qt::DescendingOrder;
    std::vector<int> result = orderInBuckets(descending);
    // An empty result means that counting declined, except when there are no rows at all, where
    // empty is the right answer.
    if (!result.empty() || rows == 0) {
        // Swapping with an empty vector gives the memory back at once, whereas clear() would keep
        // the capacity.
        std::vector<quint8>().swap(kinds_);
        std::vector<qint64>().swap(values_);
        return result;
    }
    result.resize(rows);
    std::iota(result.begin(), result.end(), 0);
    // -1, 0, 1 for two rows that are not null.
    const auto compare = [this](std::size_t a, std::size_t b) {
        const quint8 ka = kinds_[a], kb = kinds_[b];
        if (groupOf(ka) != groupOf(kb))
            return groupOf(ka) < groupOf(kb) ? -1 : 1;
        const qint64 va = values_[a], vb = values_[b];
        // Mixed numbers are compared as long double. Where that type is wider than double, a whole
        // number beyond 2^53 keeps its exact value: 9007199254740993 would round to
        // 9007199254740992 as a double.
        if (ka == Real || kb == Real) {
            const long double x = ka == Real ? realOf(va) : (long double)va;
            const long double y = kb == Real ? realOf(vb) : (long double)vb;
            return x < y ? -1 : y < x ? 1 : 0;
        }
        return va < vb ? -1 : vb < va ? 1 : 0;
    };
    // Rows with equal values keep the model's order in both directions; nulls last either way.
    std::sort(result.begin(), result.end(), [&](int a, int b) {
        const bool nullA = kinds_[std::size_t(a)] == Null, nullB = kinds_[std::size_t(b)] == Null;
        if (nullA || nullB)
            return nullA == nullB ? a < b : nullB;
        const int c = compare(std::size_t(a), std::size_t(b));
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return a < b;
    });
    std::vector<quint8>().swap(kinds_);
    std::vector<qint64>().swap(values_);
    return result;
}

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
    // The old model's signals must be cut before the base class takes the new one, or a late
    // signal from it would start or end a reset for rows this proxy no longer shows.
    disconnectSource();
    QAbstractProxyModel::setSourceModel(source);
    column_ = -1;
    toSource_.clear();
    fromSource_.clear();
    leading_.clear();
    leadingSorted_.clear();
    if (source) {
        using M = QAbstractItemModel;
        connections_ << connect(source, &M::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connections_ << connect(source, &M::modelReset, this, [this] {
            // Read before column_ is cleared, since isSorted() depends on it. orderChanged()
            // follows endResetModel(), so its listeners find the model already consistent.
            const bool wasSorted = isSorted();
            column_ = -1;
            toSource_.clear();
            fromSource_.clear();
            leading_.clear();
            leadingSorted_.clear();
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
                                    // Neighbouring source rows may be scattered on screen, so a
                                    // range such as 3 to 5 is announced as three one-row changes
                                    // instead of one rectangle with wrong corners.
                                    for (int r = tl.row(); r <= br.row(); ++r)
                                        emit dataChanged(mapFromSource(tl.siblingAtRow(r)),
                                                         mapFromSource(br.siblingAtRow(r)), roles);
                                });
        connections_ << connect(source, &M::headerDataChanged, this, &SortedRowsModel::headerDataChanged);
        // A layout change of the source becomes a full reset here, sorted or not, because the
        // permutation refers to row numbers that may all move.
        connections_ << connect(source, &M::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
        connections_ << connect(source, &M::layoutChanged, this, [this] {
            if (isSorted())
                resort();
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
                resort();
                endResetModel();
            } else {
                passThrough();
            }
        };
        // The two helpers are locals of setSourceModel() and are captured by copy, since the
        // connections outlive the call. While unsorted, source and shown row numbers are the same,
        // so first and last are passed on unmapped.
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
        // Tests whether the model answers the role at all. A valid variant that is null is kept as
        // it is and sorts as a null, without falling back to the display text.
        if (!v.isValid())
            v = cell.data(Qt::DisplayRole);
        return v;
    }, order);
}

std::vector<int> SortedRowsModel::orderOfValues(int rows, const std::function<QVariant(int)> &valueOf,
                                                Qt::SortOrder order)
{
    SortKeys keys(rows);
    for (int r = 0; r < rows; ++r)
        keys.set(r, valueOf(r));
    return keys.order(order);
}

std::vector<int> SortedRowsModel::inverseOf(const std::vector<int> &order)
{
    std::vector<int> inverse(order.size(), 0);
    // The order must hold each number from 0 to its length minus one exactly once, as its entries
    // are used as indexes. The order 2, 0, 3, 1 gives the inverse 1, 3, 0, 2.
    for (int i = 0; i < int(order.size()); ++i)
        inverse[std::size_t(order[std::size_t(i)])] = i;
    return inverse;
}

void SortedRowsModel::reorder(const std::function<void()> &change)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The shown indexes are translated to source cells while the old arrays still stand, and back
    // once change() has replaced them. The change therefore has to happen inside the callback, not
    // before the call.
    const QModelIndexList before = persistentIndexList();
    QList<QPersistentModelIndex> sources;
    sources.reserve(before.size());
    for (const QModelIndex &i : before)
        sources << QPersistentModelIndex(mapToSource(i));
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QPersistentModelIndex &s : sources)
        after << mapFromSource(s);
    // Both lists have the same length and sequence, so the view's stored indexes are exchanged
    // pair by pair.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit orderChanged();
}

void SortedRowsModel::applyOrder(std::vector<int> order, int column, Qt::SortOrder sortOrder, std::vector<int> inverse)
{
    reorder([&] {
        column_ = column;
        order_ = sortOrder;
        leading_.clear();
        leadingSorted_.clear();
        toSource_ = std::move(order);
        // Without a given inverse the sizes differ and it is computed here. When the sort is
        // cleared both are empty, which counts as a match and leaves both arrays empty.
        fromSource_ = inverse.size() == toSource_.size() ? std::move(inverse) : inverseOf(toSource_);
    });
}

void SortedRowsModel::setOrder(int column, Qt::SortOrder sortOrder, std::vector<int> order)
{
    // The lengths are compared, not the contents: the caller must pass a permutation of the source
    // rows, since sourceRow() and shownRow() use the entries as they are. A worker's order that
    // arrives after the row count has changed is dropped this way.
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
    // Leaving early spares the views a layout change and an orderChanged() when nothing would
    // move.
    if (!isSorted())
        return;
    applyOrder({}, -1, Qt::AscendingOrder);
}

// Sends no signals itself, so callers must already be inside a reset. It also ends the
// leading-rows state, as the full order is now known.
void SortedRowsModel::resort()
{
    leading_.clear();
    leadingSorted_.clear();
    toSource_ = computeOrder(column_, order_);
    fromSource_ = inverseOf(toSource_);
}

void SortedRowsModel::setLeadingRows(int column, Qt::SortOrder sortOrder, std::vector<int> rows)
{
    // Unsuitable input leaves the current order as it is, unlike setOrder(), which falls back to
    // unsorted. The rows must also be distinct, because the mapping counts each as one place taken
    // from the rest.
    if (!sourceModel() || column < 0 || column >= sourceModel()->columnCount() || rows.empty())
        return;
    const int count = sourceModel()->rowCount();
    for (const int r : rows)
        if (r < 0 || r >= count)
            return;
    reorder([&] {
        column_ = column;
        order_ = sortOrder;
        // The permutation stays empty in this state. rowCount() and the two row mappings look at
        // leading_ to tell it from a complete order.
        toSource_.clear();
        fromSource_.clear();
        leadingSorted_.clear();
        // Filled before rows is moved away below. Leading rows 7, 2 become the pairs (2, 1) and
        // (7, 0), sorted by source row for binary search.
        for (int i = 0; i < int(rows.size()); ++i)
            leadingSorted_.emplace_back(rows[std::size_t(i)], i);
        std::sort(leadingSorted_.begin(), leadingSorted_.end());
        leading_ = std::move(rows);
    });
}

std::vector<int> SortedRowsModel::currentOrder() const
{
    if (leading_.empty())
        return toSource_;
    // With leading rows there is no stored permutation, so it is written out row by row. This
    // takes a binary search or more for each remaining row and suits occasional use.
    std::vector<int> order;
    order.reserve(std::size_t(rowCount()));
    for (int r = 0; r < rowCount(); ++r)
        order.push_back(sourceRow(r));
    return order;
}

int SortedRowsModel::sourceRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    if (!leading_.empty()) {
        const int k = int(leading_.size());
        if (row < k)
            return leading_[std::size_t(row)];
        // The (row - k)th source row that does not lead: the least s with s - (leading rows up to s) == row - k.
        const int target = row - k;
        // Starts as if no leading row came before and moves on by the number found until that
        // number stops growing. With 4, 1 leading, shown row 4 has target 2: at s = 2 one leading
        // row lies at or below, giving 3; at 3 it is still one, so the answer is 3. As s only
        // grows and each further round passes another leading row, the loop ends.
        int s = target;
        for (;;) {
            // INT_MAX places the search key after a pair whose source row is s, so s itself is
            // counted if it leads.
            const auto below = std::upper_bound(leadingSorted_.begin(), leadingSorted_.end(), std::pair<int, int>(s, INT_MAX));
            const int next = target + int(below - leadingSorted_.begin());
            if (next == s)
                return s;
            s = next;
        }
    }
    return isSorted() ? toSource_[row] : row;
}

int SortedRowsModel::shownRow(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= rowCount())
        return -1;
    if (!leading_.empty()) {
        // INT_MIN places the key before any pair with this source row, so the search lands on the
        // row itself if it leads, or else on the next leading row. The distance from the start is
        // then the number of leading rows before it: with 4, 1 leading, source row 3 is shown at 2
        // + 3 - 1 = 4.
        const auto at = std::lower_bound(leadingSorted_.begin(), leadingSorted_.end(), std::pair<int, int>(sourceRow, INT_MIN));
        if (at != leadingSorted_.end() && at->first == sourceRow)
            return at->second;
        return int(leading_.size()) + sourceRow - int(at - leadingSorted_.begin());
    }
    return isSorted() ? fromSource_[sourceRow] : sourceRow;
}

QModelIndex SortedRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    // Row and column are all an index carries, as a flat table needs no internal pointer.
    // mapFromSource() builds its indexes alike, so both compare equal for the same cell.
    return createIndex(row, column);
}

QModelIndex SortedRowsModel::parent(const QModelIndex &) const { return {}; }

int SortedRowsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    // While a sorted reset is announced the source already has its new rows; the permutation
    // tells what is still shown.
    return isSorted() && leading_.empty() ? int(toSource_.size()) : sourceModel()->rowCount();
}

int SortedRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool SortedRowsModel::hasChildren(const QModelIndex &parent) const
{
    // Cells have no children; the root has some only if there is at least one row and one column.
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex SortedRowsModel::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

QModelIndex SortedRowsModel::mapToSource(const QModelIndex &proxyIndex) const
{
    // An index of another model yields an invalid one instead of being read as a position in this
    // table.
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this)
        return {};
    const int row = sourceRow(proxyIndex.row());
    return row < 0 ? QModelIndex() : sourceModel()->index(row, proxyIndex.column());
}

QModelIndex SortedRowsModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    // A source row added after the permutation was made has no shown place yet and maps to an
    // invalid index until the order is computed again.
    if (isSorted() && leading_.empty() && (sourceIndex.row() >= int(fromSource_.size())))
        return {};
    const int row = shownRow(sourceIndex.row());
    if (row < 0)
        return {};
    return createIndex(row, sourceIndex.column());
}

QVariant SortedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    // The section is passed on unmapped: columns keep their numbers here, and a row section is a
    // position on screen.
    return sourceModel()->headerData(section, orientation, role);
}

}  // namespace velmora
