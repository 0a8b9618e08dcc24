/*
 * Builds a container in memory from planned entries and hands it over only after reading it back.
 * buildContainer has the writer of the chosen format produce the bytes, then parses them again and
 * compares them with the plan; a failure in either step gives no bytes and a message in `error`.
 * The format an output name implies is worked out separately.
 */
#include "container_building.h"

#include <algorithm>

#include "archive_writer.h"
#include "entry_decoding.h"
#include "format_detection.h"
#include "progress.h"
#include "resource_writer.h"
#include "names.h"
#include "volume_format.h"
#include "volume_writer.h"

namespace {

WriteResult write(const std::vector<PlannedEntry>& entries, const BuildOptions& options) {
    Progress progress("packing " + options.output, entries.size());
    // Holds `progress` by reference, so the writers may call it only until this function returns.
    const auto entryDone = [&progress](std::size_t done) { progress.update(done); };
    switch (options.format) {
    case ContainerFormat::Resource: {
        std::vector<ResourceWriterEntry> planned;
        // A kept entry's bytes are already in stored form and go in with their recorded size; the
        // bytes of the others are plain data.
        for (const PlannedEntry& entry : entries)
            planned.push_back(entry.kept ? resourceEntryFromStored(entry.name, entry.bytes,
                                                                   static_cast<std::uint32_t>(entry.keptSize))
                                         : resourceEntryFromData(entry.name, entry.bytes));
        return writeResourceFile(planned, ResourceWriteOptions{options.storeOnly, entryDone});
    }
    case ContainerFormat::Archive: {
        std::vector<ArchiveWriterEntry> planned;
        // Kept bytes do not tell how they were packed, so the writer is told whether the method is
        // Lzss.
        for (const PlannedEntry& entry : entries)
            planned.push_back(entry.kept ? archiveEntryFromStored(entry.name, entry.bytes,
                                                                  entry.keptMethod == EntryMethod::Lzss)
                                         : archiveEntryFromData(entry.name, entry.bytes));
        return writeArchive(planned, ArchiveWriteOptions{options.storeOnly, entryDone});
    }
    case ContainerFormat::VolumeIndex: {
        std::vector<std::string> names;
        // An index is built from the names alone; the entries' bytes and kept marks play no part.
        for (const PlannedEntry& entry : entries) names.push_back(entry.name);
        return writeVolumeIndex(names, options.entrySize, VolumeWriteOptions{options.storeOnly});
    }
    }
    return {};
}

// Empty when `file` holds `entries` as planned; otherwise what differs.
std::string readBackProblem(ByteView file, const std::vector<PlannedEntry>& entries,
                            ContainerFormat format) {
    const ContainerRead read = readContainer(format, file);
    if (!read.container) return "the new container does not read back: " + read.error;
    const std::vector<ContainerEntry>& written = read.container->entries;
    // Equal counts make written[i] valid for every i below. Entries are then compared by position,
    // so their order has to survive as well.
    if (written.size() != entries.size()) return "the new container reads back with another entry count";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PlannedEntry& planned = entries[i];
        const ContainerEntry& entry = written[i];
        const std::string which = "entry '" + planned.name + "' ";
        if (entry.name != planned.name) return which + "reads back under another name";
        // For an index, the count and the names are all that is compared.
        if (format == ContainerFormat::VolumeIndex) continue;
        if (planned.kept) {
            // The range test comes first so that no iterator is formed past the end of the file.
            // std::equal with both ends given also fails on a different length. Kept entries are
            // compared but not decoded, so one that was already damaged can still be carried over
            // unchanged.
            const bool same = storedDataInFile(file, entry) && entry.method == planned.keptMethod &&
                              std::equal(planned.bytes.begin(), planned.bytes.end(),
                                         file.begin() + entry.offset, file.begin() + entry.offset + entry.storedSize);
            if (!same) return which + "does not keep its stored bytes";
            continue;
        }
        const DecodedEntry decoded = decodeEntry(file, entry);
        // Told apart before the data is compared, so that a lack of memory is not reported as a
        // wrong entry.
        if (decoded.result == EntryResult::OutOfMemory) return "out of memory";
        if (decoded.result != EntryResult::Ok || !std::ranges::equal(decoded.bytes, planned.bytes))
            return which + "does not decode to its data";
    }
    return {};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> buildContainer(const std::vector<PlannedEntry>& entries,
                                                        const BuildOptions& options, std::string& error) {
    WriteResult result = write(entries, options);
    if (!result.ok()) {
        error = result.error->message;
        return std::nullopt;
    }
    // An empty string means success here, so `error` is left empty when the container is returned.
    error = readBackProblem(result.file, entries, options.format);
    if (!error.empty()) return std::nullopt;
    // A member of a local is not moved by a plain return; without std::move the whole file would
    // be copied.
    return std::move(result.file);
}

ContainerFormat formatForOutputName(const std::string& output) {
    const std::string name = foldNameCase(localFileNameOf(output));
    if (isVolumeIndexName(name)) return ContainerFormat::VolumeIndex;
    // Folding lets "game.arc" match. The length test wants something before the extension: a bare
    // ".arc" has 4 characters and falls through to Resource, as does every other name not
    // recognised here.
    if (name.size() > 4 && name.ends_with(".ARC")) return ContainerFormat::Archive;
    return ContainerFormat::Resource;
}
