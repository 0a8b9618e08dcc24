#include "platform/system_error.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/shared/system_error_of.h"
#include "wide_text.h"

namespace platform {

namespace {

// The texts live in fixed storage (no allocation: memory may be what ran
// out), taken in turn, so that a text stays valid while the next few calls,
// on any thread, are made. A thread-local buffer would be allocated on the
// first call of each thread with this compiler.
constexpr std::size_t kTexts = 16;
constexpr std::size_t kTextRoom = 512;
char texts[kTexts][kTextRoom];
wchar_t wideTexts[kTexts][kTextRoom];
std::atomic<unsigned> nextText{0};

}  // namespace

// The code is a Windows error code (GetLastError). The system's message,
// in UTF-8, without the line break and the full stop it ends with, so that
// it reads as a reason within a line, as on POSIX.
const char* describe(SystemError error) {
    const unsigned which = nextText.fetch_add(1) % kTexts;
    char* const text = texts[which];
    wchar_t* const wide = wideTexts[which];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(error.code), 0, wide, kTextRoom, nullptr);
    while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L' ' ||
                          wide[length - 1] == L'.'))
        --length;
    if (length == 0) {
        std::snprintf(text, kTextRoom, "Unknown error %d", error.code);
        return text;
    }
    windows::narrowInto(wide, length, text, kTextRoom);
    return text;
}

bool isNoSuchFile(SystemError error) {
    return error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND ||
           error.code == ERROR_INVALID_DRIVE;
}

SystemError systemErrorOf(const std::error_code& error) {
    if (error.category() == std::system_category()) return SystemError{error.value()};
    // An errno of the C runtime: the Windows code of that meaning.
    switch (static_cast<std::errc>(error.value())) {
    case std::errc::no_such_file_or_directory: return SystemError{ERROR_FILE_NOT_FOUND};
    case std::errc::not_a_directory: return SystemError{ERROR_PATH_NOT_FOUND};
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted: return SystemError{ERROR_ACCESS_DENIED};
    case std::errc::file_exists: return SystemError{ERROR_ALREADY_EXISTS};
    case std::errc::no_space_on_device: return SystemError{ERROR_DISK_FULL};
    case std::errc::too_many_files_open: return SystemError{ERROR_TOO_MANY_OPEN_FILES};
    case std::errc::read_only_file_system: return SystemError{ERROR_WRITE_PROTECT};
    case std::errc::directory_not_empty: return SystemError{ERROR_DIR_NOT_EMPTY};
    case std::errc::filename_too_long: return SystemError{ERROR_FILENAME_EXCED_RANGE};
    case std::errc::not_enough_memory: return SystemError{ERROR_NOT_ENOUGH_MEMORY};
    case std::errc::invalid_argument: return SystemError{ERROR_INVALID_PARAMETER};
    default: return SystemError{ERROR_GEN_FAILURE};
    }
}

bool nameIsTaken(SystemError error) { return error.code == ERROR_ALREADY_EXISTS || error.code == ERROR_FILE_EXISTS; }

bool isOutOfDescriptors(SystemError error) { return error.code == ERROR_TOO_MANY_OPEN_FILES; }

bool isDiskFull(SystemError error) {
    constexpr int kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, which not every SDK's headers define
    return error.code == ERROR_HANDLE_DISK_FULL || error.code == ERROR_DISK_FULL || error.code == kDiskQuotaExceeded;
}

bool isRefused(SystemError error) { return error.code == ERROR_ACCESS_DENIED || error.code == ERROR_WRITE_PROTECT; }

}  // namespace platform
