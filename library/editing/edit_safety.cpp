#include "edit_safety.h"

#include <cstdio>
#include <system_error>

#include "opened_container.h"
#include "platform/path_text.h"
#include "safe_file_writer.h"

namespace fs = std::filesystem;

std::optional<std::string> readOnlyProblem(const fs::path& target) {
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    const fs::perms mode = status.permissions();
    if ((mode & fs::perms::owner_write) != fs::perms::none) return std::nullopt;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & fs::perms::mask));
    return std::string("read-only (mode ") + octal + ")";
}

bool makeFoldersFor(const std::vector<PlannedFile>& files, MadeFolders& folders, Reporter& report) {
    for (const PlannedFile& file : files) {
        // The missing folders of the path, outermost first.
        std::vector<fs::path> missing;
        std::error_code error;
        for (fs::path folder = file.target.parent_path(); !folder.empty() && !fs::exists(fs::symlink_status(folder, error));
             folder = folder.parent_path())
            missing.insert(missing.begin(), folder);
        if (missing.empty()) continue;
        fs::create_directories(file.target.parent_path(), error);
        if (error) {
            report.failed(platform::textOfPath(file.target.parent_path()),
                          "cannot create the directory: " + error.message() + "; nothing written");
            folders.made.insert(folders.made.end(), missing.begin(), missing.end());
            removeFolders(folders);
            return false;
        }
        folders.made.insert(folders.made.end(), missing.begin(), missing.end());
    }
    return true;
}

void removeFolders(const MadeFolders& folders) {
    for (auto folder = folders.made.rbegin(); folder != folders.made.rend(); ++folder) {
        std::error_code error;
        if (fs::is_empty(*folder, error) && !error) fs::remove(*folder, error);
    }
}

bool makeBackups(std::vector<PlannedFile>& files, const std::string& suffix, std::vector<Backup>& backups,
                 Reporter& report) {
    for (PlannedFile& file : files) {
        std::error_code error;
        const fs::file_status status = fs::status(file.target, error);
        if (error || !fs::is_regular_file(status)) continue;
        Backup backup;
        backup.path = platform::pathFromText(file.report.path + suffix);
        const auto fail = [&](const std::string& reason) {
            report.failed(platform::textOfPath(backup.path), "cannot keep the old content: " + reason + "; nothing written");
            takeBackBackups(backups, report);
            return false;
        };
        Result<InputFile> old = readWholeFile(platform::textOfPath(file.target));
        if (!old) return fail(old.reason());
        if (fs::exists(fs::symlink_status(backup.path, error))) {
            Result<InputFile> previous = readWholeFile(platform::textOfPath(backup.path));
            if (!previous) return fail(previous.reason());
            backup.existed = true;
            backup.previous.assign(previous->bytes.begin(), previous->bytes.end());
        }
        WriteOptions options;
        options.overwrite = true;
        options.durable = true;
        const WriteOutcome outcome = writeFileSafely(backup.path, ByteView(old->bytes), options);
        if (!outcome.inPlace) return fail(outcome.reason);
        backups.push_back(backup);
        if (!outcome.written) return fail(outcome.reason);
        fs::permissions(backup.path, status.permissions(), error);
        fs::last_write_time(backup.path, fs::last_write_time(file.target, error), error);
        file.report.backup = platform::textOfPath(backup.path);
    }
    return true;
}

void takeBackBackups(const std::vector<Backup>& backups, Reporter& report) {
    for (const Backup& backup : backups) {
        std::error_code error;
        if (!backup.existed) {
            fs::remove(backup.path, error);
            if (error) report.failed(platform::textOfPath(backup.path), "cannot be removed again: " + error.message());
            continue;
        }
        WriteOptions options;
        options.overwrite = true;
        options.durable = true;
        options.keepAttributes = true;
        const WriteOutcome outcome = writeFileSafely(backup.path, backup.previous, options);
        if (!outcome.written)
            report.failed(platform::textOfPath(backup.path), "its old content cannot be put back: " + outcome.reason);
    }
}
