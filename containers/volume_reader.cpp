/*
 * Brings a packed or plain volume index into one buffer in its plain form, then lists the names
 * from it. The header's sizes are checked against the file and each other before memory is taken,
 * and the entries' extent is checked before any name is read.
 */
#include "volume_reader.h"

#include <cstring>
#include <new>
#include <vector>

#include "byte_order.h"
#include "fast_reverse_unpacker.h"
#include "packed_block_format.h"
#include "volume_format.h"

Result<VolumeIndex> readVolumeIndex(ByteView file) {
    VolumeIndex volume;
    std::vector<std::uint8_t> index;
    if (hasVolumeMagic(file.data(), file.size())) {
        // A file of 7 to 15 bytes that starts with the magic fails here instead of being tried as
        // a plain index; the subtraction below also relies on the 16 bytes.
        if (file.size() < kVolumeHeaderSize)
            return failure("packed-index header cut short (" + std::to_string(file.size()) + " bytes)");
        volume.size = loadU32BE(file.data() + kVolumeMagicField);
        volume.storedSize = loadU32BE(file.data() + 12);
        if (volume.storedSize > file.size() - kVolumeHeaderSize)
            return failure("index data of " + std::to_string(volume.storedSize) + " bytes does not fit the file");
        if (volume.size < volume.storedSize)
            return failure("unpacked size " + std::to_string(volume.size) + " smaller than stored size " +
                           std::to_string(volume.storedSize));
        volume.packed = volume.size != volume.storedSize;
        // Refuses a size the stored bytes could not decode to before a buffer of that size is
        // allocated.
        if (volume.packed && volume.size > maxPackedOutput(volume.storedSize))
            return failure("unpacked size " + std::to_string(volume.size) + " too large for the stored index");
        try {
            index.assign(volume.size, 0);
        } catch (const std::bad_alloc&) {
            return failure("out of memory for the index");
        }
        // An empty index may leave data() null, which memcpy must not be given even for zero
        // bytes.
        if (volume.storedSize != 0) std::memcpy(index.data(), file.data() + kVolumeHeaderSize, volume.storedSize);
        ReverseUnpacker state{};
        if (volume.packed && !unpackFast(state, index.data(), volume.storedSize, index.data(), volume.size))
            return failure("packed index fails to unpack (checksum error)");
    } else {
        index.assign(file.begin(), file.end());
        volume.size = volume.storedSize = static_cast<std::uint32_t>(file.size());
    }
    // Covers both branches, and the loop below reads names with no check of its own.
    if (!volumeIndexHoldsItsEntries(index.data(), index.size()))
        return failure("index of " + std::to_string(index.size()) + " bytes does not hold the entries it counts");

    const std::uint16_t count = loadU16BE(index.data());
    volume.entrySize = loadU16BE(index.data() + 2);
    volume.files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Positions count from the start of the plain index, not the file. An entrySize of 0 is
        // accepted: each entry then lies at 4 and repeats the same name.
        const std::size_t at = kVolumeIndexHeaderSize + i * volume.entrySize;
        volume.files.push_back(ListedFile{volumeNameAt(index.data() + at), static_cast<std::uint32_t>(at)});
    }
    return volume;
}
