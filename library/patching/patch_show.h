// What a patch holds, told in the public terms of restool/patching.h.
#pragma once

#include "patch_format.h"
#include "restool/patching.h"

restool::PatchDescription describe(const Patch& patch, const PatchPartSizes& sizes, std::uint64_t total);
