#include "archive.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "archive_format.h"
#include "byte_buffer.h"
#include "fast_lzss_decoder.h"
#include "legacy_io.h"
#include "names.h"
#include "platform/file_names.h"
#include "platform/file_position.h"
#include "platform/file_streams.h"

static_assert(sizeof(decltype(platform::tellPosition(nullptr))) >= 8, "offsets up to 4294967295 need 64-bit positions");

namespace {

// Writes `length` bytes; a transfer of no bytes is no failure.
bool writeAll(std::FILE* output, const std::uint8_t* bytes, std::uint32_t length) {
    return length == 0 || std::fwrite(bytes, 1, length, output) == length;
}

// Closes an output whose content was handed over: the close flushes the
// stream's buffer, so a failed close is a failed write (a full disk shows
// here for every entry smaller than the buffer).
ArchiveFailure closeWritten(std::FILE* output, ArchiveFailure failure) {
    return std::fclose(output) == 0 ? failure : ArchiveFailure::CannotWrite;
}

// Closes an output on the way out of a failure that is already decided.
ArchiveFailure abandon(std::FILE* output, ArchiveFailure failure) {
    std::fclose(output);
    return failure;
}

ArchiveFailure extractEntry(std::FILE* archive, const ArchiveEntry& entry) {
    // The name is only ever a file name in the working directory, never a
    // path: "..", "SUB/A.TXT", "SUB\A.TXT" and "C:A.TXT" are not opened;
    // nor is a symbolic link there followed, wherever it points.
    if (!isPlainFileName(std::string(entry.name)) || platform::nameThisSystemCannotHold(entry.name) ||
        platform::symbolicLinkAt(entry.name)) {
        return ArchiveFailure::CannotCreateFile;
    }
    std::FILE* output = platform::openStream(entry.name, "wb");
    if (output == nullptr) return ArchiveFailure::CannotCreateFile;

    if (!platform::seekFromStart(archive, entry.offset)) {
        return abandon(output, ArchiveFailure::UnexpectedEof);
    }
    ByteBuffer stored;
    if (entry.size != 0) {
        stored = allocateUninitialized(entry.size);  // read whole, or the run stops
        if (!stored) return abandon(output, ArchiveFailure::OutOfMemory);
        if (std::fread(stored.get(), 1, entry.size, archive) != entry.size) {
            return abandon(output, ArchiveFailure::UnexpectedEof);
        }
    }

    if (!entry.compressed) {
        if (!writeAll(output, stored.get(), entry.size)) {
            return abandon(output, ArchiveFailure::CannotWrite);
        }
        return closeWritten(output, ArchiveFailure::None);
    }

    const LzssResult decoded = decodeLzssFast(stored.get(), entry.size);
    stored.reset();
    if (decoded.status == LzssStatus::OutOfMemory) {
        return abandon(output, ArchiveFailure::OutOfMemory);
    }
    // A block that ended early still leaves what it decoded in the file.
    if (!writeAll(output, decoded.bytes.get(), decoded.length)) {
        return abandon(output, ArchiveFailure::CannotWrite);
    }
    return closeWritten(output,
                        decoded.status == LzssStatus::Complete ? ArchiveFailure::None : ArchiveFailure::UnexpectedEof);
}

}  // namespace

ArchiveEntry::~ArchiveEntry() {
    // Each step detaches the rest of the chain before the entry in front of
    // it is deleted, so every destructor call finds `next` empty.
    std::unique_ptr<ArchiveEntry> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

ArchiveIndex readArchiveIndex(std::FILE* archive) {
    ArchiveIndex index;
    std::unique_ptr<ArchiveEntry>* tail = &index.first;
    const std::uint16_t count = readU16LE(archive);
    // The readers take a missing byte for end of file; a read error is no
    // end of file and fails like a directory cut short.
    if (std::ferror(archive)) {
        index.failure = ArchiveFailure::UnexpectedEof;
        return index;
    }
    for (std::uint32_t record = 0; record < count; ++record) {
        char name[kArchiveNameField];
        if (std::fread(name, 1, kArchiveNameField, archive) != kArchiveNameField) {
            index.failure = ArchiveFailure::UnexpectedEof;
            return index;
        }
        std::unique_ptr<ArchiveEntry> entry(new (std::nothrow) ArchiveEntry);
        if (!entry) {
            index.failure = ArchiveFailure::OutOfMemory;
            return index;
        }
        // A name without a NUL in its 13 bytes is a name of 13 characters:
        // entry->name[13] stays NUL.
        std::memcpy(entry->name, name, kArchiveNameField);
        entry->size = readU32LE(archive);
        entry->offset = readU32LE(archive);
        entry->compressed = readU8(archive) != 0;
        // A record not read whole never joins the chain.
        if (std::ferror(archive)) {
            index.failure = ArchiveFailure::UnexpectedEof;
            return index;
        }
        *tail = std::move(entry);
        tail = &(*tail)->next;
    }
    return index;
}

ArchiveFailure extractEntries(std::FILE* archive, const ArchiveEntry* chain) {
    for (const ArchiveEntry* entry = chain; entry != nullptr; entry = entry->next.get()) {
        std::printf("Extracting \"%s\"\n", entry->name);
        const ArchiveFailure failure = extractEntry(archive, *entry);
        if (failure != ArchiveFailure::None) return failure;
    }
    return ArchiveFailure::None;
}
