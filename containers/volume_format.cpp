/*
 * Recognizes a volume index by name or magic, and checks its name fields and the extent of its
 * entries. The two functions that take a bare name field read up to 8 bytes unchecked;
 * volumeIndexHoldsItsEntries establishes that for an index's entries.
 */
#include "volume_format.h"

#include <cstring>

#include "byte_order.h"
#include "names.h"

bool isVolumeIndexName(const std::string& name) { return foldNameCase(name) == "VOL.CNF"; }

bool hasVolumeMagic(const std::uint8_t* bytes, std::size_t size) {
    return size >= kVolumeMagicLength && std::memcmp(bytes, kVolumeMagic, kVolumeMagicLength) == 0;
}

bool volumeNameAsWritten(const std::uint8_t* field) {
    std::size_t length = 0;
    while (length < kVolumeNameField && field[length] != 0) {
        if (field[length] < 0x20 || field[length] == 0x7F) return false;
        ++length;
    }
    for (std::size_t i = length; i < kVolumeNameField; ++i)
        if (field[i] != 0) return false;
    return isPlainFileName(nameInField(field, kVolumeNameField));
}

std::string volumeNameAt(const std::uint8_t* raw) { return nameInField(raw, kVolumeNameField); }

bool volumeIndexHoldsItsEntries(const std::uint8_t* index, std::size_t size) {
    if (size < kVolumeIndexHeaderSize) return false;
    const std::uint64_t count = loadU16BE(index);
    const std::uint64_t entrySize = loadU16BE(index + 2);
    // The last entry needs only its name: three entries 10 bytes apart need 4 + 2 * 10 + 8 = 32
    // bytes. Zero is tested first because count - 1 would wrap.
    return count == 0 || kVolumeIndexHeaderSize + (count - 1) * entrySize + kVolumeNameField <= size;
}
