// The output directory opened once and held, and what stands at a name in it.
#include "output_directory.h"

#include "platform/shared/os.h"

namespace platform {

// Opens the directory once and hands its handle to a shared OpenedDirectory, which closes it when
// the last copy goes. A refusal by the system is not thrown but returned, as an object with
// `error_` set and no handle.
OutputDirectory OutputDirectory::open(const std::filesystem::path& path, bool followLastLink) {
    OutputDirectory directory;
    directory.path_ = path;
    // `path_` stays empty as given; pathIn makes the same "." of it when it builds names.
    const std::filesystem::path opened = path.empty() ? "." : path;
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE handle =
        CreateFileW(opened.wstring().c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | (followLastLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        directory.error_ = os::lastError();
        return directory;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    // A junction opened as itself carries both the directory and the reparse bit, so the directory
    // test alone would let it through when links are not to be followed.
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (!followLastLink && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
        directory.refusedLink_ = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        directory.error_ = SystemError{static_cast<int>(ERROR_DIRECTORY)};
        CloseHandle(handle);
        return directory;
    }
    // Until make_shared succeeds nothing owns the handle, so it is closed here if the allocation
    // throws.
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
        // Without FILE_FLAG_OPEN_REPARSE_POINT the handle is that of the link's target,
        // directories included.
        const HANDLE named =
            CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (named == INVALID_HANDLE_VALUE) return NameKind::RegularFile;  // names nothing
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = GetFileInformationByHandle(named, &information) != 0;
        const DWORD type = GetFileType(named);
        CloseHandle(named);
        // Asked before the type, since GetFileType reports a directory as FILE_TYPE_DISK, just
        // like a plain file.
        if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameKind::LinkToDirectory;
        if (type == FILE_TYPE_CHAR) return NameKind::LinkToCharacterDevice;
        if (type == FILE_TYPE_PIPE) return NameKind::LinkToFifo;
        return NameKind::RegularFile;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameKind::Directory;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return NameKind::CharacterDevice;
    return NameKind::RegularFile;
}

}  // namespace platform
