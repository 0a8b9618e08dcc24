// Names: path splitting both ways, the names that stay inside one
// directory, and the fixed-size name fields of the container records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "names.h"

namespace {

struct PathCase {
    const char* path;
    const char* directory;
    const char* fileName;
};

TEST(Paths, SplitAtLastSlashElseLastBackslash) {
    const PathCase cases[] = {
        {"a/b/c", "a/b", "c"},   {"file", ".", "file"},        {"/name", "", "name"}, {"a\\b/c", "a\\b", "c"},
        {"a/b\\c", "a", "b\\c"}, {"dir\\file", "dir", "file"}, {"dir/", "dir", ""},   {"", ".", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directoryOf(c.path), c.directory) << c.path;
        EXPECT_EQ(fileNameOf(c.path), c.fileName) << c.path;
    }
}

// The name a file of this system goes by: after the last '/' only, since a
// '\\' is an ordinary byte of a file name here.
TEST(Paths, LocalFileNameEndsAtTheLastSlashOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c", "c"},     {"file", "file"},           {"/name", "name"}, {"a\\b/c", "c"},
        {"a/b\\c", "b\\c"}, {"dir\\file", "dir\\file"}, {"dir/", ""},      {"", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(localFileNameOf(path), name) << path;
}

TEST(Paths, PlainFileNames) {
    for (const char* plain : {"ABC.BIN", "a", "...", "name with space", ".hidden"}) {
        EXPECT_TRUE(isPlainFileName(plain)) << plain;
    }
    for (const char* notPlain : {"", ".", "..", "SUB/X.BIN", "SUB\\X.BIN", "C:X.BIN", "/", "x/"}) {
        EXPECT_FALSE(isPlainFileName(notPlain)) << notPlain;
    }
}

// A field's name ends at its first NUL, or fills the field without one;
// bytes after the NUL are not part of it.
TEST(NameFields, NameEndsAtTheFirstNulOrTheFieldsEnd) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("ABC\0\0", 5), "ABC"},
        {"ABCDE", "ABCDE"},
        {std::string("\0BCDE", 5), ""},
        {std::string("AB\0DE", 5), "AB"},
    };
    for (const auto& [field, name] : cases) {
        EXPECT_EQ(nameInField(reinterpret_cast<const std::uint8_t*>(field.data()), field.size()), name) << name;
    }
}

// Stored names are cut to the field and padded with NULs over whatever the
// field held before.
TEST(NameFields, StoredNameIsCutAndPaddedWithNuls) {
    const std::pair<std::string, std::string> cases[] = {
        {"AB", std::string("AB\0\0\0", 5)},
        {"ABCDE", "ABCDE"},
        {"ABCDEFG", "ABCDE"},
        {"", std::string(5, '\0')},
    };
    for (const auto& [name, field] : cases) {
        std::vector<std::uint8_t> bytes(6, 0xEE);
        storeNameInField(name, bytes.data(), 5);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), field) << name;
        EXPECT_EQ(bytes[5], 0xEE) << name;  // nothing past the field
    }
}

}  // namespace
