// Shared building blocks of both extractors: byte-order readers and writers
// over stdio streams, big-endian loads from memory, path helpers and the
// console message routines.
#pragma once

#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// --- Paths -----------------------------------------------------------------
//
// Both path functions split at the last '/'; only a path without any '/' is
// split at its last '\'. A '\' after the last '/' is part of the file name.

// The last component of `path` (the whole path when it has no separator).
std::string fileNameOf(const std::string& path);

// The directory part of `path`: "." when there is no separator, "" when the
// separator is the first character.
std::string directoryOf(const std::string& path);

// The name of the file at `path` on this system: everything after the last
// '/' (the whole path without one). Here a '\' is an ordinary byte of a
// file name, so "A\B.TXT" is one name; fileNameOf splits it as the games'
// own paths are split.
std::string localFileNameOf(const std::string& path);

// A name as the games' file systems compare names: letters a-z taken as
// A-Z, every other byte as it is.
std::string foldNameCase(std::string name);

// True when `name` can be used as a file name inside one directory and never
// reaches outside it: not empty, not "." or "..", and free of '/', '\' and ':'.
bool isPlainFileName(const std::string& name);

// True when a symbolic link stands at `path`, dangling or not. The extractors
// write no entry through one, so none can reach outside the output
// directory. A link made between this look and the open that follows is
// still followed: <cstdio> has no way to refuse one, and that window is
// accepted.
bool symbolicLinkAt(const std::string& path);

// --- Streams ----------------------------------------------------------------

// Length of the open file in bytes; the stream's position is left where it
// was. Positions are 64-bit, so files past 2 GiB are measured correctly.
// Gives -1, with errno set, when a seek or tell fails (a pipe cannot seek);
// the position is then unknown.
std::int64_t fileLength(std::FILE* stream);

// Writers: one single-byte write per byte, results not checked.
void writeU8(std::FILE* stream, std::uint32_t value);
void writeU16LE(std::FILE* stream, std::uint16_t value);
void writeU16BE(std::FILE* stream, std::uint16_t value);
void writeU32LE(std::FILE* stream, std::uint32_t value);
void writeU32BE(std::FILE* stream, std::uint32_t value);

// Readers: one single-byte read per byte, in file order. There is no
// end-of-file check: a missing byte counts as -1 (all bits set) before it is
// shifted into place, so at the end of a file readU8 gives 0xFF, a big-endian
// read with any byte missing gives all ones, and a little-endian read has
// every bit set from the first missing byte upward.
std::uint8_t readU8(std::FILE* stream);
std::uint16_t readU16LE(std::FILE* stream);
std::uint16_t readU16BE(std::FILE* stream);
std::uint32_t readU32LE(std::FILE* stream);
std::uint32_t readU32BE(std::FILE* stream);

// --- Memory -----------------------------------------------------------------

// Big-endian loads from a byte array; the caller guarantees the bytes exist.
inline std::uint16_t loadU16BE(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline std::uint32_t loadU32BE(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

inline std::uint16_t loadU16LE(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The wider little-endian loads and stores are one memory access each (the
// decoders' inner loops rely on that), in whatever order the host keeps.
inline std::uint32_t loadU32LE(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

inline std::uint64_t loadU64LE(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}

// Stores into a byte array; the caller guarantees the room.
inline void storeU16BE(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value);
}

inline void storeU32BE(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

inline void storeU16LE(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void storeU32LE(std::uint8_t* bytes, std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    std::memcpy(bytes, &value, sizeof value);
}

inline void storeU64LE(std::uint8_t* bytes, std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    std::memcpy(bytes, &value, sizeof value);
}

// The text of a fixed-size name field of `field` bytes: up to the first NUL,
// or all `field` bytes when there is none.
std::string nameInField(const std::uint8_t* bytes, std::size_t field);

// Writes `name` into a field of `field` bytes, cut to `field` characters and
// padded with NULs.
void storeNameInField(const std::string& name, std::uint8_t* bytes, std::size_t field);

// Heap byte buffers, released with std::free.
struct FreeDeleter {
    void operator()(std::uint8_t* bytes) const;
};
using ByteBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// A zero-filled buffer of `size` bytes, or null when the memory cannot be
// had. A buffer of zero bytes always exists.
ByteBuffer allocateZeroed(std::uint64_t size);

// A buffer of `size` bytes whose content is undefined, for data that is to
// be written over whole before it is read; null when the memory cannot be
// had. A buffer of zero bytes always exists.
ByteBuffer allocateUninitialized(std::uint64_t size);

// --- Console messages -------------------------------------------------------
//
// Each routine formats its text into a 1024-byte buffer (at most 1023
// characters; longer text is cut) and prints it in its own frame. They
// allocate no memory, so they serve on the way out of memory exhaustion.

#if defined(__GNUC__)
#define SUPPORT_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define SUPPORT_PRINTF(fmt, args)
#endif

// "%s\n" on standard output.
void printNotice(const char* format, ...) SUPPORT_PRINTF(1, 2);
// "DEBUG: %s!\n" on standard error; the level is not consulted.
void printDebug(int level, const char* format, ...) SUPPORT_PRINTF(2, 3);
// "WARNING: %s!\n" on standard error.
void printWarning(const char* format, ...) SUPPORT_PRINTF(1, 2);
// "ERROR: %s!\n" on standard error, then exit(1): exit handlers run and open
// streams are flushed and closed.
[[noreturn]] void printError(const char* format, ...) SUPPORT_PRINTF(1, 2);
