#include "resource_file.h"

#include <cerrno>
#include <cstring>

#include "byte_buffer.h"
#include "fast_reverse_unpacker.h"
#include "legacy_io.h"
#include "names.h"
#include "platform/file_names.h"
#include "platform/file_position.h"
#include "platform/file_streams.h"
#include "resource_format.h"

namespace {

// Writes `size` bytes and closes the file; false when either fails.
bool writeAndClose(std::FILE* file, const std::uint8_t* bytes, std::uint32_t size) {
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace

UnpackStop streamFailure(UnpackStop::Kind kind) {
    UnpackStop stop{kind};
    stop.error = errno;
    return stop;
}

UnpackStop unpackResourceFile(std::FILE* stream, const std::string& outputDirectory) {
    // Every entry's data is reached by a seek and the table by a seek back,
    // so an input that cannot tell its position is refused up front.
    if (platform::tellPosition(stream) < 0) return streamFailure(UnpackStop::SeekFailed);
    const std::uint16_t count = readU16BE(stream);
    const std::uint16_t entrySize = readU16BE(stream);
    // The readers take a missing byte for end of file; a read error is not.
    if (std::ferror(stream)) return streamFailure(UnpackStop::ReadFailed);
    if (entrySize != kResourceEntrySize) return {UnpackStop::EntrySize};

    for (std::uint32_t index = 0; index < count; ++index) {
        // The whole entry is read before anything is created, so that a file
        // that ends inside its table never names an output from bytes that
        // were not there.
        std::uint8_t raw[kResourceEntrySize];
        if (std::fread(raw, 1, sizeof raw, stream) != sizeof raw) {
            if (std::ferror(stream)) return streamFailure(UnpackStop::ReadFailed);
            return {UnpackStop::TruncatedTable, nullptr, index + 1};
        }
        const ResourceEntry entry = parseResourceEntry(raw);
        const std::int64_t nextEntry = platform::tellPosition(stream);
        if (nextEntry < 0) return streamFailure(UnpackStop::SeekFailed);
        const std::string path = outputDirectory + "/" + entry.name;

        const bool plainHere = isPlainFileName(entry.name) && !platform::nameThisSystemCannotHold(entry.name);
        std::FILE* output = plainHere && !platform::symbolicLinkAt(path) ? platform::openStream(path, "wb") : nullptr;
        if (output == nullptr) {
            std::printf("ERROR: unable to open '%s' for writing\n", path.c_str());
            continue;
        }
        std::printf("unpacking '%s' ... ", path.c_str());
        if (!platform::seekFromStart(stream, entry.offset)) {
            const UnpackStop stop = streamFailure(UnpackStop::SeekFailed);
            std::fclose(output);
            return stop;
        }

        if (entry.unpackedSize < entry.packedSize) {
            std::fclose(output);
            return {UnpackStop::SizeOrder};
        }
        // A stored entry is read straight into its output; only a packed one
        // needs its block apart from what it unpacks to. What the read fills
        // need not be zeroed first; what the decoder may leave unwritten must.
        const bool stored = entry.isStored();
        ByteBuffer data = stored ? allocateUninitialized(entry.unpackedSize) : allocateZeroed(entry.unpackedSize);
        ByteBuffer packedData = stored ? nullptr : allocateUninitialized(entry.packedSize);
        if (!data || (!stored && !packedData)) {
            std::fclose(output);
            return {UnpackStop::MissingBuffer, !data ? "data" : "packedData"};
        }

        // Bytes past the end of the file stay zero; a read error stops.
        std::uint8_t* const block = stored ? data.get() : packedData.get();
        const std::size_t got = std::fread(block, 1, entry.packedSize, stream);
        const bool readShort = got != entry.packedSize;
        if (readShort && std::ferror(stream)) {
            const UnpackStop stop = streamFailure(UnpackStop::ReadFailed);
            std::fclose(output);
            return stop;
        }
        std::memset(block + got, 0, entry.packedSize - got);
        bool unpacked = true;
        if (!stored) {
            ReverseUnpacker state;
            unpacked = unpackFast(state, packedData.get(), entry.packedSize, data.get(), entry.unpackedSize);
        }
        packedData.reset();
        const bool written = writeAndClose(output, data.get(), entry.unpackedSize);
        data.reset();

        const char* result = !written ? "WRITE ERROR" : readShort ? "READ ERROR" : unpacked ? "ok" : "CRC ERROR";
        std::printf("%s, packedSize %u unpackedSize %u\n", result, entry.packedSize, entry.unpackedSize);
        if (!platform::seekFromStart(stream, static_cast<std::uint64_t>(nextEntry)))
            return streamFailure(UnpackStop::SeekFailed);
    }
    return {};
}

void printStop(const UnpackStop& stop, const std::string& input) {
    switch (stop.kind) {
    case UnpackStop::None: break;
    case UnpackStop::EntrySize:
        std::fprintf(stderr, "unpackres: '%s' is malformed: entrySize == 0x1e does not hold\n", input.c_str());
        break;
    case UnpackStop::SizeOrder:
        std::fprintf(stderr, "unpackres: '%s' is malformed: unpackedSize >= packedSize does not hold\n", input.c_str());
        break;
    case UnpackStop::MissingBuffer:
        std::fprintf(stderr, "unpackres: out of memory: cannot allocate %s\n", stop.buffer);
        break;
    case UnpackStop::TruncatedTable:
        std::fprintf(stderr, "unpackres: '%s' is truncated: it ends inside entry %u of its table\n", input.c_str(),
                     stop.entry);
        break;
    case UnpackStop::TruncatedIndex:
        std::fprintf(stderr, "unpackres: volume index '%s' is truncated: its entries reach past its end\n",
                     input.c_str());
        break;
    case UnpackStop::ReadFailed:
        std::fprintf(stderr, "unpackres: '%s' cannot be read: %s\n", input.c_str(), std::strerror(stop.error));
        break;
    case UnpackStop::SeekFailed:
        std::fprintf(stderr, "unpackres: '%s' cannot seek: %s\n", input.c_str(), std::strerror(stop.error));
        break;
    }
}

int unpackAndClose(std::FILE* stream, const std::string& input, const std::string& outputDirectory) {
    const UnpackStop stop = unpackResourceFile(stream, outputDirectory);
    std::fclose(stream);
    if (!stop) return 0;
    printStop(stop, input);
    return kStatusStopped;
}
