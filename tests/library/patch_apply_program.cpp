// applyPatch as a program of its own, so that a test can stop it at any
// call (the fault-injection interposer) and look at what it left:
//   patch_apply_program PATCH ORIGINAL
// Status: the call's, 2 for a problem (its text on standard error).
#include <cstdio>

#include "restool/patching.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    restool::Events events;
    restool::Result<restool::PatchApplied> applied = restool::applyPatch(argv[1], argv[2], {}, events);
    if (!applied) {
        std::fprintf(stderr, "%s\n", applied.problem().text().c_str());
        return 2;
    }
    return applied->status;
}
