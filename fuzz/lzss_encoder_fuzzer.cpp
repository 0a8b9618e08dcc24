// Round trip of the LZSS encoder: whatever bytes go in come back from
// decodeLzss, and no reference reads a window position that the games'
// decoder leaves undefined.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "lzss_decoder.h"
#include "lzss_encoder.h"
#include "support/lzss_window_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LzssEncodeResult encoded = encodeLzss(data, size);
    require(encoded.block.size() == 4 + (encoded.streamBits + 7) / 8, "block holds the stream in whole bytes");
    const LzssResult decoded = decodeLzss(encoded.block.data(), static_cast<std::uint32_t>(encoded.block.size()));
    require(decoded.status == LzssStatus::Complete && decoded.length == size, "the block decodes completely");
    require(size == 0 || std::memcmp(decoded.bytes.get(), data, size) == 0, "decoding gives back the input");
    require(lzssReadsOnlyDefinedWindow(encoded.block.data(), encoded.block.size()),
            "no reference reads window positions 4078..4095 before they are written");
    return 0;
}
