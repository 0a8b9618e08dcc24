#include "set_layout.h"

#include <set>

#include "container_walk.h"
#include "file_lookup.h"
#include "names.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

bool SetLayout::prepare(const OpenedVolumeIndex& index, NameSelection selection, Reporter& report) {
    const std::string& indexPath = index.input.path;
    const platform::DirectoryListing beside = filesBesideIndex(indexPath);
    std::set<std::string> seen;
    std::map<std::string, std::string> holders;  // folded entry name: the first listed file that holds it
    for (const ListedFile& listed : index.index.files) {
        if (!isPlainFileName(listed.name) || !seen.insert(foldNameCase(listed.name)).second) continue;
        const ListedFileLookup found = findListedFile(indexPath, listed.name, beside);
        if (!found.ambiguity.empty()) continue;  // told when the walk comes to it
        if (!flat_) {
            const std::string folder = joinedPath(directory_, listed.name);
            if (platform::sameExistingFile(platform::pathFromText(folder), platform::pathFromText(found.path))) {
                report.unusable(indexPath, "the folder for the entries of '" + listed.name + "' would be " +
                                               found.path + ", the resource file itself; give -d DIR (or --flat)");
                return false;
            }
            folders_[found.path] = folder;
            continue;
        }
        Result<OpenedFile> opened =
            openContainer(found.path, ContainerFormat::Resource, report.events(),
                          found.listed ? platform::Opening::RegularFileOnly : platform::Opening::AsNamed);
        if (!opened) continue;      // told when the walk comes to it
        std::set<std::string> own;  // a second entry of a name in one file is the walk's to tell
        for (const ContainerEntry& entry : std::get<OpenedContainer>(*opened).container.entries) {
            if (!isPlainFileName(entry.name) || !selection.selects(entry.name)) continue;
            const std::string folded = foldNameCase(entry.name);
            if (!own.insert(folded).second) continue;
            const auto [at, first] = holders.emplace(folded, found.path);
            if (first) continue;
            report.unusable(indexPath, "'" + entry.name + "' is in both " + at->second + " and " + found.path +
                                           "; --flat puts them in one folder (without it each listed file has a "
                                           "folder of its own); nothing written");
            return false;
        }
    }
    return true;
}

std::string SetLayout::directoryFor(const std::string& path) const {
    const auto folder = folders_.find(path);
    return folder == folders_.end() ? directory_ : folder->second;
}
