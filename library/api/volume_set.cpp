/*
 * Opens a volume index and then, in index order, the files it lists, giving one SetFile for each
 * listed name. A listed file that cannot be opened does not end the call: its SetFile carries the
 * problem and the loop goes on. The call itself fails when the index cannot be opened, has another
 * format, or memory runs out.
 */
#include "restool/volume_set.h"

#include <new>

#include "container_state.h"
#include "container_walk.h"

namespace restool {

Result<VolumeSet> VolumeSet::open(const std::string& indexPath, Events& events) {
    Result<Container> index = Container::open(indexPath, std::nullopt, events);
    if (!index) return index.problem();
    if (index->format() != Format::VolumeIndex)
        return Problem{ProblemKind::Invalid, indexPath, "not a volume index", 0, {}};
    try {
        std::vector<SetFile> files;
        ListingResolver listing(indexPath);
        for (const ListedFile& listed : index->listedFiles()) {
            const ListingResolver::Resolved found = listing.resolve(listed.name);
            SetFile file{listed.name, found.path, std::nullopt, std::nullopt, false};
            switch (found.kind) {
            case ListingResolver::Resolved::Kind::Read: {
                ::Result<OpenedFile, ReadProblem> opened =
                    openContainerFile(found.path, ContainerFormat::Resource, events, found.opening);
                // A file that was found and then not opened is named by its own path in the
                // problem; the unresolved names below are reported against the index.
                if (opened)
                    file.container = containerOf(std::move(*opened));
                else
                    file.problem = problemOf(found.path, opened.reason());
                break;
            }
            // A repeated file is not opened again. Its SetFile has neither container nor problem,
            // so a caller must look at the flag as well.
            case ListingResolver::Resolved::Kind::Again:
                events.message(Severity::Note, indexPath, found.reason);
                file.repeated = true;
                break;
            case ListingResolver::Resolved::Kind::NotPlain:
                file.problem = Problem{ProblemKind::Damaged, indexPath, found.reason, 0, {}};
                break;
            case ListingResolver::Resolved::Kind::Ambiguous:
                file.problem = Problem{ProblemKind::NotFound, indexPath, found.reason, 0, {}};
                break;
            }
            files.push_back(std::move(file));
        }
        return VolumeSet(std::move(*index), std::move(files));
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, indexPath, "out of memory", 0, {}};
    }
}

}  // namespace restool
