// A scratch directory: a fresh empty directory of its own under the
// temporary directory, removed with everything in it when it goes. The
// tests make one per case; a fuzz target keeps one for the process and
// empties it before each input. Free of GoogleTest.
#pragma once

#include <filesystem>
#include <string>

class ScratchDir {
public:
    // Named `<prefix>-XXXXXX` (six random characters), so that what a
    // process killed outright leaves is told by its name. Throws
    // std::runtime_error when it cannot be made.
    explicit ScratchDir(const std::string& prefix = "extractor-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Removes everything in it; the directory stays.
    void clear() const;

private:
    std::filesystem::path path_;
};

// Removes every scratch directory alive, for a process about to end without
// running destructors (a fuzz target's failed check before it aborts).
void removeEveryScratchDir();
