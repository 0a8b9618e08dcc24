/*
 * Builds a volume index in memory and, where that saves bytes, puts it packed behind a header.
 * writeVolumeIndex refuses bad names and a small entrySize before it allocates anything, fills the
 * plain index, then passes it to volumeFileFromIndex. That function asks packIndexInPlace for a
 * block and takes an empty result to mean "keep it plain", not an error.
 */
#include "volume_writer.h"

#include <algorithm>

#include "byte_order.h"
#include "entry_names.h"
#include "fast_reverse_unpacker.h"
#include "names.h"
#include "reverse_packer.h"
#include "volume_format.h"

std::vector<std::uint8_t> packIndexInPlace(const std::vector<std::uint8_t>& index) {
    ReversePackResult packed = packReverseInPlace(index.data(), index.size());
    // An empty index also ends here, since no block is smaller than 0 bytes. Past this line the
    // block is shorter than the index, so the copy into the index-sized buffer fits.
    if (packed.block.empty() || packed.block.size() >= index.size()) return {};
    // Checked the reader's way exactly: one buffer of the index's size, the
    // block at its start, the rest zero, unpacked in place by the decoder
    // the reader uses.
    std::vector<std::uint8_t> buffer(index.size(), 0);
    std::copy(packed.block.begin(), packed.block.end(), buffer.begin());
    ReverseUnpacker state{};
    const bool unpacked = unpackFast(state, buffer.data(), static_cast<std::uint32_t>(packed.block.size()),
                                     buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    // The whole buffer is compared, so a block that unpacks without an error but leaves even one
    // wrong byte is dropped.
    if (!unpacked || buffer != index) return {};
    return std::move(packed.block);
}

std::vector<std::uint8_t> volumeFileFromIndex(const std::vector<std::uint8_t>& index,
                                              const ContainerWriteOptions& options) {
    const std::vector<std::uint8_t> packed = options.storeOnly ? std::vector<std::uint8_t>{} : packIndexInPlace(index);
    if (packed.empty() && !hasVolumeMagic(index.data(), index.size())) return index;
    const std::vector<std::uint8_t>& data = packed.empty() ? index : packed;
    std::vector<std::uint8_t> file(kVolumeHeaderSize + data.size(), 0);
    std::copy(kVolumeMagic, kVolumeMagic + kVolumeMagicLength, file.begin());
    storeU32BE(file.data() + kVolumeMagicField, static_cast<std::uint32_t>(index.size()));
    // A packed block is strictly smaller than its index, so equal sizes can only mean that plain
    // bytes follow.
    storeU32BE(file.data() + 12, static_cast<std::uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), file.begin() + kVolumeHeaderSize);
    return file;
}

WriteResult writeVolumeIndex(const std::vector<NewEntry>& entries, const ContainerWriteOptions& options) {
    if (std::optional<WriteError> error = checkEntryNames(entries, kVolumeNameMax)) return failure(std::move(*error));
    const std::uint16_t entrySize = options.entrySize;
    if (entrySize < kVolumeEntrySizeMin)
        return failure(
            WriteError{WriteProblem::EntrySizeTooSmall, 0, "",
                       "entrySize " + std::to_string(entrySize) + " is below " + std::to_string(kVolumeEntrySizeMin)});

    // At most 4 + 65535 * 65535 bytes, within 32 bits.
    std::vector<std::uint8_t> index(kVolumeIndexHeaderSize + std::size_t{entrySize} * entries.size(), 0);
    storeU16BE(index.data(), static_cast<std::uint16_t>(entries.size()));
    storeU16BE(index.data() + 2, entrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // With entrySize 16 and the 4-byte index header, entry 2 starts at 4 + 16 * 2 = 36.
        std::uint8_t* raw = index.data() + kVolumeIndexHeaderSize + std::size_t{entrySize} * i;
        storeNameInField(entries[i].name, raw, kVolumeNameField);
        keepUnreadBytes(entries[i], raw, kVolumeNameField, kVolumeNameField, entrySize);
    }
    return volumeFileFromIndex(index, options);
}
