/*
 * Codes a patch's body and decodes it again, with a CRC over the plain bytes as a separate step.
 * encodeBody tries both compressors and keeps the smallest result, falling back to the plain
 * bytes. decodeBody takes the method and the plain size from its caller, rejects sizes the stored
 * bytes could not yield, and then requires the decoder to give exactly that size.
 */
#include "patch_body.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "fast_reverse_unpacker.h"
#include "packed_block_format.h"
#include "reverse_packer.h"

namespace {

// The most bytes a deflate stream gives per byte it takes: a 258-byte copy
// costs at least 2 bits, about 1032 to 1.
constexpr std::uint64_t kDeflateMostRatio = 1032;
// zlib's uInt counts and the unpacker's sizes are 32 bits wide; larger bodies would be cut short
// by the casts below.
constexpr std::uint64_t kLargestBody = 0xFFFFFFFF;

// Gives an empty vector on failure, which encodeBody takes as "not available". The negative window
// bits select a raw stream, with no zlib header or checksum.
std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& plain) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives room for the worst case, so a single call with Z_FINISH can complete the
    // stream.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(plain.size())));
    stream.next_in = const_cast<Bytef*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return {};
    return out;
}

}  // namespace

std::uint32_t bodyCrc(const std::vector<std::uint8_t>& plain) {
    uLong crc = crc32(0, nullptr, 0);
    std::size_t at = 0;
    while (at < plain.size()) {
        // crc32 takes a 32-bit length, so long bodies go in pieces of at most 1 GiB: 2.5 GiB takes
        // three calls of 1, 1 and 0.5 GiB. An empty body gives 0.
        const std::size_t step = std::min<std::size_t>(plain.size() - at, 1u << 30);
        crc = crc32(crc, plain.data() + at, static_cast<uInt>(step));
        at += step;
    }
    return static_cast<std::uint32_t>(crc);
}

CodedBody encodeBody(const std::vector<std::uint8_t>& plain) {
    CodedBody best{BodyMethod::Stored, plain};
    if (plain.empty() || plain.size() >= kLargestBody) return best;
    std::vector<std::uint8_t> packed = packReverse(plain.data(), plain.size()).block;
    // Strictly smaller wins, so a tie keeps the earlier method: 100 plain bytes that pack to 60
    // and deflate to 60 end up Packed.
    if (!packed.empty() && packed.size() < best.bytes.size()) best = CodedBody{BodyMethod::Packed, std::move(packed)};
    std::vector<std::uint8_t> deflate = deflated(plain);
    if (!deflate.empty() && deflate.size() < best.bytes.size())
        best = CodedBody{BodyMethod::Deflate, std::move(deflate)};
    return best;
}

Result<std::vector<std::uint8_t>> decodeBody(BodyMethod method, ByteView stored, std::uint64_t plainSize) {
    const std::string cannot = "damaged patch: its body cannot give " + std::to_string(plainSize) + " bytes";
    switch (method) {
    case BodyMethod::Stored:
        if (plainSize != stored.size()) return failure("damaged patch: a stored body of two sizes");
        return std::vector<std::uint8_t>(stored.begin(), stored.end());
    case BodyMethod::Packed: {
        // The stored size is checked first because maxPackedOutput receives it cast to 32 bits.
        if (stored.size() > kLargestBody || plainSize > kLargestBody ||
            plainSize > maxPackedOutput(static_cast<std::uint32_t>(stored.size())))
            return failure(cannot);
        std::vector<std::uint8_t> plain(plainSize);
        ReverseUnpacker state{};
        if (!unpackFast(state, stored.data(), static_cast<std::uint32_t>(stored.size()), plain.data(),
                        static_cast<std::uint32_t>(plainSize)))
            return failure("damaged patch: its packed body fails its checksum");
        return plain;
    }
    case BodyMethod::Deflate: {
        // For 100 stored bytes, at most 103200 plain bytes are accepted. The product cannot
        // overflow 64 bits, as the stored size has already been limited.
        if (stored.size() > kLargestBody || plainSize > kLargestBody || plainSize > kDeflateMostRatio * stored.size())
            return failure(cannot);
        std::vector<std::uint8_t> plain(plainSize);
        z_stream stream{};
        if (inflateInit2(&stream, -15) != Z_OK) return failure("out of memory");
        stream.next_in = const_cast<Bytef*>(stored.data());
        stream.avail_in = static_cast<uInt>(stored.size());
        stream.next_out = plain.data();
        stream.avail_out = static_cast<uInt>(plain.size());
        const int result = inflate(&stream, Z_FINISH);
        // All three must hold: the stream ended, it filled the buffer exactly, and no stored bytes
        // are left over after it.
        const bool whole = result == Z_STREAM_END && stream.total_out == plainSize && stream.avail_in == 0;
        inflateEnd(&stream);
        if (!whole)
            return failure("damaged patch: its deflated body does not give its " + std::to_string(plainSize) +
                           " bytes");
        return plain;
    }
    }
    // Reached when `method` holds a value outside the enum, as one cast from a byte can.
    return failure("damaged patch: body method unknown");
}
