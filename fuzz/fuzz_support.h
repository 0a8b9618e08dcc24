// Shared pieces of the fuzz targets: a scratch directory per process, the
// invariant check that turns a broken promise into a finding, and the size
// budget that keeps a single input from asking for gigabytes. Files and
// snapshots of the scratch directory come from the test support shared
// with the tests (testing/file_tree.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "file_tree.h"

// Aborts with a message when `condition` does not hold; libFuzzer reports
// it as a finding and saves the input.
void require(bool condition, const char* what);

// A directory of the process's own under the temporary directory, emptied
// before each input.
class ScratchArea {
public:
    ScratchArea();
    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path operator/(const std::string& name) const { return root_ / name; }
    void clear();

private:
    std::filesystem::path root_;
};

// True when every entry that the resource-file bytes list asks for at most
// `budget` bytes of memory and output in all (so that one input cannot
// demand gigabytes of buffers or output files).
bool resourceFileFitsBudget(const std::uint8_t* data, std::size_t size, std::uint64_t budget);

// Sends what the programs' code prints to /dev/null.
void silenceStandardOutput();
