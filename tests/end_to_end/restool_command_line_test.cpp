// restool's command line when a person errs or asks for help: what it
// prints on standard output and standard error and the status, end to end
// in a scratch directory that must stay as it was.
#include <gtest/gtest.h>

#include "support/restool_test_support.h"

namespace {

// Expected ahead of kHint when the command is missing or unknown. A mistake inside a known
// command, or an option typed before one, gets kHint alone. Both strings end in a newline, so the
// rows append them straight after a message line.
const std::string kUsage = "Usage: restool list|test|extract|cat|create|replace|diff [OPTIONS] ARGUMENTS...\n";
const std::string kHint = "Try 'restool --help' or 'restool COMMAND --help'.\n";

// A mistake must leave standard output empty, explain itself on standard error and end with status
// 2. The rows that succeed mark the boundary: they look unusual, yet must end with 0 and print
// nothing on standard error.
TEST(RestoolCommandLine, MistakesAreToldWithTheUsage) {
    // The --entry-size rows name vol.cnf and A.RES, which are not in this tree. They still expect
    // the message about the option's range, so a bad value has to be reported ahead of a missing
    // file.
    const Files files{{"in.res", text(workedResourceFile())}};
    // Each row gives a label, the arguments, standard output, standard error and the status.
    // Suggestions must be ready to type: for -q list in.res, my file and it's, the flag moves
    // behind the command, the name with a space gets single quotes and the one with an apostrophe
    // double quotes. An escape byte in an unknown word is expected as the four visible characters
    // \x1b, because printed raw it would act on the terminal. With --jobs 2 followed by -j-3 the
    // message names -j, the spelling that carried the bad value.
    const ReadOnlyRun cases[] = {
        {"no arguments", {}, "", kUsage + kHint, 2},
        {"a typo of a command",
         {"lsit", "in.res"},
         "",
         "restool: unknown command 'lsit'; did you mean 'list'?\n" + kUsage + kHint,
         2},
        {"two letters swapped",
         {"extarct", "in.res"},
         "",
         "restool: unknown command 'extarct'; did you mean 'extract'?\n" + kUsage + kHint,
         2},
        {"a command in capitals",
         {"TEST"},
         "",
         "restool: unknown command 'TEST'; did you mean 'test'?\n" + kUsage + kHint,
         2},
        {"a typo of diff",
         {"dif", "in.res", "in.res"},
         "",
         "restool: unknown command 'dif'; did you mean 'diff'?\n" + kUsage + kHint,
         2},
        {"diff without B", {"diff", "in.res"}, "", "restool: B is required\n" + kHint, 2},
        {"nothing near", {"frobnicate", "in.res"}, "", "restool: unknown command 'frobnicate'\n" + kUsage + kHint, 2},
        {"options before the command",
         {"-j", "4", "test", "in.res"},
         "",
         "restool: options go after the command, as in 'restool test -j 4 in.res'\n" + kHint,
         2},
        {"a flag before the command, names to quote after it",
         {"-q", "list", "in.res", "my file", "it's"},
         "",
         "restool: options go after the command, as in 'restool list -q in.res 'my file' \"it's\"'\n" + kHint,
         2},
        {"--version before a command is restool's own", {"--version", "list"}, "restool 0.1.0\n", "", 0},
        {"a word after an option of restool's own",
         {"--no-such", "lsit"},
         "",
         "restool: unknown command 'lsit'; did you mean 'list'?\n" + kUsage + kHint,
         2},
        {"the unknown word as typed, escaped",
         {"\x1b[2J,x"},
         "",
         "restool: unknown command '\\x1b[2J,x'\n" + kUsage + kHint,
         2},
        {"a missing FILE", {"list"}, "", "restool: FILE is required\n" + kHint, 2},
        {"an unknown option, nothing near",
         {"extract", "--bogus", "in.res"},
         "",
         "restool: unknown option '--bogus'\n" + kHint,
         2},
        {"an unknown option near one of the command's",
         {"list", "--jsn", "in.res"},
         "",
         "restool: unknown option '--jsn'; did you mean '--json'?\n" + kHint,
         2},
        {"a long option typed with one dash",
         {"diff", "-json", "in.res", "in.res"},
         "",
         "restool: unknown option '-json'; did you mean '--json'?\n" + kHint,
         2},
        {"an unknown option with its value",
         {"test", "--exlcude=*.TXT", "in.res"},
         "",
         "restool: unknown option '--exlcude'; did you mean '--exclude'?\n" + kHint,
         2},
        {"an option of another command",
         {"list", "--keep-damaged", "in.res"},
         "",
         "restool: unknown option '--keep-damaged'\n" + kHint,
         2},
        {"an unknown short option", {"test", "-x", "in.res"}, "", "restool: unknown option '-x'\n" + kHint, 2},
        {"a word other tools use for adding",
         {"add", "in.res", "X"},
         "",
         "restool: unknown command 'add'; did you mean 'replace --add'?\n" + kUsage + kHint,
         2},
        {"a word other tools use for removing",
         {"rm", "in.res", "X"},
         "",
         "restool: unknown command 'rm'; did you mean 'replace --remove'?\n" + kUsage + kHint,
         2},
        {"a word other tools use for listing, in capitals",
         {"INFO", "in.res"},
         "",
         "restool: unknown command 'INFO'; did you mean 'list'?\n" + kUsage + kHint,
         2},
        {"a typo of an alias's command",
         {"xetract", "in.res"},
         "",
         "restool: unknown command 'xetract'; did you mean 'extract'?\n" + kUsage + kHint,
         2},
        {"--json with --stdout",
         {"extract", "--json", "--stdout", "in.res"},
         "",
         "restool: --json: not with --stdout, whose entries' bytes take standard output\n" + kHint,
         2},
        {"a format that is none",
         {"list", "--format", "zip", "in.res"},
         "",
         "restool: --format: zip not in {res,arc,vol}\n" + kHint,
         2},
        {"-j 0", {"test", "-j", "0", "in.res"}, "", "restool: -j: must be a whole number of at least 1\n" + kHint, 2},
        {"--jobs=abc",
         {"extract", "--jobs=abc", "in.res"},
         "",
         "restool: --jobs: must be a whole number of at least 1\n" + kHint,
         2},
        {"-j -3 (the last spelling typed is named)",
         {"test", "--jobs", "2", "-j-3", "in.res"},
         "",
         "restool: -j: must be a whole number of at least 1\n" + kHint,
         2},
        {"-j 1.5",
         {"test", "-j", "1.5", "in.res"},
         "",
         "restool: -j: must be a whole number of at least 1\n" + kHint,
         2},
        {"a -j past what can be used is taken as the cap",
         {"test", "-q", "-j", "99999999999999999999999", "in.res"},
         "",
         "",
         0},
        {"--entry-size below its range",
         {"create", "--entry-size", "4", "vol.cnf", "A.RES"},
         "",
         "restool: --entry-size: must be a whole number from 8 to 65535\n" + kHint,
         2},
        {"--entry-size above its range",
         {"create", "--entry-size", "65536", "vol.cnf", "A.RES"},
         "",
         "restool: --entry-size: must be a whole number from 8 to 65535\n" + kHint,
         2},
        {"-V", {"-V"}, "restool 0.1.0\n", "", 0},
        {"an alias runs its command: t", {"t", "-q", "in.res"}, "", "", 0},
        {"an alias runs its command: x", {"x", "--stdout", "in.res", "XYZ.TXT"}, "xyz", "", 0},
        {"cat writes entries to standard output", {"cat", "in.res", "XYZ.TXT"}, "xyz", "", 0},
        {"cat takes -n as well", {"cat", "-n", "xyz.*", "in.res"}, "xyz", "", 0},
    };
    // All rows share this one tree, so a file added for a new row is there for every other row
    // too, and can change what they print.
    for (const ReadOnlyRun& c : cases) expectReadOnlyRun(files, c);
}

// `restool help` and the one-letter aliases give what their long forms give.
TEST(RestoolCommandLine, HelpAndAliasesAreTheirLongForms) {
    const Files files{{"in.res", text(workedResourceFile())}};
    // The short form comes first, the long form second. A new pair needs a long form that succeeds
    // and prints something, or the assertions below stop the test.
    const std::pair<std::vector<std::string>, std::vector<std::string>> pairs[] = {
        {{"help"}, {"--help"}},
        {{"help", "replace"}, {"replace", "--help"}},
        {{"l", "in.res"}, {"list", "in.res"}},
        {{"x", "--help"}, {"extract", "--help"}},
        {{"ls", "in.res"}, {"list", "in.res"}},
        {{"ls", "--json", "-n", "*.TXT", "in.res"}, {"list", "--json", "-n", "*.TXT", "in.res"}},
        {{"cat", "in.res", "XYZ.TXT"}, {"extract", "--stdout", "in.res", "XYZ.TXT"}},
    };
    for (const auto& [shortForm, longForm] : pairs) {
        // The label takes at most two words, enough to tell "ls in.res" from "ls --json". It reads
        // the first word unconditionally, so a short form must not be empty.
        SCOPED_TRACE(shortForm[0] + (shortForm.size() > 1 ? " " + shortForm[1] : std::string()));
        // Both forms run in this one directory, the long one first, so a pair must not write
        // files: the second run would no longer start from the same state. The snapshot at the end
        // covers both runs.
        ScratchDir dir;
        writeTree(dir.path(), files);
        const ProgramResult expected = runRestool(dir.path(), longForm);
        // Without these two assertions, two forms that fail alike, or that both print nothing,
        // would compare equal and prove nothing. A failure here ends the whole test, so later
        // pairs are not run.
        ASSERT_EQ(expected.status, 0);
        ASSERT_NE(expected.out, "");
        const ProgramResult result = runRestool(dir.path(), shortForm);
        EXPECT_EQ(result.out, expected.out);
        EXPECT_EQ(result.err, expected.err);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(snapshot(dir.path()), files);
    }
}

// Each command's --help ends with examples of that command, and every
// option's value is named by what it takes, never by the parser's type.
TEST(RestoolCommandLine, EveryCommandsHelpEndsWithExamples) {
    // The literals become std::string here because the name is joined into the expected example
    // line below.
    for (const std::string command : {"list", "test", "extract", "cat", "create", "replace", "diff"}) {
        SCOPED_TRACE(command);
        ScratchDir dir;
        // No container is written first, so the help must come out without any file to read.
        const ProgramResult result = runRestool(dir.path(), {command, "--help"});
        EXPECT_EQ(result.status, 0);
        // The search is case-sensitive and covers the whole help, descriptions and examples
        // included. " INT" also hits a capitalised word that merely begins that way, such as "
        // INTO".
        for (const char* parserWord : {" TEXT", " UINT", " INT", ":{"})
            EXPECT_EQ(result.out.find(parserWord), std::string::npos) << parserWord << "\n" << result.out;
        // The newlines on both sides make the heading a line of its own, and the search from the
        // back finds the last one. It has to be an ASSERT: adding 10 to npos would wrap round to 9
        // and the loop would scan from the middle of the help.
        const std::size_t examples = result.out.rfind("\nEXAMPLES\n");
        ASSERT_NE(examples, std::string::npos) << result.out;
        std::size_t lines = 0;
        // Ten is the length of the heading with its two newlines, 1 + 8 + 1, so this is the first
        // character after it.
        std::size_t start = examples + 10;
        while (start < result.out.size()) {
            // A last line without a newline gives npos. substr then stops at the end of the text,
            // and start is set to the size, since npos + 1 would wrap to 0 and the loop would
            // never end.
            const std::size_t end = result.out.find('\n', start);
            const std::string line = result.out.substr(start, end - start);
            start = end == std::string::npos ? result.out.size() : end + 1;
            // rfind with position 0 asks whether the line starts with the text. The space after
            // the command keeps a bare "restool cat" from counting as an example. Every other line
            // must be empty or indented by six spaces, so an example of another command, or an
            // unindented section after the examples, fails; that is how the examples are held to
            // be the end.
            if (line.rfind("  restool " + command + " ", 0) == 0)
                ++lines;
            else
                EXPECT_TRUE(line.empty() || line.rfind("      ", 0) == 0) << line;  // a command or its explanation
        }
        EXPECT_GE(lines, 2u);
    }
    // The trailing space in most of these pins the end of the placeholder: "--jobs N " would not
    // match "--jobs NUM". The newline before FILE requires it to start a line, indented by two
    // spaces.
    const std::pair<std::string, std::string> placeholders[] = {
        {"extract", "-d,--directory DIR "}, {"create", "--like ORIGINAL "},     {"create", "--from-dir DIR "},
        {"replace", "-o,--output OUTPUT "}, {"replace", "--add FILE ..."},      {"replace", "--remove NAME ..."},
        {"test", "-j,--jobs N "},           {"create", "--entry-size N "},      {"diff", "-n,--name NAME ..."},
        {"list", "--format res|arc|vol "},  {"list", "\n  FILE ... REQUIRED "},
    };
    for (const auto& [command, shown] : placeholders) {
        ScratchDir dir;
        // The status is not looked at again, as the loop above has checked it for all the commands
        // in this table.
        EXPECT_NE(runRestool(dir.path(), {command, "--help"}).out.find(shown), std::string::npos)
            << command << ": " << shown;
    }
}

// restool's own --help lists the commands in one order, each with its
// aliases, as the manual and the completions know them.
TEST(RestoolCommandLine, TheProgramsHelpListsTheCommandsInOrder) {
    ScratchDir dir;
    const ProgramResult result = runRestool(dir.path(), {"--help"});
    EXPECT_EQ(result.status, 0);
    // The list is sought as one unbroken text, so a changed order, alias, description or column
    // width fails, and a new command has to be added here. The blank line at its end means nothing
    // may follow diff. Text before and after the list is free to change. Some rows are split over
    // two literals but are one line in the output.
    EXPECT_NE(result.out.find(
                  "Subcommands:\n"
                  "  list, l, ls                 One row per entry: size, stored size, method, offset, name\n"
                  "  test, t                     Decode every entry in memory and check it; writes nothing\n"
                  "  extract, x                  Write entries as files (all, or those named)\n"
                  "  cat                         Write entries' bytes to standard output, one after another "
                  "(extract --stdout)\n"
                  "  create                      Build a container from files, packing each entry when that is "
                  "smaller\n"
                  "  replace                     Repack a container with entries replaced, added or removed; the "
                  "others keep their stored bytes\n"
                  "  diff                        Entries added, removed and changed (by content) from A to B\n\n"),
              std::string::npos)
        << result.out;
}

}  // namespace
