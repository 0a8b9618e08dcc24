// Finding a named file the way the games' file systems would: by its name
// in any letter case. A volume index lists ONE.RES; a copy from a disc may
// hold one.res.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/directory_listing.h"

class Reporter;

struct FileLookup {
    enum class Outcome {
        Exact,      // a file of exactly that name
        OtherCase,  // one file whose name differs only in letter case
        Ambiguous,  // none exactly, several in other cases: `candidates`
        Missing,    // none (or the directory cannot be read)
    };
    Outcome outcome = Outcome::Missing;
    std::string path;                     // Exact, OtherCase: the file to open
    std::vector<std::string> candidates;  // Ambiguous: their names, sorted
};

// The regular file named `name` in `directory` ("." for the current one):
// the exact name first, else the one name that folds to the same letters.
// A path joined from "." is given back as the bare name.
FileLookup findFileInAnyCase(const std::string& directory, const std::string& name);

// The same in `listing`, read of `directory` already (one listing serves
// every name looked up there).
FileLookup findInListing(const platform::DirectoryListing& listing, const std::string& directory,
                         const std::string& name);

// Of `names` (a directory's), those that fold to the same letters as `name`.
std::vector<std::string> namesInAnyCase(const std::vector<std::string>& names, const std::string& name);

// `name` inside `directory`: the bare name for ".", else the two joined.
std::string joinedPath(const std::string& directory, const std::string& name);

// The directory `path` lies in: "." for a bare name.
std::string directoryOfFile(const std::string& path);

// What `directory` holds; none, reported as unusable, when it cannot be read.
std::optional<platform::DirectoryListing> readDirectory(const std::string& directory, Reporter& report);
