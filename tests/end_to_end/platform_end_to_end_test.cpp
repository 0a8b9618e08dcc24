// What differs between the systems, end to end, one table for both runs:
// names Windows cannot hold as files (devices, a trailing dot or space) are
// written on Linux and refused by the Windows programs; non-ASCII paths and
// names; replacing a read-only file keeps it read-only; an existing file is
// never replaced without --force; the arguments as each system's users type
// them (a '\\' between folders, wildcards in file arguments on Windows) and
// the one separator of the paths printed; an interruption.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

// The programs under test are the Windows builds.
bool onWindows() { return programsRunUnderLauncher(); }

TEST(PlatformNames, NamesWindowsCannotHoldAreRefusedThereOnly) {
    // Devices in any letter case and with any extension, and trailing dots
    // and spaces, which Windows drops from a name.
    const std::string names[] = {"CON", "nul.txt", "COM1.BIN", "LPT9", "TRAIL.", "TRAIL "};
    std::vector<FixtureEntry> entries;
    for (const std::string& name : names) entries.push_back(plainEntry(name, bytesOf("device")));
    entries.push_back(plainEntry("GOOD", bytesOf("good")));
    const Bytes container = resourceFile(entries);

    // restool and unpackres go on after each refused name.
    std::string restoolOut;
    std::string restoolErr;
    std::string unpackresOut;
    Files written{{"in.res", text(container)}, {"out", TreeNode::directory()}};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string& name = names[i];
        if (onWindows()) {
            restoolErr += "restool: in.res: entry " + std::to_string(i + 1) + " '" + name +
                          "': not a plain file name, not extracted\n";
            unpackresOut += "ERROR: unable to open 'out/" + name + "' for writing\n";
        } else {
            restoolOut += "out/" + name + ": 6 bytes\n";
            unpackresOut += "unpacking 'out/" + name + "' ... ok, packedSize 6 unpackedSize 6\n";
            written["out/" + name] = "device";
        }
    }
    restoolOut += "out/GOOD: 4 bytes\n";
    unpackresOut += "unpacking 'out/GOOD' ... ok, packedSize 4 unpackedSize 4\n";
    written["out/GOOD"] = "good";

    {
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        const ProgramResult result = runRestool(dir.path(), {"extract", "-d", "out", "in.res"});
        EXPECT_EQ(result.out, restoolOut);
        EXPECT_EQ(result.err, restoolErr);
        EXPECT_EQ(result.status, onWindows() ? 1 : 0);
        EXPECT_EQ(snapshot(dir.path()), written);
    }
    {
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        fs::create_directory(dir / "out");
        const ProgramResult result = runProgram(UNPACKRES_PATH, {"in.res", "out"}, dir.path());
        EXPECT_EQ(result.out, unpackresOut);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(snapshot(dir.path()), written);
    }
    // unarchive stops at the first file it cannot create.
    for (const std::string& name : names) {
        SCOPED_TRACE("unarchive: " + name);
        ScratchDir dir;
        const Bytes archive = archiveFile({{"GOOD", bytesOf("good")}, {name, bytesOf("device")}});
        writeFile(dir / "in.arc", archive);
        const ProgramResult result = runProgram(UNARCHIVE_PATH, {"in.arc"}, dir.path());
        EXPECT_EQ(result.out, "Extracting \"GOOD\"\nExtracting \"" + name + "\"\n");
        EXPECT_EQ(result.err, onWindows() ? "ERROR: Couldn't write file!\n" : "");
        EXPECT_EQ(result.status, onWindows() ? 1 : 0);
        Files expected{{"in.arc", text(archive)}, {"GOOD", "good"}};
        if (!onWindows()) expected[name] = "device";
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

TEST(PlatformPaths, NonAsciiContainersDirectoriesAndEntryNames) {
    // UTF-8 throughout: the files' names on disk are these bytes on both
    // systems, and a terminal shows them as they are.
    const std::string container = "caf\xC3\xA9.res";  // café.res
    const std::string archive = "caf\xC3\xA9.arc";
    const std::string directory = "ausgabe-\xC3\xBC";   // ausgabe-ü
    const std::string entry = "\xC3\xA9t\xC3\xA9.TXT";  // été.TXT
    const Bytes resources = resourceFile({plainEntry(entry, bytesOf("summer"))});
    const Bytes archived = archiveFile({{entry, bytesOf("summer")}});
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> arguments;
        std::string workingDirectory;  // relative to the scratch directory
        std::string out;
    } cases[] = {
        {"restool extract",
         RESTOOL_PATH,
         {"extract", "-d", directory, container},
         ".",
         directory + "/" + entry + ": 6 bytes\n"},
        {"restool list", RESTOOL_PATH, {"list", "--json", container, archive}, ".", ""},
        {"unpackres",
         UNPACKRES_PATH,
         {container, directory},
         ".",
         "unpacking '" + directory + "/" + entry + "' ... ok, packedSize 6 unpackedSize 6\n"},
        {"unarchive", UNARCHIVE_PATH, {"../" + archive}, directory, "Extracting \"" + entry + "\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / container, resources);
        writeFile(dir / archive, archived);
        fs::create_directory(dir / directory);
        const ProgramResult result = runProgram(c.program, c.arguments, dir / c.workingDirectory);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        Files expected{{container, text(resources)}, {archive, text(archived)}, {directory, TreeNode::directory()}};
        if (c.out.empty()) {
            // The listing names both containers and the entry, byte for byte.
            const nlohmann::json listing = nlohmann::json::parse(result.out);
            ASSERT_EQ(listing["containers"].size(), 2u);
            for (std::size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(listing["containers"][i]["file"], i == 0 ? container : archive);
                EXPECT_EQ(listing["containers"][i]["entries"][0]["name"], entry);
            }
        } else {
            EXPECT_EQ(result.out, c.out);
            expected[directory + "/" + entry] = "summer";
        }
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

bool readOnly(const fs::path& path) {
    return (fs::status(path).permissions() &
            (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

TEST(PlatformReplacing, ReadOnlyTargetsAndExistingFiles) {
    // On Windows read-only is a file attribute, which wine keeps as the
    // absence of every write permission. A replaced container keeps it, as
    // it keeps its mode on Linux; a file extract replaces is a new file.
    const Bytes container = workedResourceFile();
    const std::string extractExists = "restool: out/XYZ.TXT: exists (--force overwrites it)\n";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string target;  // made before the run, holding "old"
        bool targetReadOnly;
        std::string out;
        std::string err;
        int status;
        std::string targetAfter;
        bool readOnlyAfter;
    } cases[] = {
        {"extract without --force keeps an existing file",
         {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "out/XYZ.TXT",
         false,
         "",
         extractExists,
         1,
         "old",
         false},
        {"extract without --force keeps a read-only file",
         {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "out/XYZ.TXT",
         true,
         "",
         extractExists,
         1,
         "old",
         true},
        {"extract --force replaces a read-only file",
         {"extract", "--force", "-d", "out", "in.res", "XYZ.TXT"},
         "out/XYZ.TXT",
         true,
         "out/XYZ.TXT: 3 bytes\n",
         "",
         0,
         "xyz",
         false},
        {"create without --force keeps an existing container",
         {"create", "out/new.res", "in.res"},
         "out/new.res",
         false,
         "",
         "restool: out/new.res: exists (--force overwrites it); nothing written\n",
         1,
         "old",
         false},
        {"create --force replaces a read-only container",
         {"create", "--force", "out/new.res", "in.res"},
         "out/new.res",
         true,
         "",
         "restool: wrote out/new.res: 1 entry, 106 bytes\n",
         0,
         "",
         true},  // "": what create writes anew
    };
    // What create writes where nothing was: the replacing runs must give it.
    std::string freshlyCreated;
    {
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        ASSERT_EQ(runRestool(dir.path(), {"create", "new.res", "in.res"}).status, 0);
        freshlyCreated = text(readFile(dir / "new.res"));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        fs::create_directory(dir / "out");
        writeFile(dir / c.target, bytesOf("old"));
        if (c.targetReadOnly) {
            fs::permissions(dir / c.target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        const ProgramResult result = runRestool(dir.path(), c.arguments);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        Files after = snapshot(dir.path());
        EXPECT_EQ(after[c.target].content, c.targetAfter.empty() ? freshlyCreated : c.targetAfter);
        after.erase(c.target);
        EXPECT_EQ(after, (Files{{"in.res", text(container)}, {"out", TreeNode::directory()}}));
        EXPECT_EQ(readOnly(dir / c.target), c.readOnlyAfter);
    }
}

// Arguments as typed on each system, with the output as printed (no
// separator given back as '/'). On Windows '\\' and '/' separate folders
// in every path argument and every path shows with '\\'; a '*' or '?' in a
// file argument is matched against the disk by restool itself, never in an
// entry's NAME. On Linux '\\' is a byte of a name, and the shell has
// expanded the wildcards already: what is left names no file.
TEST(PlatformArguments, BackslashesWildcardsAndSeparators) {
    const Bytes readme = bytesOf("hello\n");
    const Bytes single = resourceFile({plainEntry("README.TXT", readme)});
    const Files start{
        {"de/README.TXT", "hallo\n"}, {"de/NEW.TXT", "new"},     {"A.TXT", "a"}, {"b.txt", "b"}, {"C.BIN", "c"},
        {".HIDDEN.TXT", "h"},         {"game.res", text(single)}};
    const std::string missing = systemErrorText(SystemError::FileNotFound);
    const bool windows = onWindows();
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
        // The entries of the container written, as `list` names them, or the
        // files added to the folder (name: content); the rest stays.
        std::string written;
        std::vector<std::string> entries;
        Files added;
    } cases[] = {
        {"a file in a folder, by backslash",
         {"create", "new.res", "de\\README.TXT"},
         "",
         windows ? "restool: wrote new.res: 1 entry, 40 bytes\n"
                 : "restool: de\\\\README.TXT: cannot open: " + missing + "\n",
         windows ? 0 : 2,
         windows ? "new.res" : "",
         {"README.TXT"},
         {}},
        {"--add and --update by backslash",
         {"replace", "game.res", "--add", "de\\NEW.TXT", "--update", "de\\README.TXT"},
         "",
         windows ? "restool: wrote game.res: 2 entries, 1 replaced, 1 added, 73 bytes\n"
                   "restool: game.res: replaced 'README.TXT'\n"
                   "restool: game.res: added 'NEW.TXT'\n"
                 : "restool: de\\\\README.TXT: cannot open: " + missing + "\n",
         windows ? 0 : 2,
         windows ? "game.res" : "",
         {"README.TXT", "NEW.TXT"},
         {}},
        {"-d with a backslash",
         {"extract", "-d", "out\\sub", "game.res"},
         windows ? "out\\sub\\README.TXT: 6 bytes\n" : "out\\\\sub/README.TXT: 6 bytes\n",
         "",
         0,
         "",
         {},
         windows ? Files{{"out", TreeNode::directory()},
                         {"out/sub", TreeNode::directory()},
                         {"out/sub/README.TXT", text(readme)}}
                 : Files{{"out\\sub", TreeNode::directory()}, {"out\\sub/README.TXT", text(readme)}}},
        {"one separator in every path shown",
         {"test", "de/../game.res", "-q", "--format", "arc"},
         "",
         std::string(windows ? "restool: de\\..\\game.res" : "restool: de/../game.res") +
             ": damaged archive: directory of 256 records needs 5634 bytes, the file has 40\n",
         2,
         "",
         {},
         {}},
        {"--from-dir and -o by backslash",
         {"replace", "game.res", "--from-dir", "de\\", "-o", "de\\out.res"},
         "",
         windows ? "restool: de\\NEW.TXT: matches no entry, not used\n"
                   "restool: wrote de\\out.res: 1 entry, 1 replaced, 40 bytes\n"
                   "restool: de\\out.res: replaced 'README.TXT'\n"
                 : "restool: de\\\\: cannot read the directory: " + missing + "\n",
         windows ? 0 : 2,
         windows ? "de/out.res" : "",
         {"README.TXT"},
         {}},
        // Z: is wine's drive of the Unix root, the case's current drive.
        {"a file on a drive, without a folder",
         {"create", "new.res", "Z:A.TXT"},
         "",
         windows ? "restool: wrote new.res: 1 entry, 35 bytes\n" : "restool: Z:A.TXT: cannot open: " + missing + "\n",
         windows ? 0 : 2,
         windows ? "new.res" : "",
         {"A.TXT"},
         {}},
        {"a wildcard in file arguments",
         {"create", "new.res", "*.TXT"},
         "",
         windows ? "restool: wrote new.res: 2 entries, 66 bytes\n" : "restool: *.TXT: cannot open: " + missing + "\n",
         windows ? 0 : 2,
         windows ? "new.res" : "",
         {"A.TXT", "b.txt"},
         {}},
        {"a wildcard in a folder's files",
         {"create", "new.res", "de/N?W*"},
         "",
         windows ? "restool: wrote new.res: 1 entry, 37 bytes\n" : "restool: de/N?W*: cannot open: " + missing + "\n",
         windows ? 0 : 2,
         windows ? "new.res" : "",
         {"NEW.TXT"},
         {}},
        {"a wildcard that matches no file",
         {"create", "new.res", "A.TXT", "none*.TXT"},
         "",
         "restool: none*.TXT: cannot open: " + missing + "\n",
         2,
         "",
         {},
         {}},
        {"an entry NAME is never matched against the disk",
         {"extract", "-d", "out", "game.res", "*.TXT"},
         windows ? "out\\README.TXT: 6 bytes\n" : "out/README.TXT: 6 bytes\n",
         "",
         0,
         "",
         {},
         Files{{"out", TreeNode::directory()}, {"out/README.TXT", text(readme)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::filesystem::create_directory(dir / "de");
        writeTree(dir.path(), start);
        RunOptions asPrinted;
        asPrinted.separatorsAsPrinted = true;
        const ProgramResult result = runProgram(RESTOOL_PATH, c.arguments, dir.path(), asPrinted);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        Files after = snapshot(dir.path());
        if (!c.written.empty()) {
            const ProgramResult listed = runRestool(dir.path(), {"list", "--json", c.written});
            ASSERT_EQ(listed.status, 0) << listed.err;
            const nlohmann::json listing = nlohmann::json::parse(listed.out);
            std::vector<std::string> names;
            for (const auto& entry : listing["containers"][0]["entries"]) names.push_back(entry["name"]);
            EXPECT_EQ(names, c.entries);
            after.erase(c.written);
        }
        Files expected = start;
        expected["de"] = TreeNode::directory();
        if (c.written == "game.res") expected.erase("game.res");
        for (const auto& [name, node] : c.added) expected[name] = node;
        EXPECT_EQ(after, expected);
    }
    // A table's header names its container with the system's separator.
    ScratchDir dir;
    std::filesystem::create_directory(dir / "de");
    writeFile(dir / "game.res", single);
    RunOptions asPrinted;
    asPrinted.separatorsAsPrinted = true;
    const ProgramResult result = runProgram(RESTOOL_PATH, {"list", "de\\..\\game.res"}, dir.path(), asPrinted);
    if (windows) {
        const std::string table = runRestool(dir.path(), {"list", "game.res"}).out;
        EXPECT_EQ(result.out, "de\\..\\" + table);
        EXPECT_EQ(result.status, 0);
    } else {
        EXPECT_EQ(result.err, "restool: de\\\\..\\\\game.res: cannot open: " + missing + "\n");
        EXPECT_EQ(result.status, 2);
    }
}

// A drive-relative folder, "Z:out": on Windows "out" in the current folder
// of drive Z: (wine's drive for the Unix root, where the case runs), shown
// as the full path; on Linux a folder of that name.
TEST(PlatformArguments, DriveRelativeDirectory) {
    ScratchDir dir;
    writeFile(dir / "game.res", resourceFile({plainEntry("README.TXT", bytesOf("hi"))}));
    RunOptions asPrinted;
    asPrinted.separatorsAsPrinted = true;
    const ProgramResult result =
        runProgram(RESTOOL_PATH, {"extract", "-d", "Z:out", "game.res"}, dir.path(), asPrinted);
    std::string shown = "Z:out/README.TXT: 2 bytes\n";
    if (onWindows()) {
        shown = "Z:";
        shown += dir.path().string();
        shown += "/out/README.TXT: 2 bytes\n";
        std::replace(shown.begin(), shown.end(), '/', '\\');
    }
    EXPECT_EQ(result.out, shown);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(snapshot(dir / (onWindows() ? "out" : "Z:out")), (Files{{"README.TXT", "hi"}}));
}

// Ctrl-C (wine turns a SIGINT into it for the program's console handler)
// in three places: while files wait under their temporary names for their
// turn (the thread that moves them is held up writing its first line to a
// full pipe), before any file is to be written (a container read from
// standard input, which has had part of it), and in unarchive (reading an
// archive from a named pipe). Windows: the handler, installed at start, says so, removes
// the files and ends the run with STATUS_CONTROL_C_EXIT (0xC000013A, of
// which wine gives the low byte); Linux: the files go and the signal ends
// the run.
TEST(PlatformInterruption, CtrlCEndsTheRunWithAMessageAndNoTemporaryFileLeft) {
    const Bytes data(256 * 1024, 'x');  // large enough to be written ahead
    std::vector<FixtureEntry> entries;
    for (const char letter : std::string("ABCDEFGHIJKL")) entries.push_back(plainEntry(std::string(1, letter), data));
    const Bytes container = resourceFile(entries);
    enum class Where { FilesWaiting, StandardInput, ArchiveFromPipe };
    for (const Where where : {Where::FilesWaiting, Where::StandardInput, Where::ArchiveFromPipe}) {
        const bool fromStandardInput = where != Where::FilesWaiting;
        SCOPED_TRACE(where == Where::FilesWaiting    ? "files waiting for their turn"
                     : where == Where::StandardInput ? "reading standard input"
                                                     : "unarchive reading a named pipe");
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        std::filesystem::create_directory(dir / "out");
        // A pipe of 4096 bytes with room for one byte: the first line blocks.
        int lines[2];
        ASSERT_EQ(pipe2(lines, O_CLOEXEC), 0);
        ASSERT_EQ(fcntl(lines[1], F_SETPIPE_SZ, 4096), 4096);
        const std::string filler(4095, '.');
        ASSERT_EQ(write(lines[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
        // Standard input: the container's first 4096 bytes, the rest never.
        int input[2];
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(fcntl(input[1], F_SETPIPE_SZ, 4096), 4096);
        ASSERT_EQ(write(input[1], container.data(), 4096), 4096);
        // unarchive's archive: a named pipe with one byte of an archive in it.
        const bool archive = where == Where::ArchiveFromPipe;
        if (archive) {
            close(input[0]);
            close(input[1]);
            ASSERT_EQ(mkfifo((dir / "in.arc").c_str(), 0600), 0);
            input[0] = open((dir / "in.arc").c_str(), O_RDWR | O_CLOEXEC);  // open at once, never ends
            input[1] = dup(input[0]);
            ASSERT_EQ(write(input[1], "\x01", 1), 1);
        }
        ScratchDir capture;
        const std::string program = programForShell(archive ? UNARCHIVE_PATH : RESTOOL_PATH);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int err = open((capture / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || dup2(input[0], STDIN_FILENO) < 0 || dup2(lines[1], STDOUT_FILENO) < 0 ||
                dup2(err, STDERR_FILENO) < 0)
                _exit(126);
            if (chdir((archive ? dir / "out" : dir.path()).c_str()) != 0) _exit(126);
            // The script of programForShell execs the launcher: this
            // process becomes the program, and the signal reaches it.
            if (archive)
                execl(program.c_str(), program.c_str(), "../in.arc", static_cast<char*>(nullptr));
            else if (fromStandardInput)
                execl(program.c_str(), program.c_str(), "list", "-", static_cast<char*>(nullptr));
            else
                execl(program.c_str(), program.c_str(), "extract", "-j", "4", "-d", "out", "in.res",
                      static_cast<char*>(nullptr));
            _exit(127);
        }
        close(lines[1]);
        if (!archive) close(input[0]);
        if (fromStandardInput) {
            // Waiting for more once it has taken every byte there.
            int queued = 4096;
            for (int tries = 0; tries < 30000 && queued > 0; ++tries) {
                pollfd none{-1, 0, 0};
                poll(&none, 0, 1);
                ioctl(input[1], FIONREAD, &queued);
            }
            EXPECT_EQ(queued, 0) << "the input was not read";
        } else {
            // Once 4 temporary files more than the first hold all their
            // bytes, some wait. (Their lock keeps each open: the closing of
            // a file is no sign here, its size is.)
            std::size_t written = 0;
            for (int tries = 0; tries < 30000 && written < 5; ++tries) {
                pollfd none{-1, 0, 0};
                poll(&none, 0, 1);
                written = 0;
                std::error_code error;
                for (const auto& file : std::filesystem::directory_iterator(dir / "out", error)) {
                    std::error_code sizeError;
                    if (file.path().filename().string().starts_with(".") &&
                        std::filesystem::file_size(file.path(), sizeError) == data.size() && !sizeError)
                        ++written;
                }
            }
            EXPECT_GE(written, 5u) << "the files were not written ahead of their turn";
        }
        kill(child, SIGINT);
        int status = 0;
        waitpid(child, &status, 0);
        close(lines[0]);
        close(input[1]);
        if (archive) close(input[0]);
        const std::string err = text(readFile(capture / "stderr"));
        if (onWindows()) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0x3A) << status;
            EXPECT_EQ(err, archive ? "unarchive: interrupted (Ctrl-C)\n" : "restool: interrupted (Ctrl-C)\n");
        } else {
            // The signal may find the mover of the first file on its way,
            // which then says it cannot move it: what Linux prints is not
            // looked at.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        }
        // A temporary file still held open (its lock) when its name is
        // removed goes once its last handle is closed: under wine, by the
        // server, a moment after the process is gone.
        for (int tries = 0; onWindows() && tries < 5000; ++tries) {
            bool temporaries = false;
            std::error_code error;
            for (const auto& file : std::filesystem::directory_iterator(dir / "out", error))
                temporaries = temporaries || file.path().filename().string().starts_with(".");
            if (!temporaries) break;
            pollfd none{-1, 0, 0};
            poll(&none, 0, 1);
        }
        const Files left = snapshot(dir / "out");
        EXPECT_LE(left.size(), 1u);
        for (const auto& [name, node] : left) {
            EXPECT_NE(name.front(), '.') << "a temporary file is left: " << name;
            EXPECT_TRUE(node == TreeNode(text(data))) << name;
        }
    }
}

}  // namespace
