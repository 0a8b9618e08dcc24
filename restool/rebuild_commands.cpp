// `create` and `replace`: new containers built from files (and, for
// replace, from the entries of existing ones, whose stored bytes are
// copied as they stand), read back, then moved into place. Nothing is
// written unless every new file is right, and what is written is on the
// disk before it takes its name. A replace through a volume index rebuilds
// only the resource files it lists that hold an entry it changes.

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <variant>

#include "commands.h"
#include "container_building.h"
#include "container_walk.h"
#include "entry_decoding.h"
#include "file_lookup.h"
#include "format_detection.h"
#include "messages.h"
#include "names.h"
#include "opened_container.h"
#include "output_files.h"
#include "platform/directory_listing.h"
#include "platform/path_text.h"
#include "standard_output.h"
#include "volume_set_building.h"
#include "write_report.h"

namespace {

// What a run wrote, and the files of --from-dir it did not use.
struct RunRecord {
    bool tellEach = true;  // a line per file written
    std::vector<WrittenFile> written;
    std::vector<std::string> unused;
};

// With --json, the document of what was written (without it, a line per
// file is told once all are in place, unless -q).
void tellJson(const RunRecord& record, int status) {
    writeStandardOutput(writeReportJson(record.written, record.unused, status)
                            .dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
                        "\n");
}

// The regular files of `directory`, by name; none, reported, when it
// cannot be read.
std::optional<std::vector<std::string>> filesIn(const std::string& directory, Reporter& report) {
    std::optional<platform::DirectoryListing> listing = readDirectory(directory, report);
    if (!listing) return std::nullopt;
    return std::move(listing->regularFiles);
}

// A value of --add or --remove that holds '=' and names no file or entry
// was most likely meant as NAME=FILE, which takes no option.
const char* const kPairsTakeNoOption =
    "; a NAME=FILE pair is given without an option (--update FILE adds or replaces by the file's name)";

bool looksLikePair(const std::string& value) {
    std::error_code error;
    return value.find('=') != std::string::npos && !std::filesystem::exists(platform::pathFromText(value), error);
}

// Appends the entry that the file at `path` gives, named after its file
// name (all after the last '/'); false, with the problem reported, when its
// bytes cannot be had.
bool addFile(Blueprint& blueprint, const std::string& path, Reporter& report,
             platform::Opening opening = platform::Opening::AsNamed) {
    if (blueprint.namesOnly) {
        blueprint.entries.push_back(entryFromData(localFileNameOf(path), {}));
        return true;
    }
    Result<NewEntry> entry = entryFromFile(localFileNameOf(path), path, opening);
    if (!entry) {
        report.unusable(path, entry.reason());
        return false;
    }
    blueprint.entries.push_back(std::move(*entry));
    return true;
}

// The file a replace in place writes: the one a symbolic link names (the
// link stays, and points at the new content), the container itself
// otherwise.
std::filesystem::path fileBehindLinks(const std::string& container) {
    std::error_code error;
    const std::filesystem::path given = platform::pathFromText(container);
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(given, error))) return given;
    const std::filesystem::path resolved = std::filesystem::canonical(given, error);
    return error ? given : resolved;
}

// The new file of `blueprint`, built and read back; none, reported, when it
// cannot be made.
std::optional<PlannedFile> planned(const std::string& path, const std::filesystem::path& target, bool overwrite,
                                   const Blueprint& blueprint, Reporter& report) {
    Result<std::vector<std::uint8_t>> bytes =
        buildContainer(blueprint.format, blueprint.entries, blueprint.write, path);
    if (!bytes) {
        report.unusable(path, bytes.reason() + "; nothing written");
        return std::nullopt;
    }
    PlannedFile file;
    file.target = target;
    file.overwrite = overwrite;
    file.bytes = std::move(*bytes);
    file.report.path = path;
    file.report.format = blueprint.format;
    file.report.entries = blueprint.entries.size();
    return file;
}

int writeAll(std::vector<PlannedFile>& files, Reporter& report, RunRecord& record) {
    record.written = writePlannedFiles(files, record.tellEach, report);
    return report.status();
}

int createVolumeSet(const CreateOptions& options, const std::optional<LayoutModel>& like, Reporter& report,
                    RunRecord& record) {
    VolumeSetRequest request;
    request.index = options.output;
    request.directory = options.fromDirectory;
    request.like = like;
    request.likePath = options.like;
    request.entrySize = options.entrySize;
    request.storeOnly = options.storeOnly;
    request.jobs = options.jobs;
    request.force = options.force;
    std::optional<std::vector<PlannedFile>> files = planVolumeSet(request, report, record.unused);
    if (!files) return report.status();
    return writeAll(*files, report, record);
}

int createContainer(const CreateOptions& options, Reporter& report, RunRecord& record) {
    std::optional<LayoutModel> like;
    if (!options.like.empty()) {
        Result<OpenedFile> original = openContainer(options.like, std::nullopt);
        if (!original) {
            report.unusable(options.like, original.reason());
            return report.status();
        }
        like = layoutOf(*original);
    }
    const Result<ContainerFormat> chosen = options.format ? *options.format
                                           : like         ? like->format
                                                          : formatForNewContainer(options.output, options.force);
    if (!chosen) {
        report.unusable(options.output, chosen.reason());
        return report.status();
    }
    const ContainerFormat format = *chosen;
    Blueprint blueprint = emptyBlueprint(format);
    blueprint.write.storeOnly = options.storeOnly;
    if (options.entrySize && !blueprint.namesOnly) {
        report.unusable(options.output, "--entry-size applies to a volume index only");
        return report.status();
    }
    if (blueprint.namesOnly && !options.fromDirectory.empty()) return createVolumeSet(options, like, report, record);
    std::vector<std::string> paths = options.files;
    const std::size_t firstFromFolder = paths.size();  // the folder's files, opened as found there
    if (!options.fromDirectory.empty()) {
        const std::optional<std::vector<std::string>> found = filesIn(options.fromDirectory, report);
        if (!found) return report.status();
        for (const std::string& name : *found) paths.push_back(joinedPath(options.fromDirectory, name));
    }
    if (paths.empty()) {
        report.unusable(options.output, "no files to put in (name them, or give --from-dir DIR); nothing written");
        return report.status();
    }
    blueprint.write.jobs = packingThreads(options.jobs, paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const platform::Opening opening =
            i >= firstFromFolder ? platform::Opening::RegularFileOnly : platform::Opening::AsNamed;
        if (!addFile(blueprint, paths[i], report, opening)) return report.status();
    }
    if (like) arrangeLike(blueprint.entries, *like);
    if (blueprint.namesOnly)
        blueprint.write.entrySize = options.entrySize.value_or(like && like->entrySize ? *like->entrySize : 8);
    std::optional<PlannedFile> file = planned(options.output, platform::pathFromText(options.output), options.force, blueprint, report);
    if (!file) return report.status();
    std::vector<PlannedFile> files{std::move(*file)};
    return writeAll(files, report, record);
}

// One container a replace may rebuild, with what changed in it so far.
struct Target {
    std::string path;
    Blueprint blueprint;
    std::string listedAs;  // a resource file reached through a volume index: the name it lists
    std::set<std::string> replaced;  // names, as the container holds them
    std::vector<std::string> added;
    std::vector<std::string> removed;
    bool touched = false;

    std::optional<std::size_t> entryNamed(const std::string& name) const {
        const std::string folded = foldNameCase(name);
        for (std::size_t i = 0; i < blueprint.entries.size(); ++i)
            if (foldNameCase(blueprint.entries[i].name) == folded) return i;
        return std::nullopt;
    }
};

// The containers of a replace: one alone, or a volume index and the
// resource files it lists. Entries are looked for in the entry targets;
// new ones go to `addTarget`.
struct Targets {
    std::vector<Target> all;
    std::optional<std::size_t> index;  // the volume index, when entries go through it
    std::size_t addTarget = 0;
    std::string container;  // as named on the command line, for messages

    bool holdsEntries(std::size_t i) const { return !index || i != *index; }
};

bool replaceEntry(Target& target, std::size_t at, const std::string& path, Reporter& report,
                  platform::Opening opening = platform::Opening::AsNamed) {
    Result<NewEntry> entry = entryFromFile(target.blueprint.entries[at].name, path, opening);
    if (!entry) {
        report.unusable(path, entry.reason());
        return false;
    }
    target.blueprint.entries[at] = std::move(*entry);
    target.replaced.insert(target.blueprint.entries[at].name);
    target.touched = true;
    return true;
}

// Replaces `name` in every entry target that holds it; false when one
// could not be read. `holders` counts them.
bool replaceEverywhere(Targets& targets, const std::string& name, const std::string& path, std::size_t& holders,
                       Reporter& report) {
    holders = 0;
    for (std::size_t i = 0; i < targets.all.size(); ++i) {
        if (!targets.holdsEntries(i)) continue;
        const std::optional<std::size_t> at = targets.all[i].entryNamed(name);
        if (!at) continue;
        ++holders;
        if (!replaceEntry(targets.all[i], *at, path, report)) return false;
    }
    return true;
}

// True when the kept entry `entry` decodes to exactly the bytes of the
// file at `path`: the entry stays as it is, stored bytes and all.
bool holdsTheFile(const NewEntry& entry, const std::string& path) {
    if (!entry.kept || entry.bytes.size() > 0xFFFFFFFF) return false;
    Result<InputFile> input = readWholeFile(path, kLargestEntryData, platform::Opening::RegularFileOnly);
    if (!input || input->bytes.size() != entry.kept->size) return false;
    ContainerEntry stored;
    stored.size = entry.kept->size;
    stored.storedSize = static_cast<std::uint32_t>(entry.bytes.size());
    stored.method = entry.kept->method;
    const DecodedEntry decoded = decodeEntry(entry.bytes, stored);
    return decoded.result == EntryResult::Ok && std::ranges::equal(decoded.bytes, input->bytes);
}

// Every file of --from-dir replaces the entries of its name in any letter
// case, unless it holds the entry's bytes already (a file extracted and
// left as it was changes nothing); two files of one name in different
// cases are refused, files that match nothing are noted.
bool replaceFromDirectory(Targets& targets, const std::string& directory, Reporter& report,
                          std::vector<std::string>& unused) {
    const std::optional<std::vector<std::string>> files = filesIn(directory, report);
    if (!files) return false;
    std::set<std::string> used;
    struct Match {
        std::size_t target;
        std::size_t entry;
        std::string path;
    };
    std::vector<Match> matches;
    for (std::size_t i = 0; i < targets.all.size(); ++i) {
        if (!targets.holdsEntries(i)) continue;
        const std::vector<NewEntry>& entries = targets.all[i].blueprint.entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const std::vector<std::string> same = namesInAnyCase(*files, entries[e].name);
            if (same.empty()) continue;
            if (same.size() > 1) {
                report.unusable(directory, "'" + same[0] + "' and '" + same[1] + "' both match entry '" +
                                               entries[e].name + "'; nothing written");
                return false;
            }
            used.insert(same[0]);
            const std::string path = joinedPath(directory, same[0]);
            if (!holdsTheFile(entries[e], path)) matches.push_back({i, e, path});
        }
    }
    for (const std::string& name : *files) {
        if (used.count(name) != 0) continue;
        unused.push_back(joinedPath(directory, name));
        report.note(unused.back(), "matches no entry, not used");
    }
    for (const Match& match : matches)
        if (!replaceEntry(targets.all[match.target], match.entry, match.path, report,
                          platform::Opening::RegularFileOnly))
            return false;
    return true;
}

// The changes of the command line, in this order: --from-dir, NAME=FILE,
// --update, --remove, --add. False, reported, when one cannot be made.
bool applyChanges(Targets& targets, const ReplaceOptions& options, Reporter& report, RunRecord& record) {
    if (!options.fromDirectory.empty() && !replaceFromDirectory(targets, options.fromDirectory, report, record.unused))
        return false;
    for (const std::string& replacement : options.replacements) {
        const std::size_t equals = replacement.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == replacement.size()) {
            report.unusable(replacement, "not of the form NAME=FILE");
            return false;
        }
        const std::string name = replacement.substr(0, equals);
        std::size_t holders = 0;
        if (!replaceEverywhere(targets, name, replacement.substr(equals + 1), holders, report)) return false;
        if (holders == 0) {
            report.unusable(targets.container, "no entry '" + name + "' to replace");
            return false;
        }
    }
    for (const std::string& path : options.updates) {
        std::size_t holders = 0;
        if (!replaceEverywhere(targets, localFileNameOf(path), path, holders, report)) return false;
        if (holders != 0) continue;
        if (targets.index && targets.addTarget == *targets.index) {
            report.unusable(targets.container, "no entry '" + localFileNameOf(path) +
                                                   "' in the resource files it lists; --into FILE names the one "
                                                   "to add it to");
            return false;
        }
        Target& into = targets.all[targets.addTarget];
        if (!addFile(into.blueprint, path, report)) return false;
        into.added.push_back(into.blueprint.entries.back().name);
        into.touched = true;
    }
    for (const std::string& name : options.removals) {
        // A name the index lists is taken from the index; any other from
        // every resource file that holds it.
        std::vector<std::size_t> holders;
        if (targets.index && targets.all[*targets.index].entryNamed(name)) {
            holders.push_back(*targets.index);
        } else {
            for (std::size_t i = 0; i < targets.all.size(); ++i)
                if (targets.holdsEntries(i) && targets.all[i].entryNamed(name)) holders.push_back(i);
        }
        if (holders.empty()) {
            report.unusable(targets.container,
                            "no entry '" + name + "' to remove" + (looksLikePair(name) ? kPairsTakeNoOption : ""));
            return false;
        }
        for (const std::size_t i : holders) {
            Target& target = targets.all[i];
            const std::size_t at = *target.entryNamed(name);
            target.removed.push_back(target.blueprint.entries[at].name);
            target.blueprint.entries.erase(target.blueprint.entries.begin() + static_cast<std::ptrdiff_t>(at));
            target.touched = true;
        }
    }
    for (const std::string& path : options.additions) {
        if (looksLikePair(path)) {
            report.unusable(path, std::string("--add takes a FILE") + kPairsTakeNoOption);
            return false;
        }
        Target& into = targets.all[targets.addTarget];
        if (!addFile(into.blueprint, path, report)) return false;
        into.added.push_back(into.blueprint.entries.back().name);
        into.touched = true;
    }
    return true;
}

// True when the changes asked of a volume index reach into the resource
// files it lists: anything but --add without --into and --remove of a
// name it lists, which change the list itself.
bool reachesListedFiles(const ReplaceOptions& options, const Target& index) {
    if (!options.replacements.empty() || !options.updates.empty() || !options.fromDirectory.empty() ||
        !options.into.empty())
        return true;
    for (const std::string& name : options.removals)
        if (!index.entryNamed(name)) return true;
    return false;
}

// Every resource file the index lists, once, found beside it in any
// letter case and read whole; false, reported, when one cannot be.
bool addListedFiles(Targets& targets, const std::string& indexPath, Reporter& report) {
    std::set<std::string> seen;
    const std::vector<NewEntry> listed = targets.all.front().blueprint.entries;
    const platform::DirectoryListing beside = filesBesideIndex(indexPath);
    for (const NewEntry& name : listed) {
        if (!isPlainFileName(name.name)) {
            report.unusable(indexPath, "lists '" + name.name + "', which is not a plain file name");
            return false;
        }
        if (!seen.insert(foldNameCase(name.name)).second) continue;
        const ListedFileLookup found = findListedFile(indexPath, name.name, beside);
        if (!found.ambiguity.empty()) {
            report.unusable(indexPath, found.ambiguity + "; nothing written");
            return false;
        }
        const std::string& path = found.path;
        Result<OpenedFile> opened = openContainer(
            path, ContainerFormat::Resource,
            found.listed ? platform::Opening::RegularFileOnly : platform::Opening::AsNamed);
        if (!opened) {
            report.unusable(path, opened.reason());
            return false;
        }
        Result<Blueprint> started = blueprintOf(std::get<OpenedContainer>(*opened));
        if (!started) {
            report.unusable(path, started.reason());
            return false;
        }
        Target target;
        target.path = path;
        target.blueprint = std::move(*started);
        target.listedAs = name.name;
        targets.all.push_back(std::move(target));
    }
    return true;
}

std::vector<std::string> inOrderOf(const Target& target) {
    std::vector<std::string> names;
    for (const NewEntry& entry : target.blueprint.entries)
        if (target.replaced.count(entry.name) != 0) names.push_back(entry.name);
    return names;
}

std::optional<PlannedFile> plannedTarget(const Target& target, const std::string& path,
                                         const std::filesystem::path& destination, bool overwrite, Reporter& report) {
    std::optional<PlannedFile> file = planned(path, destination, overwrite, target.blueprint, report);
    if (!file) return std::nullopt;
    file->report.replaced = inOrderOf(target);
    file->report.added = target.added;
    file->report.removed = target.removed;
    return file;
}

int replaceEntries(const ReplaceOptions& options, Reporter& report, RunRecord& record) {
    Result<OpenedFile> opened = openContainer(options.container, options.format);
    if (!opened) {
        report.unusable(options.container, opened.reason());
        return report.status();
    }
    const std::string output = options.output.empty() ? options.container : options.output;
    if (output == "-") {
        report.unusable(options.container, "a container read from standard input needs -o OUTPUT");
        return report.status();
    }
    // Every entry as it stands, in its order; then the changes.
    Result<Blueprint> started = std::visit([](const auto& file) { return blueprintOf(file); }, *opened);
    if (!started) {
        report.unusable(options.container, started.reason());
        return report.status();
    }
    Targets targets;
    targets.container = options.container;
    targets.all.push_back(Target{options.container, std::move(*started), {}, {}, {}, {}, false});
    const bool isIndex = targets.all.front().blueprint.namesOnly;
    if (!isIndex && !options.into.empty()) {
        report.unusable(options.container, "--into applies to a volume index only");
        return report.status();
    }
    const bool throughIndex = isIndex && reachesListedFiles(options, targets.all.front());
    if (throughIndex) {
        if (!options.output.empty()) {
            report.unusable(options.container, "-o writes one container; the resource files a volume index lists "
                                               "are rebuilt where they are");
            return report.status();
        }
        if (!addListedFiles(targets, options.container, report)) return report.status();
        targets.index = 0;
        if (!options.into.empty()) {
            bool found = false;
            for (std::size_t i = 1; i < targets.all.size() && !found; ++i) {
                if (foldNameCase(targets.all[i].listedAs) != foldNameCase(options.into)) continue;
                targets.addTarget = i;
                found = true;
            }
            if (!found) {
                report.unusable(options.container, "--into '" + options.into + "': not a resource file it lists");
                return report.status();
            }
        }
    }
    for (Target& target : targets.all) {
        target.blueprint.write.storeOnly = options.storeOnly;
        target.blueprint.write.jobs = packingThreads(options.jobs, target.blueprint.entries.size());
    }
    if (!applyChanges(targets, options, report, record)) return report.status();

    std::vector<PlannedFile> files;
    if (!throughIndex) {
        // Replacing the container itself is what the command is for;
        // another file that exists needs --force.
        // A folder that changed no entry leaves the container as it is (a
        // replace with no change asked for still rebuilds it).
        const bool inPlace = options.output.empty();
        if (!inPlace || targets.all.front().touched || options.fromDirectory.empty()) {
            std::optional<PlannedFile> file = plannedTarget(
                targets.all.front(), output, inPlace ? fileBehindLinks(output) : platform::pathFromText(output),
                inPlace || options.force, report);
            if (!file) return report.status();
            files.push_back(std::move(*file));
        }
    } else {
        // The resource files first, the index (when its list changed) last;
        // files with no change are not touched at all.
        for (std::size_t i = 1; i <= targets.all.size(); ++i) {
            const Target& target = targets.all[i % targets.all.size()];
            if (!target.touched) continue;
            std::optional<PlannedFile> file =
                plannedTarget(target, target.path, fileBehindLinks(target.path), true, report);
            if (!file) return report.status();
            files.push_back(std::move(*file));
        }
    }
    if (files.empty()) {
        report.note(options.container, "no entry changed; nothing written");
        return report.status();
    }
    return writeAll(files, report, record);
}

}  // namespace

// Memory that runs out anywhere on the way (reading, copying, packing,
// checking) leaves the outputs as they were.
int runCreate(const CreateOptions& options) {
    Reporter report;
    RunRecord record;
    record.tellEach = !options.quiet && !options.json;
    try {
        createContainer(options, report, record);
    } catch (const std::bad_alloc&) {
        report.unusable(options.output, "out of memory; nothing written");
    }
    if (options.json) tellJson(record, report.status());
    return report.status();
}

int runReplace(const ReplaceOptions& options) {
    Reporter report;
    RunRecord record;
    record.tellEach = !options.quiet && !options.json;
    try {
        replaceEntries(options, report, record);
    } catch (const std::bad_alloc&) {
        report.unusable(options.output.empty() ? options.container : options.output, "out of memory; nothing written");
    }
    if (options.json) tellJson(record, report.status());
    return report.status();
}
