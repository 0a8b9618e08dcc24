// Loads and stores of fixed-size integers in a given byte order, from and to
// byte arrays in memory; the caller guarantees that the bytes exist.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The bytes of `value` in the opposite order. g++ and clang++ get their
// builtin, which the optimizer sees through as one instruction wherever it
// stands (the shifts below it does not always recognise inside the
// decoders' loops); other compilers get the shifts.
constexpr std::uint32_t byteSwap32(std::uint32_t value) {
#if defined(__GNUC__)
    return __builtin_bswap32(value);
#else
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
#endif
}

constexpr std::uint64_t byteSwap64(std::uint64_t value) {
#if defined(__GNUC__)
    return __builtin_bswap64(value);
#else
    return (std::uint64_t{byteSwap32(static_cast<std::uint32_t>(value))} << 32) |
           byteSwap32(static_cast<std::uint32_t>(value >> 32));
#endif
}

inline std::uint16_t loadU16BE(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline std::uint32_t loadU32BE(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

inline std::uint16_t loadU16LE(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The wider little-endian loads and stores are one memory access each (the
// decoders' inner loops rely on that), in whatever order the host keeps.
inline std::uint32_t loadU32LE(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = byteSwap32(value);
    return value;
}

inline std::uint64_t loadU64LE(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = byteSwap64(value);
    return value;
}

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
    if constexpr (std::endian::native == std::endian::big) value = byteSwap32(value);
    std::memcpy(bytes, &value, sizeof value);
}

inline void storeU64LE(std::uint8_t* bytes, std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::big) value = byteSwap64(value);
    std::memcpy(bytes, &value, sizeof value);
}
