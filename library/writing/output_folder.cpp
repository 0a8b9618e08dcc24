#include "output_folder.h"

#include "platform/file_system.h"
#include "platform/path_text.h"

bool OutputFolder::make() {
    const std::lock_guard lock(mutex_);
    if (state_ == State::NotYetMade) {
        const platform::PathFailure error = platform::createDirectories(platform::pathFromText(path_));
        if (error) failure_ = "cannot create the directory: " + error.words;
        if (!error) directory_ = openOutputDirectory(platform::pathFromText(path_), false, failure_);
        state_ = directory_.opened() ? State::Ready : State::Failed;
        // Before any file of this run is created there, so that none of its
        // own is taken for one a stopped run left.
        if (directory_.opened()) stale_ = removeStaleTemporaryFiles(directory_);
    }
    return state_ == State::Ready;
}

bool OutputFolder::ready(Reporter& report) {
    const bool made = make();
    const std::lock_guard lock(mutex_);
    if (made) {
        for (const std::filesystem::path& stale : stale_)
            report.note(platform::textOfPath(stale), kStaleTemporaryRemoved);
        stale_.clear();
        return true;
    }
    if (!failureTold_) report.failed(path_, failure_);
    failureTold_ = true;
    return false;
}
