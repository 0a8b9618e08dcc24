/*
 * Loads a container, or a volume index with the files it lists, keeping each file's raw bytes
 * beside its parsed form and the table records of its entries. loadFiles puts the named file first
 * and the listed ones after it in index order, which is the order patch references count in. A
 * file that cannot be parsed still comes back with its bytes but with read empty; only for the
 * first file is that an error.
 */
#include "patch_inputs.h"

#include <filesystem>

#include "archive_format.h"
#include "container_building.h"
#include "file_lookup.h"
#include "format_detection.h"
#include "opened_container.h"
#include "resource_format.h"

std::size_t LoadedFile::entryCount() const {
    if (const Container* c = container()) return c->entries.size();
    if (const VolumeIndex* i = index()) return i->files.size();
    return 0;
}

LoadedFile loadedFromBytes(std::string path, std::string name, std::vector<std::uint8_t> bytes) {
    LoadedFile file{std::move(path), std::move(name), std::move(bytes), std::nullopt, {}};
    Result<AnyContainer> read = readContainerFile(file.path, file.bytes);
    if (!read) return file;
    file.read = std::move(*read);
    if (const Container* container = file.container()) {
        const bool resource = container->format == ContainerFormat::Resource;
        const std::size_t size = resource ? kResourceEntrySize : kArchiveRecordSize;
        const std::size_t start = resource ? kResourceHeaderSize : kArchiveHeaderSize;
        for (std::size_t i = 0; i < container->entries.size(); ++i) {
            // Records lie back to back after the header, so record i starts at start + size * i.
            const std::size_t at = start + size * i;
            if (at + size > file.bytes.size()) break;
            file.records.emplace_back(file.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      file.bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        }
        // A table cut short leaves fewer records than entries. The parse is dropped then, so that
        // a record can be looked up by its entry's number.
        if (file.records.size() != container->entries.size()) file.read.reset();
    } else {
        OpenedVolumeIndex opened{InputFile{file.path, InputBytes(file.bytes.begin(), file.bytes.end())},
                                 std::get<VolumeIndex>(*file.read)};
        Result<Blueprint> blueprint = blueprintOf(opened);
        if (!blueprint) {
            file.read.reset();
            return file;
        }
        for (NewEntry& entry : blueprint->entries) file.records.push_back(std::move(entry.keptRecord));
    }
    return file;
}

namespace {

Result<LoadedFile> loadOne(const std::string& path, const std::string& name, bool& missing) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // Set only when the path does not exist, which lets the caller tell a missing file from an
        // unreadable one.
        missing = true;
        return failure(path + ": no such file");
    }
    Result<InputFile> input = readWholeFile(path);
    if (!input) return failure(path + ": " + input.reason());
    std::vector<std::uint8_t> bytes(input->bytes.begin(), input->bytes.end());
    return loadedFromBytes(path, name, std::move(bytes));
}

}  // namespace

Result<LoadedFiles> loadFiles(const std::string& path, bool& missing) {
    missing = false;
    Result<LoadedFile> first = loadOne(path, std::filesystem::path(path).filename().string(), missing);
    if (!first) return failure(first.reason());
    LoadedFiles loaded;
    if (!first->read) return failure(path + ": not a container");
    const VolumeIndex* index = first->index();
    loaded.volumeSet = index != nullptr;
    // The names are copied out because index points into first, which is moved from below.
    std::vector<std::string> listed;
    if (index != nullptr)
        for (const ListedFile& file : index->files) listed.push_back(file.name);
    loaded.files.push_back(std::move(*first));
    const std::string directory = directoryOfFile(path);
    for (const std::string& name : listed) {
        FileLookup lookup = findFileInAnyCase(directory, name);
        const bool found =
            lookup.outcome == FileLookup::Outcome::Exact || lookup.outcome == FileLookup::Outcome::OtherCase;
        // For other lookup outcomes the plain joined path is used, so a failure in loadOne names
        // the file where it was expected.
        const std::string at = found ? lookup.path : joinedPath(directory, name);
        Result<LoadedFile> member = loadOne(at, name, missing);
        if (!member) return failure(member.reason());
        loaded.files.push_back(std::move(*member));
    }
    return loaded;
}
