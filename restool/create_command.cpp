// `create`: a new container built from files (or a whole volume set from
// folders), read back, then moved into place, the folders it lies in made
// when missing. Nothing is written unless every new file is right.
#include <new>

#include "printed_events.h"
#include "commands.h"
#include "container_building.h"
#include "file_lookup.h"
#include "format_detection.h"
#include "opened_container.h"
#include "platform/path_text.h"
#include "rebuild_run.h"
#include "safe_file_writer.h"
#include "volume_set_building.h"

namespace {

// Passes the options on as one request, with OUTPUT as the path of the index. It reports nothing
// itself: without a plan, the status is the one planVolumeSet left in `report`.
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
    return writeAll(*files, WriteChoices{true, {}, options.output}, report, record);
}

// Settles the format first, then gathers the files, plans the output and writes it last. Every
// early return comes before writeAll, with the reason already in `report`.
int createContainer(const CreateOptions& options, Reporter& report, RunRecord& record) {
    std::optional<LayoutModel> like;
    if (!options.like.empty()) {
        Result<OpenedFile> original = openContainer(options.like, std::nullopt);
        if (!original) {
            report.unusable(options.like, original.reason());
            return report.status();
        }
        // The opened original is destroyed at the end of this block; from here on `like` alone
        // stands for it, and stays empty without --like.
        like = layoutOf(*original);
    }
    // What stands at OUTPUT is told first when --force may not replace it:
    // its kind says more than its name.
    if (options.force) {
        // An empty string means there is no objection to replacing what is there.
        if (const std::string refusal = replacementRefusal(platform::pathFromText(options.output)); !refusal.empty()) {
            report.unusable(options.output, refusal + "; nothing written");
            return report.status();
        }
    }
    // A format given outright wins over that of the --like original, and formatForNewContainer is
    // asked only when neither is there.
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
    // Tested before the volume set branch, so it holds for both ways of building: past this point
    // an entry size implies a names-only format.
    if (options.entrySize && !blueprint.namesOnly) {
        report.unusable(options.output, "--entry-size applies to a volume index only");
        return report.status();
    }
    if (blueprint.namesOnly && !options.fromDirectory.empty()) return createVolumeSet(options, like, report, record);
    std::vector<std::string> paths = options.files;
    // With 2 files named and 3 found in the folder this is 2: indexes 0 and 1 are opened as named,
    // 2 to 4 as regular files only.
    const std::size_t firstFromFolder = paths.size();  // the folder's files, opened as found there
    if (!options.fromDirectory.empty()) {
        const std::optional<std::vector<std::string>> found = filesIn(options.fromDirectory, report);
        // No value means the folder's files could not be listed. An empty list is different: it
        // passes here and is caught by the test for no files below, unless files were named as
        // well.
        if (!found) return report.status();
        for (const std::string& name : *found) paths.push_back(joinedPath(options.fromDirectory, name));
    }
    if (paths.empty()) {
        report.unusable(options.output, "no files to put in (name them, or give --from-dir DIR); nothing written");
        return report.status();
    }
    // Must follow the gathering of `paths`, because the thread count depends on how many files
    // there are.
    blueprint.write.jobs = packingThreads(options.jobs, paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const platform::Opening opening =
            i >= firstFromFolder ? platform::Opening::RegularFileOnly : platform::Opening::AsNamed;
        // The first file that cannot be added ends the command, before anything is planned or
        // written.
        if (!addFile(blueprint, paths[i], report, opening)) return report.status();
    }
    // Needs the complete list of entries, so it comes after the loop. In the names-only case the
    // entry size is then the option's value, else the original's if it has one, else 8.
    if (like) arrangeLike(blueprint.entries, *like);
    if (blueprint.namesOnly)
        blueprint.write.entrySize = options.entrySize.value_or(like && like->entrySize ? *like->entrySize : 8);
    std::optional<PlannedFile> file =
        planned(options.output, platform::pathFromText(options.output), options.force, blueprint, report);
    if (!file) return report.status();
    std::vector<PlannedFile> files{std::move(*file)};
    // The last member, the index path for a volume set, stays empty for a single container.
    return writeAll(files, WriteChoices{true, {}, {}}, report, record);
}

}  // namespace

// Memory that runs out anywhere on the way (reading, copying, packing,
// checking) leaves the outputs as they were.
int runCreate(const CreateOptions& options) {
    Reporter report(printedEvents());
    RunRecord record;
    // Either option alone turns this off: --json without --quiet still gives false.
    record.tellEach = !options.quiet && !options.json;
    try {
        // The returned status is dropped; it is read from `report` below, which also covers the
        // out-of-memory case.
        createContainer(options, report, record);
    } catch (const std::bad_alloc&) {
        report.unusable(options.output, "out of memory; nothing written");
    }
    // Placed after the handler, so the JSON document is also given for a run that failed, with the
    // status as it then stands.
    if (options.json) tellJson(record, report.status());
    return report.status();
}
