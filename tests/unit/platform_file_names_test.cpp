// The names Windows cannot hold as plain files: devices in every
// directory, names it would store under another name, reserved bytes. The
// rule is plain code and runs here on any system; on POSIX no name is
// refused for it.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_names.h"
#include "support/windows_skip.h"

namespace {

struct NameCase {
    std::string name;
    bool refused;
};

const NameCase kCases[] = {
    // Devices, alone or with any extension, in any case.
    {"CON", true},
    {"con", true},
    {"Nul.txt", true},
    {"aux.tar.gz", true},
    {"PRN", true},
    {"COM1", true},
    {"com9.bin", true},
    {"LPT1", true},
    {"lpt9.x", true},
    {"CON .txt", true},     // spaces before the dot are dropped
    {"COM\xC2\xB9", true},  // the superscript one counts as a digit there
    // Near misses that are ordinary names.
    {"COM0", false},
    {"COM10", false},
    {"LPT", false},
    {"CONSOLE", false},
    {"NUL_", false},
    {"xCON", false},
    {".con", false},
    {"CON_.txt", false},
    // Names that cannot be stored as given.
    {"trail.", true},
    {"space ", true},
    {"..", true},
    {"A.TXT", false},
    {" lead", false},
    {".hidden", false},
    // Reserved characters and control bytes.
    {"a<b", true},
    {"a>b", true},
    {"a:b", true},
    {"a\"b", true},
    {"a/b", true},
    {"a\\b", true},
    {"a|b", true},
    {"a?b", true},
    {"a*b", true},
    {"tab\there", true},
    {std::string("nul\0byte", 8), true},
    {"\x1F", true},
    {"\x7F", false},
    {"caf\xC3\xA9.txt", false},  // UTF-8 is a name like any other
};

TEST(WindowsNames, DevicesTrailingDotsAndReservedCharactersAreRefused) {
    for (const NameCase& c : kCases) EXPECT_EQ(platform::windowsCannotHoldName(c.name), c.refused) << c.name;
}

// The empty name is the plain-name check's to refuse, with its message.
TEST(WindowsNames, EmptyNameIsLeftToThePlainNameCheck) { EXPECT_FALSE(platform::windowsCannotHoldName("")); }

// The tests run on POSIX (the .exe files are run from here under an
// emulator): nothing changes for names there.
TEST(WindowsNames, PosixHoldsEveryOneOfThem) {
    SKIP_ON_WINDOWS("the POSIX side's promises about names; the Windows side's are checked by the cases next to it");
    for (const NameCase& c : kCases) EXPECT_FALSE(platform::nameThisSystemCannotHold(c.name)) << c.name;
}

// Letter case tells names apart on POSIX: "a.txt" and "A.TXT" are two files.
TEST(WindowsNames, PosixComparesNamesAsTheyAre) {
    SKIP_ON_WINDOWS("the POSIX side's promises about names; the Windows side's are checked by the cases next to it");
    for (const NameCase& c : kCases) EXPECT_EQ(platform::nameAsThisSystemCompares(c.name), c.name) << c.name;
}

}  // namespace
