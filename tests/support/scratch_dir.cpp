#include "scratch_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The scratch directories alive. Never freed, so that a process that ends
// while its static objects are being destroyed still finds them.
struct LiveDirectories {
    std::mutex mutex;
    std::vector<fs::path> paths;
};

LiveDirectories& live() {
    static auto* directories = new LiveDirectories;
    return *directories;
}

// Gives back the permissions a test may have taken away below `root`, so
// that everything there can be removed.
void makeRemovable(const fs::path& root) {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
}

}  // namespace

ScratchDir::ScratchDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
    const std::lock_guard lock(live().mutex);
    live().paths.push_back(path_);
}

ScratchDir::~ScratchDir() {
    {
        const std::lock_guard lock(live().mutex);
        std::erase(live().paths, path_);
    }
    makeRemovable(path_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void ScratchDir::clear() const {
    for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
}

void removeEveryScratchDir() {
    // Not under the lock: a check may fail while it is held, and the
    // process ends right after.
    for (const fs::path& path : live().paths) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}
