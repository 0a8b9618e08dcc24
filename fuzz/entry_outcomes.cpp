/*
 * Works out what should happen to each entry of a container and then words the lines expected for
 * it. expectedEntries reads the table, gives each row a verdict by decoding it, adds up the
 * declared sizes, and only then looks for overlapping stored ranges, because refusing a shared
 * entry depends on the total. The two message functions decode nothing: they turn the finished
 * ExpectedContainer into text, so it has to be filled first.
 */
#include "entry_outcomes.h"

#include <cstring>

namespace {

constexpr std::uint64_t kDecodeBudget = std::uint64_t{64} << 20;

struct Verdict {
    const char* key;
    const char* text;
};

constexpr Verdict kOk{"ok", "ok"};
constexpr Verdict kOutside{"data_outside_file", "data outside the file"};
constexpr Verdict kInconsistent{"sizes_inconsistent", "unpacked size smaller than stored size"};
constexpr Verdict kImpossible{"size_impossible", "declared size too large for the stored data"};
constexpr Verdict kChecksum{"checksum_error", "checksum error"};
constexpr Verdict kEndsEarly{"data_ends_early", "data ends early"};

// Each byte is widened before its shift, so a top byte of 0x80 or more does not reach the sign bit
// of an int. Bytes 10 01 00 00 (hex) give 0x110.
std::uint32_t u32le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The first check that fails decides the verdict, so the order matters. `bytes` is set only when
// the verdict is ok.
Verdict verdictOf(FileBytes file, const ReferenceEntry& entry, Bytes& bytes) {
    // Comes first because the LZSS case below reads at entry.offset. The sum is taken in 64 bits,
    // so a large offset cannot wrap round to a small end.
    if (std::uint64_t{entry.offset} + entry.storedSize > file.size()) return kOutside;
    switch (entry.method) {
    case ReferenceMethod::Stored: break;
    case ReferenceMethod::Packed:
        if (entry.size < entry.storedSize) return kInconsistent;
        if (entry.size > referencePackedMost(entry.storedSize)) return kImpossible;
        break;
    case ReferenceMethod::Lzss:
        // Fewer than 4 stored bytes cannot hold the length word that the next line reads.
        if (entry.storedSize < 4) return kEndsEarly;
        if (u32le(file.data() + entry.offset) > referenceLzssMost(entry.storedSize)) return kImpossible;
        break;
    }
    ReferenceDecoding decoded = referenceDecode(file, entry, kDecodeBudget);
    // A failed decoding is worded by its method alone: a packed entry gives a checksum error, any
    // other gives data that ends early.
    if (decoded.kind != ReferenceDecoding::Decoded)
        return entry.method == ReferenceMethod::Packed ? kChecksum : kEndsEarly;
    bytes = std::move(decoded.bytes);
    return kOk;
}

// Ranges are half-open, so neighbours do not overlap: 0 to 10 and 10 to 20 fail on 10 < 10, while
// 0 to 10 and 9 to 20 overlap.
bool overlap(const ReferenceEntry& a, const ReferenceEntry& b) {
    const std::uint64_t aEnd = std::uint64_t{a.offset} + a.storedSize;
    const std::uint64_t bEnd = std::uint64_t{b.offset} + b.storedSize;
    return a.offset < bEnd && b.offset < aEnd;
}

}  // namespace

// Integer division rounds down twice: 12 to 15 stored bytes all count as 3 words, giving 1 * 32 *
// 256 / 23 = 356. The test for fewer than 2 words keeps the unsigned subtraction from wrapping.
std::uint64_t referencePackedMost(std::uint64_t storedSize) {
    const std::uint64_t words = storedSize / 4;
    return words < 2 ? 0 : (words - 2) * 32 * 256 / 23;
}

// Multiplies before dividing, so only the final result is rounded down: 5 stored bytes give 144 /
// 17 = 8, and 21 give 144.
std::uint64_t referenceLzssMost(std::uint64_t storedSize) {
    return storedSize < 4 ? 0 : 8 * (storedSize - 4) * 18 / 17;
}

// Takes the size of the whole file, not of the stored data: an archive of 21 bytes has the bound
// 21 + 144 = 165.
std::uint64_t referenceBound(ContainerFormat format, std::uint64_t fileSize) {
    return fileSize +
           (format == ContainerFormat::Archive ? referenceLzssMost(fileSize) : referencePackedMost(fileSize));
}

std::size_t ExpectedContainer::failed() const {
    std::size_t count = 0;
    for (const ExpectedEntry& entry : entries) count += entry.shown && entry.failed() ? 1 : 0;
    return count;
}

std::optional<ExpectedContainer> expectedEntries(ContainerFormat format, FileBytes file, bool allowShared) {
    const auto table =
        format == ContainerFormat::Archive ? referenceArchiveDirectory(file) : referenceResourceTable(file);
    if (!table) return std::nullopt;
    ExpectedContainer expected;
    for (const ReferenceEntry& row : *table) {
        ExpectedEntry entry;
        entry.table = row;
        const Verdict verdict = verdictOf(file, row, entry.bytes);
        entry.resultKey = verdict.key;
        entry.resultText = verdict.text;
        // Counts entries whatever their verdict, so a failed one can still push the container past
        // its bound.
        expected.declared += row.size;
        expected.entries.push_back(std::move(entry));
    }
    expected.bound = referenceBound(format, file.size());
    expected.beyondBound = expected.declared > expected.bound;
    // Every pair: an entry whose data is not all in the file, or that
    // stores nothing, shares with none.
    const auto takesPart = [&](const ReferenceEntry& row) {
        return row.storedSize > 0 && std::uint64_t{row.offset} + row.storedSize <= file.size();
    };
    // A second pass, since beyondBound is known only once the sizes are summed. Only earlier
    // entries are tried, so the first of a sharing group is never marked: with ranges 0 to 10, 5
    // to 15 and 12 to 20, the second shares with the first and the third with the second.
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        ExpectedEntry& entry = expected.entries[i];
        if (!takesPart(entry.table)) continue;
        for (std::size_t j = 0; j < i && !entry.sharesWith; ++j)
            if (takesPart(expected.entries[j].table) && overlap(expected.entries[j].table, entry.table))
                entry.sharesWith = j;
        entry.sharedNotDecoded = entry.sharesWith && expected.beyondBound && !allowShared;
    }
    return expected;
}

std::string entryWords(std::size_t index, const std::string& name) {
    return "entry " + std::to_string(index + 1) + " '" + name + "'";
}

namespace {

// Needs sharesWith to be set; both callers make sure of it, as sharedNotDecoded is only true for
// an entry that has it.
std::string sharingWords(const ExpectedContainer& expected, std::size_t i) {
    const std::size_t j = *expected.entries[i].sharesWith;
    return entryWords(i, expected.entries[i].table.name) + ": shares its stored data with " +
           entryWords(j, expected.entries[j].table.name);
}

}  // namespace

std::string expectedTestMessages(const std::string& path, const ExpectedContainer& expected) {
    std::string lines;
    const std::string start = "restool: " + path + ": ";
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        const ExpectedEntry& entry = expected.entries[i];
        if (!entry.shown) continue;
        // A refused entry gets this one line, and its own decoding result is not told. Below the
        // bound an entry can get two lines, the sharing note and then its failure.
        if (entry.sharedNotDecoded) {
            lines += start + sharingWords(expected, i) + ", not decoded (--allow-shared decodes it)\n";
            continue;
        }
        if (entry.sharesWith) lines += start + sharingWords(expected, i) + "\n";
        if (entry.resultKey != "ok") lines += start + entryWords(i, entry.table.name) + ": " + entry.resultText + "\n";
    }
    return lines;
}

std::string expectedExtractMessages(const std::string& path, const ExpectedContainer& expected) {
    std::string lines;
    const std::string start = "restool: " + path + ": ";
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        const ExpectedEntry& entry = expected.entries[i];
        // Sharing within the bound gets no line here, unlike in expectedTestMessages.
        if (entry.sharedNotDecoded)
            lines += start + sharingWords(expected, i) + ", not decoded (--allow-shared decodes it)\n";
        else if (entry.resultKey != "ok")
            lines += start + entryWords(i, entry.table.name) + ": " + entry.resultText + ", not extracted\n";
    }
    return lines;
}
