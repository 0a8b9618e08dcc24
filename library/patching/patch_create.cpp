// createPatch: the patch that turns one container, or one volume set, into
// another, checked by applying it in memory before it is written.
#include <filesystem>
#include <new>

#include "names.h"
#include "patch_building.h"
#include "patch_recipe.h"
#include "patch_show.h"
#include "restool/patching.h"
#include "safe_file_writer.h"

namespace restool {

namespace {

// The first ": " splits the loader's reason into file and message: "a.res: no such file" gives
// file "a.res" and message "no such file". A reason without that mark stays whole as the message,
// and the file stays empty.
Problem loadProblem(const std::string& reason, bool missing) {
    const std::size_t colon = reason.find(": ");
    Problem problem{missing ? ProblemKind::NotFound : ProblemKind::Damaged, "", reason, 0, {}};
    if (colon != std::string::npos) {
        problem.file = reason.substr(0, colon);
        problem.message = reason.substr(colon + 2);
    }
    return problem;
}

Result<PatchCreated> create(const std::string& originalPath, const std::string& modifiedPath,
                            const std::string& patchPath, const PatchCreateOptions& options, Events& events) {
    bool missing = false;
    ::Result<LoadedFiles> original = loadFiles(originalPath, missing);
    if (!original) return loadProblem(original.reason(), missing);
    ::Result<LoadedFiles> modified = loadFiles(modifiedPath, missing);
    if (!modified) return loadProblem(modified.reason(), missing);
    if (original->volumeSet != modified->volumeSet)
        return Problem{ProblemKind::Invalid,
                       modifiedPath,
                       "a volume set and a single container cannot be patched into each other",
                       0,
                       {}};

    Patch patch;
    patch.volumeSet = original->volumeSet;
    // Needed files keep their load order, so position i in original->files is also the number a
    // reference in the patch uses. Sorting or skipping here would make the recipes point at the
    // wrong files.
    for (const LoadedFile& file : original->files) patch.needed.push_back(identityOf(file));
    for (std::size_t j = 0; j < modified->files.size(); ++j) {
        const LoadedFile& file = modified->files[j];
        std::optional<std::uint32_t> match;
        // File 0 is the index in a volume set and the sole file otherwise, so the two sides pair
        // whatever their names. Other members pair by folded name, searched from 1 so that none
        // pairs with the index; without a namesake, match stays empty.
        if (!patch.volumeSet || j == 0) {
            match = 0;
        } else {
            for (std::size_t i = 1; i < original->files.size() && !match; ++i)
                if (foldNameCase(original->files[i].name) == foldNameCase(file.name))
                    match = static_cast<std::uint32_t>(i);
        }
        // A false answer cancels. Nothing needs undoing, because the patch file is first touched
        // after the check below.
        if (!events.progress(ProgressStep{"patching " + modifiedPath, j, modified->files.size(), false}))
            return Problem{ProblemKind::Cancelled, patchPath, "cancelled; nothing written", 0, {}};
        patch.produced.push_back(recipeFor(file, original->files, match));
    }
    events.progress(ProgressStep{"patching " + modifiedPath, modified->files.size(), modified->files.size(), true});

    PatchPartSizes sizes;
    const std::vector<std::uint8_t> bytes = writePatch(patch, &sizes);
    // The patch as apply will read it, applied: every file it produces must
    // be the modified one.
    ::Result<Patch> reread = readPatch(bytes);
    if (!reread)
        return Problem{ProblemKind::Invalid, patchPath, "the patch does not read back: " + reread.reason(), 0, {}};
    for (std::size_t j = 0; j < reread->produced.size(); ++j) {
        ::Result<std::vector<std::uint8_t>> built = buildProduced(reread->produced[j], original->files);
        // Whole bytes are compared, not hashes. Position j lines up because one recipe was pushed
        // per modified file, in order.
        if (!built || *built != modified->files[j].bytes)
            return Problem{
                ProblemKind::Invalid, modified->files[j].path, "the patch does not rebuild it; nothing written", 0, {}};
    }

    std::error_code error;
    // Tested ahead of the write so that this case gets the Exists kind; the writer is given force
    // as well.
    if (!options.force && std::filesystem::exists(patchPath, error))
        return Problem{ProblemKind::Exists, patchPath, "exists; nothing written (force replaces it)", 0, {}};
    const WriteOutcome written = writeFileSafely(patchPath, bytes, options.force);
    if (!written.written) return Problem{ProblemKind::System, patchPath, written.reason, written.error.code, ""};
    PatchCreated created;
    created.patch = describe(patch, sizes, bytes.size());
    return created;
}

}  // namespace

Result<PatchCreated> createPatch(const std::string& original, const std::string& modified, const std::string& patch,
                                 const PatchCreateOptions& options, Events& events) {
    // Inputs, patch and rebuilt files are held in memory, so running out is returned as a Problem;
    // other exceptions pass through.
    try {
        return create(original, modified, patch, options, events);
    } catch (const std::bad_alloc&) {
        return Problem{ProblemKind::OutOfMemory, patch, "out of memory", 0, {}};
    }
}

}  // namespace restool
