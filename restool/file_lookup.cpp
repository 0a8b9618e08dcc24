/*
 * Finds a file by name in a directory, taking the exact spelling first and comparing case-folded
 * names only when that is absent. A single match yields a path in the spelling found on disk,
 * while several yield candidates and no path.
 */
#include "file_lookup.h"

#include <algorithm>

#include "names.h"
#include "platform/directory_listing.h"

namespace {

// "A.TXT" stays as it is for ".", and becomes "out/A.TXT" for both "out" and "out/".
std::string joined(const std::string& directory, const std::string& name) {
    if (directory == ".") return name;
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

}  // namespace

std::vector<std::string> namesInAnyCase(const std::vector<std::string>& names, const std::string& name) {
    const std::string folded = foldNameCase(name);
    std::vector<std::string> same;
    for (const std::string& candidate : names) {
        if (foldNameCase(candidate) == folded) same.push_back(candidate);
    }
    return same;
}

FileLookup findFileInAnyCase(const std::string& directory, const std::string& name) {
    FileLookup lookup;
    const platform::DirectoryListing listing = platform::listRegularFiles(directory);
    const std::vector<std::string>& files = listing.regularFiles;
    // The binary search relies on the listing being sorted by operator<. With a.txt and A.TXT both
    // present, asking for a.txt is Exact, not Ambiguous.
    if (std::binary_search(files.begin(), files.end(), name)) {
        lookup.outcome = FileLookup::Outcome::Exact;
        lookup.path = joined(directory, name);
        return lookup;
    }
    std::vector<std::string> same = namesInAnyCase(files, name);
    if (same.size() == 1) {
        lookup.outcome = FileLookup::Outcome::OtherCase;
        lookup.path = joined(directory, same.front());
    } else if (same.size() > 1) {
        lookup.outcome = FileLookup::Outcome::Ambiguous;
        lookup.candidates = std::move(same);
    }
    return lookup;
}
