#include "replace_run.h"

#include <variant>

#include "container_state.h"
#include "edit_safety.h"
#include "entry_names.h"
#include "format_detection.h"
#include "names.h"
#include "opened_container.h"
#include "platform/path_text.h"
#include "replace_targets.h"
#include "volume_set_replace.h"

namespace {

// True when the changes asked of a volume index reach into the resource
// files it lists: anything but --add of resource files without --into and
// --remove of a name it lists, which change the list itself.
bool reachesListedFiles(const restool::ReplaceOptions& options, const Targets& targets) {
    if (!options.replacements.empty() || !options.updates.empty() || !options.fromDirectory.empty() ||
        !options.into.empty())
        return true;
    for (const std::string& name : options.removals)
        if (!targets.all.front().entryNamed(name)) return true;
    for (const bool listed : targets.listedAdditions)
        if (!listed) return true;
    return false;
}

// Through a volume index without --into: which files of --add the index
// lists (resource files), and which go into a listed file as entries.
// False, reported, when a file cannot be read.
bool sortAdditions(const restool::ReplaceOptions& options, Targets& targets, Reporter& report) {
    for (const std::string& path : options.additions) {
        if (looksLikePair(path)) {
            targets.listedAdditions.push_back(true);  // refused when the additions are made
            continue;
        }
        Result<InputFile> input = readWholeFile(path);
        if (!input) {
            report.unusable(path, input.reason());
            return false;
        }
        targets.listedAdditions.push_back(
            readContainerFile(path, ByteView(input->bytes), ContainerFormat::Resource).ok());
    }
    return true;
}

// The listed file that takes new entries: the one --into names, else,
// when entries are to be added, the set's only listed file.
bool chooseAddTarget(const restool::ReplaceOptions& options, Targets& targets, Reporter& report) {
    if (!options.into.empty()) {
        for (std::size_t i = 1; i < targets.all.size(); ++i) {
            if (foldNameCase(targets.all[i].listedAs) != foldNameCase(options.into)) continue;
            targets.addTarget = i;
            return true;
        }
        report.unusable(targets.container, "--into '" + options.into + "': not a resource file it lists");
        return false;
    }
    for (std::size_t k = 0; k < targets.listedAdditions.size(); ++k) {
        if (targets.listedAdditions[k] || looksLikePair(options.additions[k])) continue;
        if (targets.all.size() != 2) {
            report.unusable(options.additions[k],
                            "not a resource file, so the volume index cannot list it; "
                            "--into RESFILE names the listed file to add it to");
            return false;
        }
        targets.addTarget = 1;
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
    // A damaged entry kept as it stands is named, so that it is not
    // mistaken for one the run made.
    const std::vector<NewEntry>& entries = target.blueprint.entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (target.blueprint.format == ContainerFormat::Resource && entries[i].kept &&
            entries[i].kept->size < entries[i].bytes.size())
            report.note(path,
                        entryLabel(i, entries[i].name) + ": unpacked size smaller than stored size; kept as it stands");
    file->report.replaced = inOrderOf(target);
    file->report.added = target.added;
    file->report.removed = target.removed;
    return file;
}

// The files to write: the container itself or -o OUTPUT, or the touched
// resource files of a set and then the index when its list changed. None
// is written when nothing changed (except to -o OUTPUT, which is asked for).
bool planFiles(const Targets& targets, const restool::ReplaceOptions& options, std::vector<PlannedFile>& files,
               Reporter& report) {
    if (!targets.index) {
        const Target& target = targets.all.front();
        if (options.output.empty() && !target.touched) return true;
        const bool inPlace = options.output.empty();
        const std::string& output = inPlace ? options.container : options.output;
        std::optional<PlannedFile> file =
            plannedTarget(target, output, inPlace ? fileBehindLinks(output) : platform::pathFromText(output),
                          inPlace || options.force, report);
        if (!file) return false;
        files.push_back(std::move(*file));
        return true;
    }
    for (std::size_t i = 1; i <= targets.all.size(); ++i) {
        const Target& target = targets.all[i % targets.all.size()];
        if (!target.touched) continue;
        std::optional<PlannedFile> file =
            plannedTarget(target, target.path, fileBehindLinks(target.path), true, report);
        if (!file) return false;
        files.push_back(std::move(*file));
    }
    return true;
}

}  // namespace

int replaceEntries(const restool::ReplaceOptions& options, Reporter& report, RunRecord& record) {
    if (options.backup && options.backupSuffix.empty()) {
        report.unusable(options.container, "--suffix: a backup needs a suffix that is not empty");
        return report.status();
    }
    if (options.output == "-") {
        report.unusable(options.container, "-o -: a container is not written to standard output; give -o FILE");
        return report.status();
    }
    if (options.container == "-" && options.output.empty()) {
        report.unusable(options.container, "a container read from standard input needs -o OUTPUT");
        return report.status();
    }
    std::optional<ContainerFormat> format;
    if (options.format) format = restool::internalFormat(*options.format);
    Result<OpenedFile> opened = openContainer(options.container, format, report.events());
    if (!opened) {
        record.unreadable = true;
        report.unusable(options.container, opened.reason());
        return report.status();
    }
    // Every entry as it stands, in its order; then the changes.
    Result<Blueprint> started = std::visit([](const auto& file) { return blueprintOf(file); }, *opened);
    if (!started) {
        record.unreadable = true;
        report.unusable(options.container, started.reason());
        return report.status();
    }
    Targets targets;
    targets.container = options.container;
    targets.all.push_back(Target{options.container, std::move(*started), {}, {}, {}, {}, false});
    Target& first = targets.all.front();
    const bool isIndex = first.blueprint.namesOnly;
    if (!isIndex && !options.into.empty()) {
        report.unusable(options.container, "--into applies to a volume index only");
        return report.status();
    }
    if (!isIndex && options.pack) {
        report.unusable(options.container, "--pack applies to a volume index only");
        return report.status();
    }
    // The index stays as it was, plain or packed, unless asked.
    first.blueprint.write.storeOnly = options.storeOnly || (first.blueprint.plainIndex && !options.pack);
    first.touched = isIndex && options.pack && first.blueprint.plainIndex;
    if (isIndex && options.into.empty() && !sortAdditions(options, targets, report)) return report.status();
    if (isIndex && reachesListedFiles(options, targets)) {
        if (!options.output.empty()) {
            report.unusable(options.container,
                            "-o writes one container; the resource files a volume index lists "
                            "are rebuilt where they are");
            return report.status();
        }
        if (!addListedFiles(targets, options.container, report)) {
            record.unreadable = true;
            return report.status();
        }
        targets.index = 0;
        if (!chooseAddTarget(options, targets, report)) return report.status();
    }
    for (std::size_t i = 0; i < targets.all.size(); ++i) {
        Blueprint& blueprint = targets.all[i].blueprint;
        if (!blueprint.namesOnly) blueprint.write.storeOnly = options.storeOnly;
        blueprint.write.jobs = packingThreads(options.jobs, blueprint.entries.size());
    }
    if (!applyChanges(targets, options, report, record.unused)) return report.status();

    std::vector<PlannedFile> files;
    if (!planFiles(targets, options, files, report)) return report.status();
    if (files.empty()) {
        report.note(options.container, "no entry changed; nothing written");
        return report.status();
    }
    if (!options.force) {
        for (const PlannedFile& file : files) {
            if (!file.overwrite) continue;  // -o OUTPUT, which must not exist
            if (const std::optional<std::string> problem = readOnlyProblem(file.target)) {
                report.unusable(file.report.path, *problem + "; --force replaces it; nothing written");
                return report.status();
            }
        }
    }
    WriteChoices choices;
    choices.backupSuffix = options.backup ? options.backupSuffix : "";
    if (isIndex) choices.setIndex = options.container;
    return writeAll(files, choices, report, record);
}
