#include "entry_decoding.h"

#include <algorithm>
#include <utility>

#include "fast_lzss_decoder.h"
#include "lzss_format.h"
#include "packed_block_format.h"
#include "fast_reverse_unpacker.h"

const char* entryResultText(EntryResult result) {
    switch (result) {
    case EntryResult::Ok: return "ok";
    case EntryResult::DataOutsideFile: return "data outside the file";
    case EntryResult::SizesInconsistent: return "unpacked size smaller than stored size";
    case EntryResult::SizeImpossible: return "declared size too large for the stored data";
    case EntryResult::ChecksumError: return "checksum error";
    case EntryResult::DataEndsEarly: return "data ends early";
    case EntryResult::OutOfMemory: return "out of memory";
    }
    return "";
}

const char* entryResultKey(EntryResult result) {
    switch (result) {
    case EntryResult::Ok: return "ok";
    case EntryResult::DataOutsideFile: return "data_outside_file";
    case EntryResult::SizesInconsistent: return "sizes_inconsistent";
    case EntryResult::SizeImpossible: return "size_impossible";
    case EntryResult::ChecksumError: return "checksum_error";
    case EntryResult::DataEndsEarly: return "data_ends_early";
    case EntryResult::OutOfMemory: return "out_of_memory";
    }
    return "";
}

bool storedDataInFile(ByteView file, const ContainerEntry& entry) {
    return std::uint64_t{entry.offset} + entry.storedSize <= file.size();
}

namespace {

DecodedEntry failure(EntryResult result) { return DecodedEntry::failed(result); }

DecodedEntry decoded(ByteBuffer buffer, std::size_t length) { return DecodedEntry::held(std::move(buffer), length); }

DecodedEntry unpackPacked(ByteView stored, const ContainerEntry& entry) {
    if (entry.size < stored.size()) return failure(EntryResult::SizesInconsistent);
    if (entry.size > maxPackedOutput(static_cast<std::uint32_t>(stored.size())))
        return failure(EntryResult::SizeImpossible);
    // Bytes between the block's own N and the declared size stay zero, as
    // the games read them.
    ByteBuffer output = allocateZeroed(entry.size);
    if (!output) return failure(EntryResult::OutOfMemory);
    ReverseUnpacker state{};
    if (!unpackFast(state, stored.data(), static_cast<std::uint32_t>(stored.size()), output.get(),
                    static_cast<std::uint32_t>(entry.size)))
        return failure(EntryResult::ChecksumError);
    return decoded(std::move(output), static_cast<std::size_t>(entry.size));
}

// The block's N is read by the decoder alone, which checks that same value
// against the bound: read here too, a block being rewritten (a mapped file)
// could pass the check with one N and be decoded with another.
DecodedEntry decodeLzssBlock(ByteView stored) {
    const auto blockLength = static_cast<std::uint32_t>(stored.size());
    if (blockLength < kLzssLengthFieldSize) return failure(EntryResult::DataEndsEarly);
    const auto maxLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(maxLzssOutput(blockLength), UINT32_MAX));
    LzssResult lzss = decodeLzssFastUpTo(stored.data(), blockLength, maxLength);
    if (lzss.status == LzssStatus::TooLong) return failure(EntryResult::SizeImpossible);
    if (lzss.status == LzssStatus::OutOfMemory) return failure(EntryResult::OutOfMemory);
    if (lzss.status == LzssStatus::BlockEnded) return failure(EntryResult::DataEndsEarly);
    return decoded(std::move(lzss.bytes), lzss.length);
}

}  // namespace

DecodedEntry decodeEntry(ByteView file, const ContainerEntry& entry) {
    if (!storedDataInFile(file, entry)) return failure(EntryResult::DataOutsideFile);
    const ByteView stored = file.subspan(entry.offset, entry.storedSize);
    switch (entry.method) {
    case EntryMethod::Packed:
        return unpackPacked(stored, entry);
    case EntryMethod::Lzss:
        return decodeLzssBlock(stored);
    case EntryMethod::Stored:
        break;
    }
    DecodedEntry viewed;
    viewed.bytes = stored;
    return viewed;
}
