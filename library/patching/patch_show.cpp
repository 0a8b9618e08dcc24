/*
 * Turns a patch into its public description, from a path or from bytes in memory. describePatch
 * loads the file and hands its bytes to describePatchBytes, which parses them with readPatch and
 * passes the patch and its part sizes to describe. Failures come back as a Problem naming the
 * input.
 */
#include "patch_show.h"

#include <filesystem>
#include <new>

#include "opened_container.h"
#include "restool/patching.h"

namespace {

restool::PatchFile publicFile(const FileIdentity& identity) {
    return restool::PatchFile{identity.name, identity.size, hexOf(identity.hash)};
}

}  // namespace

restool::PatchDescription describe(const Patch& patch, const PatchPartSizes& sizes, std::uint64_t total) {
    restool::PatchDescription out;
    out.version = 1;
    out.volumeSet = patch.volumeSet;
    for (const FileIdentity& identity : patch.needed) out.needs.push_back(publicFile(identity));
    for (const ProducedFile& file : patch.produced) {
        out.produces.push_back(publicFile(file.identity));
        restool::PatchFileChanges changes;
        changes.name = file.identity.name;
        // A Copy sets both flags, a Container only rebuilt, and a Whole neither.
        changes.unchanged = file.kind == ProducedKind::Copy;
        changes.rebuilt = file.kind != ProducedKind::Whole;
        for (const PatchEntry& entry : file.entries) {
            // Entries marked Same appear in neither list; kept goes by the source instead, so it
            // is counted apart from the change.
            if (entry.change == EntryChange::Changed) changes.changed.push_back(entry.name);
            if (entry.change == EntryChange::Added) changes.added.push_back(entry.name);
            if (entry.source == EntrySource::Kept) ++changes.kept;
        }
        changes.removed = file.removed;
        out.changes.push_back(std::move(changes));
    }
    out.sizes = restool::PatchSizes{total,           sizes.header, sizes.identities, sizes.body,
                                    sizes.bodyPlain, sizes.layout, sizes.contents};
    return out;
}

namespace restool {

Result<PatchDescription> describePatchBytes(std::span<const std::uint8_t> bytes, const std::string& name) {
    try {
        PatchPartSizes sizes;
        ::Result<Patch> patch = readPatch(bytes, &sizes);
        // Whatever reason readPatch gives, the kind reported is Damaged.
        if (!patch) return Problem{ProblemKind::Damaged, name, patch.reason(), 0, {}};
        return describe(*patch, sizes, bytes.size());
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, name, "out of memory", 0, {}};
    }
}

Result<PatchDescription> describePatch(const std::string& path) {
    std::error_code error;
    // With an error_code, exists returns false instead of throwing when the path cannot be
    // examined, so that case is also answered with NotFound.
    if (!std::filesystem::exists(path, error)) return Problem{ProblemKind::NotFound, path, "no such file", 0, {}};
    ::Result<InputFile> input = readWholeFile(path);
    if (!input) return Problem{ProblemKind::System, path, input.reason(), 0, {}};
    return describePatchBytes({input->bytes.data(), input->bytes.size()}, path);
}

}  // namespace restool
