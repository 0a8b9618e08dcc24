// The folder extract writes a container's files into: made when the first
// file is to be written there, so that a run that writes nothing leaves no
// folder behind; opened once, every file then written relative to it; and
// swept of the temporary files a stopped run left there before any file
// of this run is created in it. Any thread may make it; what making it
// found (why it cannot be had, the temporaries removed) is told once, at
// the turn of the first entry to be written.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "reporter.h"
#include "safe_file_writer.h"

class OutputFolder {
public:
    explicit OutputFolder(std::string path) : path_(std::move(path)) {}
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::string& path() const { return path_; }

    // On any thread: true once the folder exists and is open.
    bool make();
    // At an entry's turn: make(), with what it found told once.
    bool ready(Reporter& report);
    // The folder opened; only once make() gave true.
    const OutputDirectory& directory() const { return directory_; }

private:
    enum class State { NotYetMade, Ready, Failed };

    const std::string path_;
    std::mutex mutex_;  // guards all below
    State state_ = State::NotYetMade;
    std::string failure_;  // why it could not be had
    bool failureTold_ = false;
    OutputDirectory directory_{};
    std::vector<std::filesystem::path> stale_;  // removed from it, not yet told
};
