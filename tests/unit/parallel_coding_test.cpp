// Coding entries on several threads: every entry coded once, progress told
// on the calling thread, the memory budget kept, a coder's failure thrown
// back; and the layout of the blocks the same whatever order the threads
// finish in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "block_layout.h"
#include "parallel_coding.h"
#include "support/packer_inputs.h"

namespace {

TEST(ParallelCoding, CodesEveryEntryOnceAndTellsProgressOnTheCallingThread) {
    const std::vector<std::uint64_t> sizesCases[] = {
        {},
        {5},
        {0, 0, 0},
        {3, 0, 7, 1, 0, 9, 2, 2, 8, 0, 4, 6},
    };
    for (const std::vector<std::uint64_t>& sizes : sizesCases) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(sizes.size()) + " entries, " + std::to_string(threads) + " threads");
            std::mutex mutex;
            std::vector<int> coded(sizes.size(), 0);
            std::vector<std::size_t> told;
            bool toldElsewhere = false;
            const std::thread::id caller = std::this_thread::get_id();
            codeEntries(
                sizes, threads, 1000,
                [&](std::size_t i) {
                    const std::lock_guard lock(mutex);
                    ++coded[i];
                },
                [&](std::size_t count) {
                    toldElsewhere = toldElsewhere || std::this_thread::get_id() != caller;
                    told.push_back(count);
                });
            for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(coded[i], sizes[i] == 0 ? 0 : 1) << "entry " << i;
            EXPECT_FALSE(toldElsewhere);
            EXPECT_TRUE(std::is_sorted(told.begin(), told.end()) &&
                        std::adjacent_find(told.begin(), told.end()) == told.end());
            if (!sizes.empty()) {
                ASSERT_FALSE(told.empty());
                EXPECT_EQ(told.back(), sizes.size());
            }
        }
    }
}

// Each coder waits a moment for the bytes in progress to pass the budget,
// which they never may; an entry larger than the budget runs alone; the
// first waits for the second, which fits beside it.
TEST(ParallelCoding, KeepsTheBytesInProgressWithinTheBudget) {
    const std::uint64_t budget = 100;
    const std::vector<std::uint64_t> sizes{60, 30, 30, 60, 150, 10, 10};
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t inFlight = 0, most = 0;
    bool bigAlone = true;
    codeEntries(
        sizes, 4, budget,
        [&](std::size_t i) {
            std::unique_lock lock(mutex);
            inFlight += sizes[i];
            most = std::max(most, inFlight);
            if (sizes[i] > budget) bigAlone = bigAlone && inFlight == sizes[i];
            changed.notify_all();
            if (i == 0) {
                // The next entry fits beside this one and must join it.
                changed.wait_for(lock, std::chrono::seconds(20), [&] { return inFlight >= 90; });
            } else {
                changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return inFlight > budget; });
            }
            if (sizes[i] > budget) bigAlone = bigAlone && inFlight == sizes[i];
            inFlight -= sizes[i];
            changed.notify_all();
        },
        [](std::size_t) {});
    EXPECT_LE(most, 150u);
    EXPECT_TRUE(bigAlone);
    // 60 + 30 fit, and 30 + 60 + 10 with them gone: the budget is used.
    EXPECT_GT(most, 60u);
}

TEST(ParallelCoding, AFailedCoderIsThrownOnceTheOthersAreDone) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::mutex mutex;
        int running = 0;
        std::vector<std::size_t> told;
        const auto run = [&] {
            codeEntries(
                std::vector<std::uint64_t>(20, 1), threads, 1000,
                [&](std::size_t i) {
                    {
                        const std::lock_guard lock(mutex);
                        ++running;
                    }
                    std::this_thread::yield();
                    const std::lock_guard lock(mutex);
                    --running;
                    if (i == 5) throw std::bad_alloc();
                },
                [&](std::size_t count) { told.push_back(count); });
        };
        EXPECT_THROW(run(), std::bad_alloc);
        EXPECT_EQ(running, 0);
        EXPECT_TRUE(told.empty() || told.back() < 20);
    }
}

// The first entry's coder holds on until the three after it are coded, so
// the threads finish out of entry order; the file is the one a single
// thread lays out, block for block.
TEST(ParallelCoding, BlocksAreLaidOutInEntryOrderWhateverOrderTheyFinishIn) {
    std::vector<NewEntry> entries;
    for (unsigned i = 0; i < 6; ++i) {
        const bool kept = i == 4;
        Bytes data = packerInput("random", 20000 + 1000 * i, i);
        std::string name(kept ? "K" : "E");  // built in place: g++ 12 warns wrongly on "K" + std::to_string(i)
        name += std::to_string(i);
        entries.push_back(kept ? entryFromStored(name, data, EntryMethod::Stored, data.size())
                               : entryFromData(name, data));
    }
    entries.push_back(entryFromData("EMPTY", {}));

    std::mutex mutex;
    std::condition_variable coded;
    std::size_t laterCoded = 0;
    bool holdFirst = false, heldBack = false;
    BlockRules rules;
    rules.nameMax = 12;
    rules.firstOffset = 10;
    rules.codedMethod = EntryMethod::Lzss;
    // A "coder" that is quick to check: the data's first half, and a mark
    // of its own length.
    rules.code = [&](const std::uint8_t* data, std::size_t size) {
        std::vector<std::uint8_t> block(data, data + size / 2);
        block.push_back(static_cast<std::uint8_t>(size));
        std::unique_lock lock(mutex);
        if (holdFirst && data == entries[0].bytes.data()) {
            heldBack = coded.wait_for(lock, std::chrono::seconds(20), [&] { return laterCoded >= 3; });
        } else {
            ++laterCoded;
            coded.notify_all();
        }
        return block;
    };
    std::size_t lastDone = 0;
    rules.entryDone = [&](std::size_t done) { lastDone = done; };

    rules.jobs = 1;
    const Result<BlockLayout, WriteError> serial = layOutBlocks(entries, rules);
    ASSERT_TRUE(serial);
    EXPECT_EQ(lastDone, entries.size());
    holdFirst = true;
    laterCoded = 0;
    rules.jobs = 4;
    const Result<BlockLayout, WriteError> parallel = layOutBlocks(entries, rules);
    ASSERT_TRUE(parallel);
    EXPECT_TRUE(heldBack) << "the threads did not finish out of order";
    EXPECT_EQ(lastDone, entries.size());
    EXPECT_TRUE(parallel->file == serial->file);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parallel->blocks[i].offset, serial->blocks[i].offset);
        EXPECT_EQ(parallel->blocks[i].size, serial->blocks[i].size);
        EXPECT_EQ(parallel->blocks[i].coded, i != 4 && i != 6);
    }
    // The single thread's layout itself: each block where the one before it ends.
    std::uint64_t offset = 10;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredBlock& stored = serial->blocks[i];
        ASSERT_EQ(stored.offset, offset);
        const std::vector<std::uint8_t>& expected = stored.coded ? stored.block : entries[i].bytes;
        ASSERT_EQ(stored.size, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), serial->file.begin() + stored.offset));
        offset += stored.size;
    }
}

}  // namespace
