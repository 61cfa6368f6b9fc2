#pragma once

#include <QtGlobal>
#include <cstddef>
#include <vector>

namespace velmora {

// A sequence of whole numbers (the keys or bookmarks of a record set), compact where numbers
// follow each other: a run of consecutive numbers takes a few bytes whatever its length, other
// numbers 8 bytes each. Ten million IDs read in their order take a few bytes, not 80 MB.
class KeyList {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();

    // The number at index (0 <= index < size()).
    qint64 at(std::size_t index) const;
    void append(qint64 key);
    void append(const qint64 *keys, std::size_t count);
    // Appends first, first + 1, ..., first + count - 1, in constant time.
    void appendRun(qint64 first, std::size_t count);
    // Removes the number at index; those after it move up by one.
    void erase(std::size_t index);
    // Replaces the number at index.
    void set(std::size_t index, qint64 key);
    // The first index holding key, or -1. Linear in the number of blocks; binary when ascending
    // is true (the numbers only ever grow, as bookmarks do).
    qint64 indexOf(qint64 key, bool ascending = false) const;
    // The smallest and the largest number held; false when there is none. Linear in the numbers
    // of lists, constant for runs.
    bool range(qint64 *least, qint64 *most) const;
    // Bytes held, for tests of compactness.
    std::size_t bytes() const;

private:
    // A block is a run (first, first + 1, ..., first + count - 1) or a list of numbers.
    struct Block {
        bool run = false;
        qint64 first = 0;
        std::size_t count = 0;
        std::vector<qint64> keys;  // a list's numbers
        qint64 keyAt(std::size_t i) const { return run ? first + qint64(i) : keys[i]; }
        qint64 last() const { return keyAt(count - 1); }
    };
    static constexpr std::size_t kListSize = 4096;

    // The block holding index and the index within it.
    std::size_t blockOf(std::size_t index, std::size_t *within) const;
    void renumberFrom(std::size_t block);
    // A full list of consecutive numbers becomes a run.
    void compact(Block &b);

    std::vector<Block> blocks_;
    std::vector<std::size_t> starts_;  // index of each block's first number
    std::size_t size_ = 0;
};

}  // namespace velmora
