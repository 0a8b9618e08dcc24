// Writing a file atomically, over the system's primitives (os.h): the
// temporary file and its registry, the checks of the name, the write, and
// the move into place.
#include "platform/atomic_file.h"

#include <cstring>
#include <memory>

#include "platform/shared/input_mappings.h"
#include "platform/shared/os.h"
#include "platform/shared/temporary_names.h"
#include "platform/shared/temporary_registry.h"
#include "platform/waiting_set.h"

namespace platform {

namespace {

// The directory of a target given as a path, opened for that file alone.
std::filesystem::path directoryOf(const std::filesystem::path& target) {
    return target.parent_path().empty() ? "." : target.parent_path();
}

}  // namespace

// The registry's side of TemporaryFile.
struct TemporaryFileAccess {
    static os::Handle handle(const TemporaryFile& file) { return file.handle_; }
    static int slot(const TemporaryFile& file) { return file.slot_; }

    // Closes the file; false (with the last error set) when that fails. Its
    // lock stays, held by a second handle.
    static bool close(TemporaryFile& file) {
        const os::Handle handle = file.handle_;
        file.handle_ = os::kNoHandle;
        return os::closeFile(handle);
    }

    // Its lock is held by its set, which locks its directory: the file
    // needs no handle of its own while it waits.
    static void leaveLockToSet(TemporaryFile& file) {
        if (file.lock_ != os::kNoHandle) os::closeFile(file.lock_);
        file.lock_ = os::kNoHandle;
    }

    // The name is no longer this file's to remove (moved into place, or
    // left for the caller to report), nor its lock to hold.
    static void forget(TemporaryFile& file) {
        if (file.slot_ >= 0) shared::releaseTemporarySlot(file.slot_);
        file.slot_ = -1;
        if (file.lock_ != os::kNoHandle) os::closeFile(file.lock_);
        file.lock_ = os::kNoHandle;
    }
};

TemporaryFile::TemporaryFile(const std::filesystem::path& target)
    : directory_(OutputDirectory::open(directoryOf(target), true)) {
    create(target.filename(), nullptr);
}

TemporaryFile::TemporaryFile(const OutputDirectory& directory, const std::filesystem::path& name, const WaitingSet* set)
    : directory_(directory) {
    create(name, set);
}

void TemporaryFile::create(const std::filesystem::path& target, const WaitingSet* set) {
    if (!directory_.opened()) {
        failure_ = WriteStep::CreateTemporary;
        error_ = directory_.error();
        return;
    }
    const shared::TemporaryPrefix prefix = shared::temporaryPrefixFor(directory_, target);
    if (prefix.pathUnits + shared::kTemporaryLetters >= os::kTemporaryPathRoom) {
        failure_ = WriteStep::PathTooLong;
        return;
    }
    // Its path has its room before the file exists: a std::bad_alloc then
    // would leave it behind.
    path_ = prefix.shown;
    path_.resize(prefix.shown.size() + shared::kTemporaryLetters);
    const std::size_t units = prefix.inSlot.size() + shared::kTemporaryLetters + 1;  // its NUL too
    slot_ = set != nullptr ? shared::claimSetSlot(units) : shared::claimTemporarySlot();
    if (slot_ < 0) {
        failure_ = WriteStep::TooManyAtOnce;
        return;
    }
    // The lock is held by a handle of its own, which outlives the closing
    // of the written one.
    os::Handle lock = os::kNoHandle;
    const os::Handle file =
        shared::createRegisteredTemporary(slot_, os::directoryHandle(directory_), prefix.inSlot, prefix.cutName, lock);
    if (file == os::kNoHandle) {
        failure_ = WriteStep::CreateTemporary;
        error_ = os::lastError();
        shared::releaseTemporarySlot(slot_);
        slot_ = -1;
        return;
    }
    handle_ = file;
    lock_ = lock;
    const os::NameUnit* const letters = shared::temporarySlotName(slot_) + prefix.inSlot.size();
    for (std::size_t i = 0; i < shared::kTemporaryLetters; ++i)
        path_[prefix.shown.size() + i] = static_cast<char>(letters[i]);
}

TemporaryFile::~TemporaryFile() {
    if (handle_ != os::kNoHandle) os::closeFile(handle_);
    if (slot_ >= 0) {
        const os::Handle directory = os::directoryHandle(directory_);
        shared::giveUpTemporaryName(slot_, [&](const os::NameUnit* name) {
            os::removeName(directory, name, true);
            return true;
        });
        shared::releaseTemporarySlot(slot_);
    }
    // Its lock goes only once its name is gone.
    if (lock_ != os::kNoHandle) os::closeFile(lock_);
}

const char* TemporaryFile::path() const { return slot_ >= 0 ? path_.c_str() : ""; }

namespace {

// False with the last error set when a write fails. A write of bytes of a
// mapped input whose pages are gone (the file was shortened, its device
// failed) fails so (os::isUnreadableSource): that is the input failing,
// and stops the run as when it is read directly.
bool writeAll(os::Handle file, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::ptrdiff_t wrote = os::writeSome(file, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (os::isUnreadableSource(os::lastError()) &&
                shared::inLiveInputMapping(bytes.data() + done, bytes.size() - done))
                shared::stopOnUnreadableInput();
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// True when the file `name` of `directory` holds exactly `bytes`.
bool holdsExactly(os::Handle directory, const os::NameUnit* name, std::span<const std::uint8_t> bytes) {
    const os::Handle file = os::openToRead(directory, name);
    if (file == os::kNoHandle) return false;
    constexpr std::size_t kChunk = 65536;
    const auto chunk = std::make_unique<std::uint8_t[]>(kChunk);
    std::size_t at = 0;
    bool same = true;
    for (;;) {
        const std::ptrdiff_t got = os::readSome(file, chunk.get(), kChunk, -1);
        if (got <= 0) {
            same = same && got == 0 && at == bytes.size();
            break;
        }
        const auto length = static_cast<std::size_t>(got);
        if (at + length > bytes.size() || std::memcmp(chunk.get(), bytes.data() + at, length) != 0) {
            same = false;
            break;
        }
        at += length;
    }
    os::closeFile(file);
    return same;
}

AtomicWrite stoppedAt(WriteStep step, SystemError error = {}) {
    AtomicWrite write;
    write.failed = step;
    write.error = error;
    return write;
}

bool replaceable(NameKind kind) { return kind == NameKind::Nothing || kind == NameKind::RegularFile; }

// Moves the closed temporary file `temporary` to `target` (both in
// `directory`) unless that name exists, so that nothing that appeared since
// the check before writing is replaced; true when the temporary name is
// then forgotten (moved, or left over to be reported).
// `write.leftOverTemporary` has its room already: nothing is allocated once
// the file is in place; `path` is the temporary's path for that message.
bool moveUnlessTaken(os::Handle directory, const os::NameUnit* temporary, const char* path, const os::NameUnit* target,
                     bool durable, AtomicWrite& write) {
    SystemError leftOver;
    switch (os::moveUnlessTaken(directory, temporary, target, durable, leftOver)) {
    case os::Move::Moved:
        write.inPlace = true;
        if (leftOver.code != 0) {
            write.leftOverTemporary.assign(path);
            write.leftOverError = leftOver;
        }
        return true;
    case os::Move::NameTaken: write.failed = WriteStep::NameTaken; return false;
    case os::Move::Failed: break;
    }
    write.failed = WriteStep::MoveUnlessTaken;
    write.error = os::lastError();
    return false;
}

// Moves it over whatever `target` is, when that is still a regular file
// (or a link to one) or nothing: the move replaces the name itself.
bool moveOverExisting(os::Handle directory, const os::NameUnit* temporary, const os::NameUnit* target, bool durable,
                      AtomicWrite& write) {
    const NameKind kind = os::kindAt(directory, target);
    if (!replaceable(kind)) {
        write.failed = WriteStep::NotAFile;
        write.kind = kind;
        return false;
    }
    if (!os::moveOver(directory, temporary, target, durable)) {
        write.failed = WriteStep::MoveOverExisting;
        write.error = os::lastError();
        return false;
    }
    write.inPlace = true;
    return true;
}

}  // namespace

PreparedFile::PreparedFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           const AtomicWriteOptions& options)
    : directory_(OutputDirectory::open(directoryOf(target), true)), name_(target.filename()), options_(options) {
    prepare(bytes);
}

PreparedFile::PreparedFile(const OutputDirectory& directory, const std::filesystem::path& name,
                           std::span<const std::uint8_t> bytes, const AtomicWriteOptions& options)
    : directory_(directory), name_(name), options_(options) {
    prepare(bytes);
}

void PreparedFile::prepare(std::span<const std::uint8_t> bytes) {
    if (!directory_.opened()) {
        stopped_ = stoppedAt(WriteStep::OpenDirectory, directory_.error());
        return;
    }
    const os::Handle directory = os::directoryHandle(directory_);
    const os::NameText target = os::nameIn(directory_, name_);
    const os::NameFacts existing = os::factsOf(directory, target.c_str());
    if (existing.exists && !options_.replace) {
        stopped_ = stoppedAt(WriteStep::NameTaken);
        return;
    }
    if (existing.exists) {
        const NameKind kind = os::kindAt(directory, target.c_str());
        if (!replaceable(kind)) {
            stopped_ = stoppedAt(WriteStep::NotAFile);
            stopped_.kind = kind;
            return;
        }
    }
    replacesFile_ = existing.exists && existing.regularFile;
    if (replacesFile_) replacedLinks_ = os::takeOverReplaced(directory, target.c_str(), existing);

    TemporaryFile& temporary = temporary_.emplace(directory_, name_, options_.set);
    if (!temporary.created()) {
        stopped_ = stoppedAt(temporary.failure(), temporary.error());
        return;
    }
    const os::Handle file = TemporaryFileAccess::handle(temporary);
    if (!writeAll(file, bytes)) {
        stopped_ = stoppedAt(WriteStep::Write, os::lastError());
    } else if (options_.keepAttributes && replacesFile_ &&
               !os::passAttributes(file, directory, target.c_str(), existing)) {
        stopped_ = stoppedAt(WriteStep::SetAttributes, os::lastError());
    } else if (options_.durable && !os::syncFile(file)) {
        stopped_ = stoppedAt(WriteStep::Write, os::lastError());
    } else if (!TemporaryFileAccess::close(temporary)) {
        stopped_ = stoppedAt(WriteStep::Write, os::lastError());
    } else if (options_.readBack &&
               !holdsExactly(directory, shared::temporarySlotName(TemporaryFileAccess::slot(temporary)), bytes)) {
        stopped_ = stoppedAt(WriteStep::ReadBack);
    }
    // A write that stopped leaves no temporary file while it waits to be told.
    if (stopped_.failed != WriteStep::None)
        temporary_.reset();
    else if (options_.set != nullptr && options_.set->locks(directory_))
        TemporaryFileAccess::leaveLockToSet(temporary);
}

AtomicWrite PreparedFile::moveIntoPlace() {
    if (stopped_.failed != WriteStep::None || !temporary_) return stopped_;
    TemporaryFile& temporary = *temporary_;
    const os::Handle directory = os::directoryHandle(directory_);
    const os::NameText targetName = os::nameIn(directory_, name_);
    const os::NameUnit* const target = targetName.c_str();
    AtomicWrite write;
    write.leftOverTemporary.reserve(std::strlen(temporary.path()));
    const char* const path = temporary.path();
    const bool durable = options_.durable;
    // From here on nothing is allocated once the file is in place.
    const bool forgotten =
        shared::giveUpTemporaryName(TemporaryFileAccess::slot(temporary), [&](const os::NameUnit* name) {
            return options_.replace ? moveOverExisting(directory, name, target, durable, write)
                                    : moveUnlessTaken(directory, name, path, target, durable, write);
        });
    if (forgotten) {
        TemporaryFileAccess::forget(temporary);
    } else if (write.failed == WriteStep::None) {
        // A removal for a run that goes on took the temporary file meanwhile.
        write.failed = options_.replace ? WriteStep::MoveOverExisting : WriteStep::MoveUnlessTaken;
        write.error = os::lastError();
    }
    if (!write.inPlace) return write;
    if (replacesFile_) write.replacedLinks = replacedLinks_;
    // The file is in place, and the old one (if any) gone: a directory that
    // cannot be flushed is told, but does not fail the write.
    if (durable && !os::syncDirectory(directory)) write.directoryNotFlushed = os::lastError();
    return write;
}

}  // namespace platform
