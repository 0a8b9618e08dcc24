/*
 * Runs a create request from its options to the written files. The checks come first, and their
 * order decides which message the user sees: the model container, what stands at the output, the
 * format, then options that do not fit it. Entries are then gathered into a blueprint, arranged
 * like the model if there is one, planned and written. A volume index made from a folder leaves
 * this path once the format is known and is planned as a whole set. A run that stops early returns
 * the reporter's status.
 */
#include "create_run.h"

#include "container_building.h"
#include "container_state.h"
#include "file_lookup.h"
#include "format_detection.h"
#include "opened_container.h"
#include "platform/path_text.h"
#include "safe_file_writer.h"
#include "volume_set_building.h"

namespace {

int createVolumeSet(const restool::CreateOptions& options, const std::optional<LayoutModel>& like, Reporter& report,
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

}  // namespace

// Nothing is handed to writeAll until every entry has been added and the plan has succeeded, so a
// return before that point leaves no output to take back.
int createContainer(const restool::CreateOptions& options, Reporter& report, RunRecord& record) {
    std::optional<LayoutModel> like;
    if (!options.like.empty()) {
        Result<OpenedFile> original = openContainer(options.like, std::nullopt, report.events());
        if (!original) {
            record.unreadable = true;
            report.unusable(options.like, original.reason());
            return report.status();
        }
        like = layoutOf(*original);
    }
    // What stands at OUTPUT is told first when --force may not replace it:
    // its kind says more than its name.
    if (options.force) {
        if (const std::string refusal = replacementRefusal(platform::pathFromText(options.output)); !refusal.empty()) {
            report.unusable(options.output, refusal + "; nothing written");
            return report.status();
        }
    }
    // An explicit format wins over the model's, and the model's over one worked out from the
    // output. The model still gives the entry order when the explicit format differs from its own.
    const Result<ContainerFormat> chosen = options.format ? restool::internalFormat(*options.format)
                                           : like
                                               ? like->format
                                               : formatForNewContainer(options.output, options.force, report.events());
    if (!chosen) {
        report.unusable(options.output, chosen.reason());
        return report.status();
    }
    const ContainerFormat format = *chosen;
    Blueprint blueprint = emptyBlueprint(format);
    blueprint.write.storeOnly = options.storeOnly;
    // Tested only now because namesOnly follows from the format just chosen.
    if (options.entrySize && !blueprint.namesOnly) {
        report.unusable(options.output, "--entry-size applies to a volume index only");
        return report.status();
    }
    if (blueprint.namesOnly && !options.fromDirectory.empty()) return createVolumeSet(options, like, report, record);
    std::vector<std::string> found;  // the folder's files, opened as found there
    if (!options.fromDirectory.empty()) {
        const std::optional<std::vector<std::string>> names = filesIn(options.fromDirectory, report);
        if (!names) return report.status();
        for (const std::string& name : *names) found.push_back(joinedPath(options.fromDirectory, name));
    }
    const std::size_t count = options.files.size() + options.entries.size() + found.size();
    if (count == 0) {
        report.unusable(options.output, "no files to put in (name them, or give --from-dir DIR); nothing written");
        return report.status();
    }
    // The count covers all three sources, so the thread number is settled before the first file is
    // added.
    blueprint.write.jobs = packingThreads(options.jobs, count);
    for (const std::string& path : options.files)
        if (!addFile(blueprint, path, report, platform::Opening::AsNamed)) return report.status();
    // An index lists names alone, so bytes given with an entry are dropped for it.
    for (const restool::NamedBytes& entry : options.entries)
        blueprint.entries.push_back(
            entryFromData(entry.name, blueprint.namesOnly ? std::vector<std::uint8_t>() : entry.bytes));
    // These paths come from listing a folder, not from the user, so they are opened as regular
    // files only, while the files named above are opened as named.
    for (const std::string& path : found)
        if (!addFile(blueprint, path, report, platform::Opening::RegularFileOnly)) return report.status();
    // This has to wait until all the sources are in, as it sorts the complete list; it replaces
    // the order in which they were added.
    if (like) arrangeLike(blueprint.entries, *like);
    // The option comes first, then the model's size, then 8. With a model of 16, an option of 12
    // gives 12 and no option gives 16; a model that is not a volume index has no size and leaves
    // 8.
    if (blueprint.namesOnly)
        blueprint.write.entrySize = options.entrySize.value_or(like && like->entrySize ? *like->entrySize : 8);
    std::optional<PlannedFile> file =
        planned(options.output, platform::pathFromText(options.output), options.force, blueprint, report);
    if (!file) return report.status();
    std::vector<PlannedFile> files{std::move(*file)};
    return writeAll(files, WriteChoices{true, {}, {}}, report, record);
}
