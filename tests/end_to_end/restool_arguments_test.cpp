// restool's command line end to end: every FILE, NAME, pattern and option
// value reaches the program byte for byte, whatever it looks like (a list
// in brackets, a comma, a byte the parser might use itself), and patterns
// follow the shell's rules, a broken bracket matching nothing.
#include <gtest/gtest.h>

#include "support/restool_test_support.h"

namespace {

struct ArgumentCase {
    const char* what;
    Files before;  // the scratch directory's files before the run
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
    Files after;  // everything in the scratch directory after the run
};

void expectRun(const ArgumentCase& c) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeTree(dir.path(), c.before);
    const ProgramResult result = runRestool(dir.path(), c.arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(snapshot(dir.path()), c.after);
}

// A resource file of stored entries, each holding its name in angle brackets.
Bytes storedEntries(const std::vector<std::string>& names) {
    std::vector<FixtureEntry> entries;
    for (const std::string& name : names) entries.push_back(plainEntry(name, bytesOf("<" + name + ">")));
    return resourceFile(entries);
}

TEST(RestoolArguments, BracketsAndCommasReachTheProgramAsTyped) {
    const Files removable{{"c.res", text(storedEntries({"AB", "[AB]", "C"}))}};
    const Files classes{{"c.res", text(storedEntries({"A", "B", "AB", "[AB]"}))}};
    const Files files{{"[AB,x2]", "one file"}, {"AB", "not me"}, {"x2", "nor me"}};
    const ArgumentCase cases[] = {
        {"replace --remove '[AB]' removes the entry of that name, not AB",
         removable,
         {"replace", "-q", "c.res", "--remove", "[AB]"},
         "",
         "",
         0,
         {{"c.res", text(storedEntries({"AB", "C"}))}}},
        {"replace --remove=[AB], the value after '='",
         removable,
         {"replace", "-q", "c.res", "--remove=[AB]"},
         "",
         "",
         0,
         {{"c.res", text(storedEntries({"AB", "C"}))}}},
        {"a one-character class; the entry named like the pattern matches it exactly",
         classes,
         {"extract", "-d", "out", "c.res", "[ab]"},
         "out/A: 3 bytes\nout/B: 3 bytes\nout/[AB]: 6 bytes\n",
         "",
         0,
         with(classes, {{"out", TreeNode::directory()}, {"out/A", "<A>"}, {"out/B", "<B>"}, {"out/[AB]", "<[AB]>"}})},
        {"[] matches nothing",
         classes,
         {"extract", "-d", "out", "c.res", "[]"},
         "",
         "restool: c.res: no entry matches '[]'\n",
         1,
         classes},
        {"an entry named [] matches [] by its exact name",
         {{"c.res", text(storedEntries({"[]", "A"}))}},
         {"extract", "--stdout", "c.res", "[]"},
         "<[]>",
         "",
         0,
         {{"c.res", text(storedEntries({"[]", "A"}))}}},
        {"an unclosed bracket matches nothing, not even a name that starts with '['",
         {{"c.res", text(storedEntries({"[X", "Y"}))}},
         {"extract", "--stdout", "c.res", "[*", "[!]"},
         "",
         "restool: c.res: no entry matches '[*'\nrestool: c.res: no entry matches '[!]'\n",
         1,
         {{"c.res", text(storedEntries({"[X", "Y"}))}}},
        {"a ']' first in a class is a member, so '[]*' is never closed",
         {{"c.res", text(storedEntries({"]", "[]X", "A"}))}},
         {"extract", "--stdout", "c.res", "[]]", "[]*"},
         "<]>",
         "restool: c.res: no entry matches '[]*'\n",
         1,
         {{"c.res", text(storedEntries({"]", "[]X", "A"}))}}},
        {"a character class by name, in any letter case",
         {{"c.res", text(storedEntries({"a1", "22", "B"}))}},
         {"extract", "--stdout", "c.res", "[[:alpha:]]*"},
         "<a1><B>",
         "",
         0,
         {{"c.res", text(storedEntries({"a1", "22", "B"}))}}},
        {"create reads one file for '[AB,x2]'",
         files,
         {"create", "-q", "o.res", "[AB,x2]"},
         "",
         "",
         0,
         with(files, {{"o.res", text(resourceFile({plainEntry("[AB,x2]", bytesOf("one file"))}))}})},
        {"a container and a directory in brackets",
         {{"[c].res", text(storedEntries({"A"}))}},
         {"extract", "-q", "-d", "[out]", "[c].res"},
         "",
         "",
         0,
         {{"[c].res", text(storedEntries({"A"}))}, {"[out]", TreeNode::directory()}, {"[out]/A", "<A>"}}},
        {"list of two files in brackets",
         {{"[a]", text(storedEntries({}))}, {"[b,c]", text(storedEntries({}))}},
         {"list", "-q", "[a]", "[b,c]", "[d]"},
         "",
         "restool: [d]: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2,
         {{"[a]", text(storedEntries({}))}, {"[b,c]", text(storedEntries({}))}}},
    };
    for (const ArgumentCase& c : cases) expectRun(c);
}

// Whatever the program does to keep the parser away from brackets, an
// argument that happens to look like its own way of writing them is still
// itself.
TEST(RestoolArguments, NoArgumentIsMistakenForAnother) {
    const Files container{{"c.res", text(storedEntries({"[", "\x01o", "\x01", "\x01\x01o"}))}};
    const ArgumentCase cases[] = {
        {"control bytes next to a letter",
         container,
         {"extract", "--stdout", "c.res", "\x01o", "\x01", "\x01\x01o", "["},
         "<[><\x01o><\x01><\x01\x01o>",
         "",
         0,
         container},
        {"one of them", container, {"extract", "--stdout", "c.res", "\x01\x01o"}, "<\x01\x01o>", "", 0, container},
    };
    for (const ArgumentCase& c : cases) expectRun(c);
}

}  // namespace
