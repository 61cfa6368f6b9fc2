/*
 * Holds a long sequence of 64-bit numbers as a row of blocks, each either a run, kept as its first
 * number, count and direction, or a list of numbers spelled out. starts_ lies parallel to blocks_
 * with the position of each block's first number, so blockOf finds a position by binary search.
 * Appending extends the last block or adds one; changes in the middle split or replace blocks and
 * then call renumberFrom, which brings starts_ and size_ back in line with the counts. Lists may
 * be shared between KeyLists, and ownList copies a shared one before it is written.
 */
#include "KeyList.h"

#include <algorithm>
#include <atomic>

namespace velmora {

// Only the sign of step is kept, so it must be 1 or -1; the direction takes the place of a slot in
// lists_.
KeyList::Block KeyList::runBlock(qint64 first, std::size_t count, qint64 step)
{
    Block b;
    b.first = first;
    b.count = quint32(count);
    b.list = step < 0 ? kDown : kUp;
    return b;
}

void KeyList::clear()
{
    blocks_.clear();
    starts_.clear();
    lists_.clear();
    freeLists_.clear();
    size_ = 0;
}

void KeyList::squeeze()
{
    blocks_.shrink_to_fit();
    starts_.shrink_to_fit();
    // A shared list with spare room is copied by ownList first, so its other holder's buffer is
    // left alone.
    for (std::size_t b = 0; b < blocks_.size(); ++b)
        if (!blocks_[b].isRun() && lists_[std::size_t(blocks_[b].list)]->capacity() > blocks_[b].count)
            ownList(b).shrink_to_fit();
}

// Blocks refer to lists by slot number, so slots must not move; one emptied by dropList is filled
// again before lists_ grows.
qint32 KeyList::keepList(std::shared_ptr<List> list)
{
    if (!freeLists_.empty()) {
        const qint32 at = freeLists_.back();
        freeLists_.pop_back();
        lists_[std::size_t(at)] = std::move(list);
        return at;
    }
    lists_.push_back(std::move(list));
    return qint32(lists_.size() - 1);
}

// Takes the list field of either kind of block: a run's is negative and owns nothing. Only this
// slot's hold is released, so another holder keeps the list alive. The caller must remove or
// overwrite the block, since its slot may be given out again.
void KeyList::dropList(qint32 list)
{
    if (list < 0)
        return;
    lists_[std::size_t(list)].reset();
    freeLists_.push_back(list);
}

// index must be below size_. With starts_ 0, 5, 9 and index 6, the search finds the 9, steps back
// to block 1 and sets within to 1.
std::size_t KeyList::blockOf(std::size_t index, std::size_t *within) const
{
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), index);
    const std::size_t b = std::size_t(it - starts_.begin()) - 1;
    *within = index - starts_[b];
    return b;
}

qint64 KeyList::at(std::size_t index) const
{
    std::size_t within = 0;
    const std::size_t b = blockOf(index, &within);
    return keyAt(blocks_[b], within);
}

// Copies on write: while another holder has the list too, this slot gets a copy of its own and the
// other sees no change. b must not be a run, whose list field is no slot.
KeyList::List &KeyList::ownList(std::size_t b)
{
    std::shared_ptr<List> &list = lists_[std::size_t(blocks_[b].list)];
    if (list.use_count() > 1)
        list = std::make_shared<List>(*list);
    else
        std::atomic_thread_fence(std::memory_order_acquire);  // a copy let go of it in another thread
    return *list;
}

// Returns the step when the last kMinRun numbers follow each other by 1 or -1, else 0. The list
// must hold at least kMinRun numbers, which append checks before calling.
qint64 KeyList::endsInRun(const List &list)
{
    const std::size_t n = list.size();
    const qint64 step = list[n - 1] - list[n - 2];
    if (step != 1 && step != -1)
        return 0;
    for (std::size_t i = n - kMinRun + 1; i < n; ++i)
        if (list[i] != list[i - 1] + step)
            return 0;
    return step;
}

// A number that continues the last run only raises its count; otherwise it joins the last list
// while that has room, and failing both it starts a new list.
void KeyList::append(qint64 key)
{
    if (!blocks_.empty()) {
        Block &last = blocks_.back();
        if (last.isRun() && key == last.first + last.step() * qint64(last.count)) {
            ++last.count;
            ++size_;
            return;
        }
        if (!last.isRun() && last.count < kListSize) {
            List &list = ownList(blocks_.size() - 1);
            list.push_back(key);
            ++last.count;
            ++size_;
            // The list's last kMinRun numbers follow each other: they become a run, which the
            // numbers after them may continue.
            const qint64 step = last.count >= kMinRun ? endsInRun(list) : 0;
            if (step != 0) {
                // Steps back from the last number to the first of the tail: a falling tail that
                // ends with 7 begins at 7 + (kMinRun - 1).
                const qint64 first = key - step * qint64(kMinRun - 1);
                list.resize(last.count - kMinRun);
                last.count -= quint32(kMinRun);
                // The tail was the whole list, so the run takes over this block and its start
                // stays right. No block may stay with count 0, as the searches read the first
                // number of a block.
                if (last.count == 0) {
                    dropList(last.list);
                    last = runBlock(first, kMinRun, step);
                } else {
                    // size_ already counts key, so the new run starts kMinRun before it.
                    starts_.push_back(size_ - kMinRun);
                    blocks_.push_back(runBlock(first, kMinRun, step));
                }
            }
            return;
        }
    }
    auto list = std::make_shared<List>();
    list->reserve(16);
    list->push_back(key);
    Block b;
    b.count = 1;
    b.list = keepList(std::move(list));
    starts_.push_back(size_);
    blocks_.push_back(b);
    ++size_;
}

void KeyList::append(const qint64 *keys, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        append(keys[i]);
}

void KeyList::appendRun(qint64 first, std::size_t count, qint64 step)
{
    if (count == 0)
        return;
    // A short stretch goes in number by number, so it can join the last list instead of costing a
    // block of its own.
    if (count < kMinRun) {
        for (std::size_t i = 0; i < count; ++i)
            append(first + step * qint64(i));
        return;
    }
    if (!blocks_.empty()) {
        Block &last = blocks_.back();
        if (last.isRun() && last.step() == step && first == last.first + step * qint64(last.count)) {
            last.count += quint32(count);
            size_ += count;
            return;
        }
    }
    starts_.push_back(size_);
    blocks_.push_back(runBlock(first, count, step));
    size_ += count;
}

// Slot numbers mean nothing outside their own lists_, so each list block gets a new slot here that
// shares the other's list. The caller still has to put the blocks in place and renumber.
std::vector<KeyList::Block> KeyList::adopt(const KeyList &other)
{
    std::vector<Block> blocks = other.blocks_;
    for (Block &b : blocks)
        if (!b.isRun())
            b.list = keepList(other.lists_[std::size_t(b.list)]);
    return blocks;
}

void KeyList::append(const KeyList &other)
{
    // Appending to itself would grow blocks_ while the loop below walks over it.
    if (&other == this) {
        const KeyList copy = other;
        append(copy);
        return;
    }
    for (const Block &b : other.blocks_) {
        if (b.isRun()) {
            appendRun(b.first, b.count, b.step());
        } else if (blocks_.empty() || blocks_.back().isRun() || blocks_.back().count + b.count > kListSize) {
            // A whole list goes over shared, as it stands.
            Block shared = b;
            shared.list = keepList(other.lists_[std::size_t(b.list)]);
            starts_.push_back(size_);
            blocks_.push_back(shared);
            size_ += b.count;
        } else {
            append(other.lists_[std::size_t(b.list)]->data(), b.count);
        }
    }
}

// The blocks before this one must already be numbered right, as its start is derived from its
// predecessor. block may equal blocks_.size(), as after erasing the last block; then only starts_
// is shortened and size_ set.
void KeyList::renumberFrom(std::size_t block)
{
    starts_.resize(blocks_.size());
    std::size_t at = block == 0 ? 0 : starts_[block - 1] + blocks_[block - 1].count;
    for (std::size_t b = block; b < blocks_.size(); ++b) {
        starts_[b] = at;
        at += blocks_[b].count;
    }
    size_ = at;
}

// Returns the block that begins at index, cutting one if needed, or blocks_.size() at the end.
// Cutting the run 10 to 14 at its position 2 leaves 10, 11 and a tail from 12 with count 3. Runs
// can therefore be shorter than kMinRun.
std::size_t KeyList::splitAt(std::size_t index)
{
    if (index >= size_)
        return blocks_.size();
    std::size_t within = 0;
    const std::size_t b = blockOf(index, &within);
    if (within == 0)
        return b;
    Block tail;
    tail.count = blocks_[b].count - quint32(within);
    if (blocks_[b].isRun()) {
        tail.first = blocks_[b].first + blocks_[b].step() * qint64(within);
        tail.list = blocks_[b].list;
    } else {
        const List &list = *lists_[std::size_t(blocks_[b].list)];
        // The tail is copied out before the resize below cuts it off.
        tail.list = keepList(std::make_shared<List>(list.begin() + qptrdiff(within), list.end()));
        ownList(b).resize(within);
    }
    blocks_[b].count = quint32(within);
    blocks_.insert(blocks_.begin() + qptrdiff(b) + 1, tail);
    renumberFrom(b);
    return b + 1;
}

// Joins block b only with the one after it, and only when both are runs: 1 to 4 rising is
// continued by 1 + 4 = 5, so a run starting at 5 is taken in.
void KeyList::mergeAround(std::size_t b)
{
    if (b + 1 < blocks_.size() && blocks_[b].isRun() && blocks_[b + 1].isRun()
        && blocks_[b].step() == blocks_[b + 1].step()
        && blocks_[b].first + blocks_[b].step() * qint64(blocks_[b].count) == blocks_[b + 1].first) {
        blocks_[b].count += blocks_[b + 1].count;
        blocks_.erase(blocks_.begin() + qptrdiff(b) + 1);
        renumberFrom(b);
    }
}

void KeyList::insert(std::size_t index, const KeyList &other)
{
    if (other.empty())
        return;
    if (index >= size_) {
        append(other);
        return;
    }
    if (&other == this) {
        const KeyList copy = other;
        insert(index, copy);
        return;
    }
    const std::size_t at = splitAt(index);
    const std::vector<Block> blocks = adopt(other);
    blocks_.insert(blocks_.begin() + qptrdiff(at), blocks.begin(), blocks.end());
    renumberFrom(at);
    // The later seam goes first, since joining at the earlier one removes a block and shifts the
    // indexes behind it.
    mergeAround(at + blocks.size() - 1);
    if (at > 0)
        mergeAround(at - 1);
}

// index must be below size_. Runs that become neighbours here are not joined.
void KeyList::erase(std::size_t index)
{
    std::size_t within = 0;
    const std::size_t b = blockOf(index, &within);
    Block &block = blocks_[b];
    if (!block.isRun()) {
        List &list = ownList(b);
        list.erase(list.begin() + qptrdiff(within));
        --block.count;
    } else if (within == 0) {
        block.first += block.step();
        --block.count;
    } else if (within == block.count - 1) {
        --block.count;
    } else {
        // The run splits around the number.
        const Block tail = runBlock(block.first + block.step() * qint64(within + 1), block.count - within - 1, block.step());
        // Set before the insert, which may move the blocks and leave the reference dangling.
        // Erasing 12 from 10 to 14 leaves count 2 here and a tail from 13 with count 2.
        block.count = quint32(within);
        blocks_.insert(blocks_.begin() + qptrdiff(b) + 1, tail);
    }
    if (blocks_[b].count == 0) {
        dropList(blocks_[b].list);
        blocks_.erase(blocks_.begin() + qptrdiff(b));
    }
    renumberFrom(std::min(b, blocks_.size()));
}

void KeyList::truncate(std::size_t count)
{
    if (count >= size_)
        return;
    // After the cut, the blocks from b on lie wholly beyond count and can be dropped whole.
    const std::size_t b = splitAt(count);
    for (std::size_t i = b; i < blocks_.size(); ++i)
        dropList(blocks_[i].list);
    blocks_.resize(b);
    renumberFrom(b == 0 ? 0 : b - 1);
}

// index must be below size_. A list is overwritten in place and stays a list, even if its numbers
// now follow each other.
void KeyList::set(std::size_t index, qint64 key)
{
    std::size_t within = 0;
    const std::size_t b = blockOf(index, &within);
    // A copy, because the block is erased below while its parts are still needed.
    const Block block = blocks_[b];
    if (!block.isRun()) {
        ownList(b)[within] = key;
        return;
    }
    if (keyAt(block, within) == key)
        return;
    // A run is cut into the numbers before, the one number, and the numbers after.
    std::vector<Block> parts;
    if (within > 0)
        parts.push_back(runBlock(block.first, within, block.step()));
    Block one;
    one.count = 1;
    one.list = keepList(std::make_shared<List>(1, key));
    parts.push_back(one);
    if (within + 1 < block.count)
        parts.push_back(runBlock(block.first + block.step() * qint64(within + 1), block.count - within - 1, block.step()));
    blocks_.erase(blocks_.begin() + qptrdiff(b));
    blocks_.insert(blocks_.begin() + qptrdiff(b), parts.begin(), parts.end());
    renumberFrom(b);
}

namespace {

// The comparisons of numbers in the order they are held: ascending, or descending.
struct InOrder {
    bool falls;
    bool before(qint64 a, qint64 b) const { return falls ? a > b : a < b; }
};

}  // namespace

// Returns the position or -1. sorted is the caller's promise that the numbers are in order;
// without it the binary searches could miss a key. If equal numbers span blocks, the sorted search
// finds one in the last block starting with or before key, the other search the first of all.
qint64 KeyList::indexOf(qint64 key, bool sorted) const
{
    if (sorted) {
        const InOrder order{falls()};
        // The last block whose first number comes no later than key.
        auto it = std::upper_bound(blocks_.begin(), blocks_.end(), key,
                                   [this, order](qint64 k, const Block &b) { return order.before(k, keyAt(b, 0)); });
        if (it == blocks_.begin())
            return -1;
        --it;
        const std::size_t b = std::size_t(it - blocks_.begin());
        if (it->isRun()) {
            // The step turns the distance into a position in either direction: in a run falling
            // from 20, key 17 gives (17 - 20) * -1 = 3.
            const qint64 within = (key - it->first) * it->step();
            if (within >= 0 && within < qint64(it->count))
                return qint64(starts_[b] + std::size_t(within));
            return -1;
        }
        const List &list = *lists_[std::size_t(it->list)];
        const auto k = std::lower_bound(list.begin(), list.end(), key,
                                        [order](qint64 a, qint64 v) { return order.before(a, v); });
        if (k == list.end() || *k != key)
            return -1;
        return qint64(starts_[b] + std::size_t(k - list.begin()));
    }
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const Block &block = blocks_[b];
        if (block.isRun()) {
            const qint64 within = (key - block.first) * block.step();
            if (within >= 0 && within < qint64(block.count))
                return qint64(starts_[b] + std::size_t(within));
            continue;
        }
        const List &list = *lists_[std::size_t(block.list)];
        const auto k = std::find(list.begin(), list.end(), key);
        if (k != list.end())
            return qint64(starts_[b] + std::size_t(k - list.begin()));
    }
    return -1;
}

// The numbers must be sorted in the direction falling names. limit itself need not occur and is
// not counted.
std::size_t KeyList::countBefore(qint64 limit, bool falling) const
{
    const InOrder order{falling};
    // The first block whose first number does not come before limit; the block before it may
    // hold some.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), limit,
                               [this, order](const Block &b, qint64 k) { return order.before(keyAt(b, 0), k); });
    if (it == blocks_.begin())
        return 0;
    --it;
    const std::size_t b = std::size_t(it - blocks_.begin());
    // In a run rising from 10 with count 5, limit 12 gives 2, for 10 and 11; limit 100 gives 90,
    // which is capped at 5.
    if (it->isRun())
        return starts_[b] + std::size_t(std::min<qint64>(qint64(it->count), (limit - it->first) * it->step()));
    const List &list = *lists_[std::size_t(it->list)];
    return starts_[b]
           + std::size_t(std::lower_bound(list.begin(), list.end(), limit,
                                          [order](qint64 a, qint64 v) { return order.before(a, v); })
                         - list.begin());
}

// Needs no order: a run is judged by its two ends, a list by all its numbers. When empty, it
// returns false and leaves both results untouched.
bool KeyList::range(qint64 *least, qint64 *most) const
{
    if (size_ == 0)
        return false;
    *least = keyAt(blocks_.front(), 0);
    *most = *least;
    for (const Block &b : blocks_) {
        if (b.isRun()) {
            *least = std::min({*least, b.first, lastOf(b)});
            *most = std::max({*most, b.first, lastOf(b)});
            continue;
        }
        const List &list = *lists_[std::size_t(b.list)];
        const auto [lo, hi] = std::minmax_element(list.begin(), list.end());
        *least = std::min(*least, *lo);
        *most = std::max(*most, *hi);
    }
    return true;
}

// Counts capacity rather than use. A shared list counts in full for each holder, so sums over
// several KeyLists can come out too high.
std::size_t KeyList::bytes() const
{
    std::size_t n = blocks_.capacity() * sizeof(Block) + starts_.capacity() * sizeof(std::size_t)
                    + lists_.capacity() * sizeof(std::shared_ptr<List>) + freeLists_.capacity() * sizeof(qint32);
    for (const auto &list : lists_)
        if (list)
            n += list->capacity() * sizeof(qint64) + 2 * sizeof(void *);
    return n;
}

}  // namespace velmora
