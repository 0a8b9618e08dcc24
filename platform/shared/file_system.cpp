// The file system by path, over the standard library's, alike on both
// sides; each failure turned into the system's own number.
#include "platform/file_system.h"

#include "platform/shared/system_error_of.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// A clear code gives the default PathFailure, so callers can pass on whatever their call left in
// `error`.
PathFailure failureOf(const std::error_code& error) {
    if (!error) return {};
    return {systemErrorOf(error), error.message()};
}

}  // namespace

// The link itself is looked at, not its target. The type decides rather than `failure`, which a
// missing name may set too; `failed` is written only for Unknown.
Standing standingAt(const fs::path& path, PathFailure& failed) {
    std::error_code failure;
    const fs::file_status status = fs::symlink_status(path, failure);
    switch (status.type()) {
    case fs::file_type::not_found: return Standing::Nothing;
    case fs::file_type::regular: return Standing::RegularFile;
    case fs::file_type::symlink: return Standing::SymbolicLink;
    case fs::file_type::directory: return Standing::Directory;
    case fs::file_type::none: failed = failureOf(failure); return Standing::Unknown;
    default: return Standing::Other;
    }
}

Standing standingAt(const fs::path& path) {
    PathFailure failure;
    return standingAt(path, failure);
}

// A dangling link counts as something. Unknown gives false, so false does not prove the name free.
bool somethingAt(const fs::path& path) {
    const Standing standing = standingAt(path);
    return standing != Standing::Nothing && standing != Standing::Unknown;
}

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A dangling link gives false here, though somethingAt says true of it.
bool existsFollowingLinks(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::optional<unsigned> regularFileMode(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    // The mask keeps the bits of 07777: a 0644 file, or a link to one, gives 0644.
    return static_cast<unsigned>(status.permissions() & fs::perms::mask);
}

// Tests the bit 0200: true for 0644, false for 0444.
bool ownerMayWrite(unsigned mode) { return (fs::perms(mode) & fs::perms::owner_write) != fs::perms::none; }

void copyModeAndTime(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const fs::file_status status = fs::status(from, error);
    fs::permissions(to, status.permissions(), error);
    fs::last_write_time(to, fs::last_write_time(from, error), error);
}

// Directories that exist already are no failure.
PathFailure createDirectories(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    return failureOf(error);
}

void removeIfEmptyFolder(const fs::path& directory) {
    std::error_code error;
    // fs::remove refuses a directory with entries, so one filled after the check stays.
    if (fs::is_empty(directory, error) && !error) fs::remove(directory, error);
}

// A name already gone is success; a link is removed itself, not its target.
PathFailure removePath(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    return failureOf(error);
}

// An existing file at `to` is replaced.
PathFailure renamePath(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return failureOf(error);
}

// Fails when `linked` exists already, unlike renamePath.
PathFailure hardLink(const fs::path& existing, const fs::path& linked) {
    std::error_code error;
    fs::create_hard_link(existing, linked, error);
    return failureOf(error);
}

// Links are not resolved, and the path need not exist.
std::optional<fs::path> absolutePath(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    return absolute;
}

// Every step must exist: links, `.` and `..` are resolved on the disk.
std::optional<fs::path> resolvedPath(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::nullopt;
    return resolved;
}

// Two hard links to one file are the same; a failed look-up gives false.
bool sameExistingFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

}  // namespace platform
