// unpackres: unpacks a resource file, or every resource file that the volume
// index "vol.cnf" lists, into an output directory.
//
// Exit statuses: 0 the input was got through (single entries may have
// failed); 255 usage, or the input file cannot be opened; 1 the volume index
// cannot be opened or unpacked; 2 the run stopped on a malformed container,
// missing memory, or an input that cannot be read or cannot seek.
#include <cstdio>
#include <new>
#include <string>

#include "platform/file_streams.h"
#include "platform/program_start.h"
#include "resource_file.h"
#include "volume_format.h"
#include "volume_index.h"

namespace {

constexpr int kStatusUsage = 255;  // -1 as an 8-bit status

int printUsage() {
    std::puts(
        "USAGE: unpackres [input file] [output directory]\n"
        "Supports using Operation Stealth's 'vol.cnf' file as input.");
    return kStatusUsage;
}

int run(int argc, char** argv) {
    if (argc != 3) return printUsage();
    const std::string input = argv[1];
    const std::string outputDirectory = argv[2];
    if (isVolumeIndexName(input)) return unpackVolumeIndex(input, outputDirectory);

    std::FILE* stream = platform::openStream(input, "rb");
    if (stream == nullptr) {
        std::printf("Couldn't open input file '%s'\n", input.c_str());
        return kStatusUsage;
    }
    return unpackAndClose(stream, input, outputDirectory);
}

}  // namespace

int main(int argc, char** argv) {
    platform::startProgram(argc, argv);
    // The buffers of the entries are checked where they are allocated; a
    // string (an argument, an output path, a name) that cannot be had ends
    // the run here. The streams still open are flushed and closed by the
    // normal exit.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("unpackres: out of memory\n", stderr);
        return kStatusStopped;
    }
}
