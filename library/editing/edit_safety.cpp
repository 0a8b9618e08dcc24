/*
 * Guards the files an edit is about to replace: it tells read-only targets, makes missing folders
 * and keeps old content in backups. Folders and backups are recorded as they are made, so a later
 * failure can undo them. makeFoldersFor and makeBackups undo their own work when they fail; after
 * they succeed, their records let a caller do so with removeFolders and takeBackBackups.
 */
#include "edit_safety.h"

#include <cstdio>

#include "opened_container.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "safe_file_writer.h"

namespace fs = std::filesystem;

// Gives no problem when no regular file stands at the target. A file of mode 0444 whose owner may
// not write gives "read-only (mode 0444)".
std::optional<std::string> readOnlyProblem(const fs::path& target) {
    const std::optional<unsigned> mode = platform::regularFileMode(target);
    if (!mode || platform::ownerMayWrite(*mode)) return std::nullopt;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", *mode);
    return std::string("read-only (mode ") + octal + ")";
}

bool makeFoldersFor(const std::vector<PlannedFile>& files, MadeFolders& folders, Reporter& report) {
    for (const PlannedFile& file : files) {
        // The missing folders of the path, outermost first.
        std::vector<fs::path> missing;
        // Climbs until something exists or a relative path runs out. For a/b/c.txt with neither
        // folder there, a/b is found first and a is put before it, giving a, a/b.
        for (fs::path folder = file.target.parent_path(); !folder.empty() && !platform::somethingAt(folder);
             folder = folder.parent_path())
            missing.insert(missing.begin(), folder);
        if (missing.empty()) continue;
        const platform::PathFailure error = platform::createDirectories(file.target.parent_path());
        if (error) {
            report.failed(platform::textOfPath(file.target.parent_path()),
                          "cannot create the directory: " + error.words + "; nothing written");
            // The failed call may have made some of these folders, so they are recorded before the
            // removal, which also takes back those made for earlier files.
            folders.made.insert(folders.made.end(), missing.begin(), missing.end());
            removeFolders(folders);
            return false;
        }
        // A later file in the same folder finds it present and does not record it twice.
        folders.made.insert(folders.made.end(), missing.begin(), missing.end());
    }
    return true;
}

void removeFolders(const MadeFolders& folders) {
    // Runs from the last made to the first, because an outer folder is not empty until its inner
    // ones are gone.
    for (auto folder = folders.made.rbegin(); folder != folders.made.rend(); ++folder)
        platform::removeIfEmptyFolder(*folder);
}

bool makeBackups(std::vector<PlannedFile>& files, const std::string& suffix, std::vector<Backup>& backups,
                 Reporter& report) {
    for (PlannedFile& file : files) {
        // A target that does not exist yet has no old content to keep, so its report names no
        // backup.
        if (!platform::regularFileMode(file.target)) continue;
        Backup backup;
        backup.path = platform::pathFromText(file.report.path + suffix);
        // Every failure takes back the backups already made for earlier files too, so the caller
        // has nothing to undo after false.
        const auto fail = [&](const std::string& reason) {
            report.failed(platform::textOfPath(backup.path),
                          "cannot keep the old content: " + reason + "; nothing written");
            takeBackBackups(backups, report);
            return false;
        };
        Result<InputFile> old = readWholeFile(platform::textOfPath(file.target));
        if (!old) return fail(old.reason());
        if (platform::somethingAt(backup.path)) {
            // An older backup at this path is about to be overwritten, so its content is held in
            // memory for takeBackBackups.
            Result<InputFile> previous = readWholeFile(platform::textOfPath(backup.path));
            if (!previous) return fail(previous.reason());
            backup.existed = true;
            backup.previous.assign(previous->bytes.begin(), previous->bytes.end());
        }
        WriteOptions options;
        options.overwrite = true;
        options.durable = true;
        const WriteOutcome outcome = writeFileSafely(backup.path, ByteView(old->bytes), options);
        // If the new file never took its place, this backup must stay out of the list: undoing it
        // would remove or rewrite a path that was not changed.
        if (!outcome.inPlace) return fail(outcome.reason);
        // Recorded before the next check, so that a write that failed after the file was in place
        // is undone as well.
        backups.push_back(backup);
        if (!outcome.written) return fail(outcome.reason);
        platform::copyModeAndTime(file.target, backup.path);
        file.report.backup = platform::textOfPath(backup.path);
    }
    return true;
}

// Removes a backup that is new and puts the earlier content back where one existed. A failure is
// reported and the loop goes on, so one bad path does not keep the others from being undone.
void takeBackBackups(const std::vector<Backup>& backups, Reporter& report) {
    for (const Backup& backup : backups) {
        if (!backup.existed) {
            const platform::PathFailure error = platform::removePath(backup.path);
            if (error) report.failed(platform::textOfPath(backup.path), "cannot be removed again: " + error.words);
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
