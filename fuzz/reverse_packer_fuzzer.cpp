// Round trip of the backward-coder packer: whatever bytes go in come back
// from the decoder, into an exact-size output area, with a zero checksum,
// in a block of the size its stream needs.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "reverse_packer.h"
#include "reverse_unpacker.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReversePackResult packed = packReverse(data, size);
    require(packed.block.size() == 12 + 4 * (packed.streamBits / 32), "block holds the stream in the fewest words");

    const auto input = std::make_unique<std::uint8_t[]>(packed.block.size());
    std::memcpy(input.get(), packed.block.data(), packed.block.size());
    const auto output = std::make_unique<std::uint8_t[]>(size);
    ReverseUnpacker state;
    const bool ok = unpack(state, input.get(), static_cast<std::uint32_t>(packed.block.size()), output.get(),
                           static_cast<std::uint32_t>(size));
    require(ok, "the packed block unpacks with a zero checksum");
    require(size == 0 || std::memcmp(output.get(), data, size) == 0, "unpacking gives back the input");
    require(state.inPos == -4, "every bit word is fetched, down to the first byte");
    return 0;
}
