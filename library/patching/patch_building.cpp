/*
 * Rebuilds one produced file from a patch's instructions and the needed files already in memory.
 * buildProduced copies a needed file, decodes a whole file through decodeCoded, or turns each
 * patch entry into a NewEntry with entryOf and hands the list to the container writer. Every file
 * and entry number from the patch is checked against what was loaded before it is used, and a bad
 * one becomes a failure with a reason. The result is not compared with the produced file's
 * identity here; applyPatch does that afterwards.
 */
#include "patch_building.h"

#include <algorithm>
#include <new>

#include "container_writer.h"
#include "entry_decoding.h"

namespace {

// Null for a number out of range, so callers must test it. The pointer is into `needed` and lasts
// only as long as that vector is unchanged.
const LoadedFile* fileAt(std::uint32_t file, const std::vector<LoadedFile>& needed) {
    return file < needed.size() ? &needed[file] : nullptr;
}

// Messages count from 1, so entry 0 of file 0 reads "entry 1 of needed file 1". Widening to 64
// bits first keeps the largest 32-bit number from wrapping to 0.
std::string entryRef(std::uint32_t file, std::uint32_t entry) {
    return "entry " + std::to_string(std::uint64_t{entry} + 1) + " of needed file " +
           std::to_string(std::uint64_t{file} + 1);
}

}  // namespace

// None stands for three cases alike: the file is not a container, the entry number is too high, or
// the entry does not decode.
std::optional<std::vector<std::uint8_t>> decodedEntry(const LoadedFile& file, std::size_t entry) {
    const Container* container = file.container();
    if (container == nullptr || entry >= container->entries.size()) return std::nullopt;
    DecodedEntry decoded = decodeEntry(file.bytes, container->entries[entry]);
    if (decoded.result != EntryResult::Ok) return std::nullopt;
    return std::vector<std::uint8_t>(decoded.bytes.begin(), decoded.bytes.end());
}

// A delta keeps the start and end of a reference and replaces what lies between. With a reference
// of 100 bytes, prefix 10, suffix 20 and a middle of 5, the result is 35 bytes: reference bytes 0
// to 9, the middle, then bytes 80 to 99. Without a delta, `middle` is the whole content.
Result<std::vector<std::uint8_t>> decodeCoded(const CodedBytes& coded, const std::vector<LoadedFile>& needed) {
    if (!coded.delta()) return coded.middle;
    const LoadedFile* file = fileAt(coded.file, needed);
    if (file == nullptr) return failure("the patch refers to a file it does not need");
    // Declared outside the block below because `reference` may point to it until the output is put
    // together.
    std::vector<std::uint8_t> decoded;
    const std::vector<std::uint8_t>* reference = &file->bytes;
    if (coded.entry != kNoReference) {
        std::optional<std::vector<std::uint8_t>> entry = decodedEntry(*file, coded.entry);
        if (!entry)
            return failure("the patch refers to " + entryRef(coded.file, coded.entry) + ", which it does not hold");
        decoded = std::move(*entry);
        reference = &decoded;
    }
    // Subtracting, rather than adding prefix and suffix, avoids overflow. It also keeps the two
    // from overlapping: of 100 bytes, prefix 60 leaves 40, so a suffix of 50 is refused.
    if (coded.prefix > reference->size() || coded.suffix > reference->size() - coded.prefix)
        return failure("the patch keeps more bytes than " +
                       (coded.entry == kNoReference ? "needed file " + std::to_string(std::uint64_t{coded.file} + 1)
                                                    : entryRef(coded.file, coded.entry)) +
                       " holds");
    std::vector<std::uint8_t> out;
    out.reserve(coded.prefix + coded.middle.size() + coded.suffix);
    out.insert(out.end(), reference->begin(), reference->begin() + static_cast<std::ptrdiff_t>(coded.prefix));
    out.insert(out.end(), coded.middle.begin(), coded.middle.end());
    out.insert(out.end(), reference->end() - static_cast<std::ptrdiff_t>(coded.suffix), reference->end());
    return out;
}

namespace {

// Makes one entry for the writer. With `namesOnly` the data is skipped, but the name and the
// record are still filled in.
Result<NewEntry> entryOf(const PatchEntry& entry, const std::vector<LoadedFile>& needed, bool namesOnly) {
    NewEntry made;
    made.name = entry.name;
    if (!namesOnly) {
        if (entry.source == EntrySource::Kept) {
            const LoadedFile* file = fileAt(entry.file, needed);
            const Container* container = file == nullptr ? nullptr : file->container();
            if (container == nullptr || entry.entry >= container->entries.size())
                return failure("the patch keeps " + entryRef(entry.file, entry.entry) + ", which it does not hold");
            const ContainerEntry& kept = container->entries[entry.entry];
            // Must come before the iterators are formed, since an offset or size past the end of
            // the file would make them invalid.
            if (!storedDataInFile(file->bytes, kept))
                return failure("the patch keeps " + entryRef(entry.file, entry.entry) +
                               ", whose data is outside its file");
            const auto begin = file->bytes.begin() + kept.offset;
            // The stored bytes go over as they are, with their method and size, so a kept entry is
            // neither decoded nor packed again.
            made = entryFromStored(entry.name, {begin, begin + kept.storedSize}, kept.method, kept.size);
        } else {
            Result<std::vector<std::uint8_t>> bytes = decodeCoded(entry.bytes, needed);
            if (!bytes) return failure(bytes.reason());
            // StoredBytes are already in their stored form, so the patch has to supply the method
            // and the size that go with them.
            if (entry.source == EntrySource::StoredBytes)
                made = entryFromStored(entry.name, std::move(*bytes), entry.method, entry.size);
            else if (entry.method == EntryMethod::Stored) {
                // Read before the move: the order in which arguments are evaluated is not fixed,
                // so a size() within the call could see an emptied vector.
                const std::size_t size = bytes->size();
                made = entryFromStored(entry.name, std::move(*bytes), EntryMethod::Stored, size);
            } else
                made = entryFromData(entry.name, std::move(*bytes));
        }
    }
    made.keptRecord = entry.record;
    if (entry.recordFile != kNoReference) {
        const LoadedFile* file = fileAt(entry.recordFile, needed);
        if (file == nullptr || entry.recordEntry >= file->records.size())
            return failure("the patch takes the record of " + entryRef(entry.recordFile, entry.recordEntry) +
                           ", which it does not hold");
        const std::vector<std::uint8_t>& base = file->records[entry.recordEntry];
        // With a base record, the patch's record is an XOR difference: 05 over a base byte of 41
        // gives 44 (hex), and 00 keeps the base byte. Bytes beyond the base's length stay as the
        // patch has them.
        for (std::size_t i = 0; i < made.keptRecord.size() && i < base.size(); ++i) made.keptRecord[i] ^= base[i];
    }
    return made;
}

}  // namespace

Result<std::vector<std::uint8_t>> buildProduced(const ProducedFile& produced, const std::vector<LoadedFile>& needed) {
    try {
        switch (produced.kind) {
        case ProducedKind::Copy: {
            const LoadedFile* file = fileAt(produced.copyOf, needed);
            if (file == nullptr) return failure("the patch copies a file it does not need");
            // Returns a copy, so the needed file stays intact for other produced files that refer
            // to it.
            return file->bytes;
        }
        case ProducedKind::Whole: return decodeCoded(produced.whole, needed);
        case ProducedKind::Container: break;
        }
        // A volume index is built from names and records alone, so no entry data is decoded for
        // it.
        const bool namesOnly = produced.format == ContainerFormat::VolumeIndex;
        std::vector<NewEntry> entries;
        entries.reserve(produced.entries.size());
        for (const PatchEntry& entry : produced.entries) {
            Result<NewEntry> made = entryOf(entry, needed, namesOnly);
            // One entry that cannot be made fails the whole file; no partial container is written.
            if (!made) return failure(made.reason());
            entries.push_back(std::move(*made));
        }
        ContainerWriteOptions options;
        options.storeOnly = produced.storeOnly;
        options.entrySize = produced.entrySize;
        WriteResult written = writeContainer(produced.format, entries, options);
        if (!written) return failure(written.reason().message);
        return std::move(*written);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failure, so the caller handles it like any
        // other reason.
        return failure("out of memory");
    }
}
