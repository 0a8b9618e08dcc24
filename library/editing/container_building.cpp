/*
 * Turns existing containers or fresh data into a blueprint, and a blueprint's entries into the
 * bytes of a new container. The blueprintOf functions copy the stored blocks and table records out
 * of the opened file, so the entries can be written again without repacking. layoutOf and
 * arrangeLike carry only the order and the stored-plain choice of a model over to other entries.
 * buildContainer packs the entries and gives the bytes out only after reading them back without a
 * problem.
 */
#include "container_building.h"

#include <algorithm>
#include <map>
#include <new>
#include <variant>

#include "archive_format.h"
#include "container_writer.h"
#include "entry_decoding.h"
#include "entry_names.h"
#include "fast_reverse_unpacker.h"
#include "format_table.h"
#include "names.h"
#include "ordered_decoding.h"
#include "platform/cpu_placement.h"
#include "progress.h"
#include "resource_format.h"
#include "resource_writer.h"
#include "volume_format.h"

Blueprint emptyBlueprint(ContainerFormat format) {
    Blueprint blueprint;
    blueprint.format = format;
    blueprint.namesOnly = formatTraits(format).listsOtherFiles;
    return blueprint;
}

namespace {

// The plain index of the volume index `file`, as its reader unpacked it.
std::vector<std::uint8_t> plainIndexOf(ByteView file, const VolumeIndex& index) {
    // Without the magic the file itself is the plain index, so all of its bytes are taken.
    if (!hasVolumeMagic(file.data(), file.size())) return {file.begin(), file.end()};
    std::vector<std::uint8_t> plain(index.size, 0);
    // The stored bytes go to the front of a buffer of the final size and are unpacked within it,
    // so storedSize must not exceed size. An index that is not packed is complete after this copy.
    std::copy_n(file.begin() + kVolumeHeaderSize, index.storedSize, plain.begin());
    ReverseUnpacker state{};
    if (index.packed) unpackFast(state, plain.data(), index.storedSize, plain.data(), index.size);
    return plain;
}

}  // namespace

Result<Blueprint> blueprintOf(const OpenedVolumeIndex& opened) {
    Blueprint blueprint = emptyBlueprint(ContainerFormat::VolumeIndex);
    blueprint.write.entrySize = opened.index.entrySize;
    blueprint.plainIndex = !opened.index.packed;
    const std::vector<std::uint8_t> plain = plainIndexOf(opened.input.bytes, opened.index);
    for (const ListedFile& listed : opened.index.files) {
        NewEntry entry = entryFromData(listed.name, {});
        // The entry up to its entry size or the end of the index (its name
        // lies inside the index, the reader checked).
        const std::size_t to = std::min<std::size_t>(
            std::size_t{listed.offset} + std::max<std::size_t>(opened.index.entrySize, kVolumeNameField), plain.size());
        // With an entry size of 40, an entry at offset 100 of a 130-byte plain index keeps bytes
        // 100 to 129: the end is cut to the index, not read past it.
        entry.keptRecord.assign(plain.begin() + listed.offset, plain.begin() + to);
        blueprint.entries.push_back(std::move(entry));
    }
    return blueprint;
}

Result<Blueprint> blueprintOf(const OpenedContainer& opened) {
    Blueprint blueprint = emptyBlueprint(opened.container.format);
    for (std::size_t i = 0; i < opened.container.entries.size(); ++i) {
        const ContainerEntry& entry = opened.container.entries[i];
        // This must come before the iterators below, which are formed from the offset and stored
        // size with no check of their own. One such entry refuses the whole blueprint, since
        // leaving it out would silently lose data.
        if (!storedDataInFile(opened.input.bytes, entry))
            return failure(entryLabel(i, entry.name) + ": data outside the file, cannot be kept; nothing written");
        const auto begin = opened.input.bytes.begin() + entry.offset;
        NewEntry kept = entryFromStored(entry.name, {begin, begin + entry.storedSize}, entry.method, entry.size);
        const bool resource = opened.container.format == ContainerFormat::Resource;
        // The table follows the header directly and its records have one fixed size, so record i
        // is found by its index alone: entry 2 starts two records after the header. This relies on
        // the entries being held in table order.
        const std::size_t size = resource ? kResourceEntrySize : kArchiveRecordSize;
        const auto record =
            opened.input.bytes.begin() + (resource ? kResourceHeaderSize : kArchiveHeaderSize) + size * i;
        kept.keptRecord.assign(record, record + size);
        blueprint.entries.push_back(std::move(kept));
    }
    stopIfShortened(opened);  // the bytes kept were the file's
    return blueprint;
}

Result<NewEntry> entryFromFile(const std::string& name, const std::string& path, platform::Opening opening) {
    Result<InputFile> input = readWholeFile(path, kLargestEntryData, opening);
    if (!input) return failure(input.reason());
    try {
        // The bytes are copied because the input is released on return. The copy can be large, so
        // running out of memory here becomes a reason, like a failed read.
        return entryFromData(name, {input->bytes.begin(), input->bytes.end()});
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    }
}

LayoutModel layoutOf(const OpenedFile& opened) {
    LayoutModel model;
    if (const auto* index = std::get_if<OpenedVolumeIndex>(&opened)) {
        model.format = ContainerFormat::VolumeIndex;
        model.entrySize = index->index.entrySize;
        for (const ListedFile& listed : index->index.files) model.order.push_back(listed.name);
        return model;
    }
    const Container& container = std::get<OpenedContainer>(opened).container;
    model.format = container.format;
    for (const ContainerEntry& entry : container.entries) {
        model.order.push_back(entry.name);
        // Folded here because arrangeLike looks names up folded; the names in the order list stay
        // as they stand and are folded there.
        if (entry.method == EntryMethod::Stored) model.storedPlain.insert(foldNameCase(entry.name));
    }
    return model;
}

// Each entry is ranked by its place in the model, and an unknown name gets the rank just past the
// last place. With a model of B, A the entries d, a, c, b rank 2, 1, 2, 0 and come out as b, a, c,
// d.
void arrangeLike(std::vector<NewEntry>& entries, const LayoutModel& model) {
    std::map<std::string, std::size_t> place;  // folded name: its place in the model
    // emplace keeps the first place of a name that the model holds twice.
    for (std::size_t i = 0; i < model.order.size(); ++i) place.emplace(foldNameCase(model.order[i]), i);
    const auto rank = [&](const NewEntry& entry) {
        const auto at = place.find(foldNameCase(entry.name));
        return at == place.end() ? model.order.size() : at->second;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const NewEntry& a, const NewEntry& b) {
        const std::size_t rankA = rank(a);
        const std::size_t rankB = rank(b);
        if (rankA != rankB) return rankA < rankB;
        // Only names outside the model are compared, as they stand, so Z comes before a. Entries
        // sharing a place in the model count as equal, and the stable sort leaves them in their
        // given order.
        return rankA == model.order.size() && a.name < b.name;
    });
    // The layout of a volume index has no stored-plain names, so this loop then changes nothing.
    for (NewEntry& entry : entries) {
        // A kept block that stores the data as it stands is written as it is.
        if (!entry.kept && model.storedPlain.count(foldNameCase(entry.name)) != 0)
            entry.kept = KeptBlock{EntryMethod::Stored, entry.bytes.size()};
    }
}

Result<std::vector<std::uint8_t>> buildContainer(ContainerFormat format, const std::vector<NewEntry>& entries,
                                                 const ContainerWriteOptions& options, const std::string& output,
                                                 restool::Events& events) {
    // Thrown from the progress step that says stop: the coders at work
    // finish their entries, no other is begun.
    struct Cancelled {};
    // Declared outside the try block so that the result outlives the progress line, which ends
    // with that block.
    std::optional<WriteResult> built;
    try {
        // Shown while the entries are packed; gone before they are read back.
        Progress progress("packing " + output, entries.size(), events);
        // A copy, since the caller's options are const; an entryDone the caller had set is
        // replaced, not called as well.
        ContainerWriteOptions withProgress = options;
        withProgress.entryDone = [&progress](std::size_t done) {
            if (!progress.update(done)) throw Cancelled{};
        };
        built.emplace(writeContainer(format, entries, withProgress));
    } catch (const Cancelled&) {
        return failure("cancelled");
    }
    WriteResult& written = *built;
    if (!written) return failure(written.reason().message);
    if (std::optional<std::string> problem = readBackProblem(format, *written, entries)) return failure(*problem);
    // Moves the bytes out of the result instead of copying a whole container.
    return std::move(*written);
}

unsigned packingThreads(unsigned jobs, std::size_t entries) {
    return decodingThreads(jobs, entries, platform::cpuCountToRunOn());
}
