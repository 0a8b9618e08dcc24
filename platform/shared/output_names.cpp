// The names of an output directory over the system's primitives (os.h):
// what stands at one, its removal, and the removal of the temporary files
// a killed run left there.
#include <algorithm>
#include <string_view>

#include "platform/output_directory.h"
#include "platform/shared/os.h"
#include "platform/shared/temporary_names.h"

namespace platform {

NameKind kindOfName(const OutputDirectory& directory, const std::filesystem::path& name) {
    if (!directory.opened()) return NameKind::Nothing;
    return os::kindAt(os::directoryHandle(directory), os::nameIn(directory, name).c_str());
}

SystemError removeName(const OutputDirectory& directory, const std::filesystem::path& name) {
    if (!directory.opened()) return directory.error();
    return os::removeName(os::directoryHandle(directory), os::nameIn(directory, name).c_str(), false) ? SystemError{}
                                                                                                      : os::lastError();
}

std::vector<std::filesystem::path> removeStaleTemporaries(const OutputDirectory& directory) {
    std::vector<std::filesystem::path> removed;
    if (!directory.opened()) return removed;
    const os::Handle handle = os::directoryHandle(directory);
    // The directory's lock is held shared for the whole removal: a run that
    // writes a set there holds it for as long as the set's files wait, and
    // they hold no lock of their own meanwhile (waiting_set.h), so nothing
    // is removed from a directory so locked; they are left for a later run.
    // A file system without these locks goes on: the temporaries' own
    // locks tell there, where it has them.
    bool refused = false;
    const os::Handle lock = os::takeSharedDirectoryLock(handle, refused);
    if (refused) return removed;
    try {
        std::vector<os::NameText> candidates = os::namesIn(directory);
        std::erase_if(candidates, [](const os::NameText& name) {
            return !shared::isTemporaryName(std::basic_string_view<os::NameUnit>(name));
        });
        std::sort(candidates.begin(), candidates.end());  // told in name order
        for (const os::NameText& name : candidates)
            if (os::removeIfUnlocked(handle, os::nameIn(directory, name).c_str())) removed.emplace_back(name);
    } catch (...) {
        os::dropDirectoryLock(lock);
        throw;
    }
    os::dropDirectoryLock(lock);
    return removed;
}

}  // namespace platform
