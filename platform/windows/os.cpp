// The primitives of platform/shared/os.h on Windows: every name a path
// under its directory, which is held open so that it cannot move; the
// Windows error code (GetLastError) as the last error.
#include "platform/shared/os.h"

// <windows.h> first, in a block of its own: the others need its declarations.
#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "interruption_owner.h"
#include "output_directory.h"
#include "wide_text.h"

namespace platform::os {

namespace {

HANDLE asHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle fromHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// The advisory lock of a temporary file: one byte far past any data, so
// that it never stands in the way of reading or writing the file. True
// when `handle` took it (a handle of a file whose lock nobody holds).
bool lockTemporary(HANDLE handle) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

}  // namespace

// --- Errors ------------------------------------------------------------------

SystemError lastError() { return SystemError{static_cast<int>(GetLastError())}; }
void setLastError(SystemError error) { SetLastError(static_cast<DWORD>(error.code)); }
bool isNameTaken(SystemError error) { return error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS; }
SystemError nameTakenError() { return SystemError{ERROR_FILE_EXISTS}; }
SystemError nameGoneError() { return SystemError{ERROR_FILE_NOT_FOUND}; }
bool isUnreadableSource(SystemError error) { return error.code == ERROR_NOACCESS; }

// --- Names in a directory ------------------------------------------------------

Handle directoryHandle(const OutputDirectory& directory) { return fromHandle(directory.handle()->handle); }

NameText nameIn(const OutputDirectory& directory, const std::filesystem::path& name) {
    return windows::pathIn(directory, name);
}

NameText nameIn(const OutputDirectory& directory, const NameText& name) {
    return windows::pathIn(directory, std::filesystem::path(name));
}

NameText pathIn(const OutputDirectory& directory, const NameText& name) { return nameIn(directory, name); }

std::string textOf(const NameText& text) { return windows::narrowed(text); }

NameKind kindAt(Handle, const NameUnit* name) { return windows::kindAt(name); }

NameFacts factsOf(Handle, const NameUnit* name) {
    NameFacts facts;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(name, GetFileExInfoStandard, &data)) return facts;
    facts.exists = true;
    facts.attributes = data.dwFileAttributes;
    facts.regularFile = (data.dwFileAttributes & kNotPlain) == 0;
    return facts;
}

namespace {

// The replaced file itself, opened to read what it is (never what a link
// there points to).
HANDLE openToInspect(const wchar_t* target) {
    return CreateFileW(target, READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::uintmax_t takeOverReplaced(Handle, const NameUnit* name, const NameFacts&) {
    const HANDLE file = openToInspect(name);
    if (file == INVALID_HANDLE_VALUE) return 1;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) return 1;
    windows::detachInputMappingsOf(
        FileIdentity{information.dwVolumeSerialNumber,
                     (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow});
    return information.nNumberOfLinks;
}

// The attributes that describe a file's use (read-only, hidden, system,
// archive, not indexed) pass from the replaced file to the new one, and so
// does its access control list, and its owner where this user may give it.
// An inherited list stays inherited: the new file's directory gives it
// again.
bool passAttributes(Handle file, Handle, const NameUnit* replacedName, const NameFacts& facts) {
    constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const HANDLE replaced = openToInspect(replacedName);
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
        const SECURITY_INFORMATION which =
            DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
        SetSecurityInfo(asHandle(file), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
        error = SetSecurityInfo(asHandle(file), SE_FILE_OBJECT, which, nullptr, nullptr, list, nullptr);
        LocalFree(descriptor);
    }
    // A file system without access control lists (FAT, exFAT) has none to
    // pass on.
    if (error != ERROR_SUCCESS && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
        SetLastError(error);
        return false;
    }
    // Times of 0 are left as they are.
    const DWORD attributes = facts.attributes;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (attributes & kKeptAttributes) != 0 ? attributes & kKeptAttributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(asHandle(file), FileBasicInfo, &basic, sizeof basic) != 0;
}

// --- Files -------------------------------------------------------------------

// CREATE_NEW: nothing that exists is opened, a link neither. Others may
// read it (the read-back does) and remove it: a handler on another thread
// removes it while it is open here.
Handle createExclusive(Handle, const NameUnit* name) {
    HANDLE file =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        // WRITE_OWNER is for passing an owner on, which only some users may
        // do: without it the file can still be written.
        file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return fromHandle(file);
}

namespace {

// True when the file open as `handle` is to be removed: another run took
// it for a stale one before its lock was taken here.
bool deletePending(HANDLE handle) {
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending;
}

}  // namespace

// A file another run took for a stale one meanwhile (its lock held there,
// or its removal pending) is removed here too (it may be removed already)
// and given up for another name.
FreshLock lockFresh(Handle, Handle, const NameUnit* name, Handle& holder) {
    const HANDLE locking = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (locking == INVALID_HANDLE_VALUE) return FreshLock::Failed;
    if (lockTemporary(locking) && !deletePending(locking)) {
        holder = fromHandle(locking);
        return FreshLock::Held;
    }
    CloseHandle(locking);
    DeleteFileW(name);
    return FreshLock::Lost;
}

std::ptrdiff_t writeSome(Handle file, const std::uint8_t* bytes, std::size_t size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(asHandle(file), bytes, chunk, &wrote, nullptr)) return -1;
    return static_cast<std::ptrdiff_t>(wrote);
}

// The writing end of a pipe closed is its end.
std::ptrdiff_t readSome(Handle file, std::uint8_t* into, std::size_t size, std::int64_t offset) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (!ReadFile(asHandle(file), into, wanted, &got, offset >= 0 ? &at : nullptr)) {
        const DWORD error = GetLastError();
        return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool syncFile(Handle file) { return FlushFileBuffers(asHandle(file)) != 0; }

bool closeFile(Handle file) { return CloseHandle(asHandle(file)) != 0; }

Handle openToRead(Handle, const NameUnit* name) {
    return fromHandle(CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A durable move returns once it is on the disk: Windows flushes the
// directory entry itself, there is no directory to flush after.
// MoveFileExW without MOVEFILE_REPLACE_EXISTING refuses an existing name
// (a link too) in the same step that moves.
Move moveUnlessTaken(Handle, const NameUnit* from, const NameUnit* to, bool durable, SystemError&) {
    if (MoveFileExW(from, to, durable ? MOVEFILE_WRITE_THROUGH : 0)) return Move::Moved;
    return isNameTaken(lastError()) ? Move::NameTaken : Move::Failed;
}

// MoveFileExW with MOVEFILE_REPLACE_EXISTING replaces the name itself, a
// link there too, in one step. It refuses a read-only file, which a rename
// on POSIX replaces: that attribute is taken off first, and put back when
// the move fails.
bool moveOver(Handle directory, const NameUnit* from, const NameUnit* to, bool durable) {
    const NameFacts existing = factsOf(directory, to);
    const bool readOnly = existing.regularFile && (existing.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) SetFileAttributesW(to, existing.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (MoveFileExW(from, to, (durable ? MOVEFILE_WRITE_THROUGH : 0) | MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    if (readOnly) SetFileAttributesW(to, existing.attributes);
    SetLastError(error);
    return false;
}

bool removeName(Handle, const NameUnit* name, bool evenReadOnly) {
    if (DeleteFileW(name)) return true;
    return evenReadOnly && GetLastError() == ERROR_ACCESS_DENIED && SetFileAttributesW(name, FILE_ATTRIBUTE_NORMAL) &&
           DeleteFileW(name);
}

// NTFS logs every change of a directory's names and replays the log in
// order after a power cut; a directory cannot be flushed by handle
// without administrator rights.
bool syncDirectory(Handle) { return true; }
bool syncDirectory(const std::filesystem::path&) { return true; }

std::optional<FileIdentity> identityOfDirectory(Handle directory) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(asHandle(directory), &information)) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// --- Removing what a killed run left ---------------------------------------------

// Windows locks no directory (directory_lock.h): each temporary file of a
// set keeps its own lock while it waits.
Handle takeSharedDirectoryLock(Handle, bool& refused) {
    refused = false;
    return kNoHandle;
}

void dropDirectoryLock(Handle) {}

std::vector<NameText> namesIn(const OutputDirectory& directory) {
    std::vector<NameText> names;
    const std::wstring pattern = windows::pathIn(directory, L"*");
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    try {
        do {
            if ((found.dwFileAttributes & kNotPlain) == 0) names.emplace_back(found.cFileName);
        } while (FindNextFileW(search, &found));
    } catch (...) {
        FindClose(search);
        throw;
    }
    FindClose(search);
    return names;
}

// Its lock taken: no run holds it. Removed through this handle, so that it
// is this file that goes; a read-only one is made writable first (it had
// the attribute of the file it was to replace).
bool removeIfUnlocked(Handle, const NameUnit* name) {
    const HANDLE file = CreateFileW(name, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool removed = false;
    if (lockTemporary(file)) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        removed = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    }
    CloseHandle(file);
    return removed;
}

// --- Randomness --------------------------------------------------------------------

bool randomBytes(unsigned char* into, std::size_t size) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, into, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

std::uint64_t clockAndProcess() { return GetTickCount64() ^ GetCurrentProcessId(); }

// --- Interruptions -----------------------------------------------------------------

// The console control handler runs on a thread of its own and waits for a
// step in progress on the others: nothing is held on the owner's thread.
HandlersHeldHere::HandlersHeldHere() = default;
HandlersHeldHere::~HandlersHeldHere() = default;

void holdHandlersForGood() {}

void waitForTheEnd() {
    for (;;) Sleep(INFINITE);
}

// --- Streams -----------------------------------------------------------------------

Handle standardError() { return fromHandle(GetStdHandle(STD_ERROR_HANDLE)); }

// `long` is 32 bits here: positions go through the 64-bit calls of the C
// runtime.
const std::uint64_t kMostStreamOffset = static_cast<std::uint64_t>(std::numeric_limits<__int64>::max());

std::int64_t tellStream(std::FILE* stream) { return _ftelli64(stream); }

int seekStream(std::FILE* stream, std::int64_t offset, int whence) { return _fseeki64(stream, offset, whence); }

}  // namespace platform::os
