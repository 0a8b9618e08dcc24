/*
 * Decodes one container entry, either into a buffer made for it or into memory the caller holds,
 * and can judge a declared size without decoding. Each of these three routes first checks that the
 * stored range lies in the file, then switches on the entry's method: packed data goes to
 * unpackFast, LZSS data to the fast LZSS decoders, and stored data is viewed or copied as it is.
 * Size limits are worked out before a decoder runs, because the decoder is handed them as the
 * bound for its output.
 */
#include "entry_decoding.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fast_lzss_decoder.h"
#include "fast_reverse_unpacker.h"
#include "lzss_format.h"
#include "packed_block_format.h"

// The switch has no default; a value that no case lists falls through to the empty string, so the
// result is never null.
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

// The sum is taken in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 with 0x20 stored bytes
// gives 0x100000010, which fails the check, not 0x10, which would pass. An entry of no bytes may
// lie exactly at the end of the file.
bool storedDataInFile(ByteView file, const ContainerEntry& entry) {
    return std::uint64_t{entry.offset} + entry.storedSize <= file.size();
}

namespace {

DecodedEntry failure(EntryResult result) { return DecodedEntry::failed(result); }

DecodedEntry decoded(ByteBuffer buffer, std::size_t length) { return DecodedEntry::held(std::move(buffer), length); }

// The result is as long as the declared size, not the block's own N, so both size checks must come
// before the allocation: a few stored bytes cannot then ask for a huge buffer. Equal stored and
// declared sizes pass.
DecodedEntry unpackPacked(ByteView stored, const ContainerEntry& entry) {
    if (entry.size < stored.size()) return failure(EntryResult::SizesInconsistent);
    if (entry.size > maxPackedOutput(static_cast<std::uint32_t>(stored.size())))
        return failure(EntryResult::SizeImpossible);
    // Bytes between the block's own N and the declared size stay zero, as
    // the games read them.
    ByteBuffer output = allocateZeroed(entry.size);
    if (!output) return failure(EntryResult::OutOfMemory);
    ReverseUnpacker state{};
    // Any refusal by the unpacker is reported as a checksum error, and the partly filled buffer is
    // released with `output` instead of being handed on.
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
    // The block starts with its length field, so a shorter one is turned away before the decoder
    // would read that field.
    if (blockLength < kLzssLengthFieldSize) return failure(EntryResult::DataEndsEarly);
    // The bound is clamped before it is narrowed to 32 bits. A bare cast would turn a bound of
    // 0x100000005 into 5 and refuse good blocks.
    const auto maxLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(maxLzssOutput(blockLength), UINT32_MAX));
    LzssResult lzss = decodeLzssFastUpTo(stored.data(), blockLength, maxLength);
    if (lzss.status == LzssStatus::TooLong) return failure(EntryResult::SizeImpossible);
    if (lzss.status == LzssStatus::OutOfMemory) return failure(EntryResult::OutOfMemory);
    if (lzss.status == LzssStatus::BlockEnded) return failure(EntryResult::DataEndsEarly);
    // The length is the one the decoder reports; the entry's declared size plays no part in
    // decoding an LZSS block.
    return decoded(std::move(lzss.bytes), lzss.length);
}

}  // namespace

DecodedEntry decodeEntry(ByteView file, const ContainerEntry& entry) {
    if (!storedDataInFile(file, entry)) return failure(EntryResult::DataOutsideFile);
    // Taking this range is valid only after the check above, since subspan does not test its
    // arguments.
    const ByteView stored = file.subspan(entry.offset, entry.storedSize);
    switch (entry.method) {
    case EntryMethod::Packed: return unpackPacked(stored, entry);
    case EntryMethod::Lzss: return decodeLzssBlock(stored);
    case EntryMethod::Stored: break;
    }
    // The result keeps its default of Ok and the buffer stays null, which marks the bytes as
    // borrowed from `file`.
    DecodedEntry viewed;
    viewed.bytes = stored;
    return viewed;
}

// Applies the size limits of the decoding routes to the entry's numbers alone. Ok is no promise
// that decoding succeeds: a checksum error shows only then, and an LZSS block is decoded by its
// own N, while here the declared size is compared with the bound.
EntryResult declaredSizeVerdict(ByteView file, const ContainerEntry& entry) {
    if (!storedDataInFile(file, entry)) return EntryResult::DataOutsideFile;
    switch (entry.method) {
    case EntryMethod::Packed:
        if (entry.size < entry.storedSize) return EntryResult::SizesInconsistent;
        if (entry.size > maxPackedOutput(entry.storedSize)) return EntryResult::SizeImpossible;
        break;
    case EntryMethod::Lzss:
        if (entry.storedSize < kLzssLengthFieldSize) return EntryResult::DataEndsEarly;
        if (entry.size > maxLzssOutput(entry.storedSize)) return EntryResult::SizeImpossible;
        break;
    case EntryMethod::Stored: break;
    }
    return EntryResult::Ok;
}

// `written` is set to 0 first and changed only just before an Ok return, so it is 0 after every
// failure. The contents of `into` may have changed even so, because the packed case clears the
// room before it unpacks.
EntryResult decodeEntryInto(ByteView file, const ContainerEntry& entry, std::uint8_t* into, std::size_t capacity,
                            std::size_t& written) {
    written = 0;
    if (!storedDataInFile(file, entry)) return EntryResult::DataOutsideFile;
    const ByteView stored = file.subspan(entry.offset, entry.storedSize);
    switch (entry.method) {
    case EntryMethod::Packed: {
        if (entry.size < stored.size()) return EntryResult::SizesInconsistent;
        if (entry.size > maxPackedOutput(static_cast<std::uint32_t>(stored.size()))) return EntryResult::SizeImpossible;
        // Too little room gives the same verdict as an impossible size: 100 declared bytes with a
        // capacity of 80 end here, before anything is written.
        if (entry.size > capacity) return EntryResult::SizeImpossible;
        // The decoder keeps every store inside the declared size; the bytes
        // it leaves (past the block's own N) read as zeros.
        if (entry.size != 0) std::memset(into, 0, static_cast<std::size_t>(entry.size));
        ReverseUnpacker state{};
        if (!unpackFast(state, stored.data(), static_cast<std::uint32_t>(stored.size()), into,
                        static_cast<std::uint32_t>(entry.size)))
            return EntryResult::ChecksumError;
        written = static_cast<std::size_t>(entry.size);
        return EntryResult::Ok;
    }
    case EntryMethod::Lzss: {
        const auto blockLength = static_cast<std::uint32_t>(stored.size());
        if (blockLength < kLzssLengthFieldSize) return EntryResult::DataEndsEarly;
        // N is read by the decoder alone, against the lesser of the bound
        // and the room given: a block rewritten since it was opened cannot
        // be decoded past `into`.
        const std::uint64_t bound = std::min<std::uint64_t>(maxLzssOutput(blockLength), capacity);
        std::uint32_t length = 0;
        const LzssStatus status =
            decodeLzssFastInto(stored.data(), blockLength, into,
                               static_cast<std::uint32_t>(std::min<std::uint64_t>(bound, UINT32_MAX)), length);
        if (status == LzssStatus::TooLong) return EntryResult::SizeImpossible;
        if (status == LzssStatus::BlockEnded) return EntryResult::DataEndsEarly;
        // This is the length the decoder gave, which can differ from the declared size, as that is
        // not consulted in this case.
        written = length;
        return EntryResult::Ok;
    }
    case EntryMethod::Stored: break;
    }
    if (stored.size() > capacity) return EntryResult::SizeImpossible;
    // An empty entry skips the copy, since memcpy must not be given a null pointer even for zero
    // bytes.
    if (!stored.empty()) std::memcpy(into, stored.data(), stored.size());
    written = stored.size();
    return EntryResult::Ok;
}
