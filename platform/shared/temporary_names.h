// The names of temporary files, alike on both sides: `.NAME.XXXXXX`, a dot,
// the target's name (cut to fit), a dot and six letters. The first three
// letters are random; the last three are a check of NAME and of them, so
// that a later run tells the temporary files of this naming from other
// hidden files that merely look like them (`.profile.backup`) before it
// removes one that a killed run left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::shared {

constexpr std::size_t kRandomLetters = 3;
constexpr std::size_t kTemporaryLetters = 6;  // that end a temporary name
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kLetterCount = sizeof kLetters - 1;

// The check of `name` and the random letters, as three letters into
// `into`. `Char` is the system's unit of a name.
template <typename Char>
void checkLetters(std::basic_string_view<Char> name, const Char* random, Char* into) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    const auto mix = [&](std::uint32_t unit) {
        hash ^= unit;
        hash *= 16777619u;
    };
    for (const Char unit : name) mix(static_cast<std::uint32_t>(unit));
    mix('.');
    for (std::size_t i = 0; i < kRandomLetters; ++i) mix(static_cast<std::uint32_t>(random[i]));
    for (std::size_t i = kRandomLetters; i < kTemporaryLetters; ++i) {
        *into++ = static_cast<Char>(kLetters[hash % kLetterCount]);
        hash /= kLetterCount;
        hash = hash * 16777619u + 0x9e3779b9u;
    }
}

// The six letters of a temporary name of `name`, from three random bytes.
template <typename Char>
void temporaryLetters(std::basic_string_view<Char> name, const unsigned char* random, Char* into) {
    for (std::size_t i = 0; i < kRandomLetters; ++i) into[i] = static_cast<Char>(kLetters[random[i] % kLetterCount]);
    checkLetters(name, into, into + kRandomLetters);
}

template <typename Char>
bool isLetter(Char unit) {
    return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9');
}

// True when `fileName` is a temporary name of this naming.
template <typename Char>
bool isTemporaryName(std::basic_string_view<Char> fileName) {
    constexpr std::size_t kTail = 1 + kTemporaryLetters;  // the dot and the letters
    if (fileName.size() < 1 + 1 + kTail || fileName.front() != '.' || fileName[fileName.size() - kTail] != '.')
        return false;
    const Char* letters = fileName.data() + fileName.size() - kTemporaryLetters;
    for (std::size_t i = 0; i < kTemporaryLetters; ++i)
        if (!isLetter(letters[i])) return false;
    Char check[kTemporaryLetters - kRandomLetters];
    checkLetters(fileName.substr(1, fileName.size() - 1 - kTail), letters, check);
    for (std::size_t i = 0; i < kTemporaryLetters - kRandomLetters; ++i)
        if (check[i] != letters[kRandomLetters + i]) return false;
    return true;
}

}  // namespace platform::shared
