// How restool holds an input file, end to end: an input larger than the
// formats can address is refused before it is read, a stream is read only
// as far as its container reaches, a file swapped in after its folder was
// read is not read, and an input shortened while it is read stops the run
// with a message. The input layer itself is tested in-process
// (tests/unit/input_file_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/packer_inputs.h"
#include "support/program_run.h"
#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

// End to end, with sparse files: a container past the farthest byte an
// entry can reach, and a file to put in past the largest entry.
TEST(RestoolInput, InputsPastWhatTheFormatsAddressAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {"a container",
         {"list", "huge.res"},
         "restool: huge.res: larger than the formats can address (more than 8589934590 bytes)\n"},
        {"a file to create from",
         {"create", "new.res", "big.bin"},
         "restool: big.bin: larger than the formats can address (more than 4294967295 bytes)\n"},
        {"a file to add",
         {"replace", "small.res", "--add", "big.bin"},
         "restool: big.bin: larger than the formats can address (more than 4294967295 bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "small.res", workedResourceFile());
        writeFile(dir / "huge.res", {});
        writeFile(dir / "big.bin", {});
        ASSERT_EQ(truncate((dir / "huge.res").c_str(), static_cast<off_t>(kLargestContainer + 1)), 0);
        ASSERT_EQ(truncate((dir / "big.bin").c_str(), static_cast<off_t>(kLargestEntryData + 1)), 0);
        const ProgramResult result = runRestool(dir.path(), c.arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(readFile(dir / "small.res"), workedResourceFile());
        EXPECT_FALSE(fs::exists(dir / "new.res"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
    }
}

// A container read from a stream is read as far as its header and table
// say it reaches, and no further: an endless stream of zeros is no
// container (and is not read until memory runs out), and a container with
// an endless stream after it reads as it would alone. Each run has 2 GB of
// address space, and its stream's end would be far past that.
TEST(RestoolInput, AStreamIsReadAsFarAsItsContainerReaches) {
    SKIP_ON_WINDOWS(
        "endless streams from /dev/zero under an address-space limit (ulimit -v), run through the shell: POSIX devices "
        "and limits");
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "ASan cannot run under an address-space limit";
    struct Case {
        const char* what;
        std::string commandLine;
        std::string out;
        std::string err;
        int status;
        Files written = {};  // files the run adds
    };
    const std::string zeros =
        "restool: -: not a resource file, archive or volume index\n"
        "Try --format res, arc or vol to read it as one of them.\n";
    const std::string listed =
        "-: resource file, 2 entries\n"
        "Size  Stored  Method  Offset  Name\n"
        "----  ------  ------  ------  ---------\n"
        "  30      16  packed      64  ABC.BIN\n"
        "   3       3  stored      80  XYZ.TXT\n"
        "----  ------                  ---------\n"
        "  33      19                  2 entries\n";
    const Case cases[] = {
        {"a device of zeros named", "$RESTOOL list /dev/zero", "",
         "restool: /dev/zero: not a resource file, archive or volume index\n"
         "Try --format res, arc or vol to read it as one of them.\n",
         2},
        {"zeros on standard input", "$RESTOOL list - < /dev/zero", "", zeros, 2},
        {"zeros read as an archive", "$RESTOOL test --format arc - < /dev/zero",
         "-: archive, 0 entries\nSize  Stored  Method  Offset  Result    Name\n"
         "----  ------  ------  ------  --------  ---------\n"
         "----  ------                  --------  ---------\n"
         "   0       0                  0 failed  0 entries\n",
         "", 0},
        {"a resource file, then zeros", "cat in.res /dev/zero | $RESTOOL list -", listed, "", 0},
        {"an archive, then zeros, extracted",
         "cat in.arc /dev/zero | $RESTOOL extract -d out -",
         "out/A.TXT: 3 bytes\nout/B.TXT: 9 bytes\n",
         "",
         0,
         {{"out", TreeNode::directory()}, {"out/A.TXT", "xyz"}, {"out/B.TXT", "ABCABCABC"}}},
        {"a plain volume index, then zeros", "cat index /dev/zero | $RESTOOL list -q -", "", "", 0},
        {"a resource file, then zeros, compared", "cat in.res /dev/zero | $RESTOOL diff - in.res", "", "", 0},
        {"a resource file, then zeros, rewritten",
         "cat in.res /dev/zero | $RESTOOL replace -q - -o new.res --remove XYZ.TXT",
         "",
         "",
         0,
         {{"new.res", text(resourceFile({workedExampleEntries()[0]}))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Files files{{"in.res", text(workedResourceFile())},
                          {"in.arc", text(workedArchive())},
                          {"index", std::string("\0\1\0\x08RES1\0\0\0\0", 12)},
                          {"RES1", text(workedResourceFile())}};
        writeTree(dir.path(), files);
        const ProgramResult result = shell(dir.path(), "ulimit -v 2000000; " + c.commandLine);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        Files expected = files;
        expected.insert(c.written.begin(), c.written.end());
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

// A file restool found in a folder is read only when what it opens by that
// name is still a regular file: a symbolic link or a FIFO put in its place
// between the folder's listing and the open (renamed over it at the k-th
// open of the run, for every k) is neither followed nor waited for. Every
// run ends (a FIFO waited for would hang it: `timeout` ends it with 124),
// no container written holds the bytes of the link's target, and the swap
// met between listing and open is told.
TEST(RestoolInput, AFileSwappedInAfterItsFolderWasReadIsNotRead) {
    SKIP_ON_WINDOWS(windows_skip::kPosixSignalsAndFiles);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    struct Case {
        const char* what;
        std::string commandLine;
        std::string swapped;  // the file a link or a FIFO is renamed over
    };
    const Case cases[] = {
        {"create --from-dir", "$RESTOOL create -q new.res --from-dir in", "in/A.TXT"},
        {"replace --from-dir", "$RESTOOL replace -q -o new.res old.res --from-dir in", "in/A.TXT"},
        {"create of a volume set --from-dir", "$RESTOOL create -q vol.cnf --from-dir set", "set/ONE.RES/A.TXT"},
        {"a listed file found in another letter case", "$RESTOOL extract -q -d out idx/vol.cnf", "idx/one.res"},
    };
    const std::string secret = "SECRET-BYTES";
    // The files of every case, and the link or the FIFO "swap" beside them.
    const auto layOut = [&](const ScratchDir& dir, bool fifo) {
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "set/ONE.RES");
        fs::create_directories(dir / "idx");
        writeTree(dir.path(), {{"in/A.TXT", "new text"},
                               {"old.res", text(resourceFile({plainEntry("A.TXT", bytesOf("old"))}))},
                               {"set/ONE.RES/A.TXT", "new text"},
                               {"idx/vol.cnf", std::string("\0\1\0\x08ONE.RES\0", 12)},
                               {"idx/one.res", text(resourceFile({plainEntry("A.TXT", bytesOf("one"))}))},
                               {"secret", secret}});
        if (fifo)
            ASSERT_EQ(mkfifo((dir / "swap").c_str(), 0600), 0);
        else
            fs::create_symlink(dir / "secret", dir / "swap");
    };
    // Only restool is given the interposer: timeout and the shell it runs
    // have their own calls.
    const auto run = [](const ScratchDir& dir, const std::string& commandLine, const std::string& injection) {
        return shell(dir.path(), "export RESTOOL; timeout 10 sh -c 'LD_PRELOAD=\"" FAULT_INJECTION_PATH "\" " +
                                     injection + " exec " + commandLine + "'");
    };
    for (const Case& c : cases) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fifo ? ", a FIFO" : ", a link"));
            unsigned opens = 0;
            {
                ScratchDir dir;
                ScratchDir counted;
                layOut(dir, fifo);
                const ProgramResult clean =
                    run(dir, c.commandLine, "FAULT_INJECT_COUNTS=\"" + (counted / "counts").string() + "\"");
                ASSERT_EQ(clean.status, 0) << clean.err;
                opens = readCallCounts(counted / "counts").at("open");
            }
            bool told = false;
            for (unsigned k = 1; k <= opens; ++k) {
                SCOPED_TRACE(k);
                ScratchDir dir;
                layOut(dir, fifo);
                const ProgramResult result =
                    run(dir, c.commandLine,
                        "FAULT_INJECT_KIND=open FAULT_INJECT_AT=" + std::to_string(k) +
                            " FAULT_INJECT_ACTION=rename FAULT_INJECT_PATH=swap FAULT_INJECT_PATH2=" + c.swapped);
                ASSERT_NE(result.status, 124) << "the run waited on the FIFO";
                EXPECT_TRUE(result.status == 0 || result.status == 2) << result.err;
                for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
                    if (!fs::is_regular_file(fs::symlink_status(entry.path())) || entry.path().filename() == "secret")
                        continue;
                    EXPECT_EQ(text(readFile(entry.path())).find(secret), std::string::npos) << entry.path();
                }
                const std::string swapTold = "restool: " + c.swapped +
                                             ": not a regular file when opened (it was replaced after its folder "
                                             "was read), not read\n";
                if (result.err.find(swapTold) != std::string::npos) {
                    told = true;
                    EXPECT_EQ(result.status, 2);
                }
            }
            EXPECT_TRUE(told) << "no open met the swap";
        }
    }
}

// An input shortened inside a page while it is read gives zeros past its
// new end, not a fault: before an output is put in place, and before test
// says ok, the input's size is looked at again, and a shortened input stops
// the run with the message of an unreadable input. The file is cut 48 bytes
// into SMALL.TXT's data, which lies in its last page, at the k-th call of
// a kind (the input's mapping for test, extract, extract --stdout, replace
// and diff; every open, write and link of extract -j 1):
// no run writes a file that is not exactly its entry, none says all went
// well with a file missing, and the cut is met and told.
TEST(RestoolInput, AnInputShortenedWhileItIsReadStopsTheRun) {
    SKIP_ON_WINDOWS(windows_skip::kPosixSignalsAndFiles);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    const Bytes big(9000, 7);
    const Bytes small = bytesOf("small text here!small text here!small text here!small text here!");
    const Bytes container = resourceFile({plainEntry("BIG.BIN", big), plainEntry("SMALL.TXT", small)});
    ASSERT_EQ(container.size(), 9128u);  // SMALL.TXT at 9064 to 9127, in the page from 8192
    const std::string stopped = "restool: an input file was shortened while it was read, or a read of it failed\n";
    const auto cutAt = [](const std::string& kind, unsigned k) {
        return std::vector<std::pair<std::string, std::string>>{{"LD_PRELOAD", FAULT_INJECTION_PATH},
                                                                {"FAULT_INJECT_KIND", kind},
                                                                {"FAULT_INJECT_AT", std::to_string(k)},
                                                                {"FAULT_INJECT_ACTION", "truncate:9080"},
                                                                {"FAULT_INJECT_PATH", "in.res"}};
    };

    // Cut once its size is taken, just before it is mapped.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"test", "-j", "1", "in.res"},
                                                    {"extract", "-q", "-j", "1", "-d", "out", "in.res"},
                                                    {"replace", "-q", "-o", "new.res", "in.res", "--remove", "BIG.BIN"},
                                                    {"diff", "in.res", "copy.res"}}) {
        SCOPED_TRACE(command[0]);
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        writeFile(dir / "copy.res", container);
        RunOptions options;
        options.environment = cutAt("mmap", 1);
        const ProgramResult result = runProgram(RESTOOL_PATH, command, dir.path(), options);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, stopped);
        EXPECT_EQ(result.status, 2);
        EXPECT_FALSE(fs::exists(dir / "out/SMALL.TXT"));
        EXPECT_FALSE(fs::exists(dir / "new.res"));
    }

    // Standard output is one stream: what was written stays written, and
    // the status says it was not the file's.
    {
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        RunOptions options;
        options.environment = cutAt("mmap", 1);
        const ProgramResult result =
            runProgram(RESTOOL_PATH, {"extract", "--stdout", "-j", "1", "in.res"}, dir.path(), options);
        EXPECT_EQ(result.err, stopped);
        EXPECT_EQ(result.status, 2);
    }

    // Cut at every open, write and link of an extract.
    bool told = false;
    for (const char* kind : {"open", "write", "link"}) {
        for (unsigned k = 1; k <= 6; ++k) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(k));
            ScratchDir dir;
            writeFile(dir / "in.res", container);
            RunOptions options;
            options.environment = cutAt(kind, k);
            const ProgramResult result =
                runProgram(RESTOOL_PATH, {"extract", "-q", "-j", "1", "-d", "out", "in.res"}, dir.path(), options);
            const std::map<std::string, Bytes> entries{{"BIG.BIN", big}, {"SMALL.TXT", small}};
            for (const auto& [name, bytes] : entries) {
                if (fs::exists(dir / "out" / name))
                    EXPECT_EQ(readFile(dir / "out" / name), bytes) << name;
                else
                    EXPECT_NE(result.status, 0) << name << " missing";
            }
            // Cut before it is opened, the file is read as it is then.
            const std::string outside = "restool: in.res: entry 2 'SMALL.TXT': data outside the file, not extracted\n";
            EXPECT_TRUE(result.err.empty() || result.err == stopped || result.err == outside) << result.err;
            if (result.err == stopped) {
                told = true;
                EXPECT_EQ(result.status, 2);
            }
        }
    }
    EXPECT_TRUE(told);
}

// An input cut to nothing once its size is taken, just before it is
// mapped: list and test touch pages that are gone, and the run stops with
// the message of an unreadable input (not the system's own end of a
// fault), on one thread or several. POSIX only: the interposer cuts the
// file.
TEST(RestoolInput, AnInputCutToNothingUnderListOrTestStopsTheRun) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    const Bytes container =
        resourceFile({plainEntry("BIG.BIN", Bytes(9000, 7)), plainEntry("SMALL.TXT", bytesOf("small"))});
    for (const std::vector<std::string>& command : {std::vector<std::string>{"list", "in.res"},
                                                    {"test", "-j", "1", "in.res"},
                                                    {"test", "-j", "4", "--json", "in.res"}}) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        RunOptions options;
        options.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                               {"FAULT_INJECT_KIND", "mmap"},
                               {"FAULT_INJECT_AT", "1"},
                               {"FAULT_INJECT_ACTION", "truncate:0"},
                               {"FAULT_INJECT_PATH", "in.res"}};
        const ProgramResult result = runProgram(RESTOOL_PATH, command, dir.path(), options);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "restool: an input file was shortened while it was read, or a read of it failed\n");
        EXPECT_EQ(result.status, 2);
    }
}

}  // namespace
