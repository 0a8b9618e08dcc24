// A volume set written whole or not at all, end to end: two planned files
// that are one file are refused before anything is written; a write
// stopped after its first file leaves the old set; and the journal a
// stopped run leaves beside the index is completed or taken back by the
// next command that opens the index or writes the set, which says which.
// (restool_fault_sweep_test.cpp stops a set's write at every step.)
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "support/packer_inputs.h"
#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

// A plain volume index listing `names`, 8 bytes an entry.
std::string plainIndex(const std::vector<std::string>& names) {
    std::string index = {static_cast<char>(names.size() >> 8), static_cast<char>(names.size() & 0xff), '\0', '\10'};
    for (const std::string& name : names) index += name + std::string(8 - name.size(), '\0');
    return index;
}

std::string resourceOf(const std::string& name, const std::string& content) {
    return text(resourceFile({plainEntry(name, bytesOf(content))}));
}

// Files, and the links among them that a Tree cannot lay out.
struct Layout {
    Files files;
    std::vector<std::pair<std::string, std::string>> symbolicLinks = {};  // name, target
    std::vector<std::pair<std::string, std::string>> hardLinks = {};      // new name, existing file
};

void layOut(const fs::path& root, const Layout& layout) {
    for (const auto& [path, content] : layout.files) fs::create_directories((root / path).parent_path());
    writeTree(root, layout.files);
    for (const auto& [name, target] : layout.symbolicLinks) fs::create_symlink(target, root / name);
    for (const auto& [name, existing] : layout.hardLinks) fs::create_hard_link(root / existing, root / name);
}

// --- Two planned files that are one ------------------------------------------

struct SameFileCase {
    const char* what;
    Layout layout;
    std::vector<std::string> arguments;
    std::string err;
};

TEST(RestoolSetWrite, TwoPlannedFilesThatAreOneAreRefused) {
    const Files twoListed = {
        {"vol.cnf", plainIndex({"ONE.RES", "TWO.RES"})}, {"TWO.RES", resourceOf("X.TXT", "two")}, {"N.TXT", "new"}};
    const SameFileCase cases[] = {
        {"a folder named like the index",
         {{{"set/ONE.RES/A.TXT", "a"}, {"set/vol.cnf/C.TXT", "c"}, {"out/KEEP", "k"}}},
         {"create", "--force", "out/vol.cnf", "--from-dir", "set"},
         "restool: out/vol.cnf: is the same file as 'out/vol.cnf', which this run writes too; nothing written\n"},
        {"a folder named like the index in other letter case",
         {{{"set/ONE.RES/A.TXT", "a"}, {"set/VOL.CNF/C.TXT", "c"}, {"out/KEEP", "k"}}},
         {"create", "out/vol.cnf", "--from-dir", "set"},
         "restool: out/vol.cnf: is the same file as 'out/VOL.CNF', which this run writes too; nothing written\n"},
        {"a listed file that is a symbolic link to another",
         {twoListed, {{"ONE.RES", "TWO.RES"}}},
         {"replace", "vol.cnf", "--into", "ONE.RES", "--add", "N.TXT", "X.TXT=N.TXT"},
         "restool: ./TWO.RES: is the same file as './ONE.RES', which this run writes too; nothing written\n"},
        {"a listed file that is a hard link of another",
         {twoListed, {}, {{"ONE.RES", "TWO.RES"}}},
         {"replace", "vol.cnf", "X.TXT=N.TXT"},
         "restool: ./TWO.RES: is the same file as './ONE.RES', which this run writes too; nothing written\n"},
    };
    for (const SameFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        layOut(dir.path(), c.layout);
        const Files before = snapshot(dir.path());
        const ProgramResult result = runRestool(dir.path(), c.arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// --- A set of many files ----------------------------------------------------

// Every file of a set waits under its temporary name before the first is
// moved, in a place of the set's own and, once written, with no descriptor
// of its own: the set's lock on its directory keeps other runs from taking
// it for a stale one. So a set of 300 listed files (F001.RES ... F300.RES,
// each from its folder set/FNNN.RES holding A.TXT) is written whole within
// 64 descriptors, and an interruption while its files wait removes them
// all. Under wine, where every new file takes milliseconds, the set has 70:
// more than the 64 places kept for single writes all the same.
int manyListedCount() { return programsRunUnderLauncher() ? 70 : 300; }

std::string listedName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.RES", i);
    return name;
}

// The folders of the set, each A.TXT holding `word` and the file's number.
Files setFolders(const std::string& word) {
    Files folders;
    for (int i = 1; i <= manyListedCount(); ++i)
        folders["set/" + listedName(i) + "/A.TXT"] = word + " " + std::to_string(i);
    return folders;
}

// The set `create --store` and `replace --store` write from setFolders(word).
Files manyListed(const std::string& word) {
    std::vector<std::string> names;
    Files files;
    for (int i = 1; i <= manyListedCount(); ++i) {
        names.push_back(listedName(i));
        files[listedName(i)] = resourceOf("A.TXT", word + " " + std::to_string(i));
    }
    files["vol.cnf"] = plainIndex(names);
    return files;
}

// The temporary names in `files` (`.NAME.XXXXXX`), in name order.
std::vector<std::string> temporaryNames(const Files& files) {
    std::vector<std::string> names;
    for (const auto& [name, node] : files)
        if (name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.' && name.find('/') == std::string::npos)
            names.push_back(name);
    return names;
}

// Under wine the limit would be the Windows program's launcher's: there
// the set is written without it.
std::string fewDescriptors() { return programsRunUnderLauncher() ? "" : "ulimit -n 64; "; }

TEST(RestoolSetWrite, ASetOfManyFilesIsWrittenWholeWithinFewDescriptors) {
    ScratchDir dir;
    layOut(dir.path(), {setFolders("old")});
    const ProgramResult created =
        shell(dir.path(), fewDescriptors() + "exec \"$RESTOOL\" create -q --store vol.cnf --from-dir set");
    EXPECT_EQ(created.out, "");
    EXPECT_EQ(created.err, "");
    EXPECT_EQ(created.status, 0);
    EXPECT_EQ(snapshot(dir.path()), withFolders(with(setFolders("old"), manyListed("old"))));

    // Every listed file changed through the index.
    writeTree(dir.path(), setFolders("new"));
    const ProgramResult replaced =
        shell(dir.path(), fewDescriptors() + "exec \"$RESTOOL\" replace -q --store vol.cnf --from-dir set");
    EXPECT_EQ(replaced.out, "");
    EXPECT_EQ(replaced.err, "");
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(snapshot(dir.path()), withFolders(with(setFolders("new"), manyListed("new"))));
}

// A replace of every file of the set stopped at the write of its 200th
// temporary file, 199 of them waiting: a handled signal removes every one
// and leaves the old set; a kill leaves them, and the next write of the set
// removes them as a stopped run's, then writes the set whole.
TEST(RestoolSetWrite, AStopWhileTheFilesOfALargeSetWaitLeavesTheOldSet) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    const std::string replace = "\"$RESTOOL\" replace -q --store vol.cnf --from-dir set";
    const Files before = withFolders(with(manyListed("old"), setFolders("new")));
    const struct {
        const char* signal;
        int status;
    } stops[] = {{"TERM", 128 + SIGTERM}, {"KILL", 128 + SIGKILL}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.signal);
        ScratchDir dir;
        layOut(dir.path(), {with(manyListed("old"), setFolders("new"))});
        const ProgramResult result = shell(
            dir.path(), fewDescriptors() + "FAULT_INJECT_KIND=write FAULT_INJECT_AT=200 FAULT_INJECT_ACTION=signal:" +
                            stop.signal + " LD_PRELOAD='" FAULT_INJECTION_PATH "' exec " + replace);
        EXPECT_EQ(result.status, stop.status) << result.err;
        Files after = snapshot(dir.path());
        const std::vector<std::string> left = temporaryNames(after);
        if (stop.status != 128 + SIGKILL) {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(left.size(), 200u);
        for (const std::string& name : left) after.erase(name);
        EXPECT_EQ(after, before);
        const ProgramResult next = shell(dir.path(), replace);
        std::string notes;
        for (const std::string& name : left)
            notes += "restool: " + name + ": a temporary file a stopped run left behind; removed\n";
        EXPECT_EQ(next.err, notes);
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(snapshot(dir.path()), withFolders(with(manyListed("new"), setFolders("new"))));
    }
}

// While the files of a set wait, another run that writes into their
// directory removes none of them as a stopped run's: it cannot have the
// directory's lock, and leaves its stale temporaries for a later run. Here
// the set's replace stops itself at its 200th temporary file (SIGSTOP) and
// goes on once the other run is done.
TEST(RestoolSetWrite, AnotherRunLeavesTheWaitingFilesOfASetAlone) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    ScratchDir dir;
    layOut(dir.path(), {with(with(manyListed("old"), setFolders("new")), {{"ONE.TXT", "one"}})});
    const ProgramResult result = shell(
        dir.path(),
        "FAULT_INJECT_KIND=write FAULT_INJECT_AT=200 FAULT_INJECT_ACTION=signal:STOP LD_PRELOAD='" FAULT_INJECTION_PATH
        "' \"$RESTOOL\" replace -q --store vol.cnf --from-dir set &\n"
        "restool=$!\n"
        "timeout 10 sh -c \"until grep -q ') [TZ] ' /proc/$restool/stat; do :; done\" || exit 91\n"
        "grep -q ') T ' /proc/$restool/stat || { wait $restool; exit 93; }\n"
        "\"$RESTOOL\" create -q OTHER.RES ONE.TXT || exit 92\n"
        "ls -a | grep -c '^\\.F[0-9]*\\.RES\\.'\n"
        "kill -CONT $restool\n"
        "wait $restool");
    EXPECT_EQ(result.out, "200\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(snapshot(dir.path()),
              withFolders(with(with(manyListed("new"), setFolders("new")),
                               {{"ONE.TXT", "one"}, {"OTHER.RES", resourceOf("ONE.TXT", "one")}})));
}

// --- A write stopped after its first file ------------------------------------

// vol.cnf lists ONE.RES and TWO.RES; a replace gives ONE.RES a small entry
// and TWO.RES one of 2 MB, which a file-size limit of 1000 blocks stops.
TEST(RestoolSetWrite, AWriteStoppedAfterItsFirstFileLeavesTheOldSet) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    const Files files = {{"vol.cnf", plainIndex({"ONE.RES", "TWO.RES"})},
                         {"ONE.RES", resourceOf("A.TXT", "one")},
                         {"TWO.RES", resourceOf("B.TXT", "two")},
                         {"SMALL", "small"},
                         {"BIG", text(packerInput("random", 2 << 20, 7))}};
    const std::string replace = "\"$RESTOOL\" replace --store vol.cnf A.TXT=SMALL B.TXT=BIG";
    struct Stop {
        const char* what;
        std::string commandLine;
        int status;
    };
    const Stop stops[] = {
        {"the file-size limit (SIGXFSZ)", "ulimit -f 1000; exec " + replace, 128 + SIGXFSZ},
        {"SIGTERM at the first file put in place",
         "FAULT_INJECT_KIND=rename FAULT_INJECT_AT=1 FAULT_INJECT_ACTION=signal:TERM LD_PRELOAD='" FAULT_INJECTION_PATH
         "' exec " +
             replace,
         128 + SIGTERM},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.what);
        if (builtWithAddressSanitizer() && stop.commandLine.find("LD_PRELOAD") != std::string::npos) continue;
        ScratchDir dir;
        writeTree(dir.path(), files);
        const ProgramResult result = shell(dir.path(), stop.commandLine);
        EXPECT_EQ(result.status, stop.status) << result.err;
        const Files after = snapshot(dir.path());
        // Wholly old, or wholly new (the moves done under the signal held).
        Files changed = after;
        for (const char* name : {"ONE.RES", "TWO.RES"}) changed.erase(name);
        EXPECT_EQ(changed, [&] {
            Files rest = files;
            for (const char* name : {"ONE.RES", "TWO.RES"}) rest.erase(name);
            return rest;
        }());
        const bool oneOld = after.at("ONE.RES") == files.at("ONE.RES");
        const bool twoOld = after.at("TWO.RES") == files.at("TWO.RES");
        EXPECT_EQ(oneOld, twoOld) << "a mixed set";
        if (stop.status == 128 + SIGXFSZ) {
            EXPECT_TRUE(oneOld) << "the limit is met before the first move";
        }
    }
}

// The names of a set's directory that cannot be flushed to the disk once
// its old files are kept aside (the fifth fsync: the two new files, the
// journal, its directory, then the set's directory) take the write back:
// the message names the directory and its reason, and the old set stays.
TEST(RestoolSetWrite, ADirectoryOfTheSetThatCannotBeFlushedLeavesTheOldSet) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    const Files files = {{"vol.cnf", plainIndex({"ONE.RES", "TWO.RES"})},
                         {"ONE.RES", resourceOf("A.TXT", "one")},
                         {"TWO.RES", resourceOf("B.TXT", "two")},
                         {"NEW1", "new one"},
                         {"NEW2", "new two"}};
    ScratchDir dir;
    writeTree(dir.path(), files);
    const ProgramResult result =
        shell(dir.path(), "FAULT_INJECT_KIND=fsync FAULT_INJECT_AT=5 LD_PRELOAD='" FAULT_INJECTION_PATH
                          "' exec \"$RESTOOL\" replace -q --store vol.cnf A.TXT=NEW1 B.TXT=NEW2");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "restool: .: cannot flush the directory to the disk: Input/output error; nothing written\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(dir.path()), files);
}

// --- The journal a stopped run leaves ----------------------------------------

// A journal's text: "old NAME" for a file that stood there (kept as
// .NAME.restool-old meanwhile), "new NAME" for one that did not.
std::string journal(const char* state, const std::vector<std::pair<bool, std::string>>& files) {
    std::string text = std::string("restool set journal 1\nstate ") + state + "\n";
    for (const auto& [existed, name] : files) {
        text += existed ? "old " : "new ";
        for (const unsigned char c : name) {
            static constexpr char kDigits[] = "0123456789abcdef";
            text += kDigits[c >> 4];
            text += kDigits[c & 15];
        }
        text += "\n";
    }
    return text + "end\n";
}

// vol.cnf lists ONE.RES and TWO.RES; the write being recovered made both
// new and listed TRE.RES as well, which it created.
const Files kOldSet = {{"vol.cnf", plainIndex({"ONE.RES", "TWO.RES"})},
                       {"ONE.RES", resourceOf("A.TXT", "old one")},
                       {"TWO.RES", resourceOf("B.TXT", "old two")}};
const Files kNewSet = {{"vol.cnf", plainIndex({"ONE.RES", "TWO.RES", "TRE.RES"})},
                       {"ONE.RES", resourceOf("A.TXT", "new one")},
                       {"TWO.RES", resourceOf("B.TXT", "new two")},
                       {"TRE.RES", resourceOf("C.TXT", "new tre")}};
const std::vector<std::pair<bool, std::string>> kJournalled = {
    {true, "ONE.RES"}, {false, "TRE.RES"}, {true, "TWO.RES"}, {true, "vol.cnf"}};

// What a kill leaves, at three steps of the write.
struct LeftState {
    const char* what;
    Layout layout;
    Files recovered;  // the set once the next command has run
    std::string note;
};

std::vector<LeftState> leftStates() {
    const std::string moving = journal("moving", kJournalled);
    Layout midway{{{".vol.cnf.restool-journal", moving},
                   {"ONE.RES", kNewSet.at("ONE.RES")},
                   {".ONE.RES.restool-old", kOldSet.at("ONE.RES")},
                   {"TRE.RES", kNewSet.at("TRE.RES")},
                   {"TWO.RES", kOldSet.at("TWO.RES")},
                   {"vol.cnf", kOldSet.at("vol.cnf")}},
                  {},
                  {{".TWO.RES.restool-old", "TWO.RES"}, {".vol.cnf.restool-old", "vol.cnf"}}};
    // Where there are no hard links the old file itself is moved aside.
    Layout asideOnly{{{".vol.cnf.restool-journal", moving},
                      {".ONE.RES.restool-old", kOldSet.at("ONE.RES")},
                      {"TWO.RES", kOldSet.at("TWO.RES")},
                      {"vol.cnf", kOldSet.at("vol.cnf")}},
                     {},
                     {{".TWO.RES.restool-old", "TWO.RES"}, {".vol.cnf.restool-old", "vol.cnf"}}};
    Files moved = kNewSet;
    moved[".vol.cnf.restool-journal"] = journal("moved", kJournalled);
    moved[".ONE.RES.restool-old"] = kOldSet.at("ONE.RES");
    moved[".vol.cnf.restool-old"] = kOldSet.at("vol.cnf");
    const std::string takenBack =
        "restool: vol.cnf: an unfinished write of this set was taken back: the old files are in place\n";
    return {
        {"killed after its first move", midway, kOldSet, takenBack},
        {"killed with one old file moved aside", asideOnly, kOldSet, takenBack},
        {"killed once every file was in place",
         {moved},
         kNewSet,
         "restool: vol.cnf: an unfinished write of this set was completed: the new files are in place\n"},
    };
}

// Every command that opens the index or writes a file of the set recovers
// it first, then does its work on the set as recovered: its output is that
// of the same command on that set, after the note.
TEST(RestoolSetWrite, TheNextCommandCompletesOrTakesBackAStoppedWrite) {
    const std::vector<std::vector<std::string>> commands = {
        {"list", "vol.cnf"},
        {"test", "vol.cnf"},
        {"extract", "-d", "out", "vol.cnf"},
        {"diff", "vol.cnf", "vol.cnf"},
        {"replace", "vol.cnf", "--add", "NEW.RES"},
        {"create", "--force", "vol.cnf", "--from-dir", "set"},
        // A file of the set written by itself, not through the index.
        {"replace", "ONE.RES", "--remove", "A.TXT"},
    };
    const Files inputs = {{"set/ONE.RES/A.TXT", "folder one"}};
    for (const LeftState& state : leftStates()) {
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(std::string(state.what) + ": " + command[0]);
            ScratchDir expectedDir;
            layOut(expectedDir.path(), {with(state.recovered, inputs)});
            const ProgramResult expected = runRestool(expectedDir.path(), command);
            ScratchDir dir;
            Layout layout = state.layout;
            layout.files = with(layout.files, inputs);
            layOut(dir.path(), layout);
            const ProgramResult result = runRestool(dir.path(), command);
            EXPECT_EQ(result.out, expected.out);
            EXPECT_EQ(result.err, state.note + expected.err);
            EXPECT_EQ(result.status, expected.status);
            EXPECT_EQ(snapshot(dir.path()), snapshot(expectedDir.path()));
        }
    }
}

// While one run writes a set, from its journal to the journal's removal,
// it holds the lock of the journal's directory, and another run on the
// set waits: a command that finds the journal waits and then finds the
// set whole, the journal gone; a write waits to begin its moves. Here the
// other run is a shell that holds the lock, lets restool start, sees it
// wait for the lock (/proc/locks), then ends its "write" and lets go.
TEST(RestoolSetWrite, AWriteUnderWayInAnotherRunIsWaitedFor) {
    SKIP_ON_WINDOWS("Windows holds no lock on a directory");
    const Files underWay = with(kNewSet, {{".ONE.RES.restool-old", kOldSet.at("ONE.RES")},
                                          {".vol.cnf.restool-journal", journal("moved", kJournalled)}});
    const struct {
        const char* what;
        Files files;
        std::string command;
        std::string done;  // what the other run does before it lets go
        Files after;
    } cases[] = {
        {"a command that finds the journal", underWay, "list -q vol.cnf",
         "rm .vol.cnf.restool-journal .ONE.RES.restool-old", kNewSet},
        {"a write of the set", with(kOldSet, {{"set/ONE.RES/A.TXT", "a"}}), "create -q --force vol.cnf --from-dir set",
         ":",
         with(kOldSet, {{"set/ONE.RES/A.TXT", "a"},
                        {"ONE.RES", resourceOf("A.TXT", "a")},
                        {"vol.cnf", plainIndex({"ONE.RES"})}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        layOut(dir.path(), {c.files});
        const ProgramResult result = shell(
            dir.path(),
            "exec 9<.; flock -x 9 || exit 90\n"
            "\"$RESTOOL\" " +
                c.command +
                " 9<&- &\n"
                "restool=$!\n"
                "timeout 10 sh -c \"until grep -q -- '-> FLOCK .* $restool ' /proc/locks; do :; done\" || exit 91\n" +
                c.done + "\nexec 9<&-\nwait $restool");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(snapshot(dir.path()), withFolders(c.after));
    }
}

// A journal that restool did not write, or cannot read, stops every
// command on the set before anything is done to it.
TEST(RestoolSetWrite, AJournalThatDoesNotReadIsLeftAlone) {
    const struct {
        const char* what;
        std::string journal;
    } cases[] = {
        {"another program's file", "hello\n"},
        {"cut short", journal("moving", kJournalled).substr(0, 40)},
        {"an unknown state", journal("half", kJournalled)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Files files = with(kOldSet, {{".vol.cnf.restool-journal", c.journal}, {"NEW.TXT", "n"}});
        expectReadOnlyRun(files, {c.what,
                                  {"list", "vol.cnf"},
                                  "",
                                  "restool: vol.cnf: .vol.cnf.restool-journal is not a record of a write of this set "
                                  "that restool can finish; nothing done\n",
                                  2});
        expectReadOnlyRun(files, {c.what,
                                  {"replace", "vol.cnf", "--into", "ONE.RES", "--add", "NEW.TXT"},
                                  "",
                                  "restool: vol.cnf: .vol.cnf.restool-journal is not a record of a write of this set "
                                  "that restool can finish; nothing done\n",
                                  2});
    }
}

}  // namespace
