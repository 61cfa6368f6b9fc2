/*
 * Stores a long sequence of numbers as blocks, either runs kept as first and count or lists of up
 * to 4096 numbers. Lookups by index go through starts_, which holds the index at which each block
 * begins, so a change to the block layout has to bring starts_ and size_ up to date. Appending
 * does this on the spot, while erase and set on a run go through renumberFrom. No block is ever
 * left empty, which the searches rely on when they read a block's first number.
 */
#include "KeyList.h"

#include <algorithm>

namespace velmora {

void KeyList::clear()
{
    blocks_.clear();
    starts_.clear();
    size_ = 0;
}

std::size_t KeyList::blockOf(std::size_t index, std::size_t *within) const
{
    // upper_bound finds the first block starting after index, and the one before it holds index.
    // With starts 0, 4096 and 5000, index 4096 gives block 1, within 0. The list must not be
    // empty, or there is no block to step back to.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), index);
    const std::size_t b = std::size_t(it - starts_.begin()) - 1;
    *within = index - starts_[b];
    return b;
}

qint64 KeyList::at(std::size_t index) const
{
    std::size_t within = 0;
    return blocks_[blockOf(index, &within)].keyAt(within);
}

void KeyList::compact(Block &b)
{
    // Only full lists are examined, so appending stays cheap: the scan happens once per 4096
    // numbers and mostly stops at the first gap.
    if (b.run || b.count < kListSize)
        return;
    for (std::size_t i = 1; i < b.count; ++i)
        if (b.keys[i] != b.keys[0] + qint64(i))
            return;
    b.run = true;
    b.first = b.keys[0];
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity and
    // lose the saving.
    std::vector<qint64>().swap(b.keys);
}

void KeyList::append(qint64 key)
{
    if (!blocks_.empty()) {
        Block &last = blocks_.back();
        // A run has no size limit: once a list has been compacted, later consecutive keys only
        // raise its count.
        if (last.run && key == last.first + qint64(last.count)) {
            ++last.count;
            ++size_;
            return;
        }
        if (!last.run && last.count < kListSize) {
            last.keys.push_back(key);
            ++last.count;
            ++size_;
            compact(last);
            return;
        }
    }
    // Reached when there is no block yet, the last list is full, or the key does not continue the
    // last run. The new block starts as a list even if a run follows, until compact() turns it
    // into one.
    Block b;
    b.count = 1;
    b.keys.reserve(16);
    b.keys.push_back(key);
    starts_.push_back(size_);
    blocks_.push_back(std::move(b));
    ++size_;
}

void KeyList::appendRun(qint64 first, std::size_t count)
{
    // An empty block would break blockOf() and the reading of a block's first number.
    if (count == 0)
        return;
    if (!blocks_.empty() && blocks_.back().run && first == blocks_.back().first + qint64(blocks_.back().count)) {
        blocks_.back().count += count;
        size_ += count;
        return;
    }
    Block b;
    b.run = true;
    b.first = first;
    b.count = count;
    starts_.push_back(size_);
    blocks_.push_back(std::move(b));
    size_ += count;
}

void KeyList::append(const qint64 *keys, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        append(keys[i]);
}

void KeyList::renumberFrom(std::size_t block)
{
    // Blocks before the given one must still have correct starts, since counting resumes from the
    // end of the previous block. When the last block was just removed the loop does nothing, but
    // size_ is still set from what remains.
    starts_.resize(blocks_.size());
    std::size_t at = block == 0 ? 0 : starts_[block - 1] + blocks_[block - 1].count;
    for (std::size_t b = block; b < blocks_.size(); ++b) {
        starts_[b] = at;
        at += blocks_[b].count;
    }
    size_ = at;
}

void KeyList::erase(std::size_t index)
{
    std::size_t within = 0;
    const std::size_t b = blockOf(index, &within);
    Block &block = blocks_[b];
    if (!block.run) {
        block.keys.erase(block.keys.begin() + qptrdiff(within));
        --block.count;
    } else if (within == 0) {
        // Dropping either end of a run only moves its bounds, so no split is needed.
        ++block.first;
        --block.count;
    } else if (within == block.count - 1) {
        --block.count;
    } else {
        // The run splits around the number.
        Block tail;
        // Removing index 2 from the run 10..14 leaves 10..11 in this block and puts 13..14 in a
        // new one after it.
        tail.run = true;
        tail.first = block.first + qint64(within) + 1;
        tail.count = block.count - within - 1;
        block.count = within;
        blocks_.insert(blocks_.begin() + qptrdiff(b) + 1, std::move(tail));
    }
    // Looked up again by position because the insert above may have moved the blocks and left the
    // reference dangling.
    if (blocks_[b].count == 0)
        blocks_.erase(blocks_.begin() + qptrdiff(b));
    renumberFrom(std::min(b, blocks_.size()));
}

void KeyList::set(std::size_t index, qint64 key)
{
    std::size_t within = 0;
    const std::size_t b = blockOf(index, &within);
    Block &block = blocks_[b];
    if (!block.run) {
        // Counts are unchanged here, so starts_ stays valid. The list is not tested for being
        // consecutive again.
        block.keys[within] = key;
        return;
    }
    if (block.keyAt(within) == key)
        return;
    // A run is cut into the numbers before, the one number, and the numbers after.
    std::vector<Block> parts;
    // Setting index 2 of the run 10..14 to 99 gives 10..11, then the list {99}, then 13..14. At
    // either end of the run the empty part is left out.
    if (within > 0) {
        Block head;
        head.run = true;
        head.first = block.first;
        head.count = within;
        parts.push_back(std::move(head));
    }
    Block one;
    one.count = 1;
    one.keys = {key};
    parts.push_back(std::move(one));
    if (within + 1 < block.count) {
        Block tail;
        tail.run = true;
        tail.first = block.first + qint64(within) + 1;
        tail.count = block.count - within - 1;
        parts.push_back(std::move(tail));
    }
    blocks_.erase(blocks_.begin() + qptrdiff(b));
    blocks_.insert(blocks_.begin() + qptrdiff(b), std::make_move_iterator(parts.begin()),
                   std::make_move_iterator(parts.end()));
    renumberFrom(b);
}

qint64 KeyList::indexOf(qint64 key, bool ascending) const
{
    if (ascending) {
        // The last block whose first number is at most key.
        auto it = std::upper_bound(blocks_.begin(), blocks_.end(), key,
                                   [](qint64 k, const Block &b) { return k < b.keyAt(0); });
        if (it == blocks_.begin())
            return -1;
        --it;
        const std::size_t b = std::size_t(it - blocks_.begin());
        if (it->run) {
            // The search above already ensures key is not below the block's first number, so only
            // the upper end needs a test. A key in the gap between two blocks fails it.
            if (key < it->first + qint64(it->count))
                return qint64(starts_[b] + std::size_t(key - it->first));
            return -1;
        }
        const auto k = std::lower_bound(it->keys.begin(), it->keys.end(), key);
        if (k == it->keys.end() || *k != key)
            return -1;
        return qint64(starts_[b] + std::size_t(k - it->keys.begin()));
    }
    // Without a known order, blocks are tried from the front so that the earliest index wins. A
    // run is settled by comparing its bounds, a list by scanning it.
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const Block &block = blocks_[b];
        if (block.run) {
            if (key >= block.first && key < block.first + qint64(block.count))
                return qint64(starts_[b] + std::size_t(key - block.first));
            continue;
        }
        const auto k = std::find(block.keys.begin(), block.keys.end(), key);
        if (k != block.keys.end())
            return qint64(starts_[b] + std::size_t(k - block.keys.begin()));
    }
    return -1;
}

bool KeyList::range(qint64 *least, qint64 *most) const
{
    if (size_ == 0)
        return false;
    *least = blocks_.front().keyAt(0);
    *most = *least;
    // The numbers may be in any order, so every block is visited; a run contributes just its two
    // ends.
    for (const Block &b : blocks_) {
        if (b.run) {
            *least = std::min(*least, b.first);
            *most = std::max(*most, b.last());
            continue;
        }
        const auto [lo, hi] = std::minmax_element(b.keys.begin(), b.keys.end());
        *least = std::min(*least, *lo);
        *most = std::max(*most, *hi);
    }
    return true;
}

std::size_t KeyList::bytes() const
{
    // Counts capacity rather than size, since reserved but unused room takes memory too.
    std::size_t n = blocks_.capacity() * sizeof(Block) + starts_.capacity() * sizeof(std::size_t);
    for (const Block &b : blocks_)
        n += b.keys.capacity() * sizeof(qint64);
    return n;
}

}  // namespace velmora
