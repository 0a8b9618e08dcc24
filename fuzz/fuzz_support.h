// Shared pieces of the fuzz targets: a scratch directory per process, the
// invariant check that turns a broken promise into a finding, and the size
// budget that keeps a single input from asking for gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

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

// One path of a tree listing: its kind, and for a regular file its bytes.
// The kind is never read from the content, so a file that holds any text
// at all is still a file.
struct TreeEntry {
    enum class Kind { File, Directory, Link, Other };
    Kind kind = Kind::Other;
    std::string content;  // a regular file's bytes; empty for every other kind

    bool isFile() const { return kind == Kind::File; }
    // A regular file holding exactly `bytes`.
    bool isFileHolding(std::string_view bytes) const { return isFile() && content == bytes; }
};

// Every entry below `root` by relative path; symbolic links are not followed.
std::map<std::string, TreeEntry> listTree(const std::filesystem::path& root);

void writeBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

// True when every entry that the resource-file bytes list asks for at most
// `budget` bytes of memory and output in all (so that one input cannot
// demand gigabytes of buffers or output files).
bool resourceFileFitsBudget(const std::uint8_t* data, std::size_t size, std::uint64_t budget);

// Sends what the programs' code prints to /dev/null.
void silenceStandardOutput();

// True when no reference of the LZSS block (`size` bytes, N first) reads a
// window position from 4078 to 4095 before a decoded byte has been written
// there: the games' decoder leaves those positions undefined. Walks the
// tokens as the decoder does, up to N bytes.
bool lzssReadsOnlyDefinedWindow(const std::uint8_t* block, std::size_t size);
