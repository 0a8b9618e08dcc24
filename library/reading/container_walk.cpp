/*
 * Opens a container, hands it to the visitor and, for a volume index, goes on to the files it
 * lists. visitOne copies the listed names, lets the visitor have the index, then resolves each
 * name through a ListingResolver and calls itself for those to be read. The resolver refuses names
 * that are not plain, passes over repeats and leaves the rest to findListedFile, which searches a
 * directory listing taken once. An unreadable file is reported and the walk continues.
 */
#include "container_walk.h"

#include <filesystem>
#include <new>
#include <set>

#include "file_lookup.h"
#include "format_detection.h"
#include "format_table.h"
#include "names.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "safe_file_writer.h"

const std::string kFormatHint = "Try --format " + formatKeyList() + " to read it as one of them.";

namespace {

// Where the files a volume index lists lie: its own directory, "." for an
// index in the current one or read from standard input.
std::filesystem::path listingDirectory(const std::string& indexPath) {
    // "data/index" gives "data"; a bare "index" has an empty parent, which becomes ".".
    std::filesystem::path directory =
        indexPath == "-" ? std::filesystem::path() : platform::pathFromText(indexPath).parent_path();
    if (directory.empty()) directory = ".";
    return directory;
}

void unusable(const std::string& path, const std::string& reason, Reporter& report, const ContainerVisitor& visitor) {
    report.unusable(path, reason);
    // The hint depends on the reason being exactly the kNotAContainer text.
    if (reason == kNotAContainer) report.hint(kFormatHint);
    if (visitor.unreadable) visitor.unreadable(path, reason);
}

void visitOne(const std::string& path, std::optional<ContainerFormat> format, Reporter& report,
              const ContainerVisitor& visitor, platform::Opening opening) {
    // Declared outside the try so that the handler can release the container before it reports,
    // which may itself need memory.
    std::optional<OpenedFile> opened;
    bool volumeIndex = false;
    std::vector<std::string> listed;  // the names a volume index lists, visited after it
    try {
        Result<OpenedFile, ReadProblem> read = openContainerFile(path, format, report.events(), opening);
        if (!read) {
            unusable(path, read.reason().text, report, visitor);
            return;
        }
        opened.emplace(std::move(*read));
        if (const OpenedVolumeIndex* index = std::get_if<OpenedVolumeIndex>(&*opened)) {
            volumeIndex = true;
            listed.reserve(index->index.files.size());
            for (const ListedFile& file : index->index.files) listed.push_back(file.name);
        }
        // Called inside the try, so running out of memory in the visitor's own work also ends only
        // this container.
        visitor.opened(*opened);
    } catch (const std::bad_alloc&) {
        removeTemporaryFileNow();  // of a write the failure cut short
        opened.reset();            // its memory back
        report.outOfMemory(path);
        if (visitor.unreadable) visitor.unreadable(path, "out of memory");
        return;
    }
    if (!volumeIndex) return;
    ListingResolver listing(path);
    for (const std::string& name : listed) {
        const ListingResolver::Resolved found = listing.resolve(name);
        switch (found.kind) {
        case ListingResolver::Resolved::Kind::Read:
            // The caller's format applies to the index alone; listed files are opened as Resource.
            visitOne(found.path, ContainerFormat::Resource, report, visitor, found.opening);
            break;
        // A repeat is only noted and does not reach the unreadable callback; the two cases below
        // do, under the index's path, as the fault is in its list.
        case ListingResolver::Resolved::Kind::Again: report.note(path, found.reason); break;
        case ListingResolver::Resolved::Kind::NotPlain:
        case ListingResolver::Resolved::Kind::Ambiguous: unusable(path, found.reason, report, visitor); break;
        }
    }
}

}  // namespace

std::string listedFilePath(const std::string& indexPath, const std::string& listed) {
    return platform::textOfPath(listingDirectory(indexPath) / platform::pathFromText(listed));
}

platform::DirectoryListing filesBesideIndex(const std::string& indexPath) {
    return platform::listRegularFiles(platform::textOfPath(listingDirectory(indexPath)));
}

ListedFileLookup findListedFile(const std::string& indexPath, const std::string& listed,
                                const platform::DirectoryListing& beside) {
    const std::string exact = listedFilePath(indexPath, listed);
    const FileLookup lookup = findInListing(beside, platform::textOfPath(listingDirectory(indexPath)), listed);
    // The last field set to true makes resolve ask for RegularFileOnly; results without it are
    // opened AsNamed.
    if (lookup.outcome == FileLookup::Outcome::Exact) return {exact, {}, true};
    // Anything else that stands at the exact name (a link, a directory) is
    // read as it always was. A regular file that stands there under another
    // name is a file system that ignores letter case: it is shown by the
    // name it has, as where case counts.
    const platform::Standing standing = platform::standingAt(platform::pathFromText(exact));
    if (standing != platform::Standing::Nothing && standing != platform::Standing::Unknown &&
        standing != platform::Standing::RegularFile)
        return {exact, {}};
    switch (lookup.outcome) {
    case FileLookup::Outcome::OtherCase:
        // If the index lists "DATA.BIN" and the directory holds "Data.bin", the path ends in
        // "Data.bin".
        return {listedFilePath(indexPath, platform::fileNameInPath(lookup.path)), {}, true};
    case FileLookup::Outcome::Ambiguous: {
        std::string candidates;
        for (const std::string& name : lookup.candidates) candidates += (candidates.empty() ? "'" : ", '") + name + "'";
        return {exact, "lists '" + listed + "', which is not there; in other letter cases there are " + candidates};
    }
    case FileLookup::Outcome::Exact:
    case FileLookup::Outcome::Missing: break;
    }
    // Nothing was found, yet no ambiguity is set, so resolve answers Read and the failure is left
    // to the opening of the exact path.
    return {exact, {}};
}

ListingResolver::ListingResolver(const std::string& indexPath)
    : indexPath_(indexPath), beside_(filesBesideIndex(indexPath)) {}

ListingResolver::Resolved ListingResolver::resolve(const std::string& listed) {
    using Kind = Resolved::Kind;
    // This comes before any lookup because joining an absolute name to the directory would replace
    // the directory. The walk does not open the path returned here.
    if (!isPlainFileName(listed))
        return {Kind::NotPlain, listedFilePath(indexPath_, listed), platform::Opening::AsNamed,
                "lists '" + listed + "', which is not a plain file name"};
    // The name is recorded before it is looked up, so one that proves ambiguous is also only noted
    // when listed again. Names that are not plain never get this far and are refused at each
    // listing.
    if (!seen_.insert(foldNameCase(listed)).second)
        return {Kind::Again, listedFilePath(indexPath_, listed), platform::Opening::AsNamed,
                "lists '" + listed + "' again; it is read once"};
    const ListedFileLookup found = findListedFile(indexPath_, listed, beside_);
    if (!found.ambiguity.empty()) return {Kind::Ambiguous, found.path, platform::Opening::AsNamed, found.ambiguity};
    return {Kind::Read, found.path, found.listed ? platform::Opening::RegularFileOnly : platform::Opening::AsNamed, {}};
}

void walkContainers(const std::string& file, std::optional<ContainerFormat> format, Reporter& report,
                    const ContainerVisitor& visitor) {
    visitOne(file, format, report, visitor, platform::Opening::AsNamed);
}
