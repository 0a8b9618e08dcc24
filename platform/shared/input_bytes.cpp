// The members of InputBytes that need no system call; unmap(), readAhead()
// and doneWith() are each side's own.
#include <utility>

#include "platform/whole_file.h"

namespace platform {

InputBytes& InputBytes::operator=(InputBytes&& other) noexcept {
    if (this != &other) {
        unmap();
        buffer_ = std::move(other.buffer_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
    }
    return *this;
}

InputBytes::~InputBytes() { unmap(); }

InputBytes::Buffer& InputBytes::buffer() {
    unmap();
    return buffer_;
}

}  // namespace platform
