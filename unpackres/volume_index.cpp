#include "volume_index.h"

#include <cstdint>
#include <cstdio>

#include "byte_buffer.h"
#include "byte_order.h"
#include "fast_reverse_unpacker.h"
#include "legacy_io.h"
#include "names.h"
#include "platform/file_names.h"
#include "platform/file_position.h"
#include "platform/file_streams.h"
#include "resource_file.h"
#include "volume_format.h"

namespace {

constexpr int kStatusIndexFailed = 1;

struct Sizes {
    std::uint32_t unpackedSize;
    std::uint32_t packedSize;
    UnpackStop stop;  // a failed read or seek of the index
};

// Reads the header when there is one and leaves the stream at the start of
// the stored index data.
Sizes readSizes(std::FILE* stream) {
    std::uint8_t magic[kVolumeMagicField] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, stream);
    if (std::ferror(stream)) return {0, 0, streamFailure(UnpackStop::ReadFailed)};
    if (hasVolumeMagic(magic, got)) {
        const std::uint32_t unpackedSize = readU32BE(stream);
        const std::uint32_t packedSize = readU32BE(stream);
        // A field cut short by the end of the file reads as all ones; a read
        // error is no end of file.
        if (std::ferror(stream)) return {0, 0, streamFailure(UnpackStop::ReadFailed)};
        return {unpackedSize, packedSize, {}};
    }
    const std::int64_t length = fileLength(stream);
    if (length < 0 || !platform::seekFromStart(stream, 0)) {
        return {0, 0, streamFailure(UnpackStop::SeekFailed)};
    }
    const auto size = static_cast<std::uint32_t>(length);
    return {size, size, {}};
}

}  // namespace

int unpackVolumeIndex(const std::string& indexPath, const std::string& outputDirectory) {
    std::FILE* stream = platform::openStream(indexPath, "rb");
    if (stream == nullptr) {
        std::printf("Unable to open file '%s'\n", indexPath.c_str());
        return kStatusIndexFailed;
    }
    const Sizes sizes = readSizes(stream);
    if (sizes.stop) {
        std::fclose(stream);
        printStop(sizes.stop, indexPath);
        return kStatusStopped;
    }
    if (sizes.unpackedSize < sizes.packedSize) {
        std::fclose(stream);
        printStop({UnpackStop::SizeOrder}, indexPath);
        return kStatusStopped;
    }
    ByteBuffer buf = allocateZeroed(sizes.unpackedSize);
    if (!buf) {
        std::fclose(stream);
        printStop({UnpackStop::MissingBuffer, "buf"}, indexPath);
        return kStatusStopped;
    }
    // A short read leaves the missing bytes zero; a read error stops.
    if (std::fread(buf.get(), 1, sizes.packedSize, stream) != sizes.packedSize && std::ferror(stream)) {
        const UnpackStop stop = streamFailure(UnpackStop::ReadFailed);
        std::fclose(stream);
        printStop(stop, indexPath);
        return kStatusStopped;
    }
    std::fclose(stream);

    if (sizes.packedSize != sizes.unpackedSize) {
        ReverseUnpacker state;
        if (!unpackFast(state, buf.get(), sizes.packedSize, buf.get(), sizes.unpackedSize)) {
            std::printf("Error while unpacking 'vol.cnf' data");
            return kStatusIndexFailed;
        }
    }
    if (!volumeIndexHoldsItsEntries(buf.get(), sizes.unpackedSize)) {
        printStop({UnpackStop::TruncatedIndex}, indexPath);
        return kStatusStopped;
    }

    const std::uint16_t count = loadU16BE(buf.get());
    const std::uint16_t entrySize = loadU16BE(buf.get() + 2);
    std::printf("--- Unpacking all %d resource files from 'vol.cnf' (entrySize = %d):\n", count, entrySize);
    for (std::uint32_t index = 0; index < count; ++index) {
        // The names choose which files are opened: only plain file names in
        // the working directory are.
        const std::string name = volumeNameAt(buf.get() + kVolumeIndexHeaderSize + std::size_t{index} * entrySize);
        const bool plainHere = isPlainFileName(name) && !platform::nameThisSystemCannotHold(name);
        std::FILE* resource = plainHere ? platform::openStream(name, "rb") : nullptr;
        if (resource == nullptr) {
            std::printf("ERROR: Unable to open resource file %s\n", name.c_str());
            continue;
        }
        std::printf("--- Unpacking resource file %s:\n", name.c_str());
        if (const int status = unpackAndClose(resource, name, outputDirectory); status != 0) {
            return status;
        }
    }
    return 0;
}
