/*
 * Wraps the platform's atomic writes for the library: steps and system errors go in, reasons in
 * words come out. Each writeFileSafely builds a PreparedWrite on the stack and moves it at once,
 * while callers that work ahead construct one themselves and call moveIntoPlace() later. The two
 * kinds differ only in Turn, which decides whether the write counts in waitingWrites, the counter
 * shared by all threads. A failure while preparing is not thrown by these functions as an error of
 * their own; it stays in the prepared file until moveIntoPlace() turns it into a WriteOutcome.
 */
#include "safe_file_writer.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "platform/interruption.h"
#include "platform/system_error.h"

namespace {

// The handler that installTemporaryFileCleanup() displaced, called after the cleanup; null until
// then.
std::terminate_handler previousTerminate = nullptr;

// The temporaries go first because the previous handler normally ends the process. A terminate
// handler may not return, so abort() follows when there is no previous one or it comes back.
void removeTemporariesAndTerminate() {
    platform::removeTemporariesAtExit();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

// What restool says of a write that stopped before the file was in place.
std::string reasonFor(const platform::AtomicWrite& write) {
    using platform::WriteStep;
    const auto because = [&](const char* what) { return std::string(what) + ": " + platform::describe(write.error); };
    switch (write.failed) {
    case WriteStep::None: break;
    case WriteStep::OpenDirectory: return because("cannot open its directory");
    case WriteStep::NameTaken: return "exists (--force overwrites it)";
    case WriteStep::NotAFile: return std::string("is ") + platform::describeKind(write.kind) + ", not replaced";
    case WriteStep::PathTooLong: return "cannot create a temporary file: path too long";
    case WriteStep::TooManyAtOnce: return "cannot create a temporary file: too many files being written at once";
    case WriteStep::CreateTemporary: return because("cannot create a temporary file");
    case WriteStep::Write: return because("cannot write");
    case WriteStep::SetAttributes: return because("cannot set permissions");
    case WriteStep::ReadBack: return "the file written does not read back as built";
    case WriteStep::MoveUnlessTaken: return because("cannot move into place");
    case WriteStep::MoveOverExisting: return because("cannot rename into place");
    }
    // Reached for WriteStep::None, where there is nothing to explain.
    return {};
}

}  // namespace

namespace {

std::atomic<int> waitingWrites = 0;  // PreparedWrites of turn Ahead that hold a file

}  // namespace

// `reason` is written only when opening fails; on success the caller's text stays as it was.
OutputDirectory openOutputDirectory(const std::filesystem::path& path, bool followLastLink, std::string& reason) {
    OutputDirectory directory = OutputDirectory::open(path, followLastLink);
    if (!directory.opened()) {
        reason = directory.refusedLink()
                     ? "cannot open the directory: it is a symbolic link, which is not followed"
                     : std::string("cannot open the directory: ") + platform::describe(directory.error());
    }
    return directory;
}

std::vector<std::filesystem::path> removeStaleTemporaryFiles(const OutputDirectory& directory) {
    std::vector<std::filesystem::path> paths;
    // The directory is left out when it adds nothing: `.a.x` in "." is told as `.a.x`, in "out" as
    // `out/.a.x`.
    for (const std::filesystem::path& name : platform::removeStaleTemporaries(directory))
        paths.push_back(directory.path().empty() || directory.path() == "." ? name : directory.path() / name);
    return paths;
}

std::string removeWrittenFile(const OutputDirectory& directory, const std::filesystem::path& name) {
    const platform::SystemError error = platform::removeName(directory, name);
    return error.code == 0 ? std::string() : platform::describe(error);
}

std::string replacementRefusal(const std::filesystem::path& target) {
    // A bare file name has an empty parent path, which could not be opened, so "." stands for it.
    const OutputDirectory directory =
        OutputDirectory::open(target.parent_path().empty() ? "." : target.parent_path(), true);
    const platform::NameKind kind = platform::kindOfName(directory, target.filename());
    if (kind == platform::NameKind::Nothing || kind == platform::NameKind::RegularFile) return {};
    return std::string("is ") + platform::describeKind(kind) + ", not replaced";
}

PreparedWrite::PreparedWrite(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options)
    : PreparedWrite(nullptr, target, bytes, options, Turn::Ahead) {}

PreparedWrite::PreparedWrite(const OutputDirectory& directory, const std::filesystem::path& name, ByteView bytes,
                             const WriteOptions& options)
    : PreparedWrite(&directory, name, bytes, options, Turn::Ahead) {}

// The constructor the others delegate to. It leaves file_ empty when no waiting place is free; any
// other failed step is kept inside file_.
PreparedWrite::PreparedWrite(const OutputDirectory* directory, const std::filesystem::path& target, ByteView bytes,
                             const WriteOptions& options, Turn turn)
    : targetLength_((directory != nullptr ? directory->path() / target : target).native().size()),
      durable_(options.durable) {
    if (turn == Turn::Ahead && options.set == nullptr) {
        // Counting before comparing makes taking a place one atomic step. With 31 held and two
        // threads arriving, one gets 32 and keeps its place, the other gets 33, gives it back and
        // returns without a file. A separate test and increment could let both in.
        if (++waitingWrites > kMostWaitingWrites) {
            --waitingWrites;
            return;
        }
        waiting_ = true;
    }
    try {
        const platform::AtomicWriteOptions atomic{options.overwrite, options.readBack, options.durable,
                                                  options.keepAttributes, options.set};
        if (directory != nullptr)
            file_.emplace(*directory, target, bytes, atomic);
        else
            file_.emplace(target, bytes, atomic);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the place must be
        // given back here or it would be lost for the rest of the run.
        if (waiting_) --waitingWrites;
        throw;
    }
}

PreparedWrite::~PreparedWrite() {
    // Members are destroyed only after this body, so without the explicit reset the place would be
    // free while the temporary file still existed.
    file_.reset();  // its temporary file, if any, removed first
    if (waiting_) --waitingWrites;
}

bool PreparedWrite::tooManyAtOnce() const {
    // Two limits meet here: an empty file_ means the waiting places were full, the step means the
    // platform had none left. After any other failure both this and readyToMove() are false, and
    // trying later is not called for.
    return !file_ || file_->stopped().failed == platform::WriteStep::TooManyAtOnce;
}

bool PreparedWrite::readyToMove() const { return file_ && file_->stopped().failed == platform::WriteStep::None; }

WriteOutcome PreparedWrite::moveIntoPlace() {
    // The texts told once the file is in place are built in room taken
    // now: nothing may be allocated then (memory running out would report
    // a file in place as not written). A temporary name is at most the
    // directory and 255 bytes; a system's reason well within 256.
    static constexpr char kLeftOver[] = "written, but its temporary name ";
    static constexpr char kNotRemoved[] = " could not be removed: ";
    static constexpr char kNotFlushed[] = "written, but its directory could not be flushed to the disk: ";
    WriteOutcome outcome;
    // If this throws, nothing has been moved yet, so the exception is true to the disk. For a
    // 9-byte target such as `out/a.txt` the room is 33 + 9 + 256 + 24 + 256 = 578 bytes.
    outcome.reason.reserve(sizeof kLeftOver + targetLength_ + 256 + sizeof kNotRemoved + 256);
    if (durable_) outcome.warning.reserve(sizeof kNotFlushed + 256);

    // Gives a write that never got a place the same failure path as one the platform refused, so
    // file_ is not dereferenced when empty.
    platform::AtomicWrite noRoom;
    noRoom.failed = platform::WriteStep::TooManyAtOnce;
    const platform::AtomicWrite write = file_ ? file_->moveIntoPlace() : noRoom;
    // The name does not hold the new bytes: `written` and `inPlace` keep their false defaults, and
    // only this branch fills `step` and `error`.
    if (!write.inPlace) {
        outcome.reason = reasonFor(write);
        outcome.step = write.failed;
        outcome.error = write.error;
        return outcome;
    }
    outcome.inPlace = true;
    outcome.replacedLinks = write.replacedLinks;
    // A temporary name left over makes `written` false while `inPlace` stays true, so a caller
    // asking whether the target now holds the bytes must test `inPlace`.
    outcome.written = write.leftOverTemporary.empty();
    if (!outcome.written) {
        outcome.reason.append(kLeftOver)
            .append(write.leftOverTemporary)
            .append(kNotRemoved)
            .append(platform::describe(write.leftOverError));
    }
    // Independent of `written`: a failed flush is only a warning, and it can accompany a leftover
    // temporary name.
    if (write.directoryNotFlushed.code != 0)
        outcome.warning.append(kNotFlushed).append(platform::describe(write.directoryNotFlushed));
    return outcome;
}

WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options) {
    // Turn::Now takes no waiting place, so this write goes ahead even when 32 prepared ones wait.
    // If the move fails, `prepared` cleans up on return.
    PreparedWrite prepared(nullptr, target, bytes, options, PreparedWrite::Turn::Now);
    return prepared.moveIntoPlace();
}

WriteOutcome writeFileSafely(const OutputDirectory& directory, const std::filesystem::path& name, ByteView bytes,
                             const WriteOptions& options) {
    PreparedWrite prepared(&directory, name, bytes, options, PreparedWrite::Turn::Now);
    return prepared.moveIntoPlace();
}

WriteOutcome writeFileSafely(const OutputDirectory& directory, const std::filesystem::path& name, ByteView bytes,
                             const WriteOptions& options, const std::function<void()>& beforeMove) {
    PreparedWrite prepared(&directory, name, bytes, options, PreparedWrite::Turn::Now);
    // Called even when preparing failed, since that is told only by the move. If it throws,
    // `prepared` is destroyed unmoved and the target keeps its old content.
    beforeMove();
    return prepared.moveIntoPlace();
}

void takeBrokenPipesAsWriteFailures() { platform::takeBrokenPipesAsWriteFailures(); }

void installTemporaryFileCleanup() {
    platform::removeTemporariesOnInterruption();
    // On a second call the current handler is already ours; saving it as the previous one would
    // make it call itself without end.
    if (std::get_terminate() != removeTemporariesAndTerminate)
        previousTerminate = std::set_terminate(removeTemporariesAndTerminate);
}

void removeTemporaryFilesAtExit() { platform::removeTemporariesAtExit(); }

void removeTemporaryFileNow() { platform::removeTemporariesNow(); }
