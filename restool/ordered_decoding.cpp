#include "ordered_decoding.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

unsigned defaultJobCount() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned decodingThreads(unsigned jobs, std::size_t entries, unsigned cores) {
    const std::size_t most = 4 * std::size_t{std::max(cores, 1u)};
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min({std::size_t{jobs}, entries, most})));
}

namespace {

// One place in the ring of entries decoded ahead: entry i uses slot
// i % slots_.size().
struct Slot {
    bool ready = false;        // decoded (or failed), not yet taken
    DecodedEntry decoded;
    std::exception_ptr error;  // what the decode threw; rethrown when taken
};

class ParallelDecoding {
public:
    ParallelDecoding(std::size_t entryCount, std::size_t threads,
                     const std::function<DecodedEntry(std::size_t)>& decode)
        : entryCount_(entryCount), decode_(decode), slots_(2 * threads) {}

    ParallelDecoding(const ParallelDecoding&) = delete;
    ParallelDecoding& operator=(const ParallelDecoding&) = delete;

    ~ParallelDecoding() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        roomFreed_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    // Starts up to `threads` workers; false when not even one could start.
    bool start(std::size_t threads) {
        try {
            for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for still do the work.
        } catch (const std::bad_alloc&) {
            // Likewise when a thread's own memory cannot be had.
        }
        return !workers_.empty();
    }

    // Entry `index`'s result, once decoded; the calling thread's turn.
    DecodedEntry take(std::size_t index) {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[index % slots_.size()];
        slotReady_.wait(lock, [&] { return slot.ready; });
        DecodedEntry decoded = std::move(slot.decoded);
        const std::exception_ptr error = std::move(slot.error);
        slot = Slot{};
        nextToTake_ = index + 1;
        lock.unlock();
        roomFreed_.notify_one();  // one slot: room for one more entry
        if (error) std::rethrow_exception(error);
        return decoded;
    }

private:
    void work() {
        for (;;) {
            std::unique_lock lock(mutex_);
            // An entry's slot is free once the entry a ring's length below
            // it has been taken.
            roomFreed_.wait(lock, [&] {
                return stopping_ || nextToClaim_ >= entryCount_ || nextToClaim_ < nextToTake_ + slots_.size();
            });
            if (stopping_ || nextToClaim_ >= entryCount_) return;
            const std::size_t index = nextToClaim_++;
            lock.unlock();

            Slot done;
            try {
                done.decoded = decode_(index);
            } catch (...) {
                done.error = std::current_exception();
            }
            done.ready = true;
            lock.lock();
            slots_[index % slots_.size()] = std::move(done);
            lock.unlock();
            slotReady_.notify_one();  // only the calling thread waits for it
        }
    }

    const std::size_t entryCount_;
    const std::function<DecodedEntry(std::size_t)>& decode_;
    std::mutex mutex_;  // guards slots_, nextToClaim_, nextToTake_ and stopping_
    std::condition_variable slotReady_;  // a slot's entry is decoded
    std::condition_variable roomFreed_;  // an entry was taken, or the run stops
    std::vector<Slot> slots_;      // 2 * threads of them
    std::size_t nextToClaim_ = 0;  // the next entry a worker decodes
    std::size_t nextToTake_ = 0;   // the entry the calling thread takes next; all below it are taken
    bool stopping_ = false;        // the run is over: workers claim nothing more
    std::vector<std::thread> workers_;  // joined by the destructor
};

}  // namespace

void decodeInOrder(std::size_t count, unsigned jobs,
                   const std::function<DecodedEntry(std::size_t)>& decode,
                   const std::function<void(std::size_t, DecodedEntry&)>& use) {
    const std::size_t threads = decodingThreads(jobs, count, std::thread::hardware_concurrency());
    if (threads > 1) {
        ParallelDecoding decoding(count, threads, decode);
        if (decoding.start(threads)) {
            for (std::size_t i = 0; i < count; ++i) {
                DecodedEntry decoded = decoding.take(i);
                use(i, decoded);
            }
            return;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        DecodedEntry decoded = decode(i);
        use(i, decoded);
    }
}
