/*
 * Describes how one modified file is made, trying a copy of the matched needed file first, then a
 * container entry by entry, and last the whole bytes. The container description is built with
 * buildProduced and compared with the modified bytes before it is returned. If they differ,
 * entries whose stored block came out otherwise are switched to carry that block, and the build is
 * tried once more. Byte runs that may lean on the matched file go through coded().
 */
#include "patch_recipe.h"

#include <algorithm>
#include <map>

#include "entry_decoding.h"
#include "format_detection.h"
#include "names.h"
#include "patch_building.h"

FileIdentity identityOf(const LoadedFile& file) {
    return FileIdentity{file.name, file.bytes.size(), sha256(file.bytes)};
}

namespace {

// `bytes` as a delta against `reference` (needed file `file`, entry
// `entry`) when that carries fewer bytes, else outright.
CodedBytes coded(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>* reference, std::uint32_t file,
                 std::uint32_t entry) {
    // The common start and end are left out and the bytes between them carried. With 100 bytes of
    // which the first 60 and last 30 agree, prefix is 60, suffix 30 and middle the 10 between;
    // equal inputs leave middle empty.
    CodedBytes out;
    if (reference != nullptr) {
        const std::size_t most = std::min(bytes.size(), reference->size());
        std::size_t prefix = 0;
        while (prefix < most && bytes[prefix] == (*reference)[prefix]) ++prefix;
        std::size_t suffix = 0;
        // The bound of most - prefix keeps the two runs from overlapping in either buffer. For
        // "aaaa" against "aaa", prefix takes 3, suffix must stay 0 and middle is the one "a" left
        // over; unbounded, the range copied below would end before it starts.
        while (suffix < most - prefix &&
               bytes[bytes.size() - 1 - suffix] == (*reference)[reference->size() - 1 - suffix])
            ++suffix;
        // A shared total of 16 bytes still goes outright; 17 is the least that makes a delta.
        if (prefix + suffix > 16) {
            out.file = file;
            out.entry = entry;
            out.prefix = prefix;
            out.suffix = suffix;
            out.middle.assign(bytes.begin() + static_cast<std::ptrdiff_t>(prefix),
                              bytes.end() - static_cast<std::ptrdiff_t>(suffix));
            return out;
        }
    }
    out.middle = bytes;
    return out;
}

// The delta here is against the needed file's full bytes, so the entry number passed is
// kNoReference even when there is a match.
ProducedFile wholeFile(const LoadedFile& modified, const std::vector<LoadedFile>& needed,
                       std::optional<std::uint32_t> match) {
    ProducedFile produced;
    produced.identity = identityOf(modified);
    produced.kind = ProducedKind::Whole;
    produced.whole =
        coded(modified.bytes, match ? &needed[*match].bytes : nullptr, match.value_or(kNoReference), kNoReference);
    return produced;
}

// emplace keeps the first position when two names fold to the same text, so a later duplicate
// cannot be found through this map. recipeFor then leaves that one unmatched and lists it among
// the removed.
std::map<std::string, std::uint32_t> namesOf(const LoadedFile& file) {
    std::map<std::string, std::uint32_t> names;
    if (const Container* container = file.container())
        for (std::size_t i = 0; i < container->entries.size(); ++i)
            names.emplace(foldNameCase(container->entries[i].name), static_cast<std::uint32_t>(i));
    if (const VolumeIndex* index = file.index())
        for (std::size_t i = 0; i < index->files.size(); ++i)
            names.emplace(foldNameCase(index->files[i].name), static_cast<std::uint32_t>(i));
    return names;
}

// Equal bytes become zero, and the same XOR against the base gives the record back: 0x5A ^ 0x58 is
// 0x02, and 0x02 ^ 0x58 is 0x5A. Bytes past the end of the base stay as they are.
std::vector<std::uint8_t> recordXor(const std::vector<std::uint8_t>& record, const std::vector<std::uint8_t>& base) {
    std::vector<std::uint8_t> out = record;
    for (std::size_t i = 0; i < out.size() && i < base.size(); ++i) out[i] ^= base[i];
    return out;
}

bool sameStoredBlock(const LoadedFile& a, const ContainerEntry& ea, const LoadedFile& b, const ContainerEntry& eb) {
    // Equal stored sizes must be settled first: std::equal below is given no end for b and reads
    // as many bytes there as a's block has.
    if (ea.method != eb.method || ea.size != eb.size || ea.storedSize != eb.storedSize) return false;
    if (!storedDataInFile(a.bytes, ea) || !storedDataInFile(b.bytes, eb)) return false;
    return std::equal(a.bytes.begin() + ea.offset, a.bytes.begin() + ea.offset + ea.storedSize,
                      b.bytes.begin() + eb.offset);
}

// The caller must have checked storedDataInFile for this entry, since the iterators are formed
// from its offset and size unchecked.
std::vector<std::uint8_t> storedBlock(const LoadedFile& file, const ContainerEntry& entry) {
    return {file.bytes.begin() + entry.offset, file.bytes.begin() + entry.offset + entry.storedSize};
}

}  // namespace

ProducedFile recipeFor(const LoadedFile& modified, const std::vector<LoadedFile>& needed,
                       std::optional<std::uint32_t> match) {
    if (match && needed[*match].bytes == modified.bytes) {
        ProducedFile copy;
        copy.identity = identityOf(modified);
        copy.copyOf = *match;
        return copy;
    }
    // A file that did not read as a container has no entries to describe, so only its bytes are
    // left to carry.
    if (!modified.read) return wholeFile(modified, needed, match);
    const LoadedFile* original = match ? &needed[*match] : nullptr;
    const std::map<std::string, std::uint32_t> originalNames =
        original != nullptr ? namesOf(*original) : std::map<std::string, std::uint32_t>{};
    const std::uint32_t from = match.value_or(kNoReference);

    ProducedFile produced;
    produced.identity = identityOf(modified);
    produced.kind = ProducedKind::Container;
    produced.format = formatOf(*modified.read);
    std::vector<bool> matched(original != nullptr ? original->entryCount() : 0, false);
    const Container* container = modified.container();
    const VolumeIndex* index = modified.index();
    if (index != nullptr) {
        produced.storeOnly = !index->packed;
        produced.entrySize = index->entrySize;
    }
    // An original entry number k is set only when this holds. The code below relies on that when
    // it dereferences original->container() for a matched entry. In another format, every entry
    // counts as added and none as removed.
    const bool sameFormat = original != nullptr && original->read && formatOf(*original->read) == produced.format;
    for (std::size_t i = 0; i < modified.entryCount(); ++i) {
        PatchEntry entry;
        entry.name = container != nullptr ? container->entries[i].name : index->files[i].name;
        std::optional<std::uint32_t> k;
        if (sameFormat) {
            const auto at = originalNames.find(foldNameCase(entry.name));
            if (at != originalNames.end()) k = at->second;
        }
        if (k) matched[*k] = true;
        entry.change = k ? EntryChange::Same : EntryChange::Added;
        // The XOR form needs records of equal length; otherwise the record is carried as it
        // stands, without a reference.
        if (k && original->records[*k].size() == modified.records[i].size()) {
            entry.recordFile = from;
            entry.recordEntry = *k;
            entry.record = recordXor(modified.records[i], original->records[*k]);
        } else {
            entry.record = modified.records[i];
        }
        if (container != nullptr) {
            const ContainerEntry& mine = container->entries[i];
            // A kept entry carries no block bytes, only where to find them in the needed file.
            if (k && sameStoredBlock(modified, mine, *original, original->container()->entries[*k])) {
                entry.source = EntrySource::Kept;
                entry.file = from;
                entry.entry = *k;
            } else {
                // Changed is about the stored form: an entry with the same decoded content but
                // another method or stored size is marked too.
                if (k) entry.change = EntryChange::Changed;
                std::optional<std::vector<std::uint8_t>> content = decodedEntry(modified, i);
                std::optional<std::vector<std::uint8_t>> reference;
                if (k) reference = decodedEntry(*original, *k);
                // Content is carried only when it decodes to the declared size, because no size is
                // set on this path. An entry declaring 500 bytes that decodes to 480 takes the
                // branch below, which records 500 beside the stored block.
                if (content && content->size() == mine.size) {
                    entry.source = EntrySource::Content;
                    entry.method = mine.method;
                    entry.bytes = coded(*content, reference ? &*reference : nullptr, from, k.value_or(kNoReference));
                } else {
                    if (!storedDataInFile(modified.bytes, mine)) return wholeFile(modified, needed, match);
                    entry.source = EntrySource::StoredBytes;
                    entry.method = mine.method;
                    entry.size = mine.size;
                    entry.bytes.middle = storedBlock(modified, mine);
                }
            }
        }
        produced.entries.push_back(std::move(entry));
    }
    if (original != nullptr && sameFormat) {
        for (std::size_t k = 0; k < matched.size(); ++k) {
            if (matched[k]) continue;
            const Container* was = original->container();
            produced.removed.push_back(was != nullptr ? was->entries[k].name : original->index()->files[k].name);
        }
    }

    // Built as apply builds it; an entry whose block the writer codes
    // otherwise than the modified file has it carries that block instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first pass may repair entries, the second only confirms the repair. A build or
        // reading that fails ends the loop and falls to the whole file.
        Result<std::vector<std::uint8_t>> built = buildProduced(produced, needed);
        if (!built) break;
        if (*built == modified.bytes) return produced;
        // A volume index has no stored blocks to switch, so a mismatch cannot be repaired here.
        if (container == nullptr || attempt == 1) break;
        Result<AnyContainer> read = readContainer(produced.format, *built);
        if (!read) break;
        const Container* rebuilt = std::get_if<Container>(&*read);
        // Entries are compared by position below, so both tables must have the same count.
        if (rebuilt == nullptr || rebuilt->entries.size() != container->entries.size()) break;
        const LoadedFile builtFile{"", "", std::move(*built), std::nullopt, {}};
        for (std::size_t i = 0; i < produced.entries.size(); ++i) {
            PatchEntry& entry = produced.entries[i];
            const ContainerEntry& mine = container->entries[i];
            // Kept and StoredBytes entries already stand for the modified file's own block, so
            // only Content ones can be switched.
            if (entry.source != EntrySource::Content || sameStoredBlock(builtFile, rebuilt->entries[i], modified, mine))
                continue;
            if (!storedDataInFile(modified.bytes, mine)) return wholeFile(modified, needed, match);
            entry.source = EntrySource::StoredBytes;
            entry.size = mine.size;
            // Starting afresh drops the reference, prefix and suffix of an earlier delta; the
            // middle alone must now be the block. The method was set when the content was chosen.
            entry.bytes = CodedBytes{};
            entry.bytes.middle = storedBlock(modified, mine);
        }
    }
    // Differences that lie outside the entries' blocks also end here, as switching blocks does not
    // remove them.
    return wholeFile(modified, needed, match);
}
