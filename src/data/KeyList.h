#pragma once

#include <QtGlobal>
#include <cstddef>
#include <memory>
#include <vector>

namespace velmora {

// A sequence of whole numbers (the keys or bookmarks of a record set), kept as runs of consecutive
// numbers (ascending or descending) with the numbers between them as exceptions: a run of 16 or
// more takes a few bytes whatever its length, any other number 8 bytes. Ten million IDs of a table with one in a hundred
// deleted take about 3 MB, not 80 MB; numbers in no order take 8 bytes each.
//
// Copies share the stored numbers until one of them changes (a copy for a worker costs little);
// a copy may be read in another thread while the original changes.
class KeyList {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();

    // The number at index (0 <= index < size()).
    qint64 at(std::size_t index) const;
    void append(qint64 key);
    void append(const qint64 *keys, std::size_t count);
    // Appends first, first + 1, ..., first + count - 1 (step -1: first, first - 1, ...), in
    // constant time.
    void appendRun(qint64 first, std::size_t count, qint64 step = 1);
    // Appends every number of other, runs as runs.
    void append(const KeyList &other);
    // Inserts every number of other before index (0 <= index <= size()).
    void insert(std::size_t index, const KeyList &other);
    // Removes the number at index; those after it move up by one.
    void erase(std::size_t index);
    // Keeps the first count numbers.
    void truncate(std::size_t count);
    // Replaces the number at index.
    void set(std::size_t index, qint64 key);
    // The first index holding key, or -1. Linear in the number of blocks; binary when sorted is
    // true (the numbers only ever grow, as bookmarks and a keyset's keys do, or only ever fall,
    // as the keys of a set read newest first do).
    qint64 indexOf(qint64 key, bool sorted = false) const;
    // For numbers that only ever grow (falling false) or only ever fall: how many of them come
    // before limit in that order (are below it, or above it).
    std::size_t countBefore(qint64 limit, bool falling = false) const;
    // The smallest and the largest number held; false when there is none. Linear in the numbers
    // of lists, constant for runs.
    bool range(qint64 *least, qint64 *most) const;
    // Bytes held, for tests of compactness.
    std::size_t bytes() const;
    // Blocks held (runs and lists), for tests of compactness.
    std::size_t blockCount() const { return blocks_.size(); }

    // Gives back memory held for growth (once a set has every key).
    void squeeze();

private:
    // A block is a run (first, first + 1, ..., first + count - 1, or first, first - 1, ...) or a
    // list of numbers, kept in lists_, which copies of the key list share until one changes it.
    // 16 bytes.
    static constexpr qint32 kUp = -1;    // list of a run that ascends
    static constexpr qint32 kDown = -2;  // list of a run that descends
    struct Block {
        qint64 first = 0;      // a run's first number
        quint32 count = 0;
        qint32 list = kUp;     // the list's place in lists_, or kUp / kDown for a run
        bool isRun() const { return list < 0; }
        qint64 step() const { return list == kDown ? -1 : 1; }
    };
    using List = std::vector<qint64>;
    static constexpr std::size_t kListSize = 4096;
    static constexpr std::size_t kMinRun = 16;

    qint64 keyAt(const Block &b, std::size_t i) const
    {
        return b.isRun() ? b.first + b.step() * qint64(i) : (*lists_[std::size_t(b.list)])[i];
    }
    qint64 lastOf(const Block &b) const { return keyAt(b, b.count - 1); }
    // The block holding index and the index within it.
    std::size_t blockOf(std::size_t index, std::size_t *within) const;
    void renumberFrom(std::size_t block);
    // The list of block b, unshared (copied first when a copy of this key list shares it).
    List &ownList(std::size_t b);
    // A place in lists_ for list.
    qint32 keepList(std::shared_ptr<List> list);
    void dropList(qint32 list);
    // Splits the block holding index so that index starts a block; returns that block's number
    // (blocks_.size() for index == size()).
    std::size_t splitAt(std::size_t index);
    // A run of block b and the next block that continues it become one.
    void mergeAround(std::size_t b);
    static Block runBlock(qint64 first, std::size_t count, qint64 step = 1);
    // The step (1 or -1) by which the last kMinRun numbers of list (at least that many) follow
    // each other, or 0.
    static qint64 endsInRun(const List &list);
    // Whether the numbers fall (the last is below the first).
    bool falls() const { return size_ > 1 && at(0) > at(size_ - 1); }
    // The blocks of other as blocks of this list (their lists shared).
    std::vector<Block> adopt(const KeyList &other);

    std::vector<Block> blocks_;
    std::vector<std::size_t> starts_;  // index of each block's first number
    std::vector<std::shared_ptr<List>> lists_;
    std::vector<qint32> freeLists_;    // places in lists_ not in use
    std::size_t size_ = 0;
};

}  // namespace velmora
