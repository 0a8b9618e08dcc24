/*
 * Supplies the help texts of the command line and guesses what a mistyped command was meant to be.
 * meantCommand first looks the word up in a table of other tools' words, then falls back on
 * nearestCommand, which picks the command the fewest edits away. examplesOf finds a command's
 * examples in a second table. Both tables are constant, and the functions keep no state between
 * calls.
 */
#include "command_line_help.h"

#include <algorithm>
#include <cstddef>

// The command names are written out here, so a new command has to be added by hand, as it does in
// kExamples.
const char* const kUsageLine = "Usage: restool list|test|extract|cat|create|replace|diff [OPTIONS] ARGUMENTS...\n";
const char* const kHelpHint = "Try 'restool --help' or 'restool COMMAND --help'.\n";

namespace {

// Changes A to Z only, whatever the locale; other bytes pass through as they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits from `a` to `b`: insertions, deletions, substitutions and swaps of
// two neighbouring letters, each counted once (the optimal string alignment
// distance), comparing letters in lower case.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // rows[i][j]: edits from the first i letters of a to the first j of b.
    std::vector<std::vector<std::size_t>> rows(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // The borders: reaching an empty word from i letters takes i deletions, and reaching j letters
    // from an empty word takes j insertions.
    for (std::size_t i = 0; i <= a.size(); ++i) rows[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) rows[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = lowerAscii(a[i - 1]) == lowerAscii(b[j - 1]);
            // The three ways to get here: drop a letter of a, insert one of b, or pair the two
            // letters, which is free when they are the same.
            rows[i][j] = std::min({rows[i - 1][j] + 1, rows[i][j - 1] + 1, rows[i - 1][j - 1] + (same ? 0 : 1)});
            // The swap. For "lsit" and "list" at i = 3, j = 3, the letters "si" and "is" cross, so
            // the cell becomes rows[1][1] + 1 = 1 instead of 2, and the whole distance is 1. The
            // tests for i > 1 and j > 1 come first because the indices are unsigned and would wrap
            // below zero.
            if (i > 1 && j > 1 && lowerAscii(a[i - 1]) == lowerAscii(b[j - 2]) &&
                lowerAscii(a[i - 2]) == lowerAscii(b[j - 1])) {
                rows[i][j] = std::min(rows[i][j], rows[i - 2][j - 2] + 1);
            }
        }
    }
    return rows[a.size()][b.size()];
}

// Words of other tools' command lines, and what restool does that with.
struct Synonym {
    const char* word;
    // May hold an option after the command, so it is text to show and not always a bare command
    // name.
    const char* meant;
};

// Searched from the top, and the first match wins, so a word belongs here once.
const Synonym kSynonyms[] = {
    {"add", "replace --add"},
    {"append", "replace --add"},
    {"insert", "replace --add"},
    {"rm", "replace --remove"},
    {"del", "replace --remove"},
    {"delete", "replace --remove"},
    {"remove", "replace --remove"},
    {"update", "replace --update"},
    {"put", "replace"},
    {"info", "list"},
    {"dir", "list"},
    {"show", "list"},
    {"contents", "list"},
    {"unpack", "extract"},
    {"get", "extract"},
    {"check", "test"},
    {"verify", "test"},
    {"compare", "diff"},
    {"cmp", "diff"},
    {"new", "create"},
    {"pack", "create"},
    {"make", "create"},
    {"build", "create"},
};

bool sameWordAnyCase(std::string_view a, std::string_view b) {
    // The lengths are compared first because std::equal takes only the start of b and would read
    // past the end of a shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

struct Example {
    const char* command;
    const char* lines;  // each task: the command line, then what it does
};

// Looked up by `command`. A command without an element here simply gets no examples in its help.
const Example kExamples[] = {
    {"list",
     "  restool list game.res\n"
     "      One row per entry of game.res: sizes, method, offset, name.\n"
     "  restool list --json vol.cnf\n"
     "      The resource files a volume index lists and their entries, as JSON.\n"
     "  restool list game.res -n '*.TXT'\n"
     "      Only the rows of the entries that match.\n"},
    {"test",
     "  restool test game.res music.arc\n"
     "      Decode every entry of both in memory and show each one's result.\n"
     "  restool test game.res -n '*.TXT' --exclude 'CREDITS.*'\n"
     "      Only the text entries but the credits.\n"
     "  restool test -q vol.cnf && echo intact\n"
     "      Only the messages and the status: 0 when every entry is intact.\n"},
    {"extract",
     "  restool extract -d out game.res\n"
     "      Every entry of game.res as a file in the directory out.\n"
     "  restool extract game.res '*.TXT' LOGO.BMP\n"
     "      The entries that match, in any letter case, into the current directory.\n"
     "  restool extract --stdout game.res README.TXT\n"
     "      One entry's bytes on standard output.\n"
     "  restool extract --exclude '*.WAV' -d out vol.cnf\n"
     "      Every entry of the volume set but the sounds.\n"
     "  restool extract --keep-damaged --json -d out game.res\n"
     "      Damaged entries too, as much of each as decodes; what was written, as JSON.\n"},
    {"cat",
     "  restool cat game.res README.TXT\n"
     "      One entry's bytes on standard output (extract --stdout).\n"
     "  restool cat game.res NOTE.TXT | od -c | head\n"
     "      A text entry's bytes, as stored, to check them.\n"},
    {"create",
     "  restool create new.res *.TXT\n"
     "      A resource file of the text files, each packed when that is smaller.\n"
     "  restool create --store music.arc *.WAV\n"
     "      An archive of the files stored as they stand.\n"
     "  restool create vol.cnf ONE.RES TWO.RES\n"
     "      A volume index that lists the two resource files.\n"
     "  restool create new/vol.cnf --from-dir set --like vol.cnf\n"
     "      A volume set from the folders of set, laid out like the one of vol.cnf.\n"},
    {"replace",
     "  restool replace game.res README.TXT=readme-de.txt\n"
     "      The entry README.TXT gets the bytes of readme-de.txt; the others keep theirs.\n"
     "  restool replace game.res --add NEW.TXT --remove OLD.TXT -o patched.res\n"
     "      Add one entry, remove another, and write the result as patched.res.\n"
     "  restool replace vol.cnf --from-dir work\n"
     "      Every file of work replaces the entry of its name in the files vol.cnf lists.\n"
     "  restool replace game.res --update de/LOGO.BIN --update de/CREDITS.TXT\n"
     "      Replace LOGO.BIN, and add CREDITS.TXT if game.res has no entry of that name.\n"},
    {"diff",
     "  restool diff game.res patched.res\n"
     "      The entries added, removed and changed from one to the other, with their sizes.\n"
     "  restool diff -n '*.TXT' vol.cnf ../original/vol.cnf\n"
     "      Only the text entries, each with the listed file that holds it.\n"
     "  restool diff -q vol.cnf ../original/vol.cnf || echo differs\n"
     "      Two volume sets, entry by entry; only the status tells.\n"},
};

}  // namespace

std::optional<std::string> nearestCommand(std::string_view typed, const std::vector<std::string>& commands) {
    std::optional<std::string> nearest;
    // The count to beat, and it must be beaten: at most 2 edits, and fewer than the letters typed,
    // so that a short word is not rewritten entirely. "ct" has the limit 2 and finds "cat" at 1
    // edit, while "ls" is 2 edits from "list" and finds nothing. An empty word has the limit 0 and
    // never matches.
    std::size_t nearestEdits = std::min<std::size_t>(3, typed.size());
    for (const std::string& command : commands) {
        const std::size_t edits = editDistance(typed, command);
        // Strictly fewer, so of two commands equally near, the one earlier in the list stays.
        if (edits < nearestEdits) {
            nearest = command;
            nearestEdits = edits;
        }
    }
    return nearest;
}

std::optional<std::string> meantCommand(std::string_view typed, const std::vector<std::string>& commands) {
    // The table goes before the distance, since a known word can look like the wrong command:
    // "dir" is 2 edits from "diff" but stands for "list".
    for (const Synonym& synonym : kSynonyms)
        if (sameWordAnyCase(typed, synonym.word)) return std::string(synonym.meant);
    return nearestCommand(typed, commands);
}

std::string examplesOf(std::string_view command) {
    for (const Example& example : kExamples) {
        // An exact comparison, letter case included, unlike the guesses above.
        if (command == example.command) return std::string("\nEXAMPLES\n") + example.lines;
    }
    // Empty for an unknown command, so a caller can append the result without a test.
    return {};
}
