// Choosing entries by name on list, and leaving them out with --exclude on
// list, test and extract, end to end: what each run prints, its status and
// the files it writes.
#include <gtest/gtest.h>

#include "restool_test_support.h"

namespace {

// A.BIN, B.TXT and C.TXT stored, and BAD.BIN whose data lies far past the
// end of the file.
Bytes selectionFixture() {
    // BAD.BIN stands last on purpose: the test case expects its error to name entry 4, and the
    // three sound entries before it get offsets that follow from their own sizes.
    return resourceFile({plainEntry("A.BIN", bytesOf("a")), plainEntry("B.TXT", bytesOf("bb")),
                         plainEntry("C.TXT", bytesOf("ccc")), {"BAD.BIN", {}, 3, std::nullopt, 0xFFFFFF00u}});
}

// The table of in.res with the rows given, as list shows it.
std::string listed(const std::vector<std::string>& rows, const std::string& totals) {
    // The last pair of spaces in the totals line ends just before the count, and the single space
    // inside the count is no match: "   6       6                  3 entries" gives "3 entries".
    // The totals must therefore keep at least two spaces there.
    const std::string count = totals.substr(totals.rfind("  ") + 2);  // "1 entry", the widest in the column
    // The rule under Name is as wide as the count, so 7 dashes for "1 entry" and 9 for "3
    // entries". A row with a name longer than the count would need a wider rule than this makes.
    const std::string rule(count.size(), '-');
    std::string table = "in.res: resource file, " + count + "\n";
    table += "Size  Stored  Method  Offset  Name\n";
    table += "----  ------  ------  ------  " + rule + "\n";
    // With no rows, both rules and the totals still appear, as the case with "0 entries" expects.
    for (const std::string& row : rows) table += row + "\n";
    table += "----  ------                  " + rule + "\n";
    return table + totals + "\n";
}

// The offsets follow from the fixture's order and sizes: 124 + 1 byte of A.BIN = 125, and 125 + 2
// bytes of B.TXT = 127. Adding an entry or resizing one there means working these out again.
const std::string kA = "   1       1  stored     124  A.BIN";
const std::string kB = "   2       2  stored     125  B.TXT";
const std::string kC = "   3       3  stored     127  C.TXT";

TEST(RestoolSelection, NamesAndExclusions) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
        Files written;  // besides in.res and in.arc, which stay as they are
    };
    // What is left of in.arc once "[BC]*" has taken out its B.TXT.
    const std::string archiveA = "in.arc: archive, 1 entry\n"
                                 "Size  Stored  Method  Offset  Name\n"
                                 "----  ------  ------  ------  -------\n"
                                 "   3       3  stored      46  A.TXT\n"
                                 "----  ------                  -------\n"
                                 "   3       3                  1 entry\n";
    const Case cases[] = {
        {"list -n: one exact name", {"list", "-n", "B.TXT", "in.res"},
         listed({kB}, "   2       2                  1 entry"), "", 0, {}},
        {"list -n: patterns, in any letter case, brackets kept", {"list", "--name", "*.txt", "-n", "[a]*", "in.res"},
         listed({kA, kB, kC}, "   6       6                  3 entries"), "", 0, {}},
        {"list -n: a name that matches nothing, in each FILE", {"list", "-q", "-n", "C.TXT", "in.res", "in.arc"}, "",
         "restool: in.arc: no entry matches 'C.TXT'\n", 1, {}},
        {"list --exclude, before several FILEs",
         {"list", "--exclude", "[BC]*", "--exclude", "bad*", "in.res", "in.arc"},
         listed({kA}, "   1       1                  1 entry") + "\n" + archiveA, "", 0, {}},
        {"list: an excluded entry matches no name", {"list", "-n", "B.TXT", "--exclude", "b*", "in.res"},
         listed({}, "   0       0                  0 entries"), "restool: in.res: no entry matches 'B.TXT'\n", 1, {}},
        {"test: an excluded entry is not decoded", {"test", "-q", "in.res"}, "",
         "restool: in.res: entry 4 'BAD.BIN': data outside the file\n", 1, {}},
        {"test --exclude", {"test", "-q", "--exclude", "BAD.*", "in.res"}, "", "", 0, {}},
        {"extract --exclude keeps the NAME after FILE", {"extract", "--exclude", "*.TXT", "in.res", "A.BIN", "C.TXT"},
         "A.BIN: 1 bytes\n", "restool: in.res: no entry matches 'C.TXT'\n", 1, {{"A.BIN", "a"}}},
        {"extract --exclude, twice", {"extract", "-d", "out", "--exclude", "BAD*", "--exclude=?.TXT", "in.res"},
         "out/A.BIN: 1 bytes\n", "", 0, {{"out", TreeNode::directory()}, {"out/A.BIN", "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so that files extracted by one never show up in the
        // snapshot of the next.
        ScratchDir dir;
        Files files{{"in.res", text(selectionFixture())}, {"in.arc", text(workedArchive())}};
        writeTree(dir.path(), files);
        const ProgramResult result = restool(dir.path(), c.arguments);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        // insert keeps the entry of a path already present, so a case cannot declare in.res or
        // in.arc changed. Folders count too, which is why "out" is listed beside "out/A.BIN".
        files.insert(c.written.begin(), c.written.end());
        EXPECT_EQ(snapshot(dir.path()), files);
    }
}

}  // namespace
