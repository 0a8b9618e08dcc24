// Choosing how a patch makes each modified file from the original ones: a
// copy of an original, the container rebuilt entry by entry (each entry's
// stored block kept, its content carried, or where the writer does not
// give back the modified file's stored block, that block), or failing
// those the file's bytes. Each choice is checked by building the file as
// apply will.
#pragma once

#include <vector>

#include "patch_format.h"
#include "patch_inputs.h"

// How `modified` is made from `needed`; `match` is the needed file of its
// name, or none. The result builds to `modified`'s bytes exactly.
ProducedFile recipeFor(const LoadedFile& modified, const std::vector<LoadedFile>& needed,
                       std::optional<std::uint32_t> match);

FileIdentity identityOf(const LoadedFile& file);
