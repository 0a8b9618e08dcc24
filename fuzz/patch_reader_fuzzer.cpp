// The patch reader over untrusted bytes: it gives a patch or a reason, never
// more memory than the patch's own size allows; a patch it reads is written
// back to the same bytes' meaning (read again, it writes the same file),
// names only plain files, and its public description adds up.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "patch_format.h"
#include "restool/patching.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PatchPartSizes sizes;
    Result<Patch> patch = readPatch({data, size}, &sizes);
    restool::Result<restool::PatchDescription> shown = restool::describePatchBytes({data, size});
    require(patch.ok() == shown.ok(), "the description reads what the reader reads");
    if (!patch) {
        const std::string& why = patch.reason();
        require(why == "not a patch file" || why.starts_with("truncated patch: ") ||
                    why.starts_with("damaged patch: ") || why.starts_with("patch format version "),
                "a refused patch says why");
        return 0;
    }
    for (const FileIdentity& identity : patch->needed) require(plainFileName(identity.name), "needed names are plain");
    for (const ProducedFile& file : patch->produced) {
        require(plainFileName(file.identity.name), "produced names are plain");
        require(file.entries.size() <= 65535, "no more entries than a container holds");
    }
    require(sizes.header + sizes.identities + sizes.body == size, "the parts make the file");
    require(sizes.layout + sizes.contents == sizes.bodyPlain, "the body is layout and contents");
    require(sizes.bodyPlain <= 90 * std::uint64_t{size} + 64, "the body unpacks to no more than its coder allows");
    const std::vector<std::uint8_t> written = writePatch(*patch);
    Result<Patch> again = readPatch(written);
    require(again.ok(), "a patch written back reads");
    require(writePatch(*again) == written, "a patch read back writes the same file");
    require(shown->produces.size() == patch->produced.size(), "the description lists every produced file");
    return 0;
}
