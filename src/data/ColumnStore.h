#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// Shared strings of one record set: a cell of a text column holds an index into it (0: null), so a
// name repeated in a million rows is stored once.
class StringPool {
public:
    StringPool() { strings_.emplace_back(); }
    // While loading, equal texts share one entry; afterwards texts are only appended.
    quint32 intern(const QString &text);
    // The same for a text read as UTF-8 bytes: equal bytes share one entry without the text being
    // built again; text() builds it when the bytes are new. bytes need to stay valid only until
    // text() is called.
    template <typename MakeText>
    quint32 internUtf8(std::string_view bytes, MakeText &&text)
    {
        if (!loading_)
            return intern(text());
        if (auto it = bytesIndex_.find(bytes); it != bytesIndex_.end())
            return it->second;
        std::string key(bytes);
        const quint32 id = intern(text());
        bytesIndex_.emplace(std::move(key), id);
        return id;
    }
    const QString &at(quint32 index) const { return strings_[index]; }
    void endLoading()
    {
        index_ = {};
        bytesIndex_ = {};
    }
    void clear();

private:
    struct BytesHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<QString> strings_;
    QHash<QString, quint32> index_;
    std::unordered_map<std::string, quint32, BytesHash, std::equal_to<>> bytesIndex_;
    bool loading_ = true;
};

// One column of a record set in a typed array. A value that does not fit the array's type (a mixed
// column of a view) turns the column into one of QVariants, which keeps every value exact.
class ColumnStore {
public:
    enum class Repr { Undecided, Integer, Real, Text, Date, Variant };

    ColumnStore(Repr initial, bool presentsDates) : repr_(initial), dates_(presentsDates) {}

    std::size_t size() const { return size_; }
    Repr repr() const { return repr_; }
    void reserve(std::size_t n);
    // raw is the value as the database holds it (a date column: its stored text).
    void append(const QVariant &raw, StringPool &pool);
    // The same as append() for a value of that type, without building a QVariant when the value
    // fits the column's array (the loader's path for a million rows).
    void appendInteger(qint64 value, StringPool &pool);
    void appendReal(double value, StringPool &pool);
    void appendText(QString &&text, StringPool &pool);
    void appendNull(StringPool &pool);
    // Appends to a Text column a text already in the pool, to a Date column a packed date.
    void appendPooled(quint32 id) { texts_.push_back(id); ++size_; }
    void appendPackedDate(qint64 packed) { numbers_.push_back(packed); ++size_; }
    void set(std::size_t row, const QVariant &raw, StringPool &pool);
    void remove(std::size_t row);
    // The value as the set shows it: dates of a date column as QDateTime.
    QVariant value(std::size_t row, const StringPool &pool) const;
    // The exact value read, as the database compares it.
    QVariant raw(std::size_t row, const StringPool &pool) const;
    // Shows a raw value of this column the way value() would.
    QVariant present(const QVariant &raw) const;

private:
    bool fits(const QVariant &raw) const;
    static Repr reprFor(const QVariant &raw, bool dates);
    void migrate(Repr to, StringPool &pool);
    void store(std::size_t row, const QVariant &raw, StringPool &pool, bool appending);

    Repr repr_;
    bool dates_;
    std::size_t size_ = 0;
    std::vector<qint64> numbers_;   // Integer, Date (packed), Real (bit pattern)
    std::vector<bool> nulls_;       // Integer, Real
    std::vector<quint32> texts_;    // Text
    std::vector<QVariant> variants_;  // Variant
};

}  // namespace velmora
