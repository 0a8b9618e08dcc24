#include "resource_file.h"

#include <cstring>
#include <sys/types.h>

#include "resource_format.h"
#include "fast_reverse_unpacker.h"
#include "support.h"

namespace {

// Writes `size` bytes and closes the file; false when either fails.
bool writeAndClose(std::FILE* file, const std::uint8_t* bytes, std::uint32_t size) {
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace

UnpackStop unpackResourceFile(std::FILE* stream, const std::string& outputDirectory) {
    const std::uint16_t count = readU16BE(stream);
    const std::uint16_t entrySize = readU16BE(stream);
    if (entrySize != kResourceEntrySize) return {UnpackStop::EntrySize};

    for (std::uint32_t index = 0; index < count; ++index) {
        // The whole entry is read before anything is created, so that a file
        // that ends inside its table never names an output from bytes that
        // were not there.
        std::uint8_t raw[kResourceEntrySize];
        if (std::fread(raw, 1, sizeof raw, stream) != sizeof raw) {
            return {UnpackStop::TruncatedTable, nullptr, index + 1};
        }
        const ResourceEntry entry = parseResourceEntry(raw);
        const off_t nextEntry = ftello(stream);
        const std::string path = outputDirectory + "/" + entry.name;

        std::FILE* output = isPlainFileName(entry.name) ? std::fopen(path.c_str(), "wb") : nullptr;
        if (output == nullptr) {
            std::printf("ERROR: unable to open '%s' for writing\n", path.c_str());
            continue;
        }
        std::printf("unpacking '%s' ... ", path.c_str());
        fseeko(stream, static_cast<off_t>(entry.offset), SEEK_SET);

        if (entry.unpackedSize < entry.packedSize) {
            std::fclose(output);
            return {UnpackStop::SizeOrder};
        }
        ByteBuffer data = allocateZeroed(entry.unpackedSize);
        ByteBuffer packedData = allocateZeroed(entry.packedSize);
        if (!data || !packedData) {
            std::fclose(output);
            return {UnpackStop::MissingBuffer, !data ? "data" : "packedData"};
        }

        // Bytes past the end of the file stay zero.
        const bool readShort =
            std::fread(packedData.get(), 1, entry.packedSize, stream) != entry.packedSize;
        bool unpacked = true;
        if (entry.packedSize == entry.unpackedSize) {
            std::memcpy(data.get(), packedData.get(), entry.packedSize);
        } else {
            ReverseUnpacker state;
            unpacked = unpackFast(state, packedData.get(), entry.packedSize, data.get(),
                              entry.unpackedSize);
        }
        packedData.reset();
        const bool written = writeAndClose(output, data.get(), entry.unpackedSize);
        data.reset();

        const char* result = !written  ? "WRITE ERROR"
                             : readShort ? "READ ERROR"
                             : unpacked  ? "ok"
                                         : "CRC ERROR";
        std::printf("%s, packedSize %u unpackedSize %u\n", result, entry.packedSize,
                    entry.unpackedSize);
        fseeko(stream, nextEntry, SEEK_SET);
    }
    return {};
}

void printStop(const UnpackStop& stop, const std::string& input) {
    switch (stop.kind) {
    case UnpackStop::None:
        break;
    case UnpackStop::EntrySize:
        std::fprintf(stderr, "unpackres: '%s' is malformed: entrySize == 0x1e does not hold\n",
                     input.c_str());
        break;
    case UnpackStop::SizeOrder:
        std::fprintf(stderr,
                     "unpackres: '%s' is malformed: unpackedSize >= packedSize does not hold\n",
                     input.c_str());
        break;
    case UnpackStop::MissingBuffer:
        std::fprintf(stderr, "unpackres: out of memory: cannot allocate %s\n", stop.buffer);
        break;
    case UnpackStop::TruncatedTable:
        std::fprintf(stderr, "unpackres: '%s' is truncated: it ends inside entry %u of its table\n",
                     input.c_str(), stop.entry);
        break;
    case UnpackStop::TruncatedIndex:
        std::fprintf(stderr, "unpackres: volume index '%s' is truncated: its entries reach past its end\n",
                     input.c_str());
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
