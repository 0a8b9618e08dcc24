// Both programs with single library calls made to fail (the fault-injection
// library in tests/fault_injection/): every kind of call, and every one of
// them in turn, over a resource file, a packed volume index and an archive.
// Whatever fails, a run never ends on a signal, never writes outside its
// output directory, and never reports an entry as done when its file does
// not hold exactly the right bytes. The library itself is tested first, on
// a probe program (tests/fault_injection/fault_probe.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"
#include "support/windows_skip.h"

namespace fs = std::filesystem;

namespace {

const char* const kKinds[] = {"fopen", "fread", "fwrite", "fgetc", "fseeko", "ftello", "fclose", "alloc"};

// How a program tells that an entry got through.
enum class Promise {
    OkLine,       // unpackres: each entry whose line says "ok"
    NoErrorLine,  // unarchive: every entry, when the run ends with 0 and no ERROR line
};

struct SweepCase {
    const char* what;
    const char* program;
    std::vector<std::string> arguments;
    std::string workingDirectory;  // relative to the scratch directory
    Tree inputs;                   // laid out in the scratch directory before each run
    Promise promise;
};

void layOut(const fs::path& root, const Tree& inputs) {
    fs::create_directory(root / "out");
    writeTree(root, inputs);
}

ProgramResult runOnce(const SweepCase& c, const fs::path& root, RunOptions options) {
    layOut(root, c.inputs);
    return runProgram(c.program, c.arguments, root / c.workingDirectory, options);
}

// The output files of a run: every path under out/, by file name.
Tree outputsOf(const fs::path& root) { return snapshot(root / "out"); }

// The names of the entries that unpackres reported "ok" for.
std::vector<std::string> okEntries(const std::string& out) {
    static const std::regex okLine("^unpacking '[^']*/([^'/]*)' \\.\\.\\. ok, ");
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, okLine)) names.push_back(match[1]);
    }
    return names;
}

// Checks one faulted run against the outputs of the clean run.
void expectSound(const SweepCase& c, const ProgramResult& result, const fs::path& root, const Tree& reference) {
    EXPECT_EQ(result.signal, 0) << "ended on a signal\n" << result.err;

    // Outside out/, only the inputs, unchanged; inside it, only plain files
    // named by entries.
    Tree expectedAround = c.inputs;
    expectedAround.insert_or_assign("out", TreeNode::directory());
    Tree around = snapshot(root);
    const Tree outputs = outputsOf(root);
    for (const auto& [name, node] : outputs) {
        around.erase("out/" + name);
        EXPECT_EQ(node.kind, TreeNode::Kind::File) << name;
        EXPECT_EQ(reference.count(name), 1u) << "an output no entry names: " << name;
    }
    EXPECT_EQ(around, expectedAround);

    std::vector<std::string> promised;
    if (c.promise == Promise::OkLine) {
        promised = okEntries(result.out);
    } else if (result.status == 0) {
        EXPECT_EQ(result.err.find("ERROR"), std::string::npos) << result.err;
        for (const auto& [name, node] : reference) promised.push_back(name);
    }
    for (const auto& name : promised) {
        const auto output = outputs.find(name);
        ASSERT_NE(output, outputs.end()) << name << " reported done but missing";
        EXPECT_EQ(output->second, reference.at(name)) << name << " reported done with wrong bytes";
    }
    // A run that fails says so.
    if (result.status != 0) {
        EXPECT_FALSE(result.err.empty() && result.out.empty());
    }
}

Tree filesIn(const fs::path& directory) {
    Tree files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        files.insert_or_assign(entry.path().filename().string(), text(readFile(entry.path())));
    }
    return files;
}

TEST(FaultInjection, NoFailedCallIsReportedAsSuccess) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";

    auto resourceEntries = workedExampleEntries();
    resourceEntries.push_back({"LAST.TXT", bytesOf("last"), std::nullopt, std::nullopt, std::nullopt});
    auto archiveEntries = archiveWorkedExampleEntries();
    archiveEntries.push_back(ArchiveFixtureEntry("C.TXT", bytesOf("third")));
    Tree volume = filesIn(SAMPLES_DIR "/volume");

    const SweepCase cases[] = {
        {"resource file",
         UNPACKRES_PATH,
         {"in.res", "out"},
         ".",
         {{"in.res", text(resourceFile(resourceEntries))}},
         Promise::OkLine},
        {"packed volume index", UNPACKRES_PATH, {"vol.cnf", "out"}, ".", volume, Promise::OkLine},
        {"archive",
         UNARCHIVE_PATH,
         {"../in.arc"},
         "out",
         {{"in.arc", text(archiveFile(archiveEntries))}},
         Promise::NoErrorLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir counting;
        const fs::path countsPath = counting / "counts";
        RunOptions options;
        options.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH}, {"FAULT_INJECT_COUNTS", countsPath.string()}};

        // The clean run gives the reference outputs and the number of calls.
        Tree reference;
        std::map<std::string, unsigned> counts;
        {
            ScratchDir clean;
            const ProgramResult result = runOnce(c, clean.path(), options);
            ASSERT_EQ(result.status, 0);
            ASSERT_EQ(result.err, "");
            reference = outputsOf(clean.path());
            ASSERT_FALSE(reference.empty());
            counts = readCallCounts(countsPath);
        }
        options.environment.pop_back();
        // Each call alone; and memory that stays exhausted from one
        // allocation on, which the way out of the run must survive too.
        std::vector<std::pair<std::string, std::string>> faults;
        for (const char* kind : kKinds) {
            ASSERT_EQ(counts.count(kind), 1u) << kind;
            for (unsigned k = 1; k <= counts[kind] + 1; ++k) {
                faults.push_back({kind, std::to_string(k)});
                if (std::string(kind) == "alloc") faults.push_back({kind, std::to_string(k) + "+"});
            }
        }
        for (const auto& [kind, at] : faults) {
            SCOPED_TRACE(kind + " call " + at);
            ScratchDir dir;
            RunOptions faulted = options;
            faulted.environment.push_back({"FAULT_INJECT_KIND", kind});
            faulted.environment.push_back({"FAULT_INJECT_AT", at});
            const ProgramResult result = runOnce(c, dir.path(), faulted);
            expectSound(c, result, dir.path(), reference);
            if (HasFailure()) return;  // one broken run is enough to read
        }
    }
}

// The library itself, on a probe that makes two calls of one kind (the
// last two of that kind in its run): the call chosen fails as the real one
// does, the other is untouched, and the counts are exact.
struct ProbeRun {
    ProgramResult result;
    std::map<std::string, unsigned> counts;
};

ProbeRun probe(const std::string& kind, std::vector<std::pair<std::string, std::string>> environment) {
    ScratchDir dir;
    writeTree(dir.path(), {{"data.bin", "abcdefgh"}, {"a1", "1"}, {"a2", "2"}});
    environment.push_back({"LD_PRELOAD", FAULT_INJECTION_PATH});
    environment.push_back({"FAULT_INJECT_COUNTS", (dir / "counts").string()});
    RunOptions options;
    options.environment = std::move(environment);
    ProbeRun run{runProgram(FAULT_PROBE_PATH, {kind}, dir.path(), options), {}};
    if (fs::exists(dir / "counts")) run.counts = readCallCounts(dir / "counts");
    return run;
}

TEST(FaultInjection, TheChosenCallFailsAsTheRealOneDoes) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    struct KindCase {
        const char* kind;
        std::string failure;  // the probe's line for a failed call
    };
    const std::string eacces = "failed: Permission denied\n";
    const std::string eio = "failed: Input/output error\n";
    const std::string enospc = "failed: No space left on device\n";
    const std::string eperm = "failed: Operation not permitted\n";
    const KindCase kinds[] = {
        {"fopen", eacces},
        {"fread", eio},
        {"fwrite", enospc},
        {"fgetc", eio},
        {"fseeko", "failed: Illegal seek\n"},
        {"ftello", "failed: Illegal seek\n"},
        {"fclose", enospc},
        {"open", eacces},
        {"read", eio},
        {"pread", eio},
        {"write", enospc},
        {"pwrite", enospc},
        {"mmap", "failed: Cannot allocate memory\n"},
        {"mkstemp", eacces},
        {"link", eacces},
        {"rename", eacces},
        {"unlink", eacces},
        {"close", eio},
        {"fchmod", eperm},
        {"fchown", eperm},
        {"fsync", eio},
        {"stat", eio},
        {"create", eacces},
        {"alloc", "failed: bad_alloc\n"},
    };
    for (const KindCase& c : kinds) {
        SCOPED_TRACE(c.kind);
        const ProbeRun clean = probe(c.kind, {});
        ASSERT_EQ(clean.result.out, "ok\nok\n");
        ASSERT_GE(clean.counts.count(c.kind), 1u);
        const unsigned last = clean.counts.at(c.kind);
        ASSERT_GE(last, 2u);
        const struct {
            std::string at;
            std::string out;
        } placements[] = {
            {std::to_string(last - 1), c.failure + "ok\n"},
            {std::to_string(last), "ok\n" + c.failure},
            {std::to_string(last - 1) + "+", c.failure + c.failure},
            {std::to_string(last + 1), "ok\nok\n"},
            {"0", "ok\nok\n"},
        };
        for (const auto& placement : placements) {
            SCOPED_TRACE("at " + placement.at);
            const ProbeRun run = probe(c.kind, {{"FAULT_INJECT_KIND", c.kind}, {"FAULT_INJECT_AT", placement.at}});
            EXPECT_EQ(run.result.out, placement.out);
            EXPECT_EQ(run.result.status, 0) << run.result.err;
            // A failed call is counted like any other; what it saves or adds
            // is of other kinds (a failed operator new allocates its
            // exception).
            if (std::string(c.kind) != "alloc") {
                EXPECT_EQ(run.counts.at(c.kind), last);
            }
        }
        EXPECT_EQ(probe(c.kind, {{"FAULT_INJECT_KIND", c.kind}, {"FAULT_INJECT_AT", "1000000"}}).counts, clean.counts);
    }
}

TEST(FaultInjection, ErrnoShortTransfersAndThreads) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    struct VariantCase {
        const char* what;
        const char* kind;  // of the probe; the fault is of that kind, at its last call
        std::vector<std::pair<std::string, std::string>> environment;
        std::string out;
    };
    const std::string notSupported = "failed: Operation not supported\n";
    const VariantCase cases[] = {
        {"errno by name", "link", {{"FAULT_INJECT_ERRNO", "EOPNOTSUPP"}}, "ok\n" + notSupported},
        {"errno by number", "rename", {{"FAULT_INJECT_ERRNO", "18"}}, "ok\nfailed: Invalid cross-device link\n"},
        {"errno of a stream", "fwrite", {{"FAULT_INJECT_ERRNO", "EFBIG"}}, "ok\nfailed: File too large\n"},
        {"short read", "read", {{"FAULT_INJECT_SHORT", "1"}}, "ok\nshort 4\n"},
        {"short pread", "pread", {{"FAULT_INJECT_SHORT", "1"}}, "ok\nshort 4\n"},
        {"short write", "write", {{"FAULT_INJECT_SHORT", "1"}}, "ok\nshort 4\n"},
        {"short pwrite", "pwrite", {{"FAULT_INJECT_SHORT", "1"}}, "ok\nshort 4\n"},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned last = probe(c.kind, {}).counts.at(c.kind);
        auto environment = c.environment;
        environment.push_back({"FAULT_INJECT_KIND", c.kind});
        environment.push_back({"FAULT_INJECT_AT", std::to_string(last)});
        const ProbeRun run = probe(c.kind, environment);
        EXPECT_EQ(run.result.out, c.out);
        EXPECT_EQ(run.result.status, 0) << run.result.err;
    }

    // A misspelt setting ends the run before it starts.
    const struct {
        const char* variable;
        const char* value;
    } misspelt[] = {{"FAULT_INJECT_KIND", "links"}, {"FAULT_INJECT_ERRNO", "ENOPE"}, {"FAULT_INJECT_AT", "3-"}};
    for (const auto& setting : misspelt) {
        SCOPED_TRACE(setting.variable);
        const ProbeRun run = probe("link", {{setting.variable, setting.value}});
        EXPECT_EQ(run.result.status, 125);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err,
                  std::string("fault injection: ") + setting.variable + "=" + setting.value + " is not understood\n");
    }

    // Four threads allocating at once: every call counted, and the k-th is
    // one call of one thread.
    const ProbeRun threads = probe("threads", {});
    ASSERT_EQ(threads.result.out, "0 failed\n");
    const unsigned total = threads.counts.at("alloc");
    EXPECT_GE(total, 80000u);
    EXPECT_EQ(probe("threads", {}).counts.at("alloc"), total);
    const ProbeRun one = probe("threads", {{"FAULT_INJECT_KIND", "alloc"}, {"FAULT_INJECT_AT", "40000"}});
    EXPECT_EQ(one.result.out, "1 failed\n");
    EXPECT_EQ(one.counts.at("alloc"), total);
}

// One failed call at a known place, and everything the run leaves.
struct StopCase {
    const char* what;
    const char* kind;
    unsigned at;
    std::string out;
    std::string err;
    int status;
    Tree outputs;  // the files in out/
};

void expectStops(const SweepCase& run, const std::vector<StopCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(run.what) + ": " + c.what);
        ScratchDir dir;
        RunOptions options;
        options.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                               {"FAULT_INJECT_KIND", c.kind},
                               {"FAULT_INJECT_AT", std::to_string(c.at)}};
        const ProgramResult result = runOnce(run, dir.path(), options);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(outputsOf(dir.path()), c.outputs);
    }
}

TEST(FaultInjection, FailedSeeksTellsAndReadsStopTheRun) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    const std::string thirty = "ABCABCABCABCABCABCABCABCABCABC";
    const std::string cannotSeek = "unpackres: 'in.res' cannot seek: Illegal seek\n";
    const std::string cannotRead = "unpackres: 'in.res' cannot be read: Input/output error\n";
    const std::string firstEntry = "unpacking 'out/ABC.BIN' ... ";
    // The calls of a run: ftello 1 (up front), fgetc 1-4 (the header), then
    // per entry fread (the record), ftello, fseeko to the data, fread (the
    // data), fseeko back to the table.
    expectStops({"resource file",
                 UNPACKRES_PATH,
                 {"in.res", "out"},
                 ".",
                 {{"in.res", text(resourceFile(workedExampleEntries()))}},
                 Promise::OkLine},
                {
                    {"the tell up front", "ftello", 1, "", cannotSeek, 2, {}},
                    {"entrySize", "fgetc", 3, "", cannotRead, 2, {}},
                    {"the first record", "fread", 1, "", cannotRead, 2, {}},
                    {"the tell after the first record", "ftello", 2, "", cannotSeek, 2, {}},
                    {"the seek to the first entry's data", "fseeko", 1, firstEntry, cannotSeek, 2, {{"ABC.BIN", ""}}},
                    {"the first entry's data", "fread", 2, firstEntry, cannotRead, 2, {{"ABC.BIN", ""}}},
                    {"the seek back to the table",
                     "fseeko",
                     2,
                     firstEntry + "ok, packedSize 16 unpackedSize 30\n",
                     cannotSeek,
                     2,
                     {{"ABC.BIN", thirty}}},
                });

    const std::string indexUnreadable = "unpackres: 'vol.cnf' cannot be read: Input/output error\n";
    // fread 1 (the magic), fgetc 1-8 (the two sizes), fread 2 (the data).
    expectStops({"packed volume index",
                 UNPACKRES_PATH,
                 {"vol.cnf", "out"},
                 ".",
                 filesIn(SAMPLES_DIR "/volume"),
                 Promise::OkLine},
                {
                    {"the magic", "fread", 1, "", indexUnreadable, 2, {}},
                    {"unpackedSize", "fgetc", 1, "", indexUnreadable, 2, {}},
                    {"the index data", "fread", 2, "", indexUnreadable, 2, {}},
                });
    // Without the magic the length is measured: ftello, fseeko to the end,
    // ftello, fseeko back, then fseeko to the start.
    const Bytes plainIndex = {0, 1, 0, 8, 'R', 'E', 'S', '1', 0, 0, 0, 0};
    expectStops(
        {"plain volume index",
         UNPACKRES_PATH,
         {"vol.cnf", "out"},
         ".",
         {{"vol.cnf", text(plainIndex)}, {"RES1", text(resourceFile(workedExampleEntries()))}},
         Promise::OkLine},
        {
            {"the length", "ftello", 2, "", "unpackres: 'vol.cnf' cannot seek: Illegal seek\n", 2, {}},
            {"the seek to the start", "fseeko", 3, "", "unpackres: 'vol.cnf' cannot seek: Illegal seek\n", 2, {}},
        });

    // fgetc 1-2 (the count), then per record fread (the name) and fgetc
    // 9 times (size, offset, compressed): record 1 ends at fgetc 11.
    const std::string eof = "ERROR: Unexpected EOF!\n";
    expectStops({"archive",
                 UNARCHIVE_PATH,
                 {"../in.arc"},
                 "out",
                 {{"in.arc", text(archiveFile(archiveWorkedExampleEntries()))}},
                 Promise::NoErrorLine},
                {
                    {"the count", "fgetc", 1, "", eof, 1, {}},
                    {"the first record's size", "fgetc", 3, "", eof, 1, {}},
                    {"the first record's compressed flag", "fgetc", 11, "", eof, 1, {}},
                    {"the second record's compressed flag", "fgetc", 20, "", eof, 1, {}},
                    {"the first stored block", "fread", 3, "Extracting \"A.TXT\"\n", eof, 1, {{"A.TXT", ""}}},
                });
}

}  // namespace

// An action in place of a failure: the chosen call first changes the
// world, then runs for real, so that a race is met at one exact call.
// `cat data.bin` makes one open of its input; what it prints is what that
// open found.
TEST(FaultInjection, AnActionRunsJustBeforeTheChosenCall) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    struct ActionCase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> settings;
        std::string out;
        int status;
    };
    const ActionCase cases[] = {
        {"no action at a later call",
         {{"FAULT_INJECT_ACTION", "truncate:3"}, {"FAULT_INJECT_PATH", "data.bin"}, {"FAULT_INJECT_AT", "50"}},
         "abcdefgh",
         0},
        {"a file cut short", {{"FAULT_INJECT_ACTION", "truncate:3"}, {"FAULT_INJECT_PATH", "data.bin"}}, "abc", 0},
        {"another file renamed over it",
         {{"FAULT_INJECT_ACTION", "rename"}, {"FAULT_INJECT_PATH", "a1"}, {"FAULT_INJECT_PATH2", "data.bin"}},
         "1",
         0},
        {"a signal", {{"FAULT_INJECT_ACTION", "signal:TERM"}}, "", 128 + SIGTERM},
        {"another file trading places with it",
         {{"FAULT_INJECT_ACTION", "exchange"}, {"FAULT_INJECT_PATH", "a1"}, {"FAULT_INJECT_PATH2", "data.bin"}},
         "1",
         0},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeTree(dir.path(), {{"data.bin", "abcdefgh"}, {"a1", "1"}});
        RunOptions options;
        options.environment = {
            {"LD_PRELOAD", FAULT_INJECTION_PATH}, {"FAULT_INJECT_KIND", "open"}, {"FAULT_INJECT_AT", "1"}};
        for (const auto& given : c.settings) {
            const std::string& name = given.first;  // a plain reference: clang 14 captures no binding
            const std::string& value = given.second;
            auto at = std::find_if(options.environment.begin(), options.environment.end(),
                                   [&key = name](const auto& setting) { return setting.first == key; });
            if (at != options.environment.end())
                at->second = value;
            else
                options.environment.push_back({name, value});
        }
        // cat's first open of its own is data.bin: the C library opens
        // what it needs without going through the symbols.
        const ProgramResult result = runProgram("/bin/cat", {"data.bin"}, dir.path(), options);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, c.status);
    }
}

TEST(FaultInjection, AnActionThatCannotBeUnderstoodOrDoneEndsTheRun) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"FAULT_INJECT_ACTION", "signal:NOPE"}},
        {{"FAULT_INJECT_ACTION", "truncate:x"}, {"FAULT_INJECT_PATH", "data.bin"}},
        {{"FAULT_INJECT_ACTION", "rename"}, {"FAULT_INJECT_PATH", "missing"}, {"FAULT_INJECT_PATH2", "data.bin"}},
        {{"FAULT_INJECT_ACTION", "exchange"}, {"FAULT_INJECT_PATH", "missing"}, {"FAULT_INJECT_PATH2", "data.bin"}},
    };
    for (const auto& settings : cases) {
        SCOPED_TRACE(settings[0].second);
        ScratchDir dir;
        writeTree(dir.path(), {{"data.bin", "abcdefgh"}});
        RunOptions options;
        options.environment = {
            {"LD_PRELOAD", FAULT_INJECTION_PATH}, {"FAULT_INJECT_KIND", "open"}, {"FAULT_INJECT_AT", "1"}};
        options.environment.insert(options.environment.end(), settings.begin(), settings.end());
        const ProgramResult result = runProgram("/bin/cat", {"data.bin"}, dir.path(), options);
        EXPECT_EQ(result.status, 125);
        EXPECT_EQ(result.out, "");
    }
}
