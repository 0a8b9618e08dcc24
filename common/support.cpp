/*
 * Implements the path and name helpers, stream byte order, heap buffers and console messages.
 * Multi-byte stream reads and writes are built from nextByte and putByte, one byte at a time, so
 * the result does not depend on the host's byte order. The four message routines pass their
 * arguments through printFramed, which formats into a stack buffer and then adds the frame. The
 * only state carried between calls is the position of the caller's stream.
 */
#include "support.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/types.h>

namespace {

// The separator that splits `path`: the last '/', or the last '\' when the
// path holds no '/' at all.
std::string::size_type separatorOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash != std::string::npos ? slash : path.rfind('\\');
}

// One byte as the readers see it: 0..255, or all bits set at end of file.
std::uint32_t nextByte(std::FILE* stream) {
    // fgetc gives EOF as a negative int, -1 in the usual libraries, which converts to 0xFFFFFFFF;
    // the readers shift and OR that value like any other.
    return static_cast<std::uint32_t>(std::fgetc(stream));
}

void putByte(std::FILE* stream, std::uint32_t value) {
    // The mask lets callers pass a shifted value without clearing its higher bits first.
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    std::fwrite(&byte, 1, 1, stream);
}

}  // namespace

std::string fileNameOf(const std::string& path) {
    const auto separator = separatorOf(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string localFileNameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);  // npos + 1 is 0: the whole path
}

std::string directoryOf(const std::string& path) {
    const auto separator = separatorOf(path);
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

std::string foldNameCase(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

std::int64_t fileLength(std::FILE* stream) {
    // Taken before the seek to the end, since it is needed to put the stream back afterwards.
    const off_t position = ftello(stream);
    if (position < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
    const off_t length = ftello(stream);
    if (fseeko(stream, position, SEEK_SET) != 0) return -1;
    return length;
}

void writeU8(std::FILE* stream, std::uint32_t value) {
    putByte(stream, value);
}

void writeU16LE(std::FILE* stream, std::uint16_t value) {
    putByte(stream, value);
    putByte(stream, value >> 8);
}

void writeU16BE(std::FILE* stream, std::uint16_t value) {
    putByte(stream, value >> 8);
    putByte(stream, value);
}

void writeU32LE(std::FILE* stream, std::uint32_t value) {
    // 0x12345678 goes out as 78 56 34 12.
    for (int shift = 0; shift <= 24; shift += 8) putByte(stream, value >> shift);
}

void writeU32BE(std::FILE* stream, std::uint32_t value) {
    // The same loop run downward: 0x12345678 goes out as 12 34 56 78.
    for (int shift = 24; shift >= 0; shift -= 8) putByte(stream, value >> shift);
}

std::uint8_t readU8(std::FILE* stream) {
    return static_cast<std::uint8_t>(nextByte(stream));
}

std::uint16_t readU16LE(std::FILE* stream) {
    // Two separate statements fix the order of the reads; within one expression the compiler could
    // call nextByte for either operand first.
    const std::uint32_t low = nextByte(stream);
    const std::uint32_t high = nextByte(stream);
    // Bytes 34 12 give 0x1234. The cast drops the bits above 16 that a missing byte sets.
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint16_t readU16BE(std::FILE* stream) {
    const std::uint32_t high = nextByte(stream);
    const std::uint32_t low = nextByte(stream);
    return static_cast<std::uint16_t>((high << 8) | low);
}

std::uint32_t readU32LE(std::FILE* stream) {
    std::uint32_t value = 0;
    // Each |= is a full statement, so the bytes are read in file order. If only the byte 12 is
    // left, the later steps OR in 0xFFFFFF00 and the result is 0xFFFFFF12.
    for (int shift = 0; shift <= 24; shift += 8) value |= nextByte(stream) << shift;
    return value;
}

std::uint32_t readU32BE(std::FILE* stream) {
    std::uint32_t value = 0;
    // Bytes 00 00 01 02 give 0x102. A missing last byte is ORed in unshifted and sets all 32 bits.
    for (int shift = 24; shift >= 0; shift -= 8) value |= nextByte(stream) << shift;
    return value;
}

void FreeDeleter::operator()(std::uint8_t* bytes) const {
    std::free(bytes);
}

ByteBuffer allocateZeroed(std::uint64_t size) {
    // Matters where size_t is narrower than 64 bits: the size would otherwise be cut and a buffer
    // that is too small returned.
    if (size > SIZE_MAX) return nullptr;
    // calloc may return null for zero bytes, which callers would take for exhausted memory, so one
    // byte is requested instead.
    return ByteBuffer(static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1)));
}

ByteBuffer allocateUninitialized(std::uint64_t size) {
    if (size > SIZE_MAX) return nullptr;
    // As in allocateZeroed, an empty request becomes one byte so that null means failure only.
    return ByteBuffer(static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)));
}

namespace {

constexpr std::size_t kMessageBuffer = 1024;  // bytes, the terminating NUL included

// The message text in `text`; empty when the format cannot be expanded.
void formatInto(char (&text)[kMessageBuffer], const char* format, std::va_list args) {
    // vsnprintf ends the text with a NUL even when it cuts it; after a negative result the
    // buffer's content cannot be relied on, so it is made an empty string.
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
}

// Allocates nothing, so that a message can still be printed when memory
// has run out.
void printFramed(std::FILE* stream, const char* frame, const char* format, std::va_list args) {
    char text[kMessageBuffer];
    formatInto(text, format, args);
    // The text is passed as an argument to the frame, so a '%' in it is printed as it is and not
    // expanded again.
    std::fprintf(stream, frame, text);
}

}  // namespace

void printNotice(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    printFramed(stdout, "%s\n", format, args);
    va_end(args);
}

void printDebug(int /*level*/, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    printFramed(stderr, "DEBUG: %s!\n", format, args);
    va_end(args);
}

void printWarning(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    printFramed(stderr, "WARNING: %s!\n", format, args);
    va_end(args);
}

void printError(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    printFramed(stderr, "ERROR: %s!\n", format, args);
    va_end(args);
    // Ends the program here, which keeps the [[noreturn]] promise of the declaration.
    std::exit(1);
}

std::string nameInField(const std::uint8_t* bytes, std::size_t field) {
    const char* name = reinterpret_cast<const char*>(bytes);
    // strnlen stops at `field` bytes, so a field without a NUL is not read past its end.
    return std::string(name, strnlen(name, field));
}

void storeNameInField(const std::string& name, std::uint8_t* bytes, std::size_t field) {
    // Clearing the whole field first supplies the padding: "AB" in a field of 4 becomes 'A', 'B',
    // 0, 0.
    std::memset(bytes, 0, field);
    std::memcpy(bytes, name.data(), name.size() < field ? name.size() : field);
}

bool symbolicLinkAt(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::symlink;
}
