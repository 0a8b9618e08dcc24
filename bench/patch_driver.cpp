// The library's patch calls from the command line, for the patch benchmark
// (patch_bench.sh) and for making the fuzz targets' seeds:
//   patch_driver create ORIGINAL MODIFIED PATCH
//   patch_driver apply PATCH ORIGINAL [OUTPUT]
//   patch_driver show PATCH
//   patch_driver foreign CONTAINER OUTPUT
// `foreign` writes CONTAINER again as another tool would: every coded entry
// coded afresh by a plain greedy coder (greedy_packers.h), whose blocks the
// library's own packers do not give back.
// Messages go to standard error; the exit status is the call's (2 for a
// problem).
#include <cstdio>
#include <string>
#include <string_view>

#include "container_writer.h"
#include "entry_decoding.h"
#include "format_detection.h"
#include "greedy_packers.h"
#include "restool/patching.h"

namespace {

// Both calls print to standard error, which leaves standard output to the report that show writes.
// A string_view need not end in a null character, so each is printed with its length as the
// precision.
struct PrintedEvents : restool::Events {
    void message(restool::Severity, std::string_view file, std::string_view reason) override {
        std::fprintf(stderr, "patch_driver: %.*s: %.*s\n", static_cast<int>(file.size()), file.data(),
                     static_cast<int>(reason.size()), reason.data());
    }
    void told(std::string_view line) override {
        std::fprintf(stderr, "patch_driver: %.*s\n", static_cast<int>(line.size()), line.data());
    }
};

int fail(const restool::Problem& problem) {
    std::fprintf(stderr, "patch_driver: %s\n", problem.text().c_str());
    return 2;
}

void show(const restool::PatchDescription& patch) {
    for (const restool::PatchFile& file : patch.needs)
        std::printf("needs    %s %llu %s\n", file.name.c_str(), static_cast<unsigned long long>(file.size),
                    file.sha256.c_str());
    for (const restool::PatchFile& file : patch.produces)
        std::printf("produces %s %llu %s\n", file.name.c_str(), static_cast<unsigned long long>(file.size),
                    file.sha256.c_str());
    // unchanged is looked at first: a file with both flags set prints as unchanged, and "carried
    // whole" means that neither is set.
    for (const restool::PatchFileChanges& file : patch.changes)
        std::printf("%s: %s, %zu kept, %zu changed, %zu added, %zu removed\n", file.name.c_str(),
                    file.unchanged ? "unchanged"
                    : file.rebuilt ? "rebuilt"
                                   : "carried whole",
                    file.kept, file.changed.size(), file.added.size(), file.removed.size());
    const restool::PatchSizes& s = patch.sizes;
    std::printf("size %llu: header %llu, identities %llu, body %llu (unpacked %llu: layout %llu, contents %llu)\n",
                static_cast<unsigned long long>(s.total), static_cast<unsigned long long>(s.header),
                static_cast<unsigned long long>(s.identities), static_cast<unsigned long long>(s.body),
                static_cast<unsigned long long>(s.bodyUnpacked), static_cast<unsigned long long>(s.layout),
                static_cast<unsigned long long>(s.contents));
}

// Reads in blocks until fread gives 0: 100,000 bytes come as 65,536 and then 34,464. A file that
// cannot be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> readAll(const char* path) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* file = std::fopen(path, "rb")) {
        std::uint8_t buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}

// Decodes every entry, codes it again with the greedy packer of the container's format and writes
// a new container from the results. The output file is opened only once the whole container has
// been built, so a failure before that leaves an existing file at that path untouched.
int foreign(const char* input, const char* output) {
    const std::vector<std::uint8_t> file = readAll(input);
    Result<AnyContainer> read = readContainerFile(input, file);
    // Null both when reading failed and when the file is another kind of container, so one message
    // serves both. The pointer leads into read, which must stay alive while it is used.
    const Container* container = read ? std::get_if<Container>(&*read) : nullptr;
    if (container == nullptr) {
        std::fprintf(stderr, "patch_driver: %s: not a resource file or an archive\n", input);
        return 2;
    }
    std::vector<NewEntry> entries;
    for (const ContainerEntry& entry : container->entries) {
        DecodedEntry decoded = decodeEntry(file, entry);
        // One entry that does not decode ends the command; no partial container is written.
        if (decoded.result != EntryResult::Ok) return 2;
        const bool resource = container->format == ContainerFormat::Resource;
        std::vector<std::uint8_t> block = resource ? packReverseGreedy(decoded.bytes.data(), decoded.bytes.size())
                                                   : encodeLzssGreedy(decoded.bytes.data(), decoded.bytes.size());
        // An entry stays stored if it was stored, and becomes stored if coding saves nothing: for
        // 100 decoded bytes a block of 99 is kept, while one of 100 or 104 is dropped for the
        // plain bytes.
        if (entry.method == EntryMethod::Stored || block.size() >= decoded.bytes.size())
            entries.push_back(entryFromStored(entry.name, {decoded.bytes.begin(), decoded.bytes.end()},
                                              EntryMethod::Stored, decoded.bytes.size()));
        else
            entries.push_back(entryFromStored(entry.name, std::move(block),
                                              resource ? EntryMethod::Packed : EntryMethod::Lzss,
                                              decoded.bytes.size()));
    }
    WriteResult written = writeContainer(container->format, entries);
    if (!written) return 2;
    std::FILE* out = std::fopen(output, "wb");
    if (out == nullptr) return 2;
    const bool ok = std::fwrite(written->data(), 1, written->size(), out) == written->size();
    // fclose writes out what is still buffered and can fail, so it counts as much as fwrite. It
    // stands first in the condition so that the file is closed even after a short write.
    return std::fclose(out) == 0 && ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    // With no arguments the command is empty and matches nothing, so the usage text follows; so it
    // does for a known command with the wrong number of arguments.
    const std::string command = argc > 1 ? argv[1] : "";
    PrintedEvents events;
    if (command == "create" && argc == 5) {
        restool::Result<restool::PatchCreated> made = restool::createPatch(argv[2], argv[3], argv[4], {true}, events);
        if (!made) return fail(made.problem());
        // Reports what the new patch holds; the exit status is then the one the library gave, not
        // a fixed 0.
        show(made->patch);
        return made->status;
    }
    if (command == "apply" && (argc == 4 || argc == 5)) {
        restool::PatchApplyOptions options;
        if (argc == 5) options.output = argv[4];
        restool::Result<restool::PatchApplied> applied = restool::applyPatch(argv[2], argv[3], options, events);
        if (!applied) return fail(applied.problem());
        return applied->status;
    }
    if (command == "show" && argc == 3) {
        restool::Result<restool::PatchDescription> shown = restool::describePatch(argv[2]);
        if (!shown) return fail(shown.problem());
        show(*shown);
        return 0;
    }
    if (command == "foreign" && argc == 4) return foreign(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: patch_driver create ORIGINAL MODIFIED PATCH | apply PATCH ORIGINAL [OUTPUT] | show PATCH | "
                 "foreign CONTAINER OUTPUT\n");
    return 2;
}
