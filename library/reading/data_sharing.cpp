#include "data_sharing.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>

#include "entry_decoding.h"
#include "format_table.h"

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

std::uint64_t rangeStart(const ContainerEntry& entry) { return entry.offset; }
std::uint64_t rangeEnd(const ContainerEntry& entry) { return std::uint64_t{entry.offset} + entry.storedSize; }

// The smallest table position among a run of entries in offset order: a
// segment tree whose leaves (from `size` on) are the positions.
class EarliestPosition {
public:
    explicit EarliestPosition(const std::vector<std::uint32_t>& positions)
        : size_(positions.size()), tree_(2 * positions.size(), kNone) {
        std::copy(positions.begin(), positions.end(), tree_.begin() + static_cast<std::ptrdiff_t>(size_));
        for (std::size_t i = size_; i-- > 1;) tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
    }

    // Over the entries at `from` up to, not including, `to` in offset order.
    std::uint32_t over(std::size_t from, std::size_t to) const {
        std::uint32_t earliest = kNone;
        for (from += size_, to += size_; from < to; from /= 2, to /= 2) {
            if (from % 2 == 1) earliest = std::min(earliest, tree_[from++]);
            if (to % 2 == 1) earliest = std::min(earliest, tree_[--to]);
        }
        return earliest;
    }

private:
    std::size_t size_;
    std::vector<std::uint32_t> tree_;
};

}  // namespace

std::vector<std::optional<std::size_t>> earlierOverlaps(const std::vector<ContainerEntry>& entries,
                                                        const std::vector<bool>& considered) {
    std::vector<std::optional<std::size_t>> earlier(entries.size());
    // Two ranges overlap when one starts inside the other. For each entry,
    // those that start inside it lie in a run after it in offset order (and
    // before it, at the same offset); those it starts inside began earlier
    // and have not ended yet.
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (considered[i] && entries[i].storedSize > 0) order.push_back(static_cast<std::uint32_t>(i));
    const auto byStart = [&](std::uint32_t a, std::uint32_t b) {
        return rangeStart(entries[a]) != rangeStart(entries[b]) ? rangeStart(entries[a]) < rangeStart(entries[b])
                                                                : a < b;
    };
    std::sort(order.begin(), order.end(), byStart);
    const EarliestPosition earliestIn(order);
    const auto firstStartingAt = [&](std::uint64_t offset) {
        return static_cast<std::size_t>(
            std::partition_point(order.begin(), order.end(),
                                 [&](std::uint32_t i) { return rangeStart(entries[i]) < offset; }) -
            order.begin());
    };

    // Entries that started before the current one, the earliest in the
    // table on top; one that has ended is dropped once it comes to the top
    // (offsets only grow, so it overlaps nothing after).
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> open;
    std::size_t opened = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint32_t i = order[k];
        const std::uint64_t start = rangeStart(entries[i]);
        while (opened < k && rangeStart(entries[order[opened]]) < start) open.push(order[opened++]);
        while (!open.empty() && rangeEnd(entries[open.top()]) <= start) open.pop();
        std::uint32_t earliest = open.empty() ? kNone : open.top();
        const std::size_t sameStart = firstStartingAt(start);
        const std::size_t pastEnd = firstStartingAt(rangeEnd(entries[i]));
        earliest = std::min({earliest, earliestIn.over(sameStart, k), earliestIn.over(k + 1, pastEnd)});
        if (earliest < i) earlier[i] = earliest;
    }
    return earlier;
}

std::uint64_t unsharedDecodingBound(ContainerFormat format, std::uint64_t fileSize) {
    const auto coded =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize, std::numeric_limits<std::uint32_t>::max()));
    return fileSize + formatTraits(format).mostDecodedFrom(coded);
}

DataSharing findDataSharing(const Container& container, ByteView file) {
    DataSharing sharing;
    std::vector<bool> inFile(container.entries.size());
    std::uint64_t declared = 0;
    for (std::size_t i = 0; i < container.entries.size(); ++i) {
        inFile[i] = storedDataInFile(file, container.entries[i]);
        declared += container.entries[i].size;
    }
    sharing.sharesWith = earlierOverlaps(container.entries, inFile);
    sharing.beyondBound = declared > unsharedDecodingBound(container.format, file.size());
    return sharing;
}
