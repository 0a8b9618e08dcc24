/*
 * Gets back what bytes it can from an entry whose decoding failed. The damage code chooses the
 * way: a block lying wholly in the file is decoded in place, while one that runs past the end is
 * first copied into a zero-padded buffer. Packed data then goes through one shared helper that
 * unpacks into zeroed memory. Cases that cannot be helped end in a failure carrying the damage
 * passed in.
 */
#include "entry_salvage.h"

#include <algorithm>
#include <cstring>

#include "fast_lzss_decoder.h"
#include "fast_reverse_unpacker.h"
#include "lzss_format.h"
#include "packed_block_format.h"

namespace {

// The stored block as a file that ends early gives it: the bytes there,
// zeros for the rest.
ByteBuffer paddedBlock(ByteView file, const ContainerEntry& entry) {
    ByteBuffer block = allocateZeroed(entry.storedSize);
    if (!block) return block;
    // An offset at or past the end copies nothing, which also keeps the subtraction from wrapping.
    // With a 100-byte file, offset 90 and stored size 25, 10 bytes are copied and 15 stay zero.
    if (entry.offset < file.size()) {
        const std::size_t present = std::min<std::uint64_t>(entry.storedSize, file.size() - entry.offset);
        std::memcpy(block.get(), file.data() + entry.offset, present);
    }
    return block;
}

// unpackedSize bytes: what the decoder writes of them, zeros elsewhere.
DecodedEntry unpackedAsFarAsItGoes(const std::uint8_t* block, const ContainerEntry& entry, EntryResult damage) {
    if (entry.size < entry.storedSize || entry.size > maxPackedOutput(entry.storedSize))
        return DecodedEntry::failed(damage);
    ByteBuffer output = allocateZeroed(entry.size);
    if (!output) return DecodedEntry::failed(damage);
    ReverseUnpacker state{};
    // No outcome is checked here: the block is already known to be damaged, and output the
    // unpacker never reached keeps its zeros.
    unpackFast(state, block, entry.storedSize, output.get(), static_cast<std::uint32_t>(entry.size));
    return DecodedEntry::held(std::move(output), static_cast<std::size_t>(entry.size));
}

}  // namespace

DecodedEntry salvageEntry(ByteView file, ContainerFormat format, const ContainerEntry& entry, EntryResult damage) {
    switch (damage) {
    case EntryResult::ChecksumError:
        if (entry.method != EntryMethod::Packed || !storedDataInFile(file, entry)) break;
        return unpackedAsFarAsItGoes(file.data() + entry.offset, entry, damage);
    case EntryResult::DataOutsideFile: {
        if (format != ContainerFormat::Resource || entry.storedSize > file.size()) break;
        if (entry.method == EntryMethod::Stored && entry.size != entry.storedSize) break;
        ByteBuffer block = paddedBlock(file, entry);
        if (!block) break;
        if (entry.method == EntryMethod::Stored) return DecodedEntry::held(std::move(block), entry.storedSize);
        return unpackedAsFarAsItGoes(block.get(), entry, damage);
    }
    case EntryResult::DataEndsEarly: {
        if (entry.method != EntryMethod::Lzss || !storedDataInFile(file, entry)) break;
        const auto blockLength = static_cast<std::uint32_t>(entry.storedSize);
        // The limit is passed in 32 bits, so a larger maximum is capped first; the cast alone
        // could wrap it to a small number.
        const auto most = static_cast<std::uint32_t>(std::min<std::uint64_t>(maxLzssOutput(blockLength), UINT32_MAX));
        LzssResult lzss = decodeLzssFastUpTo(file.data() + entry.offset, blockLength, most);
        if (lzss.status != LzssStatus::BlockEnded) break;
        if (!lzss.bytes) return DecodedEntry::held(ByteBuffer{}, 0);
        return DecodedEntry::held(std::move(lzss.bytes), lzss.length);
    }
    case EntryResult::Ok:
    case EntryResult::SizesInconsistent:
    case EntryResult::SizeImpossible:
    case EntryResult::OutOfMemory: break;
    }
    return DecodedEntry::failed(damage);
}
