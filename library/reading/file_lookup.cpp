/*
 * Resolves a name to a file in a directory without regard to letter case. The sorted listing is
 * searched for the exact name first, and only when that fails are its names folded and compared.
 * Paths are built so that the current directory leaves a bare name.
 */
#include "file_lookup.h"

#include <algorithm>
#include <filesystem>

#include "names.h"
#include "platform/directory_listing.h"
#include "platform/path_text.h"
#include "reporter.h"

std::string joinedPath(const std::string& directory, const std::string& name) {
    if (directory == ".") return name;
    return platform::textOfPath(platform::pathFromText(directory) / platform::pathFromText(name));
}

std::string directoryOfFile(const std::string& path) {
    const std::filesystem::path directory = platform::pathFromText(path).parent_path();
    return directory.empty() ? "." : platform::textOfPath(directory);
}

std::optional<platform::DirectoryListing> readDirectory(const std::string& directory, Reporter& report) {
    platform::DirectoryListing listing = platform::listRegularFiles(directory);
    if (listing.error.code != 0) {
        report.unusable(directory, std::string("cannot read the directory: ") + platform::describe(listing.error));
        return std::nullopt;
    }
    return listing;
}

std::vector<std::string> namesInAnyCase(const std::vector<std::string>& names, const std::string& name) {
    const std::string folded = foldNameCase(name);
    std::vector<std::string> same;
    for (const std::string& candidate : names) {
        if (foldNameCase(candidate) == folded) same.push_back(candidate);
    }
    return same;
}

FileLookup findFileInAnyCase(const std::string& directory, const std::string& name) {
    // The listing's error is not looked at here; a caller that must report an unreadable directory
    // goes through readDirectory and then findInListing.
    return findInListing(platform::listRegularFiles(directory), directory, name);
}

FileLookup findInListing(const platform::DirectoryListing& listing, const std::string& directory,
                         const std::string& name) {
    FileLookup lookup;
    const std::vector<std::string>& files = listing.regularFiles;
    // The binary search relies on the listing being sorted in plain string order. An exact name
    // wins even when other spellings of it are present.
    if (std::binary_search(files.begin(), files.end(), name)) {
        lookup.outcome = FileLookup::Outcome::Exact;
        lookup.path = joinedPath(directory, name);
        return lookup;
    }
    std::vector<std::string> same = namesInAnyCase(files, name);
    // With One.res and ONE.RES listed, asking for one.res gives Ambiguous with both names and no
    // path; no match at all leaves the default Missing.
    if (same.size() == 1) {
        lookup.outcome = FileLookup::Outcome::OtherCase;
        lookup.path = joinedPath(directory, same.front());
    } else if (same.size() > 1) {
        lookup.outcome = FileLookup::Outcome::Ambiguous;
        lookup.candidates = std::move(same);
    }
    return lookup;
}
