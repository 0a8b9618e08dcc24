/*
 * Prepares a file's bytes in a temporary file, moves it to its target and puts the result into
 * restool's words. A PreparedWrite does the first step when constructed and the second in
 * moveIntoPlace(); writeFileSafely runs both in a row. Writes prepared ahead share one atomic
 * count, and one beyond the limit holds no file and reports that there was no room. The remaining
 * functions remove temporary files when the process is interrupted, terminates or recovers from an
 * exception.
 */
#include "safe_file_writer.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "platform/interruption.h"
#include "platform/system_error.h"

namespace {

std::terminate_handler previousTerminate = nullptr;

// A terminate handler must not return, so abort() follows when there is no earlier handler or when
// it comes back.
void removeTemporariesAndTerminate() {
    platform::removeTemporariesAtExit();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

// What restool says of a write that stopped before the file was in place.
std::string reasonFor(const platform::AtomicWrite& write) {
    using platform::WriteStep;
    // Only for steps that leave a system error in write.error; the other reasons are complete
    // without one.
    const auto because = [&](const char* what) { return std::string(what) + ": " + platform::describe(write.error); };
    switch (write.failed) {
    case WriteStep::None: break;
    case WriteStep::NameTaken: return "exists (--force overwrites it)";
    case WriteStep::PathTooLong: return "cannot create a temporary file: path too long";
    case WriteStep::TooManyAtOnce: return "cannot create a temporary file: too many files being written at once";
    case WriteStep::CreateTemporary: return because("cannot create a temporary file");
    case WriteStep::Write: return because("cannot write");
    case WriteStep::SetAttributes: return because("cannot set permissions");
    case WriteStep::ReadBack: return "the file written does not read back as built";
    case WriteStep::MoveUnlessTaken: return because("cannot move into place");
    case WriteStep::MoveOverExisting: return because("cannot rename into place");
    }
    // Reached for WriteStep::None, which has no reason to give.
    return {};
}

}  // namespace

namespace {

std::atomic<int> waitingWrites = 0;  // PreparedWrites of turn Ahead that hold a file

}  // namespace

PreparedWrite::PreparedWrite(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options)
    : PreparedWrite(target, bytes, options, Turn::Ahead) {}

PreparedWrite::PreparedWrite(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options,
                             Turn turn)
    : targetLength_(target.native().size()), durable_(options.durable) {
    if (turn == Turn::Ahead) {
        // Counting first and comparing after keeps two threads from both taking the last place.
        // With the limit reached, the count goes one over, is put back, and file_ stays empty.
        if (++waitingWrites > kMostWaitingWrites) {
            --waitingWrites;
            return;
        }
        waiting_ = true;
    }
    try {
        file_.emplace(target, bytes,
                      platform::AtomicWriteOptions{options.overwrite, options.readBack, options.durable,
                                                   options.keepAttributes});
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the place is
        // given back here.
        if (waiting_) --waitingWrites;
        throw;
    }
}

PreparedWrite::~PreparedWrite() {
    // Members are destroyed only after this body, so without the explicit reset the place would be
    // free while the file was still held.
    file_.reset();  // its temporary file, if any, removed first
    if (waiting_) --waitingWrites;
}

bool PreparedWrite::tooManyAtOnce() const {
    // Either the limit on waiting writes left no file, or the platform had no place for one.
    return !file_ || file_->stopped().failed == platform::WriteStep::TooManyAtOnce;
}

WriteOutcome PreparedWrite::moveIntoPlace() {
    // The texts told once the file is in place are built in room taken
    // now: nothing may be allocated then (memory running out would report
    // a file in place as not written). A temporary name is at most the
    // directory and 255 bytes; a system's reason well within 256.
    static constexpr char kLeftOver[] = "written, but its temporary name ";
    static constexpr char kNotRemoved[] = " could not be removed: ";
    static constexpr char kNotFlushed[] = "written, but its directory could not be flushed to the disk: ";
    WriteOutcome outcome;
    // For a target path of 40 bytes this is 33 + 40 + 256 + 24 + 256 = 609; sizeof counts each
    // text's closing zero too.
    outcome.reason.reserve(sizeof kLeftOver + targetLength_ + 256 + sizeof kNotRemoved + 256);
    if (durable_) outcome.warning.reserve(sizeof kNotFlushed + 256);

    // Lets a write refused by the count give the same reason as one refused by the platform.
    platform::AtomicWrite noRoom;
    noRoom.failed = platform::WriteStep::TooManyAtOnce;
    const platform::AtomicWrite write = file_ ? file_->moveIntoPlace() : noRoom;
    if (!write.inPlace) {
        outcome.reason = reasonFor(write);
        return outcome;
    }
    outcome.inPlace = true;
    outcome.replacedLinks = write.replacedLinks;
    // A temporary name left behind makes written false although inPlace is true, so callers must
    // not take the one for the other.
    outcome.written = write.leftOverTemporary.empty();
    if (!outcome.written) {
        outcome.reason.append(kLeftOver)
            .append(write.leftOverTemporary)
            .append(kNotRemoved)
            .append(platform::describe(write.leftOverError));
    }
    if (write.directoryNotFlushed.code != 0)
        outcome.warning.append(kNotFlushed).append(platform::describe(write.directoryNotFlushed));
    return outcome;
}

WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options) {
    // Turn::Now is not counted in waitingWrites, so writes waiting on other threads cannot use up
    // its place there.
    PreparedWrite prepared(target, bytes, options, PreparedWrite::Turn::Now);
    return prepared.moveIntoPlace();
}

WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options,
                             const std::function<void()>& beforeMove) {
    PreparedWrite prepared(target, bytes, options, PreparedWrite::Turn::Now);
    // Called once the preparation is over, even if that failed, and before the target is touched.
    // If it throws, the destructor removes the temporary file.
    beforeMove();
    return prepared.moveIntoPlace();
}

void installTemporaryFileCleanup() {
    platform::removeTemporariesOnInterruption();
    // Without this test a second call would record the handler as its own predecessor, and it
    // would then call itself without end.
    if (std::get_terminate() != removeTemporariesAndTerminate)
        previousTerminate = std::set_terminate(removeTemporariesAndTerminate);
}

void removeTemporaryFilesAtExit() { platform::removeTemporariesAtExit(); }

void removeTemporaryFileNow() { platform::removeTemporariesNow(); }
