#include "KeyList.h"

#include <algorithm>
#include <atomic>

namespace velmora {

KeyList::Block KeyList::runBlock(qint64 first, std::size_t count)
{
    Block b;
    b.first = first;
    b.count = quint32(count);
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
    for (std::size_t b = 0; b < blocks_.size(); ++b)
        if (!blocks_[b].isRun() && lists_[std::size_t(blocks_[b].list)]->capacity() > blocks_[b].count)
            ownList(b).shrink_to_fit();
}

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

void KeyList::dropList(qint32 list)
{
    if (list < 0)
        return;
    lists_[std::size_t(list)].reset();
    freeLists_.push_back(list);
}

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

KeyList::List &KeyList::ownList(std::size_t b)
{
    std::shared_ptr<List> &list = lists_[std::size_t(blocks_[b].list)];
    if (list.use_count() > 1)
        list = std::make_shared<List>(*list);
    else
        std::atomic_thread_fence(std::memory_order_acquire);  // a copy let go of it in another thread
    return *list;
}

bool KeyList::endsInRun(const List &list)
{
    const std::size_t n = list.size();
    for (std::size_t i = n - kMinRun + 1; i < n; ++i)
        if (list[i] != list[i - 1] + 1)
            return false;
    return true;
}

void KeyList::append(qint64 key)
{
    if (!blocks_.empty()) {
        Block &last = blocks_.back();
        if (last.isRun() && key == last.first + qint64(last.count)) {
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
            if (last.count >= kMinRun && endsInRun(list)) {
                const qint64 first = key - qint64(kMinRun - 1);
                list.resize(last.count - kMinRun);
                last.count -= quint32(kMinRun);
                if (last.count == 0) {
                    dropList(last.list);
                    last = runBlock(first, kMinRun);
                } else {
                    starts_.push_back(size_ - kMinRun);
                    blocks_.push_back(runBlock(first, kMinRun));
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

void KeyList::appendRun(qint64 first, std::size_t count)
{
    if (count == 0)
        return;
    if (count < kMinRun) {
        for (std::size_t i = 0; i < count; ++i)
            append(first + qint64(i));
        return;
    }
    if (!blocks_.empty() && blocks_.back().isRun() && first == blocks_.back().first + qint64(blocks_.back().count)) {
        blocks_.back().count += quint32(count);
        size_ += count;
        return;
    }
    starts_.push_back(size_);
    blocks_.push_back(runBlock(first, count));
    size_ += count;
}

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
    if (&other == this) {
        const KeyList copy = other;
        append(copy);
        return;
    }
    for (const Block &b : other.blocks_) {
        if (b.isRun()) {
            appendRun(b.first, b.count);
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
        tail.first = blocks_[b].first + qint64(within);
    } else {
        const List &list = *lists_[std::size_t(blocks_[b].list)];
        tail.list = keepList(std::make_shared<List>(list.begin() + qptrdiff(within), list.end()));
        ownList(b).resize(within);
    }
    blocks_[b].count = quint32(within);
    blocks_.insert(blocks_.begin() + qptrdiff(b) + 1, tail);
    renumberFrom(b);
    return b + 1;
}

void KeyList::mergeAround(std::size_t b)
{
    if (b + 1 < blocks_.size() && blocks_[b].isRun() && blocks_[b + 1].isRun()
        && blocks_[b].first + qint64(blocks_[b].count) == blocks_[b + 1].first) {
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
    mergeAround(at + blocks.size() - 1);
    if (at > 0)
        mergeAround(at - 1);
}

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
        ++block.first;
        --block.count;
    } else if (within == block.count - 1) {
        --block.count;
    } else {
        // The run splits around the number.
        const Block tail = runBlock(block.first + qint64(within) + 1, block.count - within - 1);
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
    const std::size_t b = splitAt(count);
    for (std::size_t i = b; i < blocks_.size(); ++i)
        dropList(blocks_[i].list);
    blocks_.resize(b);
    renumberFrom(b == 0 ? 0 : b - 1);
}

void KeyList::set(std::size_t index, qint64 key)
{
    std::size_t within = 0;
    const std::size_t b = blockOf(index, &within);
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
        parts.push_back(runBlock(block.first, within));
    Block one;
    one.count = 1;
    one.list = keepList(std::make_shared<List>(1, key));
    parts.push_back(one);
    if (within + 1 < block.count)
        parts.push_back(runBlock(block.first + qint64(within) + 1, block.count - within - 1));
    blocks_.erase(blocks_.begin() + qptrdiff(b));
    blocks_.insert(blocks_.begin() + qptrdiff(b), parts.begin(), parts.end());
    renumberFrom(b);
}

qint64 KeyList::indexOf(qint64 key, bool ascending) const
{
    if (ascending) {
        // The last block whose first number is at most key.
        auto it = std::upper_bound(blocks_.begin(), blocks_.end(), key,
                                   [this](qint64 k, const Block &b) { return k < keyAt(b, 0); });
        if (it == blocks_.begin())
            return -1;
        --it;
        const std::size_t b = std::size_t(it - blocks_.begin());
        if (it->isRun()) {
            if (key < it->first + qint64(it->count))
                return qint64(starts_[b] + std::size_t(key - it->first));
            return -1;
        }
        const List &list = *lists_[std::size_t(it->list)];
        const auto k = std::lower_bound(list.begin(), list.end(), key);
        if (k == list.end() || *k != key)
            return -1;
        return qint64(starts_[b] + std::size_t(k - list.begin()));
    }
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const Block &block = blocks_[b];
        if (block.isRun()) {
            if (key >= block.first && key < block.first + qint64(block.count))
                return qint64(starts_[b] + std::size_t(key - block.first));
            continue;
        }
        const List &list = *lists_[std::size_t(block.list)];
        const auto k = std::find(list.begin(), list.end(), key);
        if (k != list.end())
            return qint64(starts_[b] + std::size_t(k - list.begin()));
    }
    return -1;
}

std::size_t KeyList::countBelow(qint64 limit) const
{
    // The first block whose first number is at least limit; the block before it may hold some.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), limit,
                               [this](const Block &b, qint64 k) { return keyAt(b, 0) < k; });
    if (it == blocks_.begin())
        return 0;
    --it;
    const std::size_t b = std::size_t(it - blocks_.begin());
    if (it->isRun())
        return starts_[b] + std::size_t(std::min<qint64>(qint64(it->count), limit - it->first));
    const List &list = *lists_[std::size_t(it->list)];
    return starts_[b] + std::size_t(std::lower_bound(list.begin(), list.end(), limit) - list.begin());
}

bool KeyList::range(qint64 *least, qint64 *most) const
{
    if (size_ == 0)
        return false;
    *least = keyAt(blocks_.front(), 0);
    *most = *least;
    for (const Block &b : blocks_) {
        if (b.isRun()) {
            *least = std::min(*least, b.first);
            *most = std::max(*most, lastOf(b));
            continue;
        }
        const List &list = *lists_[std::size_t(b.list)];
        const auto [lo, hi] = std::minmax_element(list.begin(), list.end());
        *least = std::min(*least, *lo);
        *most = std::max(*most, *hi);
    }
    return true;
}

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
