#include "platform/directory_listing.h"

#include <windows.h>

#include <algorithm>

#include "wide_text.h"

namespace platform {

// A reparse point (a symbolic link, a junction, a mount point) is a link
// here, as a symbolic link is on POSIX: not followed, not listed. So is a
// device: a directory holds none, but its name is refused the same way.
DirectoryListing listRegularFiles(const std::string& directory) {
    DirectoryListing listing;
    std::wstring pattern = windows::widened(directory.empty() ? "." : directory);
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // An empty directory has "." at least; a drive's root may have
        // nothing at all to list.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) listing.error.code = static_cast<int>(error);
        return listing;
    }
    do {
        const DWORD kind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
        if ((found.dwFileAttributes & kind) == 0) listing.regularFiles.push_back(windows::narrowed(found.cFileName));
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) listing.error.code = static_cast<int>(error);
    FindClose(search);
    std::sort(listing.regularFiles.begin(), listing.regularFiles.end());
    return listing;
}

}  // namespace platform
