#include "parallel_coding.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

class ParallelCoding {
public:
    ParallelCoding(const std::vector<std::uint64_t>& sizes, std::uint64_t budget,
                   const std::function<void(std::size_t)>& code)
        : sizes_(sizes), budget_(budget), code_(code) {}

    ParallelCoding(const ParallelCoding&) = delete;
    ParallelCoding& operator=(const ParallelCoding&) = delete;

    ~ParallelCoding() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        budgetFreed_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    // Starts up to `threads` workers; false when not even one could start.
    bool start(unsigned threads) {
        try {
            for (unsigned i = 0; i < threads; ++i) {
                {
                    const std::lock_guard lock(mutex_);
                    ++running_;
                }
                try {
                    workers_.emplace_back([this] { work(); });
                } catch (...) {
                    const std::lock_guard lock(mutex_);
                    --running_;
                    throw;
                }
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked for still do the work.
        } catch (const std::bad_alloc&) {
            // Likewise when a thread's own memory cannot be had.
        }
        return !workers_.empty();
    }

    // Calls done(n) as entries finish, until every worker has stopped;
    // then throws what a coder threw.
    void report(const std::function<void(std::size_t)>& done) {
        std::size_t reported = 0;
        for (;;) {
            std::unique_lock lock(mutex_);
            // Once a coder has failed, only the end of the workers counts.
            progress_.wait(lock, [&] { return (finished_ > reported && !error_) || running_ == 0; });
            const std::size_t finished = finished_;
            const bool over = running_ == 0;
            const std::exception_ptr error = error_;
            lock.unlock();
            if (error) std::rethrow_exception(error);  // only once over
            if (finished > reported) {
                reported = finished;
                done(reported);
            }
            if (over) return;
        }
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            while (next_ < sizes_.size() && sizes_[next_] == 0) {
                ++next_;
                ++finished_;
                progress_.notify_one();
            }
            budgetFreed_.wait(lock, [&] {
                return stopping_ || next_ >= sizes_.size() || inFlight_ == 0 || inFlight_ + sizes_[next_] <= budget_;
            });
            if (stopping_ || next_ >= sizes_.size()) break;
            if (sizes_[next_] == 0) continue;  // others took entries meanwhile: skip the empty ones first
            const std::size_t index = next_++;
            const std::uint64_t size = sizes_[index];
            inFlight_ += size;
            lock.unlock();

            std::exception_ptr error;
            try {
                code_(index);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            inFlight_ -= size;
            ++finished_;
            if (error && !error_) {
                error_ = error;
                stopping_ = true;
            }
            budgetFreed_.notify_all();
            progress_.notify_one();
        }
        --running_;
        progress_.notify_one();
        budgetFreed_.notify_all();
    }

    const std::vector<std::uint64_t>& sizes_;
    const std::uint64_t budget_;
    const std::function<void(std::size_t)>& code_;
    std::mutex mutex_;                     // guards everything below but workers_
    std::condition_variable budgetFreed_;  // an entry finished, or the run stops
    std::condition_variable progress_;     // an entry finished, or a worker stopped
    std::size_t next_ = 0;                 // the next entry to take
    std::uint64_t inFlight_ = 0;           // bytes of the entries being coded
    std::size_t finished_ = 0;             // entries done (or of size zero) so far
    unsigned running_ = 0;                 // workers not yet stopped
    bool stopping_ = false;                // take no more entries
    std::exception_ptr error_;             // the first that a coder threw; read by report() once set
    std::vector<std::thread> workers_;     // joined by the destructor
};

}  // namespace

void codeEntries(const std::vector<std::uint64_t>& sizes, unsigned threads, std::uint64_t budget,
                 const std::function<void(std::size_t)>& code, const std::function<void(std::size_t)>& done) {
    if (threads > 1) {
        ParallelCoding coding(sizes, budget, code);
        if (coding.start(threads)) {
            coding.report(done);
            return;
        }
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] != 0) code(i);
        done(i + 1);
    }
}
