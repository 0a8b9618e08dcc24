/*
 * Opens each path in turn and hands what it finds to the visitor's callbacks. visitOne handles one
 * path; after a volume index it calls visitListed, which calls visitOne again for the files
 * listed. Failures go to the reporter and the `unreadable` callback, and the walk continues.
 */
#include "container_walk.h"

#include <filesystem>
#include <new>
#include <set>

#include "names.h"
#include "platform/path_text.h"
#include "safe_file_writer.h"

namespace {

// The report comes first, so the status is already raised when the callback runs. The callback is
// optional, and calling an empty std::function would throw.
void unusable(const std::string& path, const std::string& reason, Reporter& report, const ContainerVisitor& visitor) {
    report.unusable(path, reason);
    if (visitor.unreadable) visitor.unreadable(path, reason);
}

void visitOne(const std::string& path, std::optional<ContainerFormat> format, Reporter& report,
              const ContainerVisitor& visitor);

// Every resource file the volume index `opened` lists, each once.
void visitListed(const OpenedVolumeIndex& opened, Reporter& report, const ContainerVisitor& visitor) {
    const std::string& path = opened.input.path;
    std::set<std::string> seen;  // names visited, letter case folded
    for (const ListedFile& listed : opened.index.files) {
        if (!isPlainFileName(listed.name)) {
            unusable(path, "lists '" + listed.name + "', which is not a plain file name", report, visitor);
            continue;
        }
        // "MAP.RES" followed by "map.res" folds to one name, so the second insert fails and the
        // first spelling is the one opened. A name stays in the set even if its file could not be
        // read.
        if (!seen.insert(foldNameCase(listed.name)).second) {
            report.note(path, "lists '" + listed.name + "' again; it is read once");
            continue;
        }
        visitOne(listedFilePath(path, listed.name), ContainerFormat::Resource, report, visitor);
    }
}

void visitOne(const std::string& path, std::optional<ContainerFormat> format, Reporter& report,
              const ContainerVisitor& visitor) {
    // Declared outside the try block so that the handler can release it, and so that `index`,
    // which points into it, stays valid for visitListed.
    std::optional<OpenedFile> opened;
    const OpenedVolumeIndex* index = nullptr;  // its files are visited after it
    try {
        Result<OpenedFile> read = openContainer(path, format);
        if (!read) {
            unusable(path, read.reason(), report, visitor);
            return;
        }
        opened.emplace(std::move(*read));
        if (const OpenedContainer* container = std::get_if<OpenedContainer>(&*opened)) {
            visitor.container(*container);
        } else {
            index = &std::get<OpenedVolumeIndex>(*opened);
            if (visitor.volumeIndex) visitor.volumeIndex(*index);
        }
    } catch (const std::bad_alloc&) {
        removeTemporaryFileNow();  // of a write the failure cut short
        // After this `index` may dangle, so the handler has to return before the use below.
        opened.reset();            // its memory back
        report.outOfMemory(path);
        if (visitor.unreadable) visitor.unreadable(path, "out of memory");
        return;
    }
    // Runs outside the try block: a listed file that runs out of memory is caught in its own
    // visitOne call, and the files after it are still visited.
    if (index) visitListed(*index, report, visitor);
}

}  // namespace

std::string listedFilePath(const std::string& indexPath, const std::string& listed) {
    std::filesystem::path directory =
        indexPath == "-" ? std::filesystem::path() : platform::pathFromText(indexPath).parent_path();
    // "set.idx" has no parent path and gives ".", while "maps/set.idx" gives "maps". `listed`
    // should be a plain name, since joining an absolute path would discard the directory.
    if (directory.empty()) directory = ".";
    return platform::textOfPath(directory / platform::pathFromText(listed));
}

void walkContainers(const std::vector<std::string>& files, std::optional<ContainerFormat> format,
                    Reporter& report, const ContainerVisitor& visitor) {
    for (const std::string& file : files) visitOne(file, format, report, visitor);
}
