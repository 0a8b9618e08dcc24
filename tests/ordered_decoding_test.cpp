// Entries decoded on worker threads and used in entry order: the uses come
// in order whatever order the decodes finish in, the workers stay within
// their bound ahead of the entry in use, and an exception from a decode or a
// use reaches the caller at its entry's turn and stops the workers.
//
// The decodes are made to finish out of order, and the throwing one first,
// by waiting on one another (DecodeLog), never by timing; the short pause in
// a use only gives a worker that ignores its bound the time to show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ordered_decoding.h"

namespace {

// Which decode calls have started and finished, for the decodes and the
// uses to wait on one another.
class DecodeLog {
public:
    explicit DecodeLog(std::size_t entryCount) : started_(entryCount, false), finished_(entryCount, false) {}

    void start(std::size_t index) { mark(started_, index); }
    void finish(std::size_t index) { mark(finished_, index); }
    void waitStarted(std::size_t index) { waitFor(started_, index); }
    void waitFinished(std::size_t index) { waitFor(finished_, index); }

    // The highest entry whose decode has started; 0 before any has.
    std::size_t highestStarted() {
        const std::lock_guard lock(mutex_);
        const auto last = std::find(started_.rbegin(), started_.rend(), true);
        return last == started_.rend() ? 0 : static_cast<std::size_t>(started_.rend() - last - 1);
    }

    std::size_t startedCount() {
        const std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(started_.begin(), started_.end(), true));
    }

private:
    void mark(std::vector<bool>& marks, std::size_t index) {
        {
            const std::lock_guard lock(mutex_);
            marks[index] = true;
        }
        changed_.notify_all();
    }

    void waitFor(std::vector<bool>& marks, std::size_t index) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return marks[index]; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> started_;
    std::vector<bool> finished_;
};

// A decoded entry whose bytes are its own index, so that a use can tell
// which entry it was handed.
DecodedEntry entryNumbered(std::size_t index) {
    DecodedEntry decoded;
    decoded.buffer = allocateZeroed(sizeof index);
    std::memcpy(decoded.buffer.get(), &index, sizeof index);
    decoded.bytes = ByteView(decoded.buffer.get(), sizeof index);
    return decoded;
}

// The index an entry of entryNumbered holds; SIZE_MAX for any other.
std::size_t numberIn(const DecodedEntry& decoded) {
    std::size_t index = SIZE_MAX;
    if (decoded.bytes.size() == sizeof index) std::memcpy(&index, decoded.bytes.data(), sizeof index);
    return index;
}

// How far past the entry in use a decode may have started: 2 entries per
// thread, none with one job (all runs on the calling thread, in turn).
std::size_t decodedAhead(unsigned jobs, std::size_t entryCount) {
    return jobs == 1 ? 0 : 2 * std::min<std::size_t>(jobs, entryCount);
}

enum class Side { Decode, Use };

// What a throwing decode or use throws.
struct Failure {
    Side side;
    std::size_t index;
};

const unsigned kJobCounts[] = {1, 2, 3, 8};

// Each even entry finishes only after the odd one above it, so on worker
// threads the decodes finish out of order; each use waits until the
// workers have reached the bound, then checks that none went past it.
TEST(OrderedDecoding, SlowDecodesAreUsedInOrderWithinTheBound) {
    const std::size_t count = 40;
    for (const unsigned jobs : kJobCounts) {
        SCOPED_TRACE(jobs);
        const std::size_t ahead = decodedAhead(jobs, count);
        DecodeLog log(count);
        std::vector<std::size_t> used;
        const auto decode = [&](std::size_t index) {
            log.start(index);
            if (jobs > 1 && index % 2 == 0 && index + 1 < count) log.waitFinished(index + 1);
            log.finish(index);
            return entryNumbered(index);
        };
        const auto use = [&](std::size_t index, DecodedEntry& decoded) {
            EXPECT_EQ(index, used.size());
            EXPECT_EQ(numberIn(decoded), index);
            used.push_back(index);
            if (jobs > 1) {
                log.waitStarted(std::min(index + ahead, count - 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_LE(log.highestStarted(), index + ahead) << "in the use of entry " << index;
        };
        decodeInOrder(count, jobs, decode, use);
        EXPECT_EQ(used.size(), count);
        EXPECT_EQ(log.startedCount(), count);
    }
}

// An exception from a decode or a use leaves decodeInOrder at its entry's
// turn: the entries before it were used, and no decode starts past the
// bound ahead of it (nor does any worker wait on, or decodeInOrder would not
// return). A throwing decode finishes first on worker threads, before the
// entries below it, so its exception must wait for them.
TEST(OrderedDecoding, AnExceptionArrivesAtItsTurnAndStopsTheWorkers) {
    struct Case {
        Side side;
        std::size_t failing;
        std::vector<std::size_t> used;
    };
    const Case cases[] = {
        {Side::Decode, 2, {0, 1}},
        {Side::Use, 3, {0, 1, 2, 3}},
    };
    const std::size_t count = 100;
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << (c.side == Side::Decode ? "decode" : "use") << " of entry "
                                            << c.failing << " throws, jobs " << jobs);
            DecodeLog log(count);
            std::vector<std::size_t> used;
            const bool decodeFails = c.side == Side::Decode;
            const auto decode = [&](std::size_t index) {
                log.start(index);
                if (decodeFails && index == c.failing) {
                    log.finish(index);
                    throw Failure{Side::Decode, index};
                }
                if (decodeFails && jobs > 1 && index < c.failing) log.waitFinished(c.failing);
                log.finish(index);
                return entryNumbered(index);
            };
            const auto use = [&](std::size_t index, DecodedEntry& decoded) {
                EXPECT_EQ(numberIn(decoded), index);
                used.push_back(index);
                if (!decodeFails && index == c.failing) throw Failure{Side::Use, index};
            };
            try {
                decodeInOrder(count, jobs, decode, use);
                ADD_FAILURE() << "the exception was not thrown";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.side, c.side);
                EXPECT_EQ(failure.index, c.failing);
            }
            EXPECT_EQ(used, c.used);
            EXPECT_LE(log.highestStarted(), c.failing + decodedAhead(jobs, count));
        }
    }
}

}  // namespace
