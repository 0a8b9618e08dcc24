/*
 * Converts one 22-byte directory record to and from its struct at fixed offsets: name at 0, size
 * at 13, offset at 17, flag at 21.
 */
#include "archive_format.h"

#include "byte_order.h"
#include "names.h"

ArchiveRecord parseArchiveRecord(const std::uint8_t* raw) {
    return ArchiveRecord{nameInField(raw, kArchiveNameField), loadU32LE(raw + 13), loadU32LE(raw + 17), raw[21] != 0};
}

void storeArchiveRecord(const ArchiveRecord& record, std::uint8_t* raw) {
    storeNameInField(record.name, raw, kArchiveNameField);
    storeU32LE(raw + 13, record.size);
    storeU32LE(raw + 17, record.offset);
    raw[21] = record.compressed ? 1 : 0;
}
