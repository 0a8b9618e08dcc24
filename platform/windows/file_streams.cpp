#include "platform/file_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "wide_text.h"

namespace platform {

namespace {

// Opens `path` for writing as _wfopen would ("w": created or emptied; "a":
// created or kept, writes at the end), but without following a reparse
// point: the name itself is opened, and when it is a link or no file on a
// disk it is closed again and refused.
std::FILE* openForWriting(const std::wstring& path, const char* mode) {
    const bool append = mode[0] == 'a';
    const bool update = std::strchr(mode, '+') != nullptr;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | (update ? GENERIC_READ : 0) | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool plain = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (!plain || (!append && !SetEndOfFile(file))) {
        CloseHandle(file);
        errno = EACCES;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), (append ? _O_APPEND : 0) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* const stream = _fdopen(fd, mode);
    if (stream == nullptr) _close(fd);
    return stream;
}

}  // namespace

std::FILE* openStream(const std::string& path, const char* mode) {
    const std::wstring wide = windows::widened(path);
    if (mode[0] == 'w' || mode[0] == 'a') return openForWriting(wide, mode);
    return _wfopen(wide.c_str(), windows::widened(mode).c_str());
}

}  // namespace platform
