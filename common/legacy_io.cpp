/*
 * Moves integers through a stdio stream byte by byte, so the host's byte order does not matter,
 * and prints framed messages. Writers shift each byte down into the low eight bits for putByte;
 * readers shift what nextByte gives up into place. The message routines pass their argument lists
 * to one shared formatter, and printError alone then ends the program.
 */
#include "legacy_io.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>

#include "platform/file_position.h"

namespace {

// One byte as the readers see it: 0..255, or all bits set at end of file.
std::uint32_t nextByte(std::FILE* stream) { return static_cast<std::uint32_t>(std::fgetc(stream)); }

void putByte(std::FILE* stream, std::uint32_t value) {
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    std::fwrite(&byte, 1, 1, stream);
}

}  // namespace

// Measures by seeking to the end and asking for the position there, so the starting position has
// to be saved first and restored before returning.
std::int64_t fileLength(std::FILE* stream) {
    const std::int64_t position = platform::tellPosition(stream);
    if (position < 0 || !platform::seekFromEnd(stream, 0)) return -1;
    const std::int64_t length = platform::tellPosition(stream);
    if (!platform::seekFromStart(stream, static_cast<std::uint64_t>(position))) return -1;
    return length;
}

void writeU8(std::FILE* stream, std::uint32_t value) { putByte(stream, value); }

void writeU16LE(std::FILE* stream, std::uint16_t value) {
    putByte(stream, value);
    putByte(stream, value >> 8);
}

void writeU16BE(std::FILE* stream, std::uint16_t value) {
    putByte(stream, value >> 8);
    putByte(stream, value);
}

void writeU32LE(std::FILE* stream, std::uint32_t value) {
    for (int shift = 0; shift <= 24; shift += 8) putByte(stream, value >> shift);
}

void writeU32BE(std::FILE* stream, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) putByte(stream, value >> shift);
}

std::uint8_t readU8(std::FILE* stream) { return static_cast<std::uint8_t>(nextByte(stream)); }

std::uint16_t readU16LE(std::FILE* stream) {
    // Separate statements fix the read order, which the operands of a single | would leave open.
    // With only 0x12 left in the file, high is 0xFFFFFFFF and the result 0xFF12.
    const std::uint32_t low = nextByte(stream);
    const std::uint32_t high = nextByte(stream);
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint16_t readU16BE(std::FILE* stream) {
    const std::uint32_t high = nextByte(stream);
    const std::uint32_t low = nextByte(stream);
    return static_cast<std::uint16_t>((high << 8) | low);
}

std::uint32_t readU32LE(std::FILE* stream) {
    std::uint32_t value = 0;
    for (int shift = 0; shift <= 24; shift += 8) value |= nextByte(stream) << shift;
    return value;
}

std::uint32_t readU32BE(std::FILE* stream) {
    std::uint32_t value = 0;
    // If 0x12 is the last byte, the missing ones OR in 0xFFFF0000, 0xFFFFFF00 and 0xFFFFFFFF,
    // which gives all ones.
    for (int shift = 24; shift >= 0; shift -= 8) value |= nextByte(stream) << shift;
    return value;
}

namespace {

constexpr std::size_t kMessageBuffer = 1024;  // bytes, the terminating NUL included

// The message text in `text`; empty when the format cannot be expanded.
void formatInto(char (&text)[kMessageBuffer], const char* format, std::va_list args) {
    // A return value of 1024 or more only means that the text was cut, still ending in NUL.
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
}

// Allocates nothing, so that a message can still be printed when memory
// has run out.
void printFramed(std::FILE* stream, const char* frame, const char* format, std::va_list args) {
    char text[kMessageBuffer];
    formatInto(text, format, args);
    // The expanded text goes in as an argument, so a percent sign in it is not taken as a format
    // again; `frame` must hold exactly one %s.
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
    // Keeps the [[noreturn]] promise, since returning from here would be undefined behaviour.
    std::exit(1);
}
