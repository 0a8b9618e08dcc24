#include "container_walking.h"

#include <new>

#include "container_state.h"
#include "container_walk.h"
#include "format_detection.h"
#include "safe_file_writer.h"

namespace restool {

namespace {

void unusable(const std::string& path, const std::string& reason, Reporter& report, const ContainerWalk& walk) {
    report.unusable(path, reason);
    if (reason == kNotAContainer) report.hint(kFormatHint);
    if (walk.unreadable) walk.unreadable(path, reason);
}

void visitOne(const std::string& path, std::optional<ContainerFormat> format, Reporter& report,
              const ContainerWalk& walk, platform::Opening opening) {
    std::optional<Container> opened;
    try {
        ::Result<OpenedFile, ReadProblem> read = openContainerFile(path, format, opening);
        if (!read) {
            unusable(path, read.reason().text, report, walk);
            return;
        }
        opened.emplace(containerOf(std::move(*read)));
        if (opened->format() != Format::VolumeIndex)
            walk.container(*opened);
        else if (walk.volumeIndex)
            walk.volumeIndex(*opened);
    } catch (const std::bad_alloc&) {
        removeTemporaryFileNow();  // of a write the failure cut short
        opened.reset();            // its memory back
        report.outOfMemory(path);
        if (walk.unreadable) walk.unreadable(path, "out of memory");
        return;
    }
    const OpenedVolumeIndex* index = opened->state().volumeIndex();
    if (index == nullptr) return;
    ListingResolver listing(path);
    for (const ::ListedFile& listed : index->index.files) {
        const ListingResolver::Resolved found = listing.resolve(listed.name);
        switch (found.kind) {
        case ListingResolver::Resolved::Kind::Read:
            visitOne(found.path, ContainerFormat::Resource, report, walk, found.opening);
            break;
        case ListingResolver::Resolved::Kind::Again: report.note(path, found.reason); break;
        case ListingResolver::Resolved::Kind::NotPlain:
        case ListingResolver::Resolved::Kind::Ambiguous: unusable(path, found.reason, report, walk); break;
        }
    }
}

}  // namespace

void walkPublicContainers(const std::string& file, std::optional<Format> format, Reporter& report,
                          const ContainerWalk& walk) {
    std::optional<ContainerFormat> wanted;
    if (format) wanted = internalFormat(*format);
    visitOne(file, wanted, report, walk, platform::Opening::AsNamed);
}

}  // namespace restool
