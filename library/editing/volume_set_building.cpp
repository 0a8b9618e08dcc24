/*
 * Turns a folder of folders into a list of files held in memory, ready for a later write. The
 * index is built first from the folder names, and its entries then drive the loop that packs each
 * folder into a resource file. The finished index bytes wait until the end and are appended last.
 * With a layout to mirror, the index entries and each resource file's entries are rearranged
 * before they are packed. Any failure is reported and drops the whole plan, which until then
 * exists only in local variables.
 */
#include "volume_set_building.h"

#include <filesystem>

#include "file_lookup.h"
#include "names.h"
#include "platform/directory_listing.h"
#include "platform/path_text.h"

namespace {

// The layout of the resource file `name` beside the index mirrored; none
// when there is no such file. False, with the problem reported, when it
// cannot be told.
bool listedLayout(const VolumeSetRequest& request, const std::string& name, std::optional<LayoutModel>& model,
                  Reporter& report) {
    const FileLookup found = findFileInAnyCase(directoryOfFile(request.likePath), name);
    // A missing counterpart is no failure: `model` stays empty, and the caller then leaves that
    // file's entries in the order the folder listing gave.
    if (found.outcome == FileLookup::Outcome::Missing) return true;
    // With several candidates there is no telling which one's layout to mirror, so the set is
    // refused.
    if (found.outcome == FileLookup::Outcome::Ambiguous) {
        report.unusable(request.likePath, "lists '" + name +
                                              "', and several files have that name in other letter cases; nothing "
                                              "written");
        return false;
    }
    Result<OpenedFile> opened =
        openContainer(found.path, ContainerFormat::Resource, report.events(), platform::Opening::RegularFileOnly);
    if (!opened) {
        report.unusable(found.path, opened.reason());
        return false;
    }
    model = layoutOf(*opened);
    return true;
}

}  // namespace

std::optional<std::vector<PlannedFile>> planVolumeSet(const VolumeSetRequest& request, Reporter& report,
                                                      std::vector<std::string>& unused) {
    const std::optional<platform::DirectoryListing> top = readDirectory(request.directory, report);
    if (!top) return std::nullopt;
    // These notes come before the later checks, so `unused` can hold paths even when no plan is
    // returned.
    for (const std::string& loose : top->regularFiles) {
        unused.push_back(joinedPath(request.directory, loose));
        report.note(unused.back(), "not in the folder of a resource file, not used");
    }
    if (top->directories.empty()) {
        report.unusable(request.directory,
                        "holds no folders, one for each resource file of the volume set; nothing written");
        return std::nullopt;
    }

    // The index first: a name it cannot list is found before any resource
    // file is packed.
    Blueprint index = emptyBlueprint(ContainerFormat::VolumeIndex);
    index.write.storeOnly = request.storeOnly;
    // An explicit size wins, then the mirrored index's, then 8. With 16 requested and 12 mirrored,
    // 16 is used; with nothing requested, 12.
    const std::uint16_t likeEntrySize = request.like && request.like->entrySize ? *request.like->entrySize : 8;
    index.write.entrySize = request.entrySize.value_or(likeEntrySize);
    // Index entries carry a name and no data, so the folder names are all that is needed here.
    for (const std::string& folder : top->directories) index.entries.push_back(entryFromData(folder, {}));
    if (request.like) arrangeLike(index.entries, *request.like);
    Result<std::vector<std::uint8_t>> indexBytes =
        buildContainer(index.format, index.entries, index.write, request.index, report.events());
    if (!indexBytes) {
        report.unusable(request.index, indexBytes.reason() + "; nothing written");
        return std::nullopt;
    }

    std::vector<PlannedFile> planned;
    // Walks the entries after they were arranged, so the resource files are planned in the order
    // the index lists them.
    for (const NewEntry& listed : index.entries) {
        const std::string folder = joinedPath(request.directory, listed.name);
        const std::optional<platform::DirectoryListing> files = readDirectory(folder, report);
        if (!files) return std::nullopt;
        // Only regular files count, so a folder that holds nothing but subfolders is refused too.
        if (files->regularFiles.empty()) {
            report.unusable(folder, "holds no files for the resource file " + listed.name + "; nothing written");
            return std::nullopt;
        }
        Blueprint resource = emptyBlueprint(ContainerFormat::Resource);
        resource.write.storeOnly = request.storeOnly;
        resource.write.jobs = packingThreads(request.jobs, files->regularFiles.size());
        for (const std::string& name : files->regularFiles) {
            Result<NewEntry> entry = entryFromFile(name, joinedPath(folder, name), platform::Opening::RegularFileOnly);
            if (!entry) {
                report.unusable(joinedPath(folder, name), entry.reason());
                return std::nullopt;
            }
            resource.entries.push_back(std::move(*entry));
        }
        // `like` describes the index alone; the layout for this resource file is looked up
        // separately, beside `likePath`.
        if (request.like) {
            std::optional<LayoutModel> model;
            if (!listedLayout(request, listed.name, model, report)) return std::nullopt;
            if (model) arrangeLike(resource.entries, *model);
        }
        PlannedFile file;
        // The target lies beside the index to be written, neither in the source folder nor beside
        // the mirrored index.
        file.report.path = joinedPath(directoryOfFile(request.index), listed.name);
        file.target = platform::pathFromText(file.report.path);
        file.overwrite = request.force;
        Result<std::vector<std::uint8_t>> bytes =
            buildContainer(resource.format, resource.entries, resource.write, file.report.path, report.events());
        if (!bytes) {
            report.unusable(file.report.path, bytes.reason() + "; nothing written");
            return std::nullopt;
        }
        file.bytes = std::move(*bytes);
        file.report.format = restool::Format::Resource;
        file.report.entries = resource.entries.size();
        planned.push_back(std::move(file));
    }
    // Built long before, the index joins the plan only now, when every resource file it names has
    // been built.
    PlannedFile indexFile;
    indexFile.report.path = request.index;
    indexFile.target = platform::pathFromText(request.index);
    indexFile.overwrite = request.force;
    indexFile.bytes = std::move(*indexBytes);
    indexFile.report.format = restool::Format::VolumeIndex;
    indexFile.report.entries = index.entries.size();
    planned.push_back(std::move(indexFile));
    return planned;
}
