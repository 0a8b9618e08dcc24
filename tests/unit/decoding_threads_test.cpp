// How many threads decode: what -j asks for, but at most four per core and
// never more than there are entries.
#include <gtest/gtest.h>

#include "ordered_decoding.h"

namespace {

TEST(RestoolJobCount, ThreadsAreCappedAtFourPerCoreAndAtTheEntries) {
    struct Case {
        unsigned jobs;
        std::size_t entries;
        unsigned cores;  // 0: unknown, taken as one
        unsigned threads;
    };
    const Case cases[] = {
        {1, 100, 8, 1},
        {4, 100, 8, 4},
        {32, 100, 8, 32},
        {33, 100, 8, 32},
        {100000, 65535, 15, 60},
        {100000, 65535, 0, 4},
        {100000, 3, 15, 3},
        {8, 1, 8, 1},
        {8, 0, 8, 1},
        {0, 100, 8, 1},
        {5, 100, 1, 4},
        {4294967295u, 65535, 15, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodingThreads(c.jobs, c.entries, c.cores), c.threads)
            << "-j " << c.jobs << ", " << c.entries << " entries, " << c.cores << " cores";
    }
}

}  // namespace
