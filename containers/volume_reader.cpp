/*
 * Reads a volume index in two stages. The first brings the plain index into one buffer, either
 * copied from the file or, behind the magic, checked against the header's sizes and unpacked if
 * they differ. The second is the same for both: it checks that the buffer holds its entries, then
 * lists their names. Each failure returns at once with a reason.
 */
#include "volume_reader.h"

#include <cstring>
#include <new>
#include <vector>

#include "byte_order.h"
#include "fast_reverse_unpacker.h"
#include "packed_block_format.h"
#include "volume_format.h"

namespace {

ContainerRead failed(std::string reason) {
    ContainerRead read;
    read.error = std::move(reason);
    return read;
}

}  // namespace

ContainerRead readVolumeIndex(ByteView file) {
    VolumeIndexInfo info;
    std::vector<std::uint8_t> index;
    if (hasVolumeMagic(file.data(), file.size())) {
        if (file.size() < kVolumeHeaderSize)
            return failed("packed-index header cut short (" + std::to_string(file.size()) +
                          " bytes)");
        info.size = loadU32BE(file.data() + kVolumeMagicField);
        info.storedSize = loadU32BE(file.data() + 12);
        // The subtraction cannot wrap, because files shorter than the header were turned away
        // above.
        if (info.storedSize > file.size() - kVolumeHeaderSize)
            return failed("index data of " + std::to_string(info.storedSize) +
                          " bytes does not fit the file");
        // Keeps the copy below inside the buffer, which is only info.size bytes long.
        if (info.size < info.storedSize)
            return failed("unpacked size " + std::to_string(info.size) +
                          " smaller than stored size " + std::to_string(info.storedSize));
        info.packed = info.size != info.storedSize;
        // Tested before allocating, so a small file cannot ask for a huge buffer by its header
        // alone.
        if (info.packed && info.size > maxPackedOutput(info.storedSize))
            return failed("unpacked size " + std::to_string(info.size) +
                          " too large for the stored index");
        try {
            index.assign(info.size, 0);
        } catch (const std::bad_alloc&) {
            return failed("out of memory for the index");
        }
        // With both sizes zero the buffer is empty and its pointer may be null, which memcpy does
        // not accept even for no bytes.
        if (info.storedSize != 0)
            std::memcpy(index.data(), file.data() + kVolumeHeaderSize, info.storedSize);
        ReverseUnpacker state{};
        if (info.packed &&
            !unpackFast(state, index.data(), info.storedSize, index.data(), info.size))
            return failed("packed index fails to unpack (checksum error)");
    } else {
        index.assign(file.begin(), file.end());
        info.size = info.storedSize = static_cast<std::uint32_t>(file.size());
    }
    // Covers the unpacked index as well as the plain one; the reads below depend on it.
    if (!volumeIndexHoldsItsEntries(index.data(), index.size()))
        return failed("index of " + std::to_string(index.size()) +
                      " bytes does not hold the entries it counts");

    const std::uint16_t count = loadU16BE(index.data());
    info.entrySize = loadU16BE(index.data() + 2);
    Container container;
    container.format = ContainerFormat::VolumeIndex;
    container.volume = info;
    container.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // With an entrySize of 0 every entry lies at offset 4 and repeats the same name.
        const std::size_t at = kVolumeIndexHeaderSize + i * info.entrySize;
        container.entries.push_back(
            ContainerEntry{volumeNameAt(index.data() + at), 0, 0, EntryMethod::Stored,
                           static_cast<std::uint32_t>(at)});
    }
    return ContainerRead{std::move(container), {}};
}
