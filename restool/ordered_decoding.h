// Decoding a container's entries on worker threads while their results are
// used strictly in entry order, so that what a run prints and writes does
// not depend on how many threads it has.
#pragma once

#include <cstddef>
#include <functional>

#include "entry_decoding.h"

// The number of worker threads when none is asked for: one per core, at
// least one.
unsigned defaultJobCount();

// The threads that decode for `jobs` asked over `entries` entries on a
// machine of `cores` cores (0: unknown, taken as one): at most four per
// core, since more only wait for memory and each other (and -j 100000 would
// start a thread for every entry), no more than there are entries, and at
// least one.
unsigned decodingThreads(unsigned jobs, std::size_t entries, unsigned cores);

// Calls `decode(i)` for every i below `count`, on decodingThreads(jobs,
// count, cores) threads, and `use(i, decoded)` on the calling thread for
// i = 0, 1, 2, ... in turn, each as soon as its entry is decoded. Workers run at most 2 * threads entries
// ahead of the one in use, so no more than that many decoded entries (plus
// the one in use) are held at any time. With one job, or one entry, all of
// it runs on the calling thread, one entry after the other. An exception
// from `decode` is thrown from here when its entry's turn comes; one from
// `use` stops the workers and leaves as well.
void decodeInOrder(std::size_t count, unsigned jobs,
                   const std::function<DecodedEntry(std::size_t)>& decode,
                   const std::function<void(std::size_t, DecodedEntry&)>& use);
