#include "fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

ScratchArea::ScratchArea() {
    std::string pattern = (fs::temp_directory_path() / "extractor-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "scratch directory created");
    root_ = pattern;
}

void ScratchArea::clear() {
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
}

bool resourceFileFitsBudget(const std::uint8_t* data, std::size_t size, std::uint64_t budget) {
    if (size < 4) return true;
    const std::size_t count = (std::size_t{data[0]} << 8) | data[1];
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count && 4 + (i + 1) * 30 <= size; ++i) {
        const std::uint8_t* entry = data + 4 + i * 30;
        const auto field = [entry](int at) {
            return (std::uint64_t{entry[at]} << 24) | (std::uint64_t{entry[at + 1]} << 16) |
                   (std::uint64_t{entry[at + 2]} << 8) | entry[at + 3];
        };
        total += field(18) + field(22);
        if (total > budget) return false;
    }
    return true;
}

void silenceStandardOutput() {
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output silenced");
}
