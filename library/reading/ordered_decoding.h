// Working on a container's entries on worker threads while the results are
// used strictly in entry order, so that what a run prints and writes does
// not depend on how many threads it has.
//
// The entries go to the workers in batches of consecutive entries, cut by
// weight (about the bytes an entry's work reads and writes), so that a
// thousand tiny entries cost one hand-off, not a thousand, and a run has no
// more threads than it has batches. What a run holds at once:
//   - batches: workers stay within kBatchesAhead * threads batches past
//     the one in use (so that a slow entry does not hold back the others,
//     yet a run that stops wastes little work);
//   - memory: a worker starts no batch while the results waiting for their
//     turn hold kHeldBudget bytes or more, so at most kHeldBudget plus what
//     the threads are working on (a batch each: under kBatchWeight, or one
//     heavier entry) is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "entry_decoding.h"
#include "input_file.h"

// The number of worker threads when none is asked for: one per core the
// process may run on, at least one.
unsigned defaultJobCount();

// The threads that work for `jobs` asked over `batches` batches on a
// machine of `cores` cores (0: unknown, taken as one): at most four per
// core, since more only wait for memory and each other (and -j 100000 would
// start a thread for every entry), no more than there are batches, and at
// least one.
unsigned decodingThreads(unsigned jobs, std::size_t batches, unsigned cores);

// A batch is closed once its entries weigh this much.
constexpr std::uint64_t kBatchWeight = std::uint64_t{1} << 20;
// No batch is started while results waiting for their turn hold this many
// bytes.
constexpr std::uint64_t kHeldBudget = std::uint64_t{64} << 20;
// Batches past the one in use that a worker may take, for each thread.
constexpr std::size_t kBatchesAhead = 8;

struct OrderedWork {
    std::size_t count = 0;  // entries
    unsigned jobs = 1;      // as asked for (-j)
    // What entry i weighs: about the bytes its work reads and writes, and a
    // share for the entry itself, so that no batch is of many entries
    // weighing nothing.
    std::function<std::uint64_t(std::size_t)> weight;
    // Before the entries [first, last) are worked on, on the thread that
    // takes them; may be empty.
    std::function<void(std::size_t first, std::size_t last)> batchStarts;
    // Entry i's work, on a worker thread (or the calling one); returns the
    // bytes of memory it leaves behind for use(i).
    std::function<std::uint64_t(std::size_t)> work;
    // On the calling thread, for i = 0, 1, 2, ... in turn, each once its
    // work is done; it releases what the work left.
    std::function<void(std::size_t)> use;
};

// The batches of `count` entries that `weight` weighs: the end of each,
// in order.
std::vector<std::size_t> batchEnds(std::size_t count, const std::function<std::uint64_t(std::size_t)>& weight);

// Runs `work` on decodingThreads(jobs, batches, cores) threads (cores: the
// CPUs the process may run on; with exactly as many threads, each keeps a
// CPU of its own) and `use` on the calling thread, as OrderedWork says.
// With one thread, or one batch, all of it runs on the calling thread: each
// batch's work, then its uses.
// An exception from `work` (or `batchStarts`) is thrown from here when its
// entry's turn comes, after the uses of the entries before it; one from
// `use` stops the workers and leaves as well. Either way the workers are
// stopped and joined before it leaves.
void runInOrder(const OrderedWork& work);

// What an entry weighs for itself, whatever its bytes.
constexpr std::uint64_t kEntryWeight = 256;

// What `entry` weighs when its stored bytes are read and its declared ones
// made (decoded, or copied out): its stored bytes, the bytes it declares,
// and kEntryWeight.
std::uint64_t decodingWeight(const ContainerEntry& entry);

// Makes `work` read `file` as a run over every entry's data does: the file
// read as most of it is (InputBytes::expectReadingMost), and each batch's
// stored data read ahead as a worker takes the batch (ranges that follow
// one another asked for at once). `file` and `entries` outlive the run.
void readEntriesAhead(OrderedWork& work, const InputBytes& file, const std::vector<ContainerEntry>& entries);

// Lets go of the stored data of the entries used so far (InputBytes::
// doneWith), on the calling thread, so that a long run does not keep all it
// has read: in pieces of stored data that follow one another, each at
// least kReleasedPiece bytes. Large enough that the calls stay few, since
// every one stops each thread of the process for a moment; small enough
// that little is left to the end, when the calling thread lets go of it
// alone while the CPUs of the workers stand idle (a 62 MB archive of 1 MiB
// entries, held in the page cache in 4 KiB pieces: 1.5 ms of a 25 ms
// `test -j 4` with 32 MiB pieces, 0.2 ms with 4 MiB). What is left when it
// is destroyed goes with the mapping.
class UsedStoredData {
public:
    static constexpr std::uint64_t kReleasedPiece = std::uint64_t{4} << 20;

    explicit UsedStoredData(const InputBytes& file) : file_(file) {}
    void used(const ContainerEntry& entry);

private:
    const InputBytes& file_;
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;  // of the piece gathered so far; empty when start_ == end_
};

// Calls `decode(i)` for every entry of `entries`, on worker threads, and
// `use(i, decoded)` on the calling thread in entry order (runInOrder, each
// entry weighing decodingWeight, a stored one kEntryWeight since it is
// only viewed where it lies, the file read by readEntriesAhead, and its
// stored data let go of once used: UsedStoredData). A decoded entry holds its
// buffer's bytes until its use.
void decodeInOrder(const InputBytes& file, const std::vector<ContainerEntry>& entries, unsigned jobs,
                   const std::function<DecodedEntry(std::size_t)>& decode,
                   const std::function<void(std::size_t, DecodedEntry&)>& use);
