// The coding of a patch's body: stored, a packed block of the resource
// files' coder, or raw deflate (zlib, level 9), whichever is smallest.
// Decoding takes untrusted bytes: the declared size is checked against
// what the stored bytes can give before anything is allocated.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_buffer.h"
#include "result.h"

enum class BodyMethod : std::uint8_t { Stored = 0, Packed = 1, Deflate = 2 };

struct CodedBody {
    BodyMethod method = BodyMethod::Stored;
    std::vector<std::uint8_t> bytes;
};

// The CRC-32 (zlib's, ISO 3309) of the unpacked body.
std::uint32_t bodyCrc(const std::vector<std::uint8_t>& plain);

CodedBody encodeBody(const std::vector<std::uint8_t>& plain);

// The body of `plainSize` bytes that `stored` codes by `method`; the reason
// ("damaged patch: ...") when it cannot be.
Result<std::vector<std::uint8_t>> decodeBody(BodyMethod method, ByteView stored, std::uint64_t plainSize);
