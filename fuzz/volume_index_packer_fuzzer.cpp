// The volume index packer's in-place property: every block that the
// in-place packer gives and that fits at the start of an index-sized buffer
// (here an exact-size heap copy) unpacks there, in place, to the index. The input
// is taken as the plain index bytes; the first byte, when it is 'N', makes
// them a list of names instead, written through writeVolumeIndex and read
// back the same way.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_order.h"
#include "container_writer.h"
#include "fuzz_support.h"
#include "names.h"
#include "reverse_packer.h"
#include "reverse_unpacker.h"
#include "volume_format.h"

namespace {

std::vector<std::uint8_t> unpackInPlace(const std::uint8_t* block, std::size_t blockSize, std::size_t indexSize) {
    const auto buffer = std::make_unique<std::uint8_t[]>(indexSize);  // zero-filled
    std::memcpy(buffer.get(), block, blockSize);
    ReverseUnpacker state;
    require(unpack(state, buffer.get(), static_cast<std::uint32_t>(blockSize), buffer.get(),
                   static_cast<std::uint32_t>(indexSize)),
            "the packed index unpacks in place");
    return std::vector<std::uint8_t>(buffer.get(), buffer.get() + indexSize);
}

// Names of up to 8 characters, split at each NUL byte; the next byte after
// the marker chooses entrySize.
void throughTheWriter(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const std::uint16_t entrySize = static_cast<std::uint16_t>(8 + data[1] % 24);
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = 2; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            names.push_back(name);
            name.clear();
        } else {
            name.push_back(static_cast<char>(data[i]));
        }
    }
    std::vector<NewEntry> entries;
    for (const std::string& listed : names) entries.push_back(entryFromData(listed, {}));
    const WriteResult written = writeContainer(ContainerFormat::VolumeIndex, entries, {.entrySize = entrySize});
    if (!written) return;  // a reason, and no file
    const std::vector<std::uint8_t>& file = *written;
    if (!hasVolumeMagic(file.data(), file.size())) {
        require(loadU16BE(file.data()) == names.size(), "the plain index lists every name");
        return;
    }
    require(file.size() >= 16, "the header is whole");
    const std::uint32_t unpackedSize = loadU32BE(file.data() + 8);
    const std::uint32_t packedSize = loadU32BE(file.data() + 12);
    require(file.size() == 16 + std::size_t{packedSize}, "packedSize is the data that follows");
    if (packedSize == unpackedSize) return;
    require(packedSize < unpackedSize, "packed only when smaller");
    const std::vector<std::uint8_t> index = unpackInPlace(file.data() + 16, packedSize, unpackedSize);
    require(loadU16BE(index.data()) == names.size() && loadU16BE(index.data() + 2) == entrySize,
            "the unpacked index has the count and entrySize");
    for (std::size_t i = 0; i < names.size(); ++i)
        require(nameInField(index.data() + 4 + std::size_t{entrySize} * i, 8) == names[i], "every name is listed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] == 'N') {
        throughTheWriter(data, size);
        return 0;
    }
    // The packer itself, not packIndexInPlace: that one checks its block
    // the same way before it gives it, so a check of its result could not
    // fail.
    const std::vector<std::uint8_t> block = packReverseInPlace(data, size).block;
    // A block longer than the index (a short one: its 12-byte trailer alone
    // may be) has no buffer to be unpacked in; the writer stores such an
    // index plain.
    if (block.empty() || block.size() > size) return 0;
    require(unpackInPlace(block.data(), block.size(), size) == std::vector<std::uint8_t>(data, data + size),
            "in place gives back the index");
    return 0;
}
