#include "ordered_decoding.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/cpu_placement.h"
#include "platform/memory_use.h"

unsigned defaultJobCount() { return std::max(1u, platform::cpuCountToRunOn()); }

unsigned decodingThreads(unsigned jobs, std::size_t batches, unsigned cores) {
    const std::size_t most = 4 * std::size_t{std::max(cores, 1u)};
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min({std::size_t{jobs}, batches, most})));
}

std::vector<std::size_t> batchEnds(std::size_t count, const std::function<std::uint64_t(std::size_t)>& weight) {
    std::vector<std::size_t> ends;
    std::uint64_t weighed = 0;  // of the batch being filled
    for (std::size_t i = 0; i < count; ++i) {
        weighed += weight(i);
        if (weighed >= kBatchWeight || i + 1 == count) {
            ends.push_back(i + 1);
            weighed = 0;
        }
    }
    return ends;
}

namespace {

// What became of one batch's work.
struct BatchState {
    bool done = false;         // worked on (or stopped by an exception), not yet used
    std::uint64_t held = 0;    // bytes its entries' work left for their uses
    std::size_t failedAt = 0;  // the entry whose work threw, when `error` is set
    std::exception_ptr error;  // rethrown at that entry's turn
};

class ParallelWork {
public:
    ParallelWork(const OrderedWork& work, const std::vector<std::size_t>& ends, std::size_t threads)
        : work_(work), ends_(ends), batches_(ends.size()), window_(kBatchesAhead * threads) {}

    ParallelWork(const ParallelWork&) = delete;
    ParallelWork& operator=(const ParallelWork&) = delete;

    ~ParallelWork() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stop_.store(true, std::memory_order_relaxed);
        roomFreed_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    // Starts up to `threads` workers; false when not even one could start.
    // The workers wait until all are started: a new thread that went to
    // work at once could take the core of this one, which then starts the
    // next worker only once the scheduler gives it a core again.
    //
    // With as many CPUs to run on as workers, each worker keeps a CPU of
    // its own. Left to place them, the scheduler at times put two workers
    // on one CPU while another stood idle for milliseconds: in traces of
    // `test -j 4` on four CPUs, up to a quarter of the CPUs' time within
    // the run went idle, against a fortieth with each worker kept on one.
    // The calling thread, which mostly waits, goes where the scheduler
    // puts it.
    // `cpus`: those the process may run on (platform::cpusToRunOn).
    bool start(std::size_t threads, const std::vector<unsigned>& cpus) {
        const bool cpuEach = cpus.size() == threads;
        try {
            for (std::size_t i = 0; i < threads; ++i) {
                workers_.emplace_back([this] { workOn(); });
                if (cpuEach) platform::keepThreadOnCpu(workers_.back(), cpus[i]);
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked for still do the work.
        } catch (const std::bad_alloc&) {
            // Likewise when a thread's own memory cannot be had.
        }
        {
            const std::lock_guard lock(mutex_);
            started_ = true;
        }
        roomFreed_.notify_all();
        return !workers_.empty();
    }

    // Uses every entry in turn, each batch once it is done.
    void useAll() {
        std::size_t first = 0;
        for (std::size_t b = 0; b < ends_.size(); ++b) {
            std::unique_lock lock(mutex_);
            BatchState& batch = batches_[b];
            batchDone_.wait(lock, [&] { return batch.done; });
            const std::exception_ptr error = batch.error;
            const std::size_t failedAt = batch.failedAt;
            lock.unlock();
            for (std::size_t i = first; i < ends_[b]; ++i) {
                if (error && i == failedAt) std::rethrow_exception(error);
                work_.use(i);
            }
            first = ends_[b];
            lock.lock();
            held_ -= batch.held;
            inUse_ = b + 1;
            lock.unlock();
            roomFreed_.notify_all();  // room for a batch, and maybe bytes for several
        }
    }

private:
    void workOn() {
        for (;;) {
            std::unique_lock lock(mutex_);
            // Batches are claimed in order, so the one in use is always
            // claimed or claimable: while it is not yet claimed, no later
            // one holds anything.
            roomFreed_.wait(lock, [&] {
                return stopping_ || (started_ && (nextToClaim_ >= ends_.size() ||
                                                  (nextToClaim_ <= inUse_ + window_ && held_ < kHeldBudget)));
            });
            if (stopping_ || nextToClaim_ >= ends_.size()) return;
            const std::size_t b = nextToClaim_++;
            lock.unlock();

            BatchState done;
            const std::size_t first = b == 0 ? 0 : ends_[b - 1];
            std::size_t i = first;
            try {
                if (work_.batchStarts) work_.batchStarts(first, ends_[b]);
                for (; i < ends_[b] && !stop_.load(std::memory_order_relaxed); ++i) done.held += work_.work(i);
            } catch (...) {
                done.error = std::current_exception();
                done.failedAt = i;
            }
            done.done = true;
            lock.lock();
            held_ += done.held;
            batches_[b] = std::move(done);
            // Only the calling thread waits, and only for the batch in use:
            // waking it for a later one would take a core from a worker.
            const bool awaited = b == inUse_;
            lock.unlock();
            if (awaited) batchDone_.notify_one();
        }
    }

    const OrderedWork& work_;
    const std::vector<std::size_t>& ends_;
    std::mutex mutex_;                   // guards batches_, nextToClaim_, inUse_, held_, started_ and stopping_
    std::condition_variable batchDone_;  // a batch is done
    std::condition_variable roomFreed_;  // a batch was used, or the run stops
    std::vector<BatchState> batches_;
    const std::size_t window_;          // batches past the one in use that may be claimed
    std::size_t nextToClaim_ = 0;       // the next batch a worker takes
    std::size_t inUse_ = 0;             // the batch the calling thread uses or waits for; all below it are used
    std::uint64_t held_ = 0;            // bytes left by batches done and not yet used
    bool started_ = false;              // every worker there will be is started
    bool stopping_ = false;             // the run is over: workers claim nothing more
    std::atomic<bool> stop_ = false;    // the same, seen between the entries of a batch
    std::vector<std::thread> workers_;  // joined by the destructor
};

void runOnThisThread(const OrderedWork& work, const std::vector<std::size_t>& ends) {
    std::size_t first = 0;
    for (const std::size_t end : ends) {
        if (work.batchStarts) work.batchStarts(first, end);
        for (std::size_t i = first; i < end; ++i) {
            work.work(i);
            work.use(i);
        }
        first = end;
    }
}

}  // namespace

void runInOrder(const OrderedWork& work) {
    const std::vector<std::size_t> ends = batchEnds(work.count, work.weight);
    const std::vector<unsigned> cpus = platform::cpusToRunOn();
    const std::size_t threads = decodingThreads(work.jobs, ends.size(), platform::cpuCountOf(cpus));
    // Decoded entries come and go, on one thread or several: each worker's
    // blocks are taken again from the memory it freed, not faulted in anew.
    platform::keepFreedMemoryForReuse();
    if (threads > 1) {
        ParallelWork parallel(work, ends, threads);
        if (parallel.start(threads, cpus)) {
            parallel.useAll();
            return;
        }
    }
    runOnThisThread(work, ends);
}

std::uint64_t decodingWeight(const ContainerEntry& entry) {
    return std::uint64_t{entry.storedSize} + entry.size + kEntryWeight;
}

// Ranges of stored data closer than this are taken as one: the gap costs
// less than a second call.
constexpr std::uint64_t kJoinedGap = 65536;

namespace {

// Starts reading ahead the stored data of entries [first, last) of `file`.
void readAheadEntries(const InputBytes& file, const std::vector<ContainerEntry>& entries, std::size_t first,
                      std::size_t last) {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // of the range gathered so far; empty when start == end
    for (std::size_t i = first; i < last; ++i) {
        const std::uint64_t from = entries[i].offset;
        const std::uint64_t to = from + entries[i].storedSize;
        if (from >= to || to > file.size()) continue;
        if (start < end && from >= start && from <= end + kJoinedGap) {
            end = std::max(end, to);
            continue;
        }
        if (start < end) file.readAhead(start, end - start);
        start = from;
        end = to;
    }
    if (start < end) file.readAhead(start, end - start);
}

}  // namespace

void readEntriesAhead(OrderedWork& work, const InputBytes& file, const std::vector<ContainerEntry>& entries) {
    file.expectReadingMost();
    work.batchStarts = [&file, &entries](std::size_t first, std::size_t last) {
        readAheadEntries(file, entries, first, last);
    };
}

void UsedStoredData::used(const ContainerEntry& entry) {
    const std::uint64_t from = entry.offset;
    const std::uint64_t to = from + entry.storedSize;
    if (from >= to || to > file_.size()) return;
    if (start_ < end_ && from >= start_ && from <= end_ + kJoinedGap) {
        end_ = std::max(end_, to);
    } else {
        // Data elsewhere: the piece so far is let go of only when large.
        if (end_ - start_ >= kReleasedPiece) file_.doneWith(start_, end_ - start_);
        start_ = from;
        end_ = to;
    }
    if (end_ - start_ >= kReleasedPiece) {
        file_.doneWith(start_, end_ - start_);
        start_ = end_;
    }
}

void decodeInOrder(const InputBytes& file, const std::vector<ContainerEntry>& entries, unsigned jobs,
                   const std::function<DecodedEntry(std::size_t)>& decode,
                   const std::function<void(std::size_t, DecodedEntry&)>& use) {
    std::vector<DecodedEntry> decoded(entries.size());
    OrderedWork work;
    work.count = entries.size();
    work.jobs = jobs;
    // A stored entry is decoded as a view of the file, reading nothing: it
    // weighs as the entry itself. Weighed by its bytes, a run of stored
    // entries became as many batches that took no time each, and used up
    // the workers' window while an entry before them was still decoding.
    work.weight = [&](std::size_t i) {
        return entries[i].method == EntryMethod::Stored ? kEntryWeight : decodingWeight(entries[i]);
    };
    readEntriesAhead(work, file, entries);
    work.work = [&](std::size_t i) -> std::uint64_t {
        decoded[i] = decode(i);
        return decoded[i].buffer ? decoded[i].bytes.size() : 0;
    };
    UsedStoredData usedData(file);
    work.use = [&](std::size_t i) {
        use(i, decoded[i]);
        decoded[i] = DecodedEntry{};  // its memory back
        usedData.used(entries[i]);
    };
    runInOrder(work);
}
