// Holding a container given on the command line whole in memory: a file
// (mapped), a pipe, or standard input for "-". Nothing later depends on
// seeking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "container.h"

// The allocator of a buffer that reads fill: its bytes are not zeroed first
// (a large container would otherwise cost a pass over memory, and its page
// faults, before the reading starts). Only bytes that were read are ever
// kept in it.
template <typename T>
struct UnzeroedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnzeroedAllocator<U>;
    };
    UnzeroedAllocator() = default;
    template <typename U>
    UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
};

// The bytes of an input file: a read-only mapping of a regular file (no
// copy, and no fresh memory to fault in), or a buffer that reads filled.
class InputBytes {
public:
    InputBytes() = default;
    template <typename Iterator>
    InputBytes(Iterator first, Iterator last) : buffer_(first, last) {}
    InputBytes(InputBytes&& other) noexcept { *this = std::move(other); }
    InputBytes& operator=(InputBytes&& other) noexcept;
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;
    ~InputBytes();

    // The `size` bytes of the open file `fd` mapped, or none when the
    // system will not map it.
    static std::optional<InputBytes> map(int fd, std::size_t size);

    using Buffer = std::vector<std::uint8_t, UnzeroedAllocator<std::uint8_t>>;
    Buffer& buffer();  // for filling; a mapping is let go first
    const std::uint8_t* data() const { return mapping_ != nullptr ? mapping_ : buffer_.data(); }
    std::size_t size() const { return mapping_ != nullptr ? mappingSize_ : buffer_.size(); }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }

private:
    void unmap();

    Buffer buffer_;
    const std::uint8_t* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
};

struct InputFile {
    std::string path;  // as given ("-" for standard input)
    InputBytes bytes;
};

// The most bytes an input can have that the formats' 32-bit offsets and
// sizes can address. A container: the farthest byte an entry can name is
// the last of 4294967295 bytes stored at offset 4294967295. A file to put
// into a container: an entry's size is 32 bits.
constexpr std::uint64_t kLargestContainer = 2 * std::uint64_t{0xFFFFFFFF};
constexpr std::uint64_t kLargestEntryData = 0xFFFFFFFF;

// The whole file, or none with `error` set to the reason: also "out of
// memory", and a file of more than `maxBytes`, which is refused before it
// is read (a regular file by its size; a pipe, a device or standard input
// once that many bytes have come). A regular file is mapped; one that
// cannot be, or that grows meanwhile, is read. A mapped file that cannot be
// read where it is touched (it was shortened meanwhile, or the device
// failed) ends the process as stopOnUnreadableInput does.
std::optional<InputFile> readInputFile(const std::string& path, std::string& error,
                                       std::uint64_t maxBytes = kLargestContainer);

// Ends the process because a mapped input cannot be read where it is
// touched: every temporary file of a write in progress is removed, the
// message "restool: an input file was shortened while it was read, or a
// read of it failed" is printed, and the status is 2. Safe to call from a
// signal handler.
[[noreturn]] void stopOnUnreadableInput();
