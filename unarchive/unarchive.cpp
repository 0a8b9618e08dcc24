// unarchive: extracts every entry of an archive into the current working
// directory.
//
// Exit statuses: 0 every entry was extracted; 255 usage; 1 any failure
// reported as "ERROR: <message>!" on standard error (the archive cannot be
// opened, it is cut short, an output file cannot be created or written);
// 2 out of memory.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "archive.h"
#include "legacy_io.h"
#include "platform/file_streams.h"
#include "platform/program_start.h"

namespace {

constexpr int kStatusUsage = 255;  // -1 as an 8-bit status
constexpr int kStatusOutOfMemory = 2;

int printUsage(const char* programName) {
    std::printf("Usage: %s <file>\n\n", programName);
    std::puts("The files will be extracted into the current directory.");
    return kStatusUsage;
}

const char* messageOf(ArchiveFailure failure) {
    switch (failure) {
    case ArchiveFailure::CannotCreateFile: return "Couldn't write file";
    case ArchiveFailure::CannotWrite: return "Couldn't write";
    case ArchiveFailure::UnexpectedEof:
    case ArchiveFailure::None:         // never reported
    case ArchiveFailure::OutOfMemory:  // reported by failOutOfMemory
        break;
    }
    return "Unexpected EOF";
}

// The single failure path once the archive is open: closes the archive and
// `outputFile` (an output still open, or none: extractEntries closes its own
// before it reports), releases the directory read so far, and ends the run
// through printError with status 1.
[[noreturn]] void failExtraction(std::FILE* archive, std::FILE* outputFile, std::unique_ptr<ArchiveEntry> chain,
                                 const char* message) {
    std::fclose(archive);
    if (outputFile != nullptr) std::fclose(outputFile);
    chain.reset();
    printError("%s", message);
}

// Memory exhaustion ends the run at once, after the same clean-up, with its
// own line and status.
[[noreturn]] void failOutOfMemory(std::FILE* archive, std::unique_ptr<ArchiveEntry> chain) {
    std::fclose(archive);
    chain.reset();
    std::fputs("unarchive: out of memory\n", stderr);
    std::exit(kStatusOutOfMemory);
}

[[noreturn]] void stop(std::FILE* archive, std::unique_ptr<ArchiveEntry> chain, ArchiveFailure failure) {
    if (failure == ArchiveFailure::OutOfMemory) failOutOfMemory(archive, std::move(chain));
    failExtraction(archive, nullptr, std::move(chain), messageOf(failure));
}

}  // namespace

int main(int argc, char** argv) {
    platform::startProgram(argc, argv);
    const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : "unarchive";
    // Only these exact spellings ask for help; "-H" or "--HELP" name an archive.
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        return printUsage(programName);
    }
    std::FILE* archive = platform::openStream(argv[1], "rb");
    if (archive == nullptr) printError("Couldn't open file \"%s\"", argv[1]);

    // The entries and buffers are checked where they are allocated; any other
    // allocation that fails (a std::string, say) ends the run on the same
    // out-of-memory path, after the chain has been released by unwinding.
    try {
        ArchiveIndex index = readArchiveIndex(archive);
        if (index.failure != ArchiveFailure::None) {
            stop(archive, std::move(index.first), index.failure);
        }
        const ArchiveFailure failure = extractEntries(archive, index.first.get());
        if (failure != ArchiveFailure::None) stop(archive, std::move(index.first), failure);
        index.first.reset();
    } catch (const std::bad_alloc&) {
        failOutOfMemory(archive, nullptr);
    }
    std::fclose(archive);
    return 0;
}
