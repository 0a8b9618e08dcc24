// The members of InputBytes that need no system call; unmap(), readAhead(),
// expectReadingMost(), doneWith(), copyOut's readThroughFile() and closeFile()
// are each side's own.
#include <cstring>
#include <utility>

#include "platform/whole_file.h"

namespace platform {

InputBytes& InputBytes::operator=(InputBytes&& other) noexcept {
    if (this != &other) {
        unmap();
        buffer_ = std::move(other.buffer_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
        device_ = other.device_;
        inode_ = other.inode_;
        readsAround_ = std::exchange(other.readsAround_, false);
    }
    return *this;
}

InputBytes::~InputBytes() { unmap(); }

void InputBytes::copyOut(std::size_t offset, std::span<std::uint8_t> into) const {
    const std::size_t got = mapping_ != nullptr ? readThroughFile(offset, into) : 0;
    if (got < into.size()) std::memcpy(into.data() + got, data() + offset + got, into.size() - got);
}

InputBytes::Buffer& InputBytes::buffer() {
    unmap();
    return buffer_;
}

}  // namespace platform
