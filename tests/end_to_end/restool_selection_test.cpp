// Choosing entries the one way every command that reads entries has (-n
// NAME and --exclude PATTERN on list, test, extract, cat and diff, NAMEs
// after FILE for extract and cat), end to end: what each run prints, its
// status and the files it writes; and the statuses of every command, one
// rule for one situation.
#include <gtest/gtest.h>

#include "support/restool_test_support.h"

namespace {

// A.BIN, B.TXT and C.TXT stored, and BAD.BIN whose data lies far past the
// end of the file.
Bytes selectionFixture() {
    // Entries are stored in this order, so their data runs on without gaps: A.BIN at offset 124,
    // B.TXT at 125, C.TXT at 127. BAD.BIN comes last, which is why the expected messages call it
    // entry 4. Adding, reordering or resizing an entry shifts the offsets in kA, kB and kC and
    // that number.
    return resourceFile({plainEntry("A.BIN", bytesOf("a")),
                         plainEntry("B.TXT", bytesOf("bb")),
                         plainEntry("C.TXT", bytesOf("ccc")),
                         {"BAD.BIN", {}, 3, std::nullopt, 0xFFFFFF00u}});
}

// The table of in.res with the rows given, as list shows it.
std::string listed(const std::vector<std::string>& rows, const std::string& totals) {
    // The count is cut out of the totals row, after its last pair of spaces: "   2       2
    // 1 entry" gives "1 entry", whose own single space does not match. The totals row must
    // therefore have at least two spaces before the count.
    const std::string count = totals.substr(totals.rfind("  ") + 2);  // "1 entry", the widest in the column
    // The dashes follow the width of the count, 7 for "1 entry" and 9 for "3 entries". This holds
    // while no listed name is longer than the count; the names here have five characters.
    const std::string rule(count.size(), '-');
    // The heading counts the entries selected, not those the container holds: in.res has four, yet
    // with -n B.TXT it reads "1 entry".
    std::string table = "in.res: resource file, " + count + "\n";
    table += "Size  Stored  Method  Offset  Name\n";
    table += "----  ------  ------  ------  " + rule + "\n";
    // With no rows the heading, both rules and the totals still appear, as the case that ends with
    // 0 entries expects.
    for (const std::string& row : rows) table += row + "\n";
    table += "----  ------                  " + rule + "\n";
    // The table ends in a newline of its own, so a listing of two FILEs needs just one more "\n"
    // between them to get the blank line.
    return table + totals + "\n";
}

// Size is padded to 4 characters and Stored to 6, right-aligned, to match the header in listed().
// Each offset is the previous one plus the previous size: 124 + 1 = 125, 125 + 2 = 127.
const std::string kA = "   1       1  stored     124  A.BIN";
const std::string kB = "   2       2  stored     125  B.TXT";
const std::string kC = "   3       3  stored     127  C.TXT";

// Each case runs restool once on a fresh pair of containers and compares both output streams, the
// status and the whole directory tree, so a file too many fails as surely as one missing.
TEST(RestoolSelection, NamesAndExclusions) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
        Files written;  // besides in.res and in.arc, which stay as they are
    };
    // Spelled out because listed() writes "in.res: resource file" into its heading. A.TXT survives
    // the exclusions [BC]* and bad*, which apply to every FILE of the run.
    const std::string archiveA =
        "in.arc: archive, 1 entry\n"
        "Size  Stored  Method  Offset  Name\n"
        "----  ------  ------  ------  -------\n"
        "   3       3  stored      46  A.TXT\n"
        "----  ------                  -------\n"
        "   3       3                  1 entry\n";
    // Names select first and exclusions then take away, so an entry that is both named and
    // excluded counts as not matched: -n B.TXT with --exclude b* lists 0 entries and ends with 1.
    // A name without a match does not stop the rest: A.BIN is still extracted when C.TXT is
    // excluded. With several FILEs one failure sets the status, as for C.TXT, found in in.res but
    // not in in.arc. The plain test -q run is the baseline that shows BAD.BIN failing; the runs
    // that leave it out must then pass.
    const Case cases[] = {
        {"list -n: one exact name",
         {"list", "-n", "B.TXT", "in.res"},
         listed({kB}, "   2       2                  1 entry"),
         "",
         0,
         {}},
        {"list -n: patterns, in any letter case, brackets kept",
         {"list", "--name", "*.txt", "-n", "[a]*", "in.res"},
         listed({kA, kB, kC}, "   6       6                  3 entries"),
         "",
         0,
         {}},
        {"list -n: a name that matches nothing, in each FILE",
         {"list", "-q", "-n", "C.TXT", "in.res", "in.arc"},
         "",
         "restool: in.arc: no entry matches 'C.TXT'\n",
         1,
         {}},
        {"list --exclude, before several FILEs",
         {"list", "--exclude", "[BC]*", "--exclude", "bad*", "in.res", "in.arc"},
         listed({kA}, "   1       1                  1 entry") + "\n" + archiveA,
         "",
         0,
         {}},
        {"list: an excluded entry matches no name",
         {"list", "-n", "B.TXT", "--exclude", "b*", "in.res"},
         listed({}, "   0       0                  0 entries"),
         "restool: in.res: no entry matches 'B.TXT'\n",
         1,
         {}},
        {"test: an excluded entry is not decoded",
         {"test", "-q", "in.res"},
         "",
         "restool: in.res: entry 4 'BAD.BIN': data outside the file\n",
         1,
         {}},
        {"test --exclude", {"test", "-q", "--exclude", "BAD.*", "in.res"}, "", "", 0, {}},
        {"extract --exclude keeps the NAME after FILE",
         {"extract", "--exclude", "*.TXT", "in.res", "A.BIN", "C.TXT"},
         "A.BIN: 1 bytes\n",
         "restool: in.res: no entry matches 'C.TXT'\n",
         1,
         {{"A.BIN", "a"}}},
        {"extract --exclude, twice",
         {"extract", "-d", "out", "--exclude", "BAD*", "--exclude=?.TXT", "in.res"},
         "out/A.BIN: 1 bytes\n",
         "",
         0,
         {{"out", TreeNode::directory()}, {"out/A.BIN", "a"}}},
        {"test -n: only the entries named are decoded", {"test", "-q", "-n", "?.TXT", "in.res"}, "", "", 0, {}},
        {"test -n: a damaged entry named",
         {"test", "-q", "-n", "*.bin", "in.res"},
         "",
         "restool: in.res: entry 4 'BAD.BIN': data outside the file\n",
         1,
         {}},
        {"test -n: a name that matches nothing",
         {"test", "-q", "--name", "NOPE", "in.res", "in.arc"},
         "",
         "restool: in.res: no entry matches 'NOPE'\nrestool: in.arc: no entry matches 'NOPE'\n",
         1,
         {}},
        {"extract -n, as a NAME after FILE",
         {"extract", "-n", "b.txt", "-d", "out", "in.res"},
         "out/B.TXT: 2 bytes\n",
         "",
         0,
         {{"out", TreeNode::directory()}, {"out/B.TXT", "bb"}}},
        {"extract: -n and NAMEs together",
         {"extract", "-q", "in.res", "A.BIN", "-n", "C.TXT"},
         "",
         "",
         0,
         {{"A.BIN", "a"}, {"C.TXT", "ccc"}}},
        {"cat -n and --exclude", {"cat", "-n", "*.TXT", "--exclude", "b*", "in.res"}, "ccc", "", 0, {}},
        {"cat: a NAME only an excluded entry has",
         {"cat", "--exclude", "B.*", "in.res", "B.TXT"},
         "",
         "restool: in.res: no entry matches 'B.TXT'\n",
         1,
         {}},
        {"ls -n", {"ls", "-q", "-n", "a.bin", "in.res"}, "", "", 0, {}},
        // A word after FILE of list and test is a FILE, as it always was.
        {"list: every word after the options is a FILE",
         {"list", "-q", "in.res", "A.BIN"},
         "",
         "restool: in.res: entry 4 'BAD.BIN': data outside the file\n"
         "restool: A.BIN: cannot open: " +
             systemErrorText(SystemError::FileNotFound) + "\n",
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // Holds only the containers at this point, because writeTree puts all of it on disk before
        // the run; the files expected from the run are added afterwards.
        Files files{{"in.res", text(selectionFixture())}, {"in.arc", text(workedArchive())}};
        writeTree(dir.path(), files);
        const ProgramResult result = runRestool(dir.path(), c.arguments);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        // insert keeps a key that is already there, so a case cannot declare a changed in.res or
        // in.arc: both must come through byte for byte.
        files.insert(c.written.begin(), c.written.end());
        EXPECT_EQ(snapshot(dir.path()), files);
    }
}

// One table of statuses: 0 all went well; 1 an entry failed (damaged, not
// there as named) or the containers differ; 2 a command line that cannot be
// run or a container that cannot be read. The same situation gives the same
// status in every command.
TEST(RestoolStatuses, OneSituationOneStatusInEveryCommand) {
    // One situation, with the command lines that bring it about; all of them must end with the
    // same status.
    struct Row {
        const char* situation;
        std::vector<std::vector<std::string>> runs;
        int status;
        // Follows from status unless a row says otherwise, and must stay declared after it, since
        // members are initialized in order of declaration. Only the row of differing containers
        // overrides it: diff ends with 1 there but has no error to report.
        bool told = status != 0;  // a message on standard error
    };
    // The loop below never creates this file, so each command that is given it fails to open a
    // container.
    const std::string missing = "missing.res";
    // Status 1 has two meanings for diff, and standard error tells them apart: in.res against
    // itself reports the damaged entry, while good.res against in.res must stay silent although
    // in.res holds BAD.BIN.
    const Row rows[] = {
        {"all went well",
         {{"list", "good.res"},
          {"test", "good.res"},
          {"extract", "--stdout", "good.res"},
          {"cat", "good.res"},
          {"diff", "good.res", "good.res"},
          {"replace", "-q", "good.res", "XYZ.TXT=NEW.TXT", "-o", "new.res"},
          {"create", "-q", "made.res", "NEW.TXT"}},
         0},
        {"a NAME that no entry has",
         {{"list", "-n", "NOPE", "good.res"},
          {"test", "-n", "NOPE", "good.res"},
          {"extract", "--stdout", "good.res", "NOPE"},
          {"cat", "good.res", "NOPE"},
          {"diff", "-n", "NOPE", "good.res", "good.res"},
          {"replace", "good.res", "NOPE=NEW.TXT"},
          {"replace", "good.res", "--remove", "NOPE"}},
         1},
        {"a damaged entry read",
         {{"test", "in.res"}, {"extract", "--stdout", "in.res"}, {"cat", "in.res"}, {"diff", "in.res", "in.res"}},
         1},
        {"the containers differ", {{"diff", "good.res", "in.res"}}, 1, false},
        {"a container that cannot be read",
         {{"list", missing},
          {"test", missing},
          {"extract", missing},
          {"cat", missing},
          {"diff", "good.res", missing},
          {"replace", missing, "XYZ.TXT=NEW.TXT"},
          {"create", "--like", missing, "made.res", "NEW.TXT"}},
         2},
        {"a command line that cannot be run",
         {{"list", "--bogus", "good.res"},
          {"test", "--bogus", "good.res"},
          {"extract", "--bogus", "good.res"},
          {"cat", "--bogus", "good.res"},
          {"diff", "good.res"},
          {"replace", "good.res", "--bogus"},
          {"create", "made.res", "--bogus"}},
         2},
    };
    for (const Row& row : rows) {
        for (const std::vector<std::string>& arguments : row.runs) {
            std::string line;
            for (const std::string& argument : arguments) line += " " + argument;
            // The std::string is needed for the concatenation, since two C strings cannot be
            // added. The trace names the exact command line, as many runs share one situation.
            SCOPED_TRACE(std::string(row.situation) + ":" + line);
            // A new directory for each run, not each row: replace and create write files, which
            // would otherwise be there for the next command.
            ScratchDir dir;
            writeFile(dir / "in.res", selectionFixture());
            writeFile(dir / "good.res", workedResourceFile());
            // Present in every run, so that replace with NOPE=NEW.TXT can fail only for the entry
            // name and not for a missing input file.
            writeFile(dir / "NEW.TXT", bytesOf("new"));
            const ProgramResult result = runRestool(dir.path(), arguments);
            EXPECT_EQ(result.status, row.status);
            // Checked both ways: a failure must say something and a success must leave standard
            // error empty. The wording is not compared, as it differs between commands.
            EXPECT_EQ(result.err.empty(), !row.told) << result.err;
        }
    }
}

}  // namespace
