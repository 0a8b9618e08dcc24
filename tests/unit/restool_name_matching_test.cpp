// Selecting entries by name: the pattern syntax restool documents, in any
// letter case, with the rule that an exact name always selects its entry
// and a pattern with a bracket never closed selects nothing else; and the
// matcher itself against the C library's fnmatch, which restool does not
// use, over every pattern of up to four pieces.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "name_matching.h"

namespace {

TEST(RestoolNameMatching, PatternsSelectInAnyLetterCase) {
    struct Case {
        std::string pattern;
        std::string name;
        bool selected;
    };
    const Case cases[] = {
        {"*.txt", "A.TXT", true},
        {"*.TXT", "a.txt", true},
        {"a?c", "ABC", true},
        {"a?c", "AC", false},
        {"*", ".HIDDEN", true},  // a leading dot is nothing special
        {"a*", "A/B", true},     // nor is a '/'
        {"*a*b", "XAYB", true},
        {"*a*b", "XAYBZ", false},
        {"[ab]*", "BX", true},
        {"[!ab]*", "BX", false},
        {"[^ab]*", "CX", true},
        {"[a-c]", "B", true},
        {"[a-c]", "C", true},
        {"[a-c]", "D", false},
        {"[c-a]", "B", false},  // a range the wrong way round holds nothing
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[]a]", "]", true},  // a ']' first is a member
        {"[!]a]", "]", false},
        {"[!]a]", "B", true},
        {"[\\]]", "]", true},
        {"[a\\-c]", "-", true},
        {"[a\\-c]", "B", false},
        {"[[:alpha:]]*", "X1", true},
        {"[[:alpha:]]*", "1X", false},
        {"[[:digit:][:punct:]]", "_", true},
        {"[[:upper:]]", "a", true},    // names are compared upper-cased
        {"[[:alpha:]-z]", "-", true},  // a class bounds no range
        {"[[:nosuch:]a]", "A", false},
        {"[a[:nosuch:]]", "A", true},  // a member found before the unknown class
        {"[[=a=]]", "A", true},
        {"[[.a.]-c]", "B", true},
        {"[[.ab.]]", "A", false},
        {"\\*", "*", true},
        {"\\*", "A", false},
        {"a\\", "A", false},
        {"\xE9*", "\xE9T", true},
        {"\xC9*", "\xE9T", false},  // only ASCII letters have a case
        // Brackets that are never closed: the exact name only.
        {"[]", "[]", true},
        {"[]", "]", false},
        {"[*", "[*", true},
        {"[*", "[X", false},
        {"[!]", "[!]", true},
        {"[!]", "A", false},
        {"[[:alpha:]", "A", false},
        {"[a-", "[A-", true},
        // An exact name, whatever it holds.
        {"a\\", "A\\", true},
        {"[a]", "[A]", true},
        {"[a]", "A", true},
    };
    for (const Case& c : cases) {
        NameSelection selection({c.pattern});
        EXPECT_EQ(selection.selects(c.name), c.selected) << "pattern " << c.pattern << ", name " << c.name;
        EXPECT_EQ(selection.unmatched().empty(), c.selected) << "pattern " << c.pattern;
    }
}

// Every pattern of up to four pieces from these (ranges among them),
// against every name of up to two of these bytes and a few longer: patternMatches says what fnmatch
// (no flags) says wherever restool matches at all, that is where every
// bracket is closed. The pieces are the syntax, its edge cases and
// near-misses of it; left out are the forms where fnmatch reads past what
// the syntax says: a class name that is not in lower case, `[=ab=]`, and
// `[.c.]` before "-]" (taken as a range that never comes).
TEST(RestoolNameMatching, MatcherAgreesWithTheCLibrary) {
    const std::vector<std::string> pieces = {
        "a",  "B", "z",   "-",   "*",   "?",   "[",         "]",         "!",       "^",     "\\",
        ":]", ".", "a-z", "B-a", "z-a", "]-a", "[:alpha:]", "[:upper:]", "[:foo:]", "[=a=]", "[.ab.]",
    };
    std::vector<std::string> names = {"", "a]a", "aBa", "]]]", "a-a-", "[a]", "\\\\a"};
    const std::string bytes = "aABz-][!\\^";
    for (const char first : bytes) {
        names.push_back(std::string(1, first));
        for (const char second : bytes) names.push_back(std::string{first, second});
    }
    std::vector<std::string> patterns = {""};
    for (std::size_t from = 0, length = 1; length <= 4; ++length) {
        const std::size_t to = patterns.size();
        for (std::size_t i = from; i < to; ++i)
            for (const std::string& piece : pieces) patterns.push_back(patterns[i] + piece);
        from = to;
    }
    std::size_t compared = 0;
    std::size_t differing = 0;
    for (const std::string& pattern : patterns) {
        if (!bracketsClosed(pattern)) continue;
        for (const std::string& name : names) {
            ++compared;
            const bool expected = fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
            if (patternMatches(pattern, name) != expected && ++differing <= 20)
                ADD_FAILURE() << "pattern " << pattern << ", name " << name << ": fnmatch says " << expected;
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(compared, 5000000u);
}

}  // namespace
