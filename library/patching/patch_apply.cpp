// applyPatch: every needed file checked against its identity, every
// produced file built and checked against its own, and only then the
// files put in place, a set whole or not at all (output_files.h).
#include <filesystem>
#include <new>

#include "container_state.h"
#include "file_lookup.h"
#include "opened_container.h"
#include "output_files.h"
#include "patch_building.h"
#include "patch_format.h"
#include "patch_recipe.h"
#include "reporter.h"
#include "restool/patching.h"
#include "set_recovery.h"

namespace restool {

namespace {

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

// The file at `path`, or none when there is none to read.
std::optional<std::vector<std::uint8_t>> bytesAt(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    ::Result<InputFile> input = readWholeFile(path);
    if (!input) return std::nullopt;
    return std::vector<std::uint8_t>(input->bytes.begin(), input->bytes.end());
}

// Where needed file `name` of a set is: beside the index, in any letter case.
std::string memberPath(const std::string& index, const std::string& name) {
    const std::string directory = directoryOfFile(index);
    FileLookup lookup = findFileInAnyCase(directory, name);
    const bool found = lookup.outcome == FileLookup::Outcome::Exact || lookup.outcome == FileLookup::Outcome::OtherCase;
    return found ? lookup.path : joinedPath(directory, name);
}

// Why `bytes` are not the file `identity` names; empty when they are.
std::string difference(const std::vector<std::uint8_t>& bytes, const FileIdentity& identity) {
    if (bytes.size() != identity.size)
        return "is not the file the patch needs: " + sizeText(bytes.size()) + ", the patch needs " +
               sizeText(identity.size);
    if (sha256(bytes) != identity.hash) return "is not the file the patch needs: its SHA-256 differs";
    return "";
}

Result<PatchApplied> apply(const std::string& patchPath, const std::string& originalPath,
                           const PatchApplyOptions& options, Events& events) {
    std::error_code error;
    if (!std::filesystem::exists(patchPath, error))
        return Problem{ProblemKind::NotFound, patchPath, "no such file", 0, {}};
    ::Result<InputFile> input = readWholeFile(patchPath);
    if (!input) return Problem{ProblemKind::System, patchPath, input.reason(), 0, {}};
    ::Result<Patch> patch = readPatch({input->bytes.data(), input->bytes.size()});
    if (!patch) return Problem{ProblemKind::Damaged, patchPath, patch.reason(), 0, {}};
    if (!patch->volumeSet && (patch->needed.size() != 1 || patch->produced.size() != 1))
        return Problem{
            ProblemKind::Damaged, patchPath, "damaged patch: a single container's patch of several files", 0, {}};

    // Where each produced file goes: the first where the output (or the
    // original) is, the others beside it.
    const std::string base = options.output.empty() ? originalPath : options.output;
    std::vector<std::string> targets;
    for (std::size_t j = 0; j < patch->produced.size(); ++j)
        targets.push_back(j == 0 ? base : memberPath(base, patch->produced[j].identity.name));

    // A set's write that a stopped run left is finished or taken back
    // before the set is read: the files are then the old set or the new.
    for (const std::string& path : {originalPath, base}) {
        const std::string reason = recoverUnfinishedSetWritesOf(path, events);
        if (!reason.empty()) return Problem{ProblemKind::System, path, reason, 0, {}};
    }

    std::vector<LoadedFile> needed;
    Problem refused;
    bool differs = false;
    for (std::size_t i = 0; i < patch->needed.size() && !differs; ++i) {
        const FileIdentity& identity = patch->needed[i];
        const std::string path = i == 0 ? originalPath : memberPath(originalPath, identity.name);
        std::optional<std::vector<std::uint8_t>> bytes = bytesAt(path);
        if (!bytes) {
            refused = Problem{ProblemKind::NotFound, path, "no such file; the patch needs it; nothing written", 0, {}};
            differs = true;
        } else if (const std::string why = difference(*bytes, identity); !why.empty()) {
            refused = Problem{ProblemKind::Damaged, path, why + "; nothing written", 0, {}};
            differs = true;
        } else {
            needed.push_back(loadedFromBytes(path, identity.name, std::move(*bytes)));
        }
    }
    if (differs) {
        // Files that are the produced ones already: patched before.
        bool patched = true;
        for (std::size_t j = 0; j < targets.size() && patched; ++j) {
            std::optional<std::vector<std::uint8_t>> bytes = bytesAt(targets[j]);
            patched = bytes && difference(*bytes, patch->produced[j].identity).empty();
        }
        if (!patched) return refused;
        events.told(base + ": already patched; nothing written");
        PatchApplied applied;
        applied.alreadyApplied = true;
        return applied;
    }

    std::vector<PlannedFile> planned;
    for (std::size_t j = 0; j < patch->produced.size(); ++j) {
        const ProducedFile& produced = patch->produced[j];
        if (!events.progress(ProgressStep{"applying " + patchPath, j, patch->produced.size(), false}))
            return Problem{ProblemKind::Cancelled, base, "cancelled; nothing written", 0, {}};
        ::Result<std::vector<std::uint8_t>> built = buildProduced(produced, needed);
        if (!built) return Problem{ProblemKind::Damaged, patchPath, built.reason() + "; nothing written", 0, {}};
        if (!difference(*built, produced.identity).empty())
            return Problem{ProblemKind::Damaged,
                           targets[j],
                           "the patch builds it other than its identity says; nothing written",
                           0,
                           {}};
        // A file in place that is the produced one already stays as it is.
        const bool inPlace = j != 0 && produced.kind == ProducedKind::Copy && options.output.empty() &&
                             needed[produced.copyOf].path == targets[j];
        if (inPlace) continue;
        PlannedFile file;
        file.target = targets[j];
        file.overwrite = true;
        file.bytes = std::move(*built);
        file.report.path = targets[j];
        file.report.format = publicFormat(produced.format);
        file.report.entries = produced.entries.size();
        planned.push_back(std::move(file));
    }
    events.progress(ProgressStep{"applying " + patchPath, patch->produced.size(), patch->produced.size(), true});
    // The index last: the set's files move into place before it.
    if (patch->volumeSet && planned.size() > 1 && planned.front().target == targets[0])
        std::rotate(planned.begin(), planned.begin() + 1, planned.end());

    Reporter report(events);
    const std::vector<WrittenFile> written = writePlannedFiles(planned, report, patch->volumeSet ? base : "");
    PatchApplied applied;
    for (const WrittenFile& file : written) applied.written.push_back(file.path);
    applied.status = report.status();
    return applied;
}

}  // namespace

Result<PatchApplied> applyPatch(const std::string& patch, const std::string& original, const PatchApplyOptions& options,
                                Events& events) {
    try {
        return apply(patch, original, options, events);
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, patch, "out of memory", 0, {}};
    }
}

}  // namespace restool
