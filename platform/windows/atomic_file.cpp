#include "platform/atomic_file.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "interruption_owner.h"
#include "output_directory.h"
#include "platform/interruption.h"
#include "platform/shared/temporary_names.h"
#include "platform/waiting_set.h"
#include "temporary_registry.h"
#include "wide_text.h"

namespace platform {

using windows::kindAt;
using windows::pathIn;

namespace {

bool replaceable(NameKind kind) { return kind == NameKind::Nothing || kind == NameKind::RegularFile; }

// `.NAME.XXXXXX`: a dot, NAME cut to fit, a dot and six letters, within
// the 255 UTF-16 units a file name may have.
constexpr std::size_t kNameRoom = 255 - 2 - windows::kTemporaryRandomLetters;

SystemError lastError() { return SystemError{static_cast<int>(GetLastError())}; }

HANDLE asHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::filesystem::path directoryOf(const std::filesystem::path& target) {
    return target.parent_path().empty() ? "." : target.parent_path();
}

}  // namespace

void takeBrokenPipesAsWriteFailures() {
    // Windows has no SIGPIPE: a write to a closed pipe fails as it is.
}

// The system's side of TemporaryFile.
struct TemporaryFileAccess {
    static HANDLE handle(const TemporaryFile& file) { return asHandle(file.handle_); }
    static int slot(const TemporaryFile& file) { return file.slot_; }

    // Closes the file; false (with the last error set) when that fails.
    static bool close(TemporaryFile& file) {
        const HANDLE handle = asHandle(file.handle_);
        file.handle_ = -1;
        return CloseHandle(handle) != 0;
    }

    static void forget(TemporaryFile& file) {
        if (file.slot_ >= 0) windows::releaseTemporarySlot(file.slot_);
        file.slot_ = -1;
        if (file.lock_ != -1) CloseHandle(asHandle(file.lock_));
        file.lock_ = -1;
    }
};

std::wstring windows::temporaryPrefixFor(const OutputDirectory& directory, const std::filesystem::path& target,
                                         std::wstring* cutName) {
    std::wstring name = target.wstring();
    if (name.size() > kNameRoom) name.resize(kNameRoom);
    std::wstring prefix = pathIn(directory, L"." + name + L".");
    if (cutName != nullptr) *cutName = std::move(name);
    return prefix;
}

TemporaryFile::TemporaryFile(const std::filesystem::path& target)
    : directory_(OutputDirectory::open(directoryOf(target), true)) {
    create(target.filename(), nullptr);
}

TemporaryFile::TemporaryFile(const OutputDirectory& directory, const std::filesystem::path& name,
                             const WaitingSet* set)
    : directory_(directory) {
    create(name, set);
}

void TemporaryFile::create(const std::filesystem::path& target, const WaitingSet* set) {
    if (!directory_.opened()) {
        failure_ = WriteStep::CreateTemporary;
        error_ = directory_.error();
        return;
    }
    std::wstring name;
    const std::wstring prefix = windows::temporaryPrefixFor(directory_, target, &name);
    const std::size_t units = prefix.size() + windows::kTemporaryRandomLetters + 1;  // its NUL too
    if (units > windows::kTemporaryPathRoom) {
        failure_ = WriteStep::PathTooLong;
        return;
    }
    // Room for its path in UTF-8 before the file exists: a std::bad_alloc
    // then would leave it behind.
    path_.resize(units * 3);
    slot_ = set != nullptr ? windows::claimSetSlot(units) : windows::claimTemporarySlot();
    if (slot_ < 0) {
        failure_ = WriteStep::TooManyAtOnce;
        return;
    }
    std::intptr_t lock = -1;
    const HANDLE file = asHandle(windows::createRegisteredTemporary(slot_, prefix, name, lock));
    if (file == INVALID_HANDLE_VALUE) {
        failure_ = WriteStep::CreateTemporary;
        error_ = lastError();
        windows::releaseTemporarySlot(slot_);
        slot_ = -1;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    lock_ = lock;
    const wchar_t* const path = windows::temporarySlotPath(slot_);
    path_.resize(windows::narrowInto(path, std::wcslen(path), path_.data(), path_.size()));
}

TemporaryFile::~TemporaryFile() {
    if (handle_ != -1) CloseHandle(asHandle(handle_));
    if (slot_ >= 0) {
        windows::giveUpTemporaryName(slot_, [](const wchar_t* path) {
            if (!DeleteFileW(path) && SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL)) DeleteFileW(path);
            return true;
        });
        windows::releaseTemporarySlot(slot_);
    }
    // Its lock goes only once its name is gone.
    if (lock_ != -1) CloseHandle(asHandle(lock_));
}

const char* TemporaryFile::path() const { return slot_ >= 0 ? path_.c_str() : ""; }

namespace {

// False with the last error set when a write fails. A write of bytes of a
// mapped input whose pages cannot be read fails with ERROR_NOACCESS: that
// is the input failing, and stops the run as when it is read directly.
bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr)) {
            if (GetLastError() == ERROR_NOACCESS && windows::inLiveInputMapping(bytes.data() + done, chunk))
                windows::stopOnUnreadableInput();
            return false;
        }
        done += wrote;
    }
    return true;
}

// True when the file at `path` holds exactly `bytes`.
bool holdsExactly(const wchar_t* path, std::span<const std::uint8_t> bytes) {
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    constexpr DWORD kChunk = 65536;
    const auto chunk = std::make_unique<std::uint8_t[]>(kChunk);
    std::size_t at = 0;
    bool same = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk.get(), kChunk, &got, nullptr)) {
            same = false;
            break;
        }
        if (got == 0) {
            same = same && at == bytes.size();
            break;
        }
        if (at + got > bytes.size() || std::memcmp(chunk.get(), bytes.data() + at, got) != 0) {
            same = false;
            break;
        }
        at += got;
    }
    CloseHandle(file);
    return same;
}

// What is known of the name at a target, read without following a link.
struct ExistingName {
    bool exists = false;
    DWORD attributes = 0;
    bool plainFile = false;  // not a directory, a reparse point or a device
};

ExistingName existingName(const std::wstring& target) {
    ExistingName existing;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) return existing;
    existing.exists = true;
    existing.attributes = data.dwFileAttributes;
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    existing.plainFile = (data.dwFileAttributes & kNotPlain) == 0;
    return existing;
}

// The replaced file itself, opened to read what it is (never what a link
// there points to).
HANDLE openToInspect(const std::wstring& target) {
    return CreateFileW(target.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The replaced file's number of names; and, when this process maps it as
// an input, the mapping is detached from it, so that it can be replaced.
std::uintmax_t prepareReplaced(const std::wstring& target) {
    const HANDLE file = openToInspect(target);
    if (file == INVALID_HANDLE_VALUE) return 1;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) return 1;
    windows::detachInputMappingsOf(windows::FileIdentity{
        information.dwVolumeSerialNumber,
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow});
    return information.nNumberOfLinks;
}

// The attributes that describe a file's use (read-only, hidden, system,
// archive, not indexed) pass from the replaced file to the new one, and so
// does its access control list, and its owner where this user may give it.
// An inherited list stays inherited: the new file's directory gives it
// again.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool passAttributes(HANDLE file, const std::wstring& target, DWORD attributes) {
    const HANDLE replaced = openToInspect(target);
    if (replaced == INVALID_HANDLE_VALUE) return false;
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(replaced, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  &owner, nullptr, &list, nullptr, &descriptor);
    CloseHandle(replaced);
    if (error == ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(descriptor, &control, &revision);
        const SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                                                            ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
        SetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
        error = SetSecurityInfo(file, SE_FILE_OBJECT, which, nullptr, nullptr, list, nullptr);
        LocalFree(descriptor);
    }
    // A file system without access control lists (FAT, exFAT) has none to
    // pass on.
    if (error != ERROR_SUCCESS && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
        SetLastError(error);
        return false;
    }
    // Times of 0 are left as they are.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (attributes & kKeptAttributes) != 0 ? attributes & kKeptAttributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

AtomicWrite stoppedAt(WriteStep step, SystemError error = {}) {
    AtomicWrite write;
    write.failed = step;
    write.error = error;
    return write;
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING refuses an existing name
// (a link too) in the same step that moves: nothing that appeared since
// the check before writing is replaced.
bool moveUnlessTaken(const wchar_t* path, const std::wstring& target, DWORD flags, AtomicWrite& write) {
    if (MoveFileExW(path, target.c_str(), flags)) {
        write.inPlace = true;
        return true;
    }
    const DWORD error = GetLastError();
    write.failed =
        error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? WriteStep::NameTaken : WriteStep::MoveUnlessTaken;
    if (write.failed != WriteStep::NameTaken) write.error = SystemError{static_cast<int>(error)};
    return false;
}

// MoveFileExW with MOVEFILE_REPLACE_EXISTING replaces the name itself, a
// link there too, in one step. It refuses a read-only file, which a rename
// on POSIX replaces: that attribute is taken off first, and put back when
// the move fails.
bool moveOverExisting(const wchar_t* path, const std::wstring& target, const ExistingName& existing, DWORD flags,
                      AtomicWrite& write) {
    if (const NameKind kind = kindAt(target); !replaceable(kind)) {
        write.failed = WriteStep::NotAFile;
        write.kind = kind;
        return false;
    }
    const bool readOnly = existing.plainFile && (existing.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) SetFileAttributesW(target.c_str(), existing.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (MoveFileExW(path, target.c_str(), flags | MOVEFILE_REPLACE_EXISTING)) {
        write.inPlace = true;
        return true;
    }
    write.failed = WriteStep::MoveOverExisting;
    write.error = lastError();
    if (readOnly) SetFileAttributesW(target.c_str(), existing.attributes);
    return false;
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
    const std::wstring name = pathIn(directory_, name_);
    const ExistingName existing = existingName(name);
    if (existing.exists && !options_.replace) {
        stopped_ = stoppedAt(WriteStep::NameTaken);
        return;
    }
    if (const NameKind kind = kindAt(name); existing.exists && !replaceable(kind)) {
        stopped_ = stoppedAt(WriteStep::NotAFile);
        stopped_.kind = kind;
        return;
    }
    replacesFile_ = existing.exists && existing.plainFile;
    if (replacesFile_) replacedLinks_ = prepareReplaced(name);

    TemporaryFile& temporary = temporary_.emplace(directory_, name_, options_.set);
    if (!temporary.created()) {
        stopped_ = stoppedAt(temporary.failure(), temporary.error());
        return;
    }
    const HANDLE file = TemporaryFileAccess::handle(temporary);
    const int slot = TemporaryFileAccess::slot(temporary);
    if (!writeAll(file, bytes)) {
        stopped_ = stoppedAt(WriteStep::Write, lastError());
    } else if (options_.keepAttributes && replacesFile_ && !passAttributes(file, name, existing.attributes)) {
        stopped_ = stoppedAt(WriteStep::SetAttributes, lastError());
    } else if (options_.durable && !FlushFileBuffers(file)) {
        stopped_ = stoppedAt(WriteStep::Write, lastError());
    } else if (!TemporaryFileAccess::close(temporary)) {
        stopped_ = stoppedAt(WriteStep::Write, lastError());
    } else if (options_.readBack && !holdsExactly(windows::temporarySlotPath(slot), bytes)) {
        stopped_ = stoppedAt(WriteStep::ReadBack);
    }
    // A write that stopped leaves no temporary file while it waits to be told.
    if (stopped_.failed != WriteStep::None) temporary_.reset();
}

AtomicWrite PreparedFile::moveIntoPlace() {
    if (stopped_.failed != WriteStep::None || !temporary_) return stopped_;
    TemporaryFile& temporary = *temporary_;
    const std::wstring name = pathIn(directory_, name_);
    // The attributes as they are now: a read-only file that stands at the
    // target is made writable for the move, and so again when it fails.
    const ExistingName existing = existingName(name);
    // A durable move returns once it is on the disk: Windows flushes the
    // directory entry itself, there is no directory to flush after.
    const DWORD flags = options_.durable ? MOVEFILE_WRITE_THROUGH : 0;
    AtomicWrite write;
    const bool forgotten = windows::giveUpTemporaryName(TemporaryFileAccess::slot(temporary), [&](const wchar_t* path) {
        return options_.replace ? moveOverExisting(path, name, existing, flags, write)
                                : moveUnlessTaken(path, name, flags, write);
    });
    if (forgotten) {
        TemporaryFileAccess::forget(temporary);
    } else if (write.failed == WriteStep::None) {
        // A handler removed the temporary file meanwhile.
        write.failed = options_.replace ? WriteStep::MoveOverExisting : WriteStep::MoveUnlessTaken;
        write.error = lastError();
    }
    if (!write.inPlace) return write;
    if (replacesFile_) write.replacedLinks = replacedLinks_;
    return write;
}

AtomicWrite writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                const AtomicWriteOptions& options) {
    PreparedFile prepared(target, bytes, options);
    return prepared.moveIntoPlace();
}

AtomicWrite writeFileAtomically(const OutputDirectory& directory, const std::filesystem::path& name,
                                std::span<const std::uint8_t> bytes, const AtomicWriteOptions& options) {
    PreparedFile prepared(directory, name, bytes, options);
    return prepared.moveIntoPlace();
}

}  // namespace platform
