// The stream and console routines of the two extractors, which work on
// <cstdio> streams: byte-order readers and writers over a stream, the length
// of an open file, and the message routines. Only those two programs link
// this library: the codecs and the container code work on memory and print
// nothing, and restool reports through its own messages.
#pragma once

#include <cstdint>
#include <cstdio>

#include "compiler.h"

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

// --- Console messages -------------------------------------------------------
//
// Each routine formats its text into a 1024-byte buffer (at most 1023
// characters; longer text is cut) and prints it in its own frame. They
// allocate no memory, so they serve on the way out of memory exhaustion.

// "%s\n" on standard output.
void printNotice(const char* format, ...) PRINTF_LIKE(1, 2);
// "DEBUG: %s!\n" on standard error; the level is not consulted.
void printDebug(int level, const char* format, ...) PRINTF_LIKE(2, 3);
// "WARNING: %s!\n" on standard error.
void printWarning(const char* format, ...) PRINTF_LIKE(1, 2);
// "ERROR: %s!\n" on standard error, then exit(1): exit handlers run and open
// streams are flushed and closed.
[[noreturn]] void printError(const char* format, ...) PRINTF_LIKE(1, 2);
