// An input file held whole in memory: a regular file mapped (no copy, and
// no fresh memory to fault in), anything else (a pipe, a terminal,
// standard input) read into a buffer. Nothing later depends on seeking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/system_error.h"

namespace platform {

// The allocator of a buffer that reads fill: its bytes are not zeroed first
// (a large input would otherwise cost a pass over memory, and its page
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

// The bytes of an input: a read-only mapping of a regular file, or a
// buffer that reads filled. While a mapping lives, a page of it that cannot
// be read (the file was shortened, the device failed) calls the stop set
// with setUnreadableInputStop (interruption.h).
class InputBytes {
public:
    using Buffer = std::vector<std::uint8_t, UnzeroedAllocator<std::uint8_t>>;

    InputBytes() = default;
    template <typename Iterator>
    InputBytes(Iterator first, Iterator last) : buffer_(first, last) {}
    InputBytes(InputBytes&& other) noexcept { *this = std::move(other); }
    InputBytes& operator=(InputBytes&& other) noexcept;
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;
    ~InputBytes();

    Buffer& buffer();  // for filling; a mapping is let go first
    bool mapped() const { return mapping_ != nullptr; }
    const std::uint8_t* data() const { return mapping_ != nullptr ? mapping_ : buffer_.data(); }
    std::size_t size() const { return mapping_ != nullptr ? mappingSize_ : buffer_.size(); }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }
    // A mapping reads only the pages that are touched, one at a time, so
    // that a look at a file's tables reads little more than the tables;
    // this starts reading `length` bytes at `offset` (cut to the size)
    // ahead of their use. A buffer holds its bytes already.
    void readAhead(std::size_t offset, std::size_t length) const;
    // Most of the file is about to be read, every entry's data (test,
    // extract): where the system has large pages for files (POSIX), a
    // touch of the mapping from here on reads ahead around it in 2 MiB
    // pieces, and readAhead asks for nothing more. Called before any other
    // thread uses this.
    void expectReadingMost() const;
    // The bytes at [offset, offset + length) are done with for now: a
    // mapping lets go of the whole pages among them (they are read again
    // from the file if touched again), so that what a long run has read
    // does not stay with the process. A buffer keeps its bytes.
    void doneWith(std::size_t offset, std::size_t length) const;
    // Copies the `into.size()` bytes at `offset`, all of which lie inside,
    // into `into`. For a few bytes scattered over a large mapped file (the
    // length fields at the start of an archive's blocks): a touch of a
    // mapped page is a fault that also maps the pages around it, ten times
    // the cost of a read, so a mapping is read through the file where the
    // system allows (POSIX), with no read-ahead. Where that read fails or
    // comes short, the bytes are taken from the mapping: a page that cannot
    // be read stops the run as any touch of it does.
    void copyOut(std::size_t offset, std::span<std::uint8_t> into) const;
    // The reads that copyOut makes through the file are over: the file kept
    // open for them is closed (copyOut then copies from the mapping), so
    // that inputs held at once (a volume set's files) keep no file open.
    void closeFile();
    // False when the file this maps is known to hold fewer than `length`
    // bytes now (another program shortened it since it was mapped), or
    // cannot be looked at: the bytes past its new end read as zeros in its
    // last page, as no fault. Asked before what was read of it is used. A
    // buffer holds its bytes: true. POSIX: the descriptor kept while there
    // is one, else the file at the path it was opened by, when that is still
    // the same file (a file removed or replaced under that name can no
    // longer be shortened through it). Windows refuses to shorten a file
    // while a view of it exists: true.
    bool stillHolds(std::uint64_t length) const;

private:
    friend struct InputMapping;  // the system's side, which maps and lets go
    void unmap();
    // The bytes of `into` read from the mapped file at `offset`, from the
    // first on, as the system allows: how many (each side's own).
    std::size_t readThroughFile(std::size_t offset, std::span<std::uint8_t> into) const;

    Buffer buffer_;
    const std::uint8_t* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    int descriptor_ = -1;       // POSIX: the mapped file, kept open for copyOut; -1: none
    std::string path_;          // POSIX: the path the mapped file was opened by
    std::uint64_t device_ = 0;  // POSIX: and its identity then
    std::uint64_t inode_ = 0;
    mutable bool readsAround_ = false;  // the mapping reads ahead on its own (expectReadingMost)
};

enum class ReadFailure {
    None,
    CannotOpen,      // `error` says why
    CannotRead,      // `error` says why
    TooLarge,        // more than the most bytes taken
    NotRegularFile,  // Opening::RegularFileOnly, and the name holds something else
};

// How much of a stream (a pipe, a device, standard input: anything but a
// regular file) is wanted: given the bytes read so far, how many are wanted
// in all. The stream is read until it has that many or ends, and asked
// again then. Empty: the whole stream.
using StreamReach = std::function<std::uint64_t(std::span<const std::uint8_t> soFar)>;

// How a path is opened. AsNamed: as the system resolves it, links
// followed, anything that opens read. RegularFileOnly: for a file found in
// a folder's listing as a regular file, so that what is read is what was
// listed: a symbolic link at the name is not followed, and what opens is
// read only when it is a regular file (a FIFO or a device swapped in is
// neither waited for nor read).
enum class Opening { AsNamed, RegularFileOnly };

struct WholeRead {
    InputBytes bytes;  // all of them, when `failure` is None
    ReadFailure failure = ReadFailure::None;
    SystemError error;
};

// The whole file at `path`, or why not. A file of more than `maxBytes` is
// refused before it is read: a regular file by its size, anything else
// once one byte more has come. A regular file is mapped; one that cannot
// be, or that grows meanwhile, is read. Memory that runs out throws
// std::bad_alloc.
// A stream is read as far as `reach` wants.
WholeRead readWholeFile(const std::string& path, std::uint64_t maxBytes, const StreamReach& reach = {},
                        Opening opening = Opening::AsNamed);

// The same for what remains of standard input, which is always read.
WholeRead readWholeStandardInput(std::uint64_t maxBytes, const StreamReach& reach = {});

}  // namespace platform
