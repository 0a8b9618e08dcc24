#include "byte_buffer.h"

#include <cstdint>
#include <cstdlib>

void FreeDeleter::operator()(std::uint8_t* bytes) const {
    std::free(bytes);
}

ByteBuffer allocateZeroed(std::uint64_t size) {
    if (size > SIZE_MAX) return nullptr;
    return ByteBuffer(static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1)));
}

ByteBuffer allocateUninitialized(std::uint64_t size) {
    if (size > SIZE_MAX) return nullptr;
    return ByteBuffer(static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)));
}
