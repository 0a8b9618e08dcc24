// Entries worked on by worker threads and used in entry order: the uses
// come in order whatever order the works finish in, light entries go over
// in batches cut by weight, the workers stay within their window and their
// budget of held bytes ahead of the entry in use, and an exception from a
// work or a use reaches the caller at its entry's turn and stops the
// workers.
//
// The works are made to finish out of order, and the throwing one first,
// by waiting on one another (DecodeLog), never by timing; the short pause in
// a use only gives a worker that ignores its bound the time to show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ordered_decoding.h"
#include "platform/cpu_placement.h"
#include "platform/memory_use.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// Which works have started and finished, for the works and the uses to
// wait on one another.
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

// Each entry's result is its own index, so that a use can tell which
// entry's work it was handed.
struct Results {
    explicit Results(std::size_t count) : numbers(count, SIZE_MAX) {}
    std::vector<std::size_t> numbers;
};

// A weight that puts every entry in a batch of its own.
std::uint64_t aBatchEach(std::size_t) { return kBatchWeight; }

// How far past the entry in use a work may have started: the window of
// kBatchesAhead batches per thread, none with one job (all runs on the
// calling thread, in turn).
std::size_t workedAhead(unsigned jobs, std::size_t entryCount) {
    return jobs == 1 ? 0 : kBatchesAhead * std::min<std::size_t>(jobs, entryCount);
}

enum class Side { Work, Use };

// What a throwing work or use throws.
struct Failure {
    Side side;
    std::size_t index;
};

const unsigned kJobCounts[] = {1, 2, 3, 8};

// Each even entry finishes only after the odd one above it, so on worker
// threads the works finish out of order; each use waits until the workers
// have reached the window's end, then checks that none went past it.
TEST(OrderedDecoding, SlowWorkIsUsedInOrderWithinTheWindow) {
    const std::size_t count = 100;
    for (const unsigned jobs : kJobCounts) {
        SCOPED_TRACE(jobs);
        const std::size_t ahead = workedAhead(jobs, count);
        DecodeLog log(count);
        Results results(count);
        std::vector<std::size_t> used;
        OrderedWork work;
        work.count = count;
        work.jobs = jobs;
        work.weight = aBatchEach;
        work.work = [&](std::size_t index) -> std::uint64_t {
            log.start(index);
            if (jobs > 1 && index % 2 == 0 && index + 1 < count) log.waitFinished(index + 1);
            results.numbers[index] = index;
            log.finish(index);
            return 0;
        };
        work.use = [&](std::size_t index) {
            EXPECT_EQ(index, used.size());
            EXPECT_EQ(results.numbers[index], index);
            used.push_back(index);
            if (jobs > 1) {
                log.waitStarted(std::min(index + ahead, count - 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_LE(log.highestStarted(), index + ahead) << "in the use of entry " << index;
        };
        runInOrder(work);
        EXPECT_EQ(used.size(), count);
        EXPECT_EQ(log.startedCount(), count);
    }
}

// Light entries go to the workers in batches cut by weight, each batch
// started once and worked through in order on one thread, and a run has no
// more threads than batches.
TEST(OrderedDecoding, LightEntriesAreHandedOverInBatchesByWeight) {
    struct Case {
        std::size_t count;
        std::uint64_t weight;
        std::vector<std::size_t> ends;
    };
    const std::uint64_t quarter = kBatchWeight / 4;
    const Case cases[] = {
        {10000, 256, {4096, 8192, 10000}},
        {9, quarter, {4, 8, 9}},
        {3, kBatchWeight + 1, {1, 2, 3}},
        {1, 0, {1}},
    };
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 8u}) {
            SCOPED_TRACE(testing::Message() << c.count << " entries of " << c.weight << ", jobs " << jobs);
            std::mutex mutex;
            std::vector<std::pair<std::size_t, std::size_t>> started;      // the batches, as started
            std::map<std::thread::id, std::vector<std::size_t>> workedOn;  // by each thread, in its order
            std::vector<std::size_t> used;
            OrderedWork work;
            work.count = c.count;
            work.jobs = jobs;
            work.weight = [&](std::size_t) { return c.weight; };
            work.batchStarts = [&](std::size_t first, std::size_t last) {
                const std::lock_guard lock(mutex);
                started.emplace_back(first, last);
            };
            work.work = [&](std::size_t index) -> std::uint64_t {
                const std::lock_guard lock(mutex);
                workedOn[std::this_thread::get_id()].push_back(index);
                return 0;
            };
            work.use = [&](std::size_t index) { used.push_back(index); };
            runInOrder(work);
            EXPECT_EQ(batchEnds(c.count, work.weight), c.ends);
            std::sort(started.begin(), started.end());
            std::vector<std::pair<std::size_t, std::size_t>> expected;
            for (std::size_t b = 0; b < c.ends.size(); ++b)
                expected.emplace_back(b == 0 ? 0 : c.ends[b - 1], c.ends[b]);
            EXPECT_EQ(started, expected);
            EXPECT_LE(workedOn.size(), c.ends.size());
            for (const auto& [thread, indices] : workedOn) {
                // Whole batches, each in entry order.
                for (std::size_t k = 0; k + 1 < indices.size(); ++k) {
                    const bool batchEnd = std::find(c.ends.begin(), c.ends.end(), indices[k] + 1) != c.ends.end();
                    if (!batchEnd) {
                        EXPECT_EQ(indices[k + 1], indices[k] + 1);
                    }
                }
            }
            std::vector<std::size_t> inOrder(c.count);
            for (std::size_t i = 0; i < c.count; ++i) inOrder[i] = i;
            EXPECT_TRUE(used == inOrder);
        }
    }
}

// Results that hold memory stop the workers at the budget: with the first
// entry's use waiting, no more batches start than the budget holds, plus
// one in flight on each thread.
TEST(OrderedDecoding, HeldBytesStopTheWorkersAtTheBudget) {
    const std::size_t count = 60;
    const unsigned jobs = 8;
    const std::uint64_t eachHolds = kHeldBudget / 4;
    ASSERT_GT(workedAhead(jobs, count), kHeldBudget / eachHolds + jobs) << "the window would bound it first";
    DecodeLog log(count);
    OrderedWork work;
    work.count = count;
    work.jobs = jobs;
    work.weight = aBatchEach;
    work.work = [&](std::size_t index) -> std::uint64_t {
        log.start(index);
        log.finish(index);
        return eachHolds;
    };
    std::size_t highestWhileHeld = 0;
    work.use = [&](std::size_t index) {
        if (index != 0) return;
        log.waitFinished(kHeldBudget / eachHolds - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        highestWhileHeld = log.highestStarted();
    };
    runInOrder(work);
    EXPECT_LT(highestWhileHeld, kHeldBudget / eachHolds + jobs);
    EXPECT_EQ(log.startedCount(), count);
}

// An exception from a work or a use leaves runInOrder at its entry's turn:
// the entries before it were used, and no work starts past the window
// ahead of it (nor does any worker wait on, or runInOrder would not
// return). A throwing work finishes first on worker threads, before the
// entries below it, so its exception must wait for them; one inside a
// batch of light entries comes after the uses of the batch's entries
// before it.
TEST(OrderedDecoding, AnExceptionArrivesAtItsTurnAndStopsTheWorkers) {
    struct Case {
        Side side;
        std::size_t failing;
        std::uint64_t weight;
        std::size_t usedCount;  // the entries 0, 1, ... used before it
    };
    const Case cases[] = {
        {Side::Work, 2, kBatchWeight, 2},
        {Side::Use, 3, kBatchWeight, 4},
        {Side::Work, 5000, 256, 5000},
        {Side::Use, 5000, 256, 5001},
    };
    const std::size_t count = 10000;
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << (c.side == Side::Work ? "work" : "use") << " of entry " << c.failing
                                            << " throws, weight " << c.weight << ", jobs " << jobs);
            DecodeLog log(count);
            Results results(count);
            std::vector<std::size_t> used;
            const bool workFails = c.side == Side::Work;
            OrderedWork work;
            work.count = count;
            work.jobs = jobs;
            work.weight = [&](std::size_t) { return c.weight; };
            work.work = [&](std::size_t index) -> std::uint64_t {
                log.start(index);
                if (workFails && index == c.failing) {
                    log.finish(index);
                    throw Failure{Side::Work, index};
                }
                if (workFails && jobs > 1 && c.weight == kBatchWeight && index < c.failing) log.waitFinished(c.failing);
                results.numbers[index] = index;
                log.finish(index);
                return 0;
            };
            work.use = [&](std::size_t index) {
                EXPECT_EQ(results.numbers[index], index);
                used.push_back(index);
                if (!workFails && index == c.failing) throw Failure{Side::Use, index};
            };
            try {
                runInOrder(work);
                ADD_FAILURE() << "the exception was not thrown";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.side, c.side);
                EXPECT_EQ(failure.index, c.failing);
            }
            std::vector<std::size_t> expected(c.usedCount);
            for (std::size_t i = 0; i < c.usedCount; ++i) expected[i] = i;
            EXPECT_TRUE(used == expected) << used.size() << " used";
            const std::vector<std::size_t> ends = batchEnds(count, work.weight);
            const std::size_t failingBatch =
                static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), c.failing) - ends.begin());
            const std::size_t lastAllowed =
                ends[std::min(ends.size() - 1, failingBatch + workedAhead(jobs, ends.size()))];
            EXPECT_LT(log.highestStarted(), lastAllowed);
        }
    }
}

#if defined(__GLIBC__)
// A run's decoded entries are large blocks, taken and freed over and over:
// once the process is told so, such a block comes from memory it keeps, not
// from a mapping of its own that is given back at each free (glibc's default
// for blocks this large, whose pages are then faulted in afresh each time).
TEST(OrderedDecoding, LargeFreedBlocksStayWithTheProcess) {
    platform::keepFreedMemoryForReuse();
    constexpr std::size_t kBlock = std::size_t{24} << 20;
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    const std::size_t ownMappings = mallinfo2().hblks;
    std::free(block);
    EXPECT_EQ(ownMappings, 0u) << "a 24 MiB block was given a mapping of its own";
}
#endif

#if defined(__linux__)
// With as many CPUs to run on as there are workers, each worker keeps a CPU
// of its own, no two the same; with more or fewer, every worker may run on
// all of them, as the scheduler likes. What a worker may run on is what its
// thread's affinity says while it works.
TEST(OrderedDecoding, WorkersKeepACpuEachWhenThereAreAsManyCpusAsWorkers) {
    const std::vector<unsigned> all = platform::cpusToRunOn();
    if (all.size() < 2) GTEST_SKIP() << "needs two CPUs to run on";
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    struct Case {
        std::size_t cpus;  // the first ones this thread may run on
        unsigned jobs;
        bool cpuEach;
    };
    const Case cases[] = {{2, 2, true}, {3, 3, true}, {2, 3, false}, {3, 2, false}};
    for (const Case& c : cases) {
        if (all.size() < c.cpus) continue;  // a machine of two CPUs has only the first case and the third
        const std::vector<unsigned> allowed(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.cpus));
        cpu_set_t some;
        CPU_ZERO(&some);
        for (const unsigned cpu : allowed) CPU_SET(cpu, &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        std::mutex mutex;
        std::map<std::thread::id, std::vector<unsigned>> cpusOfWorker;
        OrderedWork work;
        work.count = 16;
        work.jobs = c.jobs;
        work.weight = aBatchEach;
        work.work = [&](std::size_t) -> std::uint64_t {
            const std::vector<unsigned> cpus = platform::cpusToRunOn();
            const std::lock_guard lock(mutex);
            cpusOfWorker[std::this_thread::get_id()] = cpus;
            return 0;
        };
        work.use = [](std::size_t) {};
        runInOrder(work);
        ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);

        SCOPED_TRACE(std::to_string(c.cpus) + " CPUs, -j " + std::to_string(c.jobs));
        EXPECT_EQ(cpusOfWorker.count(std::this_thread::get_id()), 0u) << "the work ran on the calling thread";
        std::set<unsigned> kept;
        for (const auto& [worker, cpus] : cpusOfWorker) {
            if (!c.cpuEach) {
                EXPECT_EQ(cpus, allowed);
            } else if (cpus.size() == 1 && std::count(allowed.begin(), allowed.end(), cpus[0]) == 1) {
                EXPECT_TRUE(kept.insert(cpus[0]).second) << "two workers kept on CPU " << cpus[0];
            } else {
                ADD_FAILURE() << "a worker may run on " << cpus.size() << " CPUs, not on one of those allowed";
            }
        }
    }
}
#endif

}  // namespace
