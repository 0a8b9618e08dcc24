/*
 * Converts one 30-byte table record to and from its struct, with big-endian numbers at fixed
 * positions; the two functions must keep to the same positions, or records no longer round-trip.
 */
#include "resource_format.h"

#include "byte_order.h"
#include "names.h"

ResourceEntry parseResourceEntry(const std::uint8_t* raw) {
    return ResourceEntry{nameInField(raw, kResourceNameField), loadU32BE(raw + 14), loadU32BE(raw + 18),
                         loadU32BE(raw + 22)};
}

void storeResourceEntry(const ResourceEntry& entry, std::uint8_t* raw) {
    storeNameInField(entry.name, raw, kResourceNameField);
    storeU32BE(raw + 14, entry.offset);
    storeU32BE(raw + 18, entry.packedSize);
    storeU32BE(raw + 22, entry.unpackedSize);
    storeU32BE(raw + 26, 0);
}
