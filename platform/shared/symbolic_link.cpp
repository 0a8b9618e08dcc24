/*
 * Tells whether a path is itself a symbolic link, dangling or not; a failed look-up gives false.
 */
#include <filesystem>
#include <system_error>

#include "platform/file_streams.h"
#include "platform/path_text.h"

namespace platform {

bool symbolicLinkAt(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(pathFromText(path), error).type() == std::filesystem::file_type::symlink;
}

}  // namespace platform
