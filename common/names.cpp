/*
 * Splits, folds and stores names purely as bytes. fileNameOf and directoryOf share one separator
 * search, so they agree on where a path splits. The two field functions undo each other for names
 * that fit and hold no NUL.
 */
#include "names.h"

#include <cstring>

namespace {

// The separator that splits `path`: the last '/', or the last '\' when the
// path holds no '/' at all.
std::string::size_type separatorOf(const std::string& path) {
    // For example, a/b\c splits into a and b\c, while a\b splits into a and b.
    const auto slash = path.rfind('/');
    return slash != std::string::npos ? slash : path.rfind('\\');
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
    // Explicit ranges, unlike toupper, do not depend on the locale.
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

std::string nameInField(const std::uint8_t* bytes, std::size_t field) {
    const void* nul = std::memchr(bytes, 0, field);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes) : field;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

void storeNameInField(const std::string& name, std::uint8_t* bytes, std::size_t field) {
    // Clearing first supplies the padding. A name that fills the field leaves no NUL: ABCDE in a
    // field of 4 is stored as ABCD.
    std::memset(bytes, 0, field);
    std::memcpy(bytes, name.data(), name.size() < field ? name.size() : field);
}
