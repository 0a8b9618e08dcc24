// Building a produced file of a patch from the needed ones: what create
// checks its patch by, and what apply writes. Every reference the patch
// makes is checked against the needed files before it is followed.
#pragma once

#include <cstdint>
#include <vector>

#include "patch_format.h"
#include "patch_inputs.h"
#include "result.h"

// The bytes of `coded` (its reference decoded where it is a delta).
Result<std::vector<std::uint8_t>> decodeCoded(const CodedBytes& coded, const std::vector<LoadedFile>& needed);

// The bytes of `produced`, built from `needed` (in the patch's order); the
// reason when the patch asks for what the needed files do not hold or the
// writer cannot write.
Result<std::vector<std::uint8_t>> buildProduced(const ProducedFile& produced, const std::vector<LoadedFile>& needed);

// Entry `entry` of `file`, decoded; none when it does not decode.
std::optional<std::vector<std::uint8_t>> decodedEntry(const LoadedFile& file, std::size_t entry);
