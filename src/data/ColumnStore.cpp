/*
 * Stores one column of values compactly: the first non-null value picks a representation, and a
 * later value that does not fit moves the whole column to QVariants. Numbers and packed dates
 * share one vector of 64-bit integers, while texts are ids into a StringPool. The same pool must
 * accompany a column throughout, and clearing it invalidates the stored ids. raw() gives back the
 * stored form and value() turns dates into QDateTime.
 */
#include "ColumnStore.h"

#include "DateValue.h"

#include <bit>
#include <limits>

namespace velmora {
namespace {

// Marks a null in a date column, which keeps no entries in nulls_.
constexpr qint64 kNullDate = std::numeric_limits<qint64>::min();

bool isWholeNumber(int typeId)
{
    // Bool counts as whole, so in an Integer column true comes back from raw() as 1.
    return typeId == QMetaType::LongLong || typeId == QMetaType::Int || typeId == QMetaType::UInt
        || typeId == QMetaType::ULongLong || typeId == QMetaType::Bool;
}

}  // namespace

quint32 StringPool::intern(const QString &text)
{
    // Equal texts share an id only while loading: after clear(), A, B, A give 1, 2, 1. Once
    // loading_ is false the index is neither searched nor extended, so another A gets id 3; equal
    // ids mean equal text, but different ids prove nothing.
    if (loading_) {
        auto it = index_.constFind(text);
        if (it != index_.constEnd())
            return *it;
    }
    strings_.push_back(text);
    const auto id = quint32(strings_.size() - 1);
    if (loading_)
        index_.insert(text, id);
    return id;
}

void StringPool::clear()
{
    strings_.clear();
    // Slot 0 is taken by a placeholder because text columns use id 0 for null; a real empty string
    // gets an id of its own.
    strings_.emplace_back();
    index_ = {};
    bytesIndex_ = {};
    loading_ = true;
}

void ColumnStore::reserve(std::size_t n)
{
    switch (repr_) {
    case Repr::Integer: case Repr::Real:
        numbers_.reserve(n);
        nulls_.reserve(n);
        break;
    case Repr::Date: numbers_.reserve(n); break;
    case Repr::Text: texts_.reserve(n); break;
    case Repr::Variant: variants_.reserve(n); break;
    case Repr::Undecided: break;
    }
}

ColumnStore::Repr ColumnStore::reprFor(const QVariant &raw, bool dates)
{
    const int t = raw.typeId();
    // The first text of a date column must pack, or the column starts as Variant.
    if (dates && t == QMetaType::QString && values::packStoredText(raw.toString()))
        return Repr::Date;
    if (dates)
        return Repr::Variant;
    if (isWholeNumber(t))
        return Repr::Integer;
    if (t == QMetaType::Double)
        return Repr::Real;
    if (t == QMetaType::QString)
        return Repr::Text;
    return Repr::Variant;
}

bool ColumnStore::fits(const QVariant &raw) const
{
    if (raw.isNull())
        return true;
    const int t = raw.typeId();
    switch (repr_) {
    case Repr::Undecided: return false;
    case Repr::Integer: return isWholeNumber(t);
    // Whole numbers widen to double here, but a double does not fit an Integer column: 1, 2, 2.5
    // ends as Variant, not Real.
    case Repr::Real: return t == QMetaType::Double || isWholeNumber(t);
    case Repr::Text: return t == QMetaType::QString;
    case Repr::Date: return t == QMetaType::QString && values::packStoredText(raw.toString()).has_value();
    case Repr::Variant: return true;
    }
    return false;
}

// Expects a null or a value that fits() accepted, since the Date branch dereferences the packed
// result unchecked. The caller keeps size_; row is ignored when appending.
void ColumnStore::store(std::size_t row, const QVariant &raw, StringPool &pool, bool appending)
{
    const bool null = raw.isNull();
    switch (repr_) {
    case Repr::Undecided:
        break;
    case Repr::Integer:
    case Repr::Real: {
        qint64 bits = 0;
        // Doubles are kept as their bit pattern, so they share numbers_ without rounding.
        if (!null)
            bits = repr_ == Repr::Integer ? raw.toLongLong() : std::bit_cast<qint64>(raw.toDouble());
        if (appending) {
            numbers_.push_back(bits);
            nulls_.push_back(null);
        } else {
            numbers_[row] = bits;
            nulls_[row] = null;
        }
        break;
    }
    case Repr::Date: {
        const qint64 packed = null ? kNullDate : *values::packStoredText(raw.toString());
        if (appending)
            numbers_.push_back(packed);
        else
            numbers_[row] = packed;
        break;
    }
    case Repr::Text: {
        const quint32 id = null ? 0 : pool.intern(raw.toString());
        if (appending)
            texts_.push_back(id);
        else
            texts_[row] = id;
        break;
    }
    case Repr::Variant: {
        QVariant v = null ? QVariant() : raw;
        if (appending)
            variants_.push_back(std::move(v));
        else
            variants_[row] = std::move(v);
        break;
    }
    }
}

void ColumnStore::migrate(Repr to, StringPool &pool)
{
    // The values are read out first, because raw() depends on repr_ and on the vectors about to be
    // emptied. From Undecided they are all nulls: after two nulls, a 5 makes two null Integer
    // rows, and append() then adds the 5 as the third.
    std::vector<QVariant> old;
    old.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i)
        old.push_back(raw(i, pool));
    numbers_.clear();
    nulls_.clear();
    texts_.clear();
    variants_.clear();
    repr_ = to;
    reserve(old.size());
    for (std::size_t i = 0; i < old.size(); ++i)
        store(i, old[i], pool, true);
}

void ColumnStore::append(const QVariant &raw, StringPool &pool)
{
    if (!raw.isNull() && !fits(raw))
        migrate(repr_ == Repr::Undecided ? reprFor(raw, dates_) : Repr::Variant, pool);
    // Leading nulls are only counted; migrate() creates their entries later.
    if (repr_ == Repr::Undecided) {
        ++size_;
        return;
    }
    store(size_, raw, pool, true);
    ++size_;
}

void ColumnStore::appendInteger(qint64 value, StringPool &pool)
{
    if (repr_ == Repr::Integer) {
        numbers_.push_back(value);
        nulls_.push_back(false);
        ++size_;
    } else if (repr_ == Repr::Real) {
        numbers_.push_back(std::bit_cast<qint64>(double(value)));
        nulls_.push_back(false);
        ++size_;
    } else {
        append(QVariant(qlonglong(value)), pool);
    }
}

void ColumnStore::appendReal(double value, StringPool &pool)
{
    if (repr_ == Repr::Real) {
        numbers_.push_back(std::bit_cast<qint64>(value));
        nulls_.push_back(false);
        ++size_;
    } else {
        append(QVariant(value), pool);
    }
}

void ColumnStore::appendText(QString &&text, StringPool &pool)
{
    if (repr_ == Repr::Text) {
        texts_.push_back(pool.intern(text));
        ++size_;
        return;
    }
    if (repr_ == Repr::Date) {
        // Text that does not pack falls through to append(), which moves the column to Variant.
        if (const auto packed = values::packStoredText(text)) {
            numbers_.push_back(*packed);
            ++size_;
            return;
        }
    }
    append(QVariant(std::move(text)), pool);
}

void ColumnStore::appendNull(StringPool &pool)
{
    switch (repr_) {
    case Repr::Integer:
    case Repr::Real:
        numbers_.push_back(0);
        nulls_.push_back(true);
        ++size_;
        return;
    case Repr::Date:
        numbers_.push_back(kNullDate);
        ++size_;
        return;
    case Repr::Text:
        texts_.push_back(0);
        ++size_;
        return;
    case Repr::Undecided:
    case Repr::Variant:
        break;
    }
    append(QVariant(), pool);
}

// row must be below size_. Replaced text stays in the pool, as nothing here releases ids.
void ColumnStore::set(std::size_t row, const QVariant &raw, StringPool &pool)
{
    if (!raw.isNull() && !fits(raw))
        migrate(repr_ == Repr::Undecided ? reprFor(raw, dates_) : Repr::Variant, pool);
    if (repr_ == Repr::Undecided)
        return;
    store(row, raw, pool, false);
}

// Later rows move down by one, so row numbers held elsewhere shift; nulls_ must be erased
// alongside numbers_ to stay aligned.
void ColumnStore::remove(std::size_t row)
{
    switch (repr_) {
    case Repr::Integer: case Repr::Real:
        numbers_.erase(numbers_.begin() + qptrdiff(row));
        nulls_.erase(nulls_.begin() + qptrdiff(row));
        break;
    case Repr::Date: numbers_.erase(numbers_.begin() + qptrdiff(row)); break;
    case Repr::Text: texts_.erase(texts_.begin() + qptrdiff(row)); break;
    case Repr::Variant: variants_.erase(variants_.begin() + qptrdiff(row)); break;
    case Repr::Undecided: break;
    }
    --size_;
}

QVariant ColumnStore::raw(std::size_t row, const StringPool &pool) const
{
    switch (repr_) {
    case Repr::Undecided: return QVariant();
    case Repr::Integer: return nulls_[row] ? QVariant() : QVariant(qlonglong(numbers_[row]));
    case Repr::Real: return nulls_[row] ? QVariant() : QVariant(std::bit_cast<double>(numbers_[row]));
    case Repr::Date:
        return numbers_[row] == kNullDate ? QVariant() : QVariant(values::storedText(numbers_[row]));
    case Repr::Text: return texts_[row] == 0 ? QVariant() : QVariant(pool.at(texts_[row]));
    case Repr::Variant: return variants_[row];
    }
    return QVariant();
}

QVariant ColumnStore::value(std::size_t row, const StringPool &pool) const
{
    if (repr_ == Repr::Date)
        return numbers_[row] == kNullDate ? QVariant() : QVariant(values::toDateTime(numbers_[row]));
    // A date column turned Variant still holds raw text, so each cell is parsed when read.
    if (repr_ == Repr::Variant && dates_)
        return present(variants_[row]);
    return raw(row, pool);
}

QVariant ColumnStore::present(const QVariant &raw) const
{
    if (!dates_ || raw.isNull() || raw.typeId() != QMetaType::QString)
        return raw;
    // Text that is no date is shown as it stands.
    if (auto dt = values::parseDateInput(raw))
        return QVariant(*dt);
    return raw;
}

}  // namespace velmora
