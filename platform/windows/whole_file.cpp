#include "platform/whole_file.h"

#include "platform/shared/whole_read.h"

#include <windows.h>

#include <algorithm>

#include "interruption_owner.h"
#include "platform/shared/input_mappings.h"
#include "wide_text.h"

namespace platform {

// The system's side of InputBytes: a view of a file mapping made and let
// go, known to the in-page error handler while it lives. The view keeps
// the mapping, and the mapping the file, open: both handles are closed at
// once. While a view of it exists the file cannot be shortened (the
// system refuses to), so an in-page error means a device or a network
// share that failed.
struct InputMapping {
    static InputBytes map(HANDLE file, std::size_t size) {
        InputBytes bytes;
        if (size == 0 || !windows::inputFaultsHandled()) return bytes;
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping == nullptr) return bytes;
        void* const view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
        CloseHandle(mapping);
        if (view == nullptr) return bytes;
        BY_HANDLE_FILE_INFORMATION information{};
        GetFileInformationByHandle(file, &information);
        const FileIdentity identity{information.dwVolumeSerialNumber,
                                    (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
        if (!shared::rememberInputMapping(view, size, identity)) {
            UnmapViewOfFile(view);
            return bytes;
        }
        bytes.mapping_ = static_cast<const std::uint8_t*>(view);
        bytes.mappingSize_ = size;
        return bytes;
    }

    static void unmap(InputBytes& bytes) {
        if (bytes.mapping_ == nullptr) return;
        if (shared::forgetInputMapping(bytes.mapping_))
            VirtualFree(const_cast<std::uint8_t*>(bytes.mapping_), 0, MEM_RELEASE);
        else
            UnmapViewOfFile(bytes.mapping_);
        bytes.mapping_ = nullptr;
        bytes.mappingSize_ = 0;
    }
};

void InputBytes::unmap() { InputMapping::unmap(*this); }

void InputBytes::readAhead(std::size_t offset, std::size_t length) const {
    if (mapping_ == nullptr || offset >= mappingSize_) return;
    WIN32_MEMORY_RANGE_ENTRY range{const_cast<std::uint8_t*>(mapping_) + offset,
                                   std::min(length, mappingSize_ - offset)};
    // Only advice: where the system cannot, the pages are read as touched.
    PrefetchVirtualMemory(GetCurrentProcess(), 1, &range, 0);
}

// The pages of a view that are not touched again leave the process's
// working set as the system trims it, and they are file-backed, so nothing
// needs to be let go of here.
// Nothing to change: readAhead's prefetch reads what each batch needs.
void InputBytes::expectReadingMost() const {}

void InputBytes::doneWith(std::size_t, std::size_t) const {}

// No handle is kept beside the view.
void InputBytes::closeFile() {}

// While a view of a file exists the system refuses to shorten it.
bool InputBytes::stillHolds(std::uint64_t) const { return true; }

// The mapping serves: no handle is kept beside the view.
std::size_t InputBytes::readThroughFile(std::size_t, std::span<std::uint8_t>) const { return 0; }

namespace {

// The size of the open file when it is a file on a disk (not a pipe, a
// console or a device); -1 otherwise.
std::int64_t regularFileLength(HANDLE file) {
    if (GetFileType(file) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return -1;
    return size.QuadPart;
}

WholeRead readAll(HANDLE file, std::int64_t length, std::uint64_t maxBytes, const StreamReach& reach) {
    const auto map = [](os::Handle handle, std::size_t size) {
        return InputMapping::map(reinterpret_cast<HANDLE>(handle), size);
    };
    return shared::readAll(reinterpret_cast<os::Handle>(file), length, maxBytes, map, reach);
}

// A file on a disk that is neither a directory nor a reparse point (a
// symbolic link or a junction, opened as itself).
bool regularFileByHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information)) return false;
    return (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

// Others may read, write, rename and remove the file meanwhile, as on
// POSIX. A directory cannot be opened this way (access denied): it is
// told as a read that fails, as on POSIX, where it opens and then cannot
// be read.
// A file found in a folder (Opening::RegularFileOnly) is opened as the
// reparse point itself when it is one, and read only when what opened is a
// regular file.
WholeRead readWholeFile(const std::string& path, std::uint64_t maxBytes, const StreamReach& reach, Opening opening) {
    const std::wstring name = windows::widened(path);
    const bool regularOnly = opening == Opening::RegularFileOnly;
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | (regularOnly ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return shared::failedRead(ReadFailure::CannotRead, SystemError{static_cast<int>(error)});
        // A name with a wildcard that matched no file (filesMatchingArgument
        // gives it back as typed) is a file that is not there; the system
        // calls it an invalid name.
        if (error == ERROR_INVALID_NAME && path.find_first_of("*?") != std::string::npos)
            return shared::failedRead(ReadFailure::CannotOpen, SystemError{static_cast<int>(ERROR_FILE_NOT_FOUND)});
        return shared::failedRead(ReadFailure::CannotOpen, SystemError{static_cast<int>(error)});
    }
    const os::OwnedHandle owned(reinterpret_cast<os::Handle>(file));
    if (regularOnly && !regularFileByHandle(file)) return shared::failedRead(ReadFailure::NotRegularFile);
    return readAll(file, regularFileLength(file), maxBytes, reach);
}

WholeRead readWholeStandardInput(std::uint64_t maxBytes, const StreamReach& reach) {
    return readAll(GetStdHandle(STD_INPUT_HANDLE), -1, maxBytes, reach);
}

}  // namespace platform
