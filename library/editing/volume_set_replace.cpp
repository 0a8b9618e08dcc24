/*
 * Extends a list of targets with the resource files an index lists, then pairs files on disk with
 * entries and replaces them. addListedFiles runs first when an index is used, since
 * replaceFromDirectory looks only at targets already in the list. Matching and replacing are
 * separate passes: matchFolder collects pairs of positions, first for files directly in the
 * directory and then for each listed file's own folder, and replaceEntry runs once all of them are
 * collected. A false return from either pass ends the run with the problem reported.
 */
#include "volume_set_replace.h"

#include <map>
#include <set>
#include <variant>

#include "container_walk.h"
#include "file_lookup.h"
#include "names.h"
#include "opened_container.h"

namespace {

// One planned replacement: `target` is a position in targets.all, `entry` one in that target's
// blueprint, and `path` the file that supplies the new bytes. The positions hold only while
// neither list is reordered.
struct Match {
    std::size_t target;
    std::size_t entry;
    std::string path;
};

// Matches the regular files `files` of `directory` to the entries of the
// targets `among`: each entry takes the one file of its name in any letter
// case. Files that match nothing are noted.
bool matchFolder(const Targets& targets, const std::vector<std::size_t>& among, const std::string& directory,
                 const std::vector<std::string>& files, std::vector<Match>& matches, Reporter& report,
                 std::vector<std::string>& unused) {
    // Keyed by the name as it is on disk, not as the entry spells it, so the pass over `files`
    // below can look names up exactly.
    std::map<std::string, std::vector<std::size_t>> holders;  // file name: the targets it matched in
    for (const std::size_t i : among) {
        const std::vector<NewEntry>& entries = targets.all[i].blueprint.entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const std::vector<std::string> same = namesInAnyCase(files, entries[e].name);
            if (same.empty()) continue;
            if (same.size() > 1) {
                report.unusable(directory, "'" + same[0] + "' and '" + same[1] + "' both match entry '" +
                                               entries[e].name + "'; nothing written");
                return false;
            }
            std::vector<std::size_t>& in = holders[same[0]];
            // Targets are visited one after another, so comparing with the last position is enough
            // to list each once. If target 2 has two entries that one file matches, both get a
            // Match but `in` holds just 2.
            if (in.empty() || in.back() != i) in.push_back(i);
            matches.push_back({i, e, joinedPath(directory, same[0])});
        }
    }
    // A name held by two targets is refused here. A call for a listed file's own folder passes a
    // single target, so this cannot stop it.
    for (const auto& [name, in] : holders) {
        if (in.size() < 2) continue;
        std::string which;
        std::string folders;
        // Joins the names as a sentence would: three holders give "A, B and C" in `which`, and
        // their folders are joined the same way with "or".
        for (std::size_t k = 0; k < in.size(); ++k) {
            const Target& target = targets.all[in[k]];
            const std::string separator = k == 0 ? "" : k + 1 == in.size() ? " and " : ", ";
            which += separator + target.path;
            folders += (k == 0               ? ""
                        : k + 1 == in.size() ? " or "
                                             : ", ") +
                       joinedPath(directory, target.listedAs) + "/";
        }
        report.unusable(joinedPath(directory, name), "an entry of this name is in " + which + "; put the file in " +
                                                         folders + " to say which; nothing written");
        return false;
    }
    for (const std::string& name : files) {
        if (holders.count(name) != 0) continue;
        unused.push_back(joinedPath(directory, name));
        report.note(unused.back(), "matches no entry, not used");
    }
    return true;
}

}  // namespace

// The index must already be the first target. Resource files are appended after it, in the order
// it lists them.
bool addListedFiles(Targets& targets, const std::string& indexPath, Reporter& report) {
    std::set<std::string> seen;
    // A copy, since targets.all grows inside the loop and a reference into its first element would
    // rely on that element staying where it is.
    const std::vector<NewEntry> listed = targets.all.front().blueprint.entries;
    // The folder is listed once and the listing reused for each name.
    const platform::DirectoryListing beside = filesBesideIndex(indexPath);
    for (const NewEntry& name : listed) {
        if (!isPlainFileName(name.name)) {
            report.unusable(indexPath, "lists '" + name.name + "', which is not a plain file name");
            return false;
        }
        // Names that differ only in letter case count as one: after ONE.RES, a listed one.res is
        // skipped, so a file does not become two targets.
        if (!seen.insert(foldNameCase(name.name)).second) continue;
        const ListedFileLookup found = findListedFile(indexPath, name.name, beside);
        if (!found.ambiguity.empty()) {
            report.unusable(indexPath, found.ambiguity + "; nothing written");
            return false;
        }
        const std::string& path = found.path;
        Result<OpenedFile> opened =
            openContainer(path, ContainerFormat::Resource, report.events(),
                          found.listed ? platform::Opening::RegularFileOnly : platform::Opening::AsNamed);
        if (!opened) {
            report.unusable(path, opened.reason());
            return false;
        }
        // std::get throws if the variant holds another type, so this relies on opening as a
        // Resource to give an OpenedContainer.
        Result<Blueprint> started = blueprintOf(std::get<OpenedContainer>(*opened));
        if (!started) {
            report.unusable(path, started.reason());
            return false;
        }
        Target target;
        target.path = path;
        target.blueprint = std::move(*started);
        // Keeps the index's spelling, which replaceFromDirectory compares with folder names and
        // matchFolder puts in its advice.
        target.listedAs = name.name;
        targets.all.push_back(std::move(target));
    }
    return true;
}

bool replaceFromDirectory(Targets& targets, const std::string& directory, Reporter& report,
                          std::vector<std::string>& unused) {
    const std::optional<platform::DirectoryListing> listing = readDirectory(directory, report);
    if (!listing) return false;
    std::vector<std::size_t> entryTargets;
    for (std::size_t i = 0; i < targets.all.size(); ++i)
        if (targets.holdsEntries(i)) entryTargets.push_back(i);
    std::vector<Match> matches;
    // Files directly in the directory are tried against all targets that hold entries, with or
    // without an index.
    if (!matchFolder(targets, entryTargets, directory, listing->regularFiles, matches, report, unused)) return false;
    if (targets.index) {
        // A folder of a listed file's name, in any letter case, holds that
        // file's entries.
        std::vector<std::string> folders = listing->directories;
        for (const std::size_t i : entryTargets) {
            const std::vector<std::string> same = namesInAnyCase(folders, targets.all[i].listedAs);
            if (same.empty()) continue;
            if (same.size() > 1) {
                report.unusable(directory, "'" + same[0] + "' and '" + same[1] + "' both are the folder of " +
                                               targets.all[i].listedAs + "; nothing written");
                return false;
            }
            // A folder that is taken leaves the list, so what remains after the loop is exactly
            // the folders no listed file claimed.
            std::erase(folders, same[0]);
            const std::string folder = joinedPath(directory, same[0]);
            const std::optional<platform::DirectoryListing> inside = readDirectory(folder, report);
            if (!inside) return false;
            // Only target `i` is offered, so a name that other listed files hold as well is no
            // conflict inside this folder.
            if (!matchFolder(targets, {i}, folder, inside->regularFiles, matches, report, unused)) return false;
        }
        for (const std::string& folder : folders) {
            unused.push_back(joinedPath(directory, folder));
            report.note(unused.back(), "matches no resource file the index lists, not used");
        }
    }
    // Every match is known good before any file is read.
    for (const Match& match : matches)
        if (!replaceEntry(targets.all[match.target], match.entry, match.path, report,
                          platform::Opening::RegularFileOnly))
            return false;
    return true;
}
