/*
 * Turns a Patch into the bytes of a patch file and back. writePatch lays out a fixed header, the
 * identities of the needed and then the produced files, and a body packed by encodeBody; readPatch
 * takes them in the same order, unpacks the body and checks its CRC before readBody parses it.
 * Nothing in the file tags its fields, so a change to the order or width in a write function needs
 * the same change in its reader. The parsing code leans on Reader keeping its first failure: it
 * takes several fields in a row and tests once before relying on them.
 */
#include "patch_format.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "archive_format.h"
#include "resource_format.h"
#include "volume_format.h"

#include "patch_body.h"

namespace {

// Exactly eight characters with no terminating NUL, so sizeof kMagic is both the length written
// and the length compared.
constexpr char kMagic[8] = {'R', 'T', 'P', 'A', 'T', 'C', 'H', '\x1a'};
constexpr std::uint16_t kVersion = 1;
// 8 magic + 2 version + 2 flags + 4 + 4 file counts + 1 method + 3 reserved + 8 + 8 body sizes + 4
// CRC = 44. It must follow the fields writePatch emits, since the part sizes are worked out from
// it.
constexpr std::size_t kHeaderSize = 44;
constexpr std::uint16_t kSetFlag = 1;
constexpr std::size_t kIdentityMin = 2 + 8 + 32;  // an identity with an empty name
// A floor for count(), not an exact size: the source adds at least 8 bytes, so the smallest entry
// takes 23. A floor above the true minimum would refuse valid patches.
constexpr std::size_t kEntryMin = 2 + 3 + 10;     // name length, change/source/method, record reference and length
// Just under 8 GiB. Holding each size to this also lets a delta's prefix and suffix be added in 64
// bits without wrapping.
constexpr std::uint64_t kLargestFile = 2 * std::uint64_t{0xFFFFFFFF};

// Appends little-endian fields.
struct Writer {
    std::vector<std::uint8_t> bytes;
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    // Lowest byte first, dropping what lies above n bytes: 0x1234 with n = 2 becomes 34 12.
    void put(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void raw(const std::uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); }
    void text(const std::string& s) {
        u16(static_cast<std::uint16_t>(s.size()));
        raw(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }
};

// Takes fields from untrusted bytes; the first shortfall is kept and every
// later take gives zeros.
struct Reader {
    ByteView bytes;
    // Stays at or below bytes.size(), because need() passes before each advance; otherwise left()
    // would wrap to a huge number.
    std::size_t at = 0;
    std::string problem;  // the first thing found wrong

    std::size_t left() const { return bytes.size() - at; }
    bool failed() const { return !problem.empty(); }
    // Later complaints often come only from the zeros handed out after the first failure, so they
    // must not replace its reason.
    void fail(const std::string& why) {
        if (problem.empty()) problem = why;
    }
    // Compares n with what is left instead of adding it to the position, so a huge declared length
    // cannot wrap around and pass.
    bool need(std::uint64_t n, const char* what) {
        if (failed()) return false;
        if (n > left()) {
            fail(std::string("truncated patch: ") + what + " needs " + std::to_string(n) + " bytes, " +
                 std::to_string(left()) + " are left");
            return false;
        }
        return true;
    }
    std::uint64_t take(int n, const char* what) {
        if (!need(static_cast<std::uint64_t>(n), what)) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t{bytes[at + i]} << (8 * i);
        at += static_cast<std::size_t>(n);
        return v;
    }
    std::uint8_t u8(const char* what) { return static_cast<std::uint8_t>(take(1, what)); }
    std::uint16_t u16(const char* what) { return static_cast<std::uint16_t>(take(2, what)); }
    std::uint32_t u32(const char* what) { return static_cast<std::uint32_t>(take(4, what)); }
    std::uint64_t u64(const char* what) { return take(8, what); }
    // The length is checked before the vector is made, so a damaged length fails here and not in a
    // giant allocation.
    std::vector<std::uint8_t> raw(std::uint64_t n, const char* what) {
        if (!need(n, what)) return {};
        std::vector<std::uint8_t> out(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += static_cast<std::size_t>(n);
        return out;
    }
    std::string text(const char* what) {
        const std::uint16_t n = u16(what);
        const std::vector<std::uint8_t> b = raw(n, what);
        return std::string(b.begin(), b.end());
    }
    // A count of items of at least `each` bytes, no more than the bytes left can hold.
    std::uint64_t count(std::uint64_t declared, std::size_t each, const char* what) {
        if (failed()) return 0;
        // Dividing avoids overflow in the test. With 100 bytes left and 42 per item, 2 is the most
        // that passes; 3 would need 126.
        if (declared > left() / each) {
            fail(std::string("truncated patch: ") + std::to_string(declared) + " of " + what + " need at least " +
                 std::to_string(declared * each) + " bytes, " + std::to_string(left()) + " are left");
            return 0;
        }
        return declared;
    }
};

void writeIdentity(Writer& out, const FileIdentity& identity) {
    out.text(identity.name);
    out.u64(identity.size);
    out.raw(identity.hash.data(), identity.hash.size());
}

// A delta's two lengths are written only when there is a reference; readCoded makes the same
// delta() test once it has the file number. Only the middle adds to contents, so writePatch can
// count the rest of the body as layout.
void writeCoded(Writer& out, const CodedBytes& coded, std::uint64_t& contents) {
    out.u32(coded.file);
    out.u32(coded.entry);
    if (coded.delta()) {
        out.u64(coded.prefix);
        out.u64(coded.suffix);
    }
    out.u64(coded.middle.size());
    out.raw(coded.middle.data(), coded.middle.size());
    contents += coded.middle.size();
}

void writeBody(Writer& out, const Patch& patch, std::uint64_t& contents) {
    for (const ProducedFile& file : patch.produced) {
        out.u8(static_cast<std::uint8_t>(file.kind));
        switch (file.kind) {
        case ProducedKind::Copy: out.u32(file.copyOf); break;
        case ProducedKind::Whole: writeCoded(out, file.whole, contents); break;
        case ProducedKind::Container:
            out.u8(static_cast<std::uint8_t>(file.format));
            out.u8(file.storeOnly ? 1 : 0);
            out.u16(file.entrySize);
            out.u32(static_cast<std::uint32_t>(file.entries.size()));
            for (const PatchEntry& entry : file.entries) {
                out.text(entry.name);
                out.u8(static_cast<std::uint8_t>(entry.change));
                out.u8(static_cast<std::uint8_t>(entry.source));
                out.u8(static_cast<std::uint8_t>(entry.method));
                // A kept entry carries just its reference, no bytes. The decoded size is written
                // for StoredBytes alone, because there the bytes are still in coded form.
                if (entry.source == EntrySource::Kept) {
                    out.u32(entry.file);
                    out.u32(entry.entry);
                } else {
                    if (entry.source == EntrySource::StoredBytes) out.u64(entry.size);
                    writeCoded(out, entry.bytes, contents);
                }
                out.u32(entry.recordFile);
                out.u32(entry.recordEntry);
                out.u16(static_cast<std::uint16_t>(entry.record.size()));
                out.raw(entry.record.data(), entry.record.size());
            }
            out.u32(static_cast<std::uint32_t>(file.removed.size()));
            for (const std::string& name : file.removed) out.text(name);
            break;
        }
    }
}

CodedBytes readCoded(Reader& in, std::size_t needed) {
    CodedBytes coded;
    coded.file = in.u32("a reference");
    coded.entry = in.u32("a reference");
    // After a failed read the file number is 0, which counts as a delta, so this branch can run on
    // zeros; that is harmless because fail() keeps the earlier reason.
    if (coded.delta()) {
        if (coded.file >= needed)
            in.fail("damaged patch: a delta refers to needed file " + std::to_string(coded.file + 1) + " of " +
                    std::to_string(needed));
        coded.prefix = in.u64("a delta");
        coded.suffix = in.u64("a delta");
        // Checks only against the format limit. Whether prefix and suffix fit the reference
        // depends on its decoded length, which is not known while parsing.
        if (coded.prefix > kLargestFile || coded.suffix > kLargestFile)
            in.fail("damaged patch: a delta keeps more bytes than a file can have");
    } else if (coded.entry != kNoReference) {
        in.fail("damaged patch: bytes given outright name an entry");
    }
    const std::uint64_t length = in.u64("a length");
    coded.middle = in.raw(length, "bytes given outright");
    return coded;
}

// Each entry of a needed file, and each needed file as a whole, is the
// source of one produced entry or file at most (a patch pairs them by
// name), so that what apply builds is bounded by what the needed files
// and the patch hold.
struct SourceUse {
    std::set<std::pair<std::uint32_t, std::uint32_t>> used;
    void use(Reader& in, std::uint32_t file, std::uint32_t entry) {
        if (file == kNoReference || in.failed()) return;
        // emplace reports false when the pair is already present. A whole file is stored with
        // entry kNoReference, so it counts as a different source from each of its entries.
        if (!used.emplace(file, entry).second)
            in.fail("damaged patch: " +
                    (entry == kNoReference ? std::string("needed file ") + std::to_string(std::uint64_t{file} + 1)
                                           : "entry " + std::to_string(std::uint64_t{entry} + 1) + " of needed file " +
                                                 std::to_string(std::uint64_t{file} + 1)) +
                    " is the source of two produced parts");
    }
};

// The longest table record of `format` (a volume index: its entry size).
std::size_t recordLimit(ContainerFormat format, std::uint16_t entrySize) {
    switch (format) {
    case ContainerFormat::Resource: return kResourceEntrySize;
    case ContainerFormat::Archive: return kArchiveRecordSize;
    case ContainerFormat::VolumeIndex: return std::max<std::size_t>(entrySize, kVolumeNameField);
    }
    return 0;
}

// patch.needed and patch.produced must already be filled from the identities: the body holds no
// file count of its own, just one description per produced file, in identity order.
void readBody(Reader& in, Patch& patch) {
    const std::size_t needed = patch.needed.size();
    SourceUse sources;
    for (ProducedFile& file : patch.produced) {
        const std::uint8_t kind = in.u8("a produced file's kind");
        // An unknown kind, say 7, still falls through to the container branch below. The failure
        // is already set, so the reads there give zeros, count() gives 0 and neither loop runs.
        if (kind > 2) in.fail("damaged patch: produced file kind " + std::to_string(kind) + " is unknown");
        file.kind = static_cast<ProducedKind>(kind);
        if (file.kind == ProducedKind::Copy) {
            file.copyOf = in.u32("a copy");
            if (!in.failed() && file.copyOf >= needed)
                in.fail("damaged patch: a copy of a file the patch does not need");
        } else if (file.kind == ProducedKind::Whole) {
            file.whole = readCoded(in, needed);
            sources.use(in, file.whole.file, file.whole.entry);
        } else {
            const std::uint8_t format = in.u8("a layout");
            if (format > 2) in.fail("damaged patch: container format " + std::to_string(format) + " is unknown");
            file.format = static_cast<ContainerFormat>(format);
            file.storeOnly = in.u8("a layout") != 0;
            file.entrySize = in.u16("a layout");
            const std::uint64_t entries = in.count(in.u32("a layout"), kEntryMin, "the entries");
            // count() bounds the number by the bytes left; this bounds it by the container format,
            // however long the patch is.
            if (entries > 65535) in.fail("damaged patch: more entries than a container can hold");
            for (std::uint64_t i = 0; i < entries && !in.failed(); ++i) {
                PatchEntry entry;
                entry.name = in.text("an entry name");
                const std::uint8_t change = in.u8("an entry");
                const std::uint8_t source = in.u8("an entry");
                const std::uint8_t method = in.u8("an entry");
                if (change > 2 || source > 2 || method > 2) in.fail("damaged patch: an entry of unknown kind");
                entry.change = static_cast<EntryChange>(change);
                entry.source = static_cast<EntrySource>(source);
                entry.method = static_cast<EntryMethod>(method);
                if (entry.source == EntrySource::Kept) {
                    entry.file = in.u32("a kept entry");
                    entry.entry = in.u32("a kept entry");
                    if (!in.failed() && entry.file >= needed)
                        in.fail("damaged patch: an entry kept from a file the patch does not need");
                    // kNoReference as an entry stands for the whole file elsewhere, but a stored
                    // block can only be kept from a particular entry.
                    if (entry.entry == kNoReference) in.fail("damaged patch: a kept entry names no entry");
                    sources.use(in, entry.file, entry.entry);
                } else {
                    if (entry.source == EntrySource::StoredBytes) entry.size = in.u64("an entry");
                    entry.bytes = readCoded(in, needed);
                    sources.use(in, entry.bytes.file, entry.bytes.entry);
                }
                entry.recordFile = in.u32("a record");
                entry.recordEntry = in.u32("a record");
                // kNoReference is a valid value here, meaning the record is given outright, so it
                // skips the range test. recordEntry is not tested, since the patch holds only
                // identities of the needed files, not their entry counts.
                if (!in.failed() && entry.recordFile != kNoReference && entry.recordFile >= needed)
                    in.fail("damaged patch: a record refers to a file the patch does not need");
                const std::uint16_t recordSize = in.u16("a record");
                if (!in.failed() && recordSize > recordLimit(file.format, file.entrySize))
                    in.fail("damaged patch: a table record of " + std::to_string(recordSize) + " bytes");
                entry.record = in.raw(recordSize, "a record");
                file.entries.push_back(std::move(entry));
            }
            // The 2 is the length field of an empty name, the least a removed entry can take.
            const std::uint64_t removed = in.count(in.u32("removed entries"), 2, "the removed entries");
            for (std::uint64_t i = 0; i < removed && !in.failed(); ++i)
                file.removed.push_back(in.text("a removed entry"));
        }
    }
    // Leftover bytes mean the body and the identities disagree about how much there is to build.
    if (!in.failed() && in.left() != 0)
        in.fail("damaged patch: " + std::to_string(in.left()) + " bytes after its last produced file");
}

FileIdentity readIdentity(Reader& in) {
    FileIdentity identity;
    identity.name = in.text("a file name");
    identity.size = in.u64("a file size");
    const std::vector<std::uint8_t> hash = in.raw(32, "a file hash");
    // On failure raw() returns an empty vector, so the digest is copied only when all 32 bytes
    // were there.
    if (!in.failed()) std::copy(hash.begin(), hash.end(), identity.hash.begin());
    if (!in.failed() && !plainFileName(identity.name))
        in.fail("damaged patch: '" + identity.name + "' is not a plain file name");
    if (!in.failed() && identity.size > kLargestFile)
        in.fail("damaged patch: '" + identity.name + "' is larger than a container can be");
    return identity;
}

}  // namespace

bool plainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    // The explicit length 4 keeps the NUL in the set; built from the literal alone, the string
    // would end before it and names holding a NUL would pass.
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::vector<std::uint8_t> writePatch(const Patch& patch, PatchPartSizes* sizes) {
    // Identities and body are built apart first, because the header in front of them holds the
    // body's method, both its sizes and its CRC.
    Writer identities;
    for (const FileIdentity& identity : patch.needed) writeIdentity(identities, identity);
    for (const ProducedFile& file : patch.produced) writeIdentity(identities, file.identity);
    Writer body;
    std::uint64_t contents = 0;
    writeBody(body, patch, contents);
    const CodedBody coded = encodeBody(body.bytes);
    const std::vector<std::uint8_t>& stored = coded.bytes;

    Writer out;
    out.raw(reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic);
    out.u16(kVersion);
    out.u16(patch.volumeSet ? kSetFlag : 0);
    out.u32(static_cast<std::uint32_t>(patch.needed.size()));
    out.u32(static_cast<std::uint32_t>(patch.produced.size()));
    out.u8(static_cast<std::uint8_t>(coded.method));
    // These three zero bytes are reserved; readPatch refuses a patch where one of them is not
    // zero.
    out.u8(0);
    out.u16(0);
    out.u64(stored.size());
    out.u64(body.bytes.size());
    // Taken over the plain body, not the stored one, so the reader can compare it only after
    // unpacking.
    out.u32(bodyCrc(body.bytes));
    out.raw(identities.bytes.data(), identities.bytes.size());
    out.raw(stored.data(), stored.size());
    if (sizes != nullptr) {
        *sizes = PatchPartSizes{kHeaderSize,       identities.bytes.size(),      stored.size(),
                                body.bytes.size(), body.bytes.size() - contents, contents};
    }
    return out.bytes;
}

Result<Patch> readPatch(ByteView file, PatchPartSizes* sizes) {
    if (file.size() < sizeof kMagic || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)
        return failure("not a patch file");
    Reader in{file, 0, {}};
    in.at = sizeof kMagic;
    // Judged before the other fields, so that a patch of another version is reported as
    // unsupported and not as damaged.
    const std::uint16_t version = in.u16("the header");
    if (!in.failed() && version != kVersion)
        return failure("patch format version " + std::to_string(version) + " is not supported");
    const std::uint16_t flags = in.u16("the header");
    const std::uint32_t neededCount = in.u32("the header");
    const std::uint32_t producedCount = in.u32("the header");
    const std::uint8_t method = in.u8("the header");
    // The two reads may run in either order, but together they take the same three bytes, and the
    // result is only compared with zero.
    const std::uint32_t reserved = in.u8("the header") | std::uint32_t{in.u16("the header")} << 8;
    const std::uint64_t bodyStored = in.u64("the header");
    const std::uint64_t bodyPlain = in.u64("the header");
    const std::uint32_t crc = in.u32("the header");
    if (in.failed()) return failure(in.problem);
    if ((flags & ~kSetFlag) != 0) return failure("damaged patch: unknown flags " + std::to_string(flags));
    if (reserved != 0) return failure("damaged patch: its reserved header bytes are not zero");
    if (method > 2) return failure("damaged patch: body method " + std::to_string(method) + " is unknown");
    if (producedCount == 0) return failure("damaged patch: it produces no file");

    Patch patch;
    patch.volumeSet = (flags & kSetFlag) != 0;
    // Added in 64 bits, since two 32-bit counts could wrap. The list is split by position: with 3
    // needed and 2 produced files, items 0 to 2 are needed and 3 and 4 produced.
    const std::uint64_t identities =
        in.count(std::uint64_t{neededCount} + producedCount, kIdentityMin, "the file identities");
    for (std::uint64_t i = 0; i < identities && !in.failed(); ++i) {
        FileIdentity identity = readIdentity(in);
        if (i < neededCount)
            patch.needed.push_back(std::move(identity));
        else {
            ProducedFile produced;
            produced.identity = std::move(identity);
            patch.produced.push_back(std::move(produced));
        }
    }
    if (in.failed()) return failure(in.problem);
    const std::size_t identitiesEnd = in.at;
    if (bodyStored != in.left())
        return failure(bodyStored > in.left()
                           ? "truncated patch: its body needs " + std::to_string(bodyStored) + " bytes, " +
                                 std::to_string(in.left()) + " are left"
                           : "damaged patch: " + std::to_string(in.left() - bodyStored) + " bytes after its body");
    Result<std::vector<std::uint8_t>> decoded =
        decodeBody(static_cast<BodyMethod>(method), file.subspan(in.at), bodyPlain);
    if (!decoded) return failure(decoded.reason());
    const std::vector<std::uint8_t> plain = std::move(*decoded);
    // Checked before parsing, so plain corruption is named as such. A matching CRC does not show
    // that the references make sense, so readBody still checks them.
    if (bodyCrc(plain) != crc) return failure("damaged patch: its body fails its CRC-32");
    Reader bodyIn{plain, 0, {}};
    std::uint64_t contents = 0;
    readBody(bodyIn, patch);
    if (bodyIn.failed()) return failure(bodyIn.problem);
    for (const ProducedFile& produced : patch.produced) {
        // Repeats the writer's tally of middles. Fields that a file's kind does not use were left
        // empty by readBody and add 0.
        contents += produced.whole.middle.size();
        for (const PatchEntry& entry : produced.entries) contents += entry.bytes.middle.size();
    }
    if (sizes != nullptr)
        *sizes = PatchPartSizes{kHeaderSize, identitiesEnd - kHeaderSize, bodyStored,
                                bodyPlain,   bodyPlain - contents,        contents};
    return patch;
}
