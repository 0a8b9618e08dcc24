// The output directory opened once and held, what stands at a name in it,
// and the removal of the temporary files a killed run left there.
#include "output_directory.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/shared/temporary_names.h"
#include "temporary_registry.h"

namespace platform {

namespace {

SystemError lastError() { return SystemError{static_cast<int>(GetLastError())}; }

}  // namespace

OutputDirectory OutputDirectory::open(const std::filesystem::path& path, bool followLastLink) {
    OutputDirectory directory;
    directory.path_ = path;
    const std::filesystem::path opened = path.empty() ? "." : path;
    const HANDLE handle = CreateFileW(opened.wstring().c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | (followLastLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        directory.error_ = lastError();
        return directory;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (!followLastLink && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
        directory.refusedLink_ = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        directory.error_ = SystemError{static_cast<int>(ERROR_DIRECTORY)};
        CloseHandle(handle);
        return directory;
    }
    try {
        directory.handle_ = std::make_shared<const OpenedDirectory>(handle);
    } catch (...) {
        CloseHandle(handle);
        throw;
    }
    return directory;
}

// What stands at `path`: a link (a reparse point) is told by what it names.
NameKind windows::kindAt(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return NameKind::Nothing;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (link) {
        const HANDLE named = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (named == INVALID_HANDLE_VALUE) return NameKind::RegularFile;  // names nothing
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = GetFileInformationByHandle(named, &information) != 0;
        const DWORD type = GetFileType(named);
        CloseHandle(named);
        if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameKind::LinkToDirectory;
        if (type == FILE_TYPE_CHAR) return NameKind::LinkToCharacterDevice;
        if (type == FILE_TYPE_PIPE) return NameKind::LinkToFifo;
        return NameKind::RegularFile;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameKind::Directory;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return NameKind::CharacterDevice;
    return NameKind::RegularFile;
}

NameKind kindOfName(const OutputDirectory& directory, const std::filesystem::path& name) {
    if (!directory.opened()) return NameKind::Nothing;
    return windows::kindAt(windows::pathIn(directory, name));
}

SystemError removeName(const OutputDirectory& directory, const std::filesystem::path& name) {
    if (!directory.opened()) return directory.error();
    return DeleteFileW(windows::pathIn(directory, name).c_str()) ? SystemError{} : lastError();
}

std::vector<std::filesystem::path> removeStaleTemporaries(const OutputDirectory& directory) {
    std::vector<std::filesystem::path> removed;
    if (!directory.opened()) return removed;
    const std::wstring pattern = windows::pathIn(directory, L"*");
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return removed;
    std::vector<std::wstring> candidates;
    try {
        do {
            constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
            if ((found.dwFileAttributes & kNotPlain) == 0 && shared::isTemporaryName(std::wstring_view(found.cFileName)))
                candidates.emplace_back(found.cFileName);
        } while (FindNextFileW(search, &found));
    } catch (...) {
        FindClose(search);
        throw;
    }
    FindClose(search);
    std::sort(candidates.begin(), candidates.end());  // told in name order
    for (const std::wstring& name : candidates) {
        const std::wstring path = windows::pathIn(directory, name);
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        // Its lock taken: no run holds it. Removed through this handle, so
        // that it is this file that goes; a read-only one is made writable
        // first (it had the attribute of the file it was to replace).
        if (windows::lockTemporary(reinterpret_cast<std::intptr_t>(file))) {
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            if (SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
                removed.emplace_back(name);
        }
        CloseHandle(file);
    }
    return removed;
}

}  // namespace platform
