#include "rebuild_run.h"

#include "container_state.h"
#include "edit_safety.h"
#include "file_lookup.h"
#include "names.h"
#include "platform/directory_listing.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

std::optional<std::vector<std::string>> filesIn(const std::string& directory, Reporter& report) {
    std::optional<platform::DirectoryListing> listing = readDirectory(directory, report);
    if (!listing) return std::nullopt;
    return std::move(listing->regularFiles);
}

const char* const kPairsTakeNoOption =
    "; a NAME=FILE pair is given without an option (--update FILE adds or replaces by the file's name)";

bool looksLikePair(const std::string& value) {
    return value.find('=') != std::string::npos && !platform::existsFollowingLinks(platform::pathFromText(value));
}

bool addFile(Blueprint& blueprint, const std::string& path, Reporter& report, platform::Opening opening) {
    if (blueprint.namesOnly) {
        blueprint.entries.push_back(entryFromData(platform::fileNameInPath(path), {}));
        return true;
    }
    Result<NewEntry> entry = entryFromFile(platform::fileNameInPath(path), path, opening);
    if (!entry) {
        report.unusable(path, entry.reason());
        return false;
    }
    blueprint.entries.push_back(std::move(*entry));
    return true;
}

std::filesystem::path fileBehindLinks(const std::string& container) {
    const std::filesystem::path given = platform::pathFromText(container);
    if (platform::standingAt(given) != platform::Standing::SymbolicLink) return given;
    return platform::resolvedPath(given).value_or(given);
}

std::optional<PlannedFile> planned(const std::string& path, const std::filesystem::path& target, bool overwrite,
                                   const Blueprint& blueprint, Reporter& report) {
    Result<std::vector<std::uint8_t>> bytes =
        buildContainer(blueprint.format, blueprint.entries, blueprint.write, path, report.events());
    if (!bytes) {
        report.unusable(path, bytes.reason() + "; nothing written");
        return std::nullopt;
    }
    PlannedFile file;
    file.target = target;
    file.overwrite = overwrite;
    file.bytes = std::move(*bytes);
    file.report.path = path;
    file.report.format = restool::publicFormat(blueprint.format);
    file.report.entries = blueprint.entries.size();
    return file;
}

int writeAll(std::vector<PlannedFile>& files, const WriteChoices& choices, Reporter& report, RunRecord& record) {
    MadeFolders folders;
    if (choices.makeFolders && !makeFoldersFor(files, folders, report)) return report.status();
    std::vector<Backup> backups;
    if (!choices.backupSuffix.empty() && !makeBackups(files, choices.backupSuffix, backups, report)) {
        removeFolders(folders);
        return report.status();
    }
    record.written = writePlannedFiles(files, report, choices.setIndex);
    if (record.written.empty()) {
        // Nothing is in place: the originals stand, the copies are not needed.
        takeBackBackups(backups, report);
        removeFolders(folders);
    }
    return report.status();
}
