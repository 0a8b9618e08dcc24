// restool with single calls made to fail (the fault-injection library in
// tests/fault_injection/): for every command that reads or writes
// containers, over the three formats, every kind of call the clean run
// makes and every one of those calls in turn. Whatever fails:
//   - no run ends on a signal;
//   - a run that ends with status 0 and no message wrote exactly what the
//     clean run wrote, and printed exactly what it printed;
//   - no target name ever holds wrong or partial bytes: each file the run
//     may write holds what it held before or what the clean run put there;
//   - nothing else is left behind (no `.NAME.XXXXXX` temporary), whatever
//     the status;
//   - after a failed run (status not 0) an existing container is byte for
//     byte what it was, and there is a message saying why.
//
// Each case is its own test, so that ctest runs them side by side. The
// decoding threads are fixed (-j 1) so that the calls come in the same order
// in every run. The case with -j 2 is the exception: its file calls all come
// from the main thread, in order, but its workers allocate alongside it, so
// a given k may hit another allocation from one run to the next; each run
// is checked as strictly all the same.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"
#include "support/windows_skip.h"

namespace fs = std::filesystem;

namespace {

// Allocation is the one kind with hundreds of calls, nearly all of them the
// command-line parser setting itself up (some 730 of the 780 of a small
// extract), where every failure takes the same way out. Its calls are swept
// one by one over the last kEveryAllocation of the clean run (the command's
// own work: reading, decoding, building, writing) and every
// kAllocationStride-th before that; memory that stays exhausted (k+) is
// tried at every kPersistentStride-th of the last ones. Every other kind is
// swept at every call.
constexpr unsigned kEveryAllocation = 200;
constexpr unsigned kAllocationStride = 10;
constexpr unsigned kPersistentStride = 4;

// What the run writes: files of their own, or one container that is
// replaced whole or not at all.
enum class Writes { Files, OneContainer };

struct SweepCase {
    const char* name;  // the test's name
    std::vector<std::string> arguments;
    Tree inputs;  // laid out in the scratch directory before each run
    Writes writes = Writes::Files;
    // Every n-th of the last allocations only: for a run whose every late
    // allocation goes through a whole set's write, its flushes included.
    unsigned lateAllocationStride = 1;
};

// One faulted run: which call fails and how.
struct Fault {
    std::string kind;
    std::string at;          // k, or k+
    std::string error = {};  // FAULT_INJECT_ERRNO, when not the kind's own
    bool shortTransfer = false;

    // The fault with k left out: runs of one variant are reported together.
    std::string variant() const {
        std::string text = kind;
        if (!error.empty()) text += " with " + error;
        if (shortTransfer) text += " short";
        if (at.ends_with('+')) text += " from k on";
        return text;
    }
    std::vector<std::pair<std::string, std::string>> environment() const {
        std::vector<std::pair<std::string, std::string>> variables{{"FAULT_INJECT_KIND", kind},
                                                                   {"FAULT_INJECT_AT", at}};
        if (!error.empty()) variables.push_back({"FAULT_INJECT_ERRNO", error});
        if (shortTransfer) variables.push_back({"FAULT_INJECT_SHORT", "1"});
        return variables;
    }
};

void layOut(const fs::path& root, const Tree& inputs) {
    for (const auto& [name, node] : inputs) {
        const fs::path path = root / name;
        fs::create_directories(path.parent_path());
        if (node.kind == TreeNode::Kind::Directory) {
            fs::create_directory(path);
        } else {
            writeFile(path, Bytes(node.content.begin(), node.content.end()));
        }
    }
}

// What the clean run did.
struct Reference {
    ProgramResult result;
    Tree after;  // the scratch directory at its end
    std::map<std::string, unsigned> counts;
};

// Every fault to try, from the clean run's counts.
std::vector<Fault> faultsFor(const std::map<std::string, unsigned>& counts, unsigned lateAllocationStride) {
    std::vector<Fault> faults;
    for (const auto& [kind, count] : counts) {
        for (unsigned k = 1; k <= count; ++k) {
            if (kind == "alloc") {
                const bool late = k + kEveryAllocation > count;
                if (!late && k % kAllocationStride != 1) continue;
                if (late && (count - k) % lateAllocationStride != 0) continue;
                faults.push_back({kind, std::to_string(k)});
                if (late && (count - k) % (kPersistentStride * lateAllocationStride) == 0)
                    faults.push_back({kind, std::to_string(k) + "+"});
                continue;
            }
            faults.push_back({kind, std::to_string(k)});
            // A transfer cut short without an error, as a signal or a
            // nearly full disk may leave it.
            if (kind == "read" || kind == "pread" || kind == "write" || kind == "pwrite")
                faults.push_back({kind, std::to_string(k), {}, true});
        }
    }
    // A file system without hard links refuses every link.
    if (counts.contains("link") && counts.at("link") > 0) {
        faults.push_back({"link", "1+", "EPERM"});
        faults.push_back({"link", "1+", "EOPNOTSUPP"});
    }
    // A disk that stays full.
    if (counts.contains("write") && counts.at("write") > 0) faults.push_back({"write", "1+"});
    return faults;
}

std::string signalName(int signal) {
    const char* name = sigabbrev_np(signal);
    return name != nullptr ? std::string("SIG") + name : std::to_string(signal);
}

std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string commandLine(const SweepCase& c, const Fault& fault) {
    std::string line;
    for (const auto& [name, value] : fault.environment()) line.append(name).append("=").append(value).append(" ");
    line += "LD_PRELOAD=" FAULT_INJECTION_PATH " restool";
    for (const std::string& argument : c.arguments) line.append(" ").append(shellQuoted(argument));
    return line;
}

// A broken promise of one run: `what` names the kind of breakage (the runs
// of one variant that break alike are reported once), `detail` this run's.
struct Breakage {
    std::string what;
    std::string detail;
};

// Checks one faulted run against the inputs and the clean run.
std::vector<Breakage> breakagesOf(const SweepCase& c, const Reference& clean, const ProgramResult& result,
                                  const Tree& after) {
    std::vector<Breakage> broken;
    // A run ended by a signal had no chance to tidy up or to say why; its
    // targets and inputs are checked all the same.
    const bool normalEnd = result.signal == 0;
    if (!normalEnd) broken.push_back({"ended on " + signalName(result.signal), result.err});
    const bool failed = result.status != 0;
    if (normalEnd && failed && result.err.empty())
        broken.push_back({"status " + std::to_string(result.status) + " without a message", result.out});

    for (const auto& [path, node] : after) {
        const auto before = c.inputs.find(path);
        const auto written = clean.after.find(path);
        const bool isTarget =
            written != clean.after.end() && (before == c.inputs.end() || before->second != written->second);
        if (!isTarget) {
            if (before == c.inputs.end()) {
                if (!normalEnd) continue;
                const bool hidden = fs::path(path).filename().string().starts_with(".");
                broken.push_back(
                    {hidden ? "temporary file left" : "file left that the clean run does not write", path});
            } else if (node != before->second) {
                broken.push_back({"input changed", path + " now holds " + testing::PrintToString(node)});
            }
            continue;
        }
        const bool old = before != c.inputs.end() && node == before->second;
        if (node != written->second && !old) {
            broken.push_back({"target holds wrong or partial bytes", path + " holds " + testing::PrintToString(node) +
                                                                         ", the clean run wrote " +
                                                                         testing::PrintToString(written->second)});
        } else if (failed && c.writes == Writes::OneContainer && before != c.inputs.end() && !old) {
            broken.push_back({"existing file replaced by a failed run", path + "; stderr: " + result.err});
        }
    }
    for (const auto& [path, node] : c.inputs) {
        if (!after.contains(path)) broken.push_back({"input removed", path});
    }
    if (result.status == 0 && result.err.empty()) {
        if (result.out != clean.result.out)
            broken.push_back(
                {"status 0 and no message, but standard output differs", testing::PrintToString(result.out)});
        for (const auto& [path, node] : clean.after) {
            const auto found = after.find(path);
            if (found == after.end()) {
                broken.push_back({"status 0 and no message, but an output is missing", path});
            } else if (found->second != node) {
                broken.push_back({"status 0 and no message, but an output is not what the clean run wrote",
                                  path + " holds " + testing::PrintToString(found->second)});
            }
        }
    }
    return broken;
}

// The k of every run that broke alike, and the first such run in full.
struct Finding {
    std::vector<std::string> ks;
    std::string firstDetail;
    std::string firstCommand;
};

// Shown by GoogleTest in place of the case's bytes.
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

class RestoolFaultSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(RestoolFaultSweep, NoFailedCallCostsData) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer())
        GTEST_SKIP() << "the fault-injection library is preloaded, which AddressSanitizer's runtime does not allow";
    const SweepCase& c = GetParam();

    Reference clean;
    {
        ScratchDir counting;
        ScratchDir dir;
        layOut(dir.path(), c.inputs);
        RunOptions options;
        options.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                               {"FAULT_INJECT_COUNTS", (counting / "counts").string()}};
        clean.result = runProgram(RESTOOL_PATH, c.arguments, dir.path(), options);
        ASSERT_EQ(clean.result.status, 0) << clean.result.err;
        ASSERT_EQ(clean.result.err, "");
        clean.after = snapshot(dir.path());
        clean.counts = readCallCounts(counting / "counts");
        ASSERT_GT(clean.counts.at("alloc"), kEveryAllocation);
    }

    std::map<std::pair<std::string, std::string>, Finding> findings;  // by variant and what broke
    std::map<std::string, unsigned> runsOfVariant;
    unsigned runs = 0;
    for (const Fault& fault : faultsFor(clean.counts, c.lateAllocationStride)) {
        ++runsOfVariant[fault.variant()];
        ScratchDir dir;
        layOut(dir.path(), c.inputs);
        RunOptions options;
        options.environment = fault.environment();
        options.environment.push_back({"LD_PRELOAD", FAULT_INJECTION_PATH});
        const ProgramResult result = runProgram(RESTOOL_PATH, c.arguments, dir.path(), options);
        ++runs;
        for (const Breakage& breakage : breakagesOf(c, clean, result, snapshot(dir.path()))) {
            Finding& finding = findings[{fault.variant(), breakage.what}];
            if (finding.ks.empty()) {
                finding.firstDetail = breakage.detail;
                finding.firstCommand = commandLine(c, fault);
            }
            if (finding.ks.empty() || finding.ks.back() != fault.at) finding.ks.push_back(fault.at);
        }
    }
    for (const auto& [key, finding] : findings) {
        std::string ks;
        for (std::size_t i = 0; i < finding.ks.size() && i < 20; ++i) ks += (i == 0 ? "" : ", ") + finding.ks[i];
        if (finding.ks.size() > 20) ks += ", ..., " + finding.ks.back();
        ks += " (" + std::to_string(finding.ks.size()) + " of the " + std::to_string(runsOfVariant[key.first]) +
              " runs of this kind)";
        ADD_FAILURE() << c.name << ": " << key.first << " call k = " << ks << ": " << key.second
                      << "\n  first: " << finding.firstDetail << "\n  again: cd <the inputs> && "
                      << finding.firstCommand;
    }
    RecordProperty("runs", static_cast<int>(runs));
}

// Fixtures: small containers of every format, with a packed and a stored
// entry each, and files to put in.
std::string repetitiveText() {
    std::string text;
    for (int i = 0; i < 8; ++i) text += "the packer finds this line again and again; ";
    return text;
}

Tree resourceInputs(const std::string& name) {
    auto entries = workedExampleEntries();
    entries.push_back({"EMPTY.TXT", {}, std::nullopt, std::nullopt, std::nullopt});
    return {{name, text(resourceFile(entries))}};
}

Tree archiveInputs(const std::string& name) { return {{name, text(archiveFile(archiveWorkedExampleEntries()))}}; }

Tree volumeInputs() {
    Tree files;
    for (const auto& entry : fs::directory_iterator(SAMPLES_DIR "/volume"))
        files.insert_or_assign(entry.path().filename().string(), text(readFile(entry.path())));
    return files;
}

Tree with(Tree tree, const Tree& more) {
    for (const auto& [name, node] : more) tree.insert_or_assign(name, node);
    return tree;
}

const Tree kLooseFiles = {{"NEW.TXT", TreeNode(repetitiveText())}, {"SHORT.BIN", "\x01\x02\x03"}, {"EMPTY", ""}};

// vol.cnf lists ONE.RES; the folders make it ONE.RES and TWO.RES: two
// files replaced (ONE.RES, vol.cnf) and one new (TWO.RES).
Tree createdSet() {
    return {{"vol.cnf", TreeNode(std::string("\0\1\0\10ONE.RES\0", 12))},
            {"ONE.RES", TreeNode(text(resourceFile(workedExampleEntries())))},
            {"set/ONE.RES/A.TXT", TreeNode(repetitiveText())},
            {"set/TWO.RES/B.TXT", "b"}};
}

// Both listed files hold S.TXT: a replace of it rewrites both, not the
// index.
Tree setOfTwoFiles() {
    return {{"vol.cnf", TreeNode(std::string("\0\2\0\10ONE.RES\0TWO.RES\0", 20))},
            {"ONE.RES", TreeNode(text(resourceFile({{"S.TXT", bytesOf("one"), {}, {}, {}}})))},
            {"TWO.RES", TreeNode(text(resourceFile({{"S.TXT", bytesOf("two"), {}, {}, {}}})))},
            {"NEW.TXT", TreeNode(repetitiveText())}};
}

std::vector<SweepCase> sweepCases() {
    const Tree staleOutputs = {{"out/ABC.BIN", "stale"}, {"out/XYZ.TXT", "stale"}, {"out/EMPTY.TXT", "stale"}};
    const Tree resource = resourceInputs("c.res");
    const Tree archive = archiveInputs("c.arc");
    const Tree volume = volumeInputs();
    const Writes one = Writes::OneContainer;
    const Tree setOver = createdSet();
    return {
        {"ExtractResourceFile", {"extract", "-j", "1", "-d", "out", "c.res"}, resource},
        {"ExtractArchive", {"extract", "-j", "1", "-d", "out", "c.arc"}, archive},
        {"ExtractVolumeIndex", {"extract", "-j", "1", "-d", "out", "vol.cnf"}, volume},
        {"ExtractTwoThreads", {"extract", "-j", "2", "-d", "out", "c.res"}, resource},
        {"ExtractForceOverExisting", {"extract", "-j", "1", "-f", "-d", "out", "c.res"}, with(resource, staleOutputs)},
        {"ExtractToStandardOutput", {"extract", "-j", "1", "--stdout", "c.arc"}, archive},
        {"TestResourceFile", {"test", "-j", "1", "c.res"}, resource},
        {"TestArchive", {"test", "-j", "1", "c.arc"}, archive},
        {"TestVolumeIndex", {"test", "-j", "1", "vol.cnf"}, volume},
        {"CreateResourceFile", {"create", "-q", "new.res", "NEW.TXT", "SHORT.BIN", "EMPTY"}, kLooseFiles, one},
        {"CreateArchive", {"create", "-q", "new.arc", "NEW.TXT", "SHORT.BIN", "EMPTY"}, kLooseFiles, one},
        {"CreateVolumeIndex", {"create", "-q", "vol.cnf", "ONE.RES", "TWO.RES"}, {}, one},
        {"CreateForceOverExisting",
         {"create", "-q", "-f", "c.res", "NEW.TXT", "SHORT.BIN"},
         with(resource, kLooseFiles),
         one},
        {"ReplaceResourceFileInPlace", {"replace", "-q", "c.res", "XYZ.TXT=NEW.TXT"}, with(resource, kLooseFiles), one},
        {"ReplaceArchiveInPlace", {"replace", "-q", "c.arc", "A.TXT=NEW.TXT"}, with(archive, kLooseFiles), one},
        {"ReplaceVolumeIndexInPlace", {"replace", "-q", "vol.cnf", "--remove", "TWO.RES"}, volume, one},
        {"ReplaceResourceFileToOutput",
         {"replace", "-q", "c.res", "-o", "new.res", "--add", "NEW.TXT"},
         with(resource, kLooseFiles),
         one},
        {"ReplaceArchiveToOutput", {"replace", "-q", "c.arc", "-o", "new.arc", "--remove", "A.TXT"}, archive, one},
        // The index lists a file added only when it is a resource file.
        {"ReplaceVolumeIndexToOutput",
         {"replace", "-q", "vol.cnf", "-o", "new/vol.cnf", "--add", "NEW.RES"},
         with(volume, {{"new", TreeNode::directory()}, {"NEW.RES", text(resourceFile(workedExampleEntries()))}}),
         one},
        // A set of several files, all written or none (its replace through
        // the index is swept with stops below).
        {"CreateVolumeSetOverAnother", {"create", "-q", "--force", "vol.cnf", "--from-dir", "set"}, setOver, one, 4},
    };
}

INSTANTIATE_TEST_SUITE_P(Commands, RestoolFaultSweep, testing::ValuesIn(sweepCases()),
                         [](const testing::TestParamInfo<SweepCase>& test) { return std::string(test.param.name); });

// --- A volume set stopped at every step of its write ------------------------
//
// The write of a set, stopped at every call it makes to write, flush, link,
// rename or unlink a file (the calls of its write phase, each in turn) by a
// signal raised just before the call: SIGKILL, which nothing can handle,
// and the interruptions restool handles (SIGTERM, SIGINT, SIGXFSZ). Then a
// later command (`list` of the index) runs. Whatever the step:
//   - after the later command, every file of the set is as it was before
//     or as the clean run wrote it, all of them alike, and neither the
//     journal nor a kept old file is left;
//   - the later command says it finished or took back a write exactly when
//     a journal was left, and nothing else;
//   - an interruption restool handles leaves the set whole already, with
//     nothing else beside it (no temporary, no journal, no kept old file),
//     and ends the run as the signal would.
// After SIGKILL only temporaries of the `.NAME.XXXXXX` pattern may stay
// (the handlers that remove them never ran).

struct SetWriteCase {
    const char* name;
    std::vector<std::string> arguments;
    Tree inputs;
    std::vector<std::string> set;  // the files of the set: all old or all new
};

struct SetWriteSweep {
    SetWriteCase write;
    const char* signal;  // as FAULT_INJECT_ACTION names it
};

void PrintTo(const SetWriteSweep& c, std::ostream* out) { *out << c.write.name << " " << c.signal; }

class RestoolSetWriteSweep : public testing::TestWithParam<SetWriteSweep> {};

constexpr const char* kWritePhaseKinds[] = {"write", "fsync", "link", "rename", "unlink"};

bool isTemporaryName(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    if (!name.starts_with(".") || dot == std::string::npos || name.size() - dot != 7) return false;
    for (std::size_t i = dot + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

TEST_P(RestoolSetWriteSweep, TheSetIsOldOrNewAfterAStopAtEveryStep) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer())
        GTEST_SKIP() << "the fault-injection library is preloaded, which AddressSanitizer's runtime does not allow";
    const SetWriteCase& c = GetParam().write;
    const std::string signal = GetParam().signal;
    const bool killed = signal == "KILL";

    Tree cleanAfter;
    std::map<std::string, unsigned> counts;
    {
        ScratchDir counting;
        ScratchDir dir;
        layOut(dir.path(), c.inputs);
        RunOptions options;
        options.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                               {"FAULT_INJECT_COUNTS", (counting / "counts").string()}};
        const ProgramResult clean = runProgram(RESTOOL_PATH, c.arguments, dir.path(), options);
        ASSERT_EQ(clean.status, 0) << clean.err;
        cleanAfter = snapshot(dir.path());
        counts = readCallCounts(counting / "counts");
        for (const std::string& file : c.set) {
            ASSERT_TRUE(cleanAfter.contains(file)) << file;
            ASSERT_TRUE(!c.inputs.contains(file) || c.inputs.at(file) != cleanAfter.at(file)) << file;
        }
    }
    const auto stateOf = [&](const Tree& tree) {
        unsigned oldFiles = 0;
        unsigned newFiles = 0;
        for (const std::string& file : c.set) {
            const auto found = tree.find(file);
            const auto before = c.inputs.find(file);
            if (found == tree.end() ? before == c.inputs.end()
                                    : before != c.inputs.end() && found->second == before->second)
                ++oldFiles;
            else if (found != tree.end() && found->second == cleanAfter.at(file))
                ++newFiles;
        }
        if (oldFiles == c.set.size()) return std::string("old");
        if (newFiles == c.set.size()) return std::string("new");
        return "mixed (" + std::to_string(oldFiles) + " old, " + std::to_string(newFiles) + " new)";
    };
    // Files beside the set that neither the inputs nor the clean run hold.
    const auto leftOver = [&](const Tree& tree, bool temporariesToo) {
        std::vector<std::string> left;
        for (const auto& [path, node] : tree)
            if (!c.inputs.contains(path) && !cleanAfter.contains(path) && (temporariesToo || !isTemporaryName(path)))
                left.push_back(path);
        return left;
    };

    unsigned runs = 0;
    unsigned recovered = 0;
    for (const char* kind : kWritePhaseKinds) {
        const unsigned count = counts.contains(kind) ? counts.at(kind) : 0;
        for (unsigned k = 1; k <= count; ++k) {
            SCOPED_TRACE(std::string(kind) + " call " + std::to_string(k) + ", signal " + signal);
            ScratchDir dir;
            layOut(dir.path(), c.inputs);
            RunOptions options;
            options.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                                   {"FAULT_INJECT_KIND", kind},
                                   {"FAULT_INJECT_AT", std::to_string(k)},
                                   {"FAULT_INJECT_ACTION", "signal:" + signal}};
            const ProgramResult stopped = runProgram(RESTOOL_PATH, c.arguments, dir.path(), options);
            ++runs;
            EXPECT_NE(stopped.signal, 0) << "the run went on past the signal: " << stopped.err;
            const Tree afterStop = snapshot(dir.path());
            bool journalLeft = false;
            for (const auto& [path, node] : afterStop) journalLeft = journalLeft || path.ends_with(".restool-journal");
            if (!killed) {
                const std::string state = stateOf(afterStop);
                EXPECT_TRUE(state == "old" || state == "new") << "after the stop: " << state;
                EXPECT_EQ(leftOver(afterStop, true), std::vector<std::string>{});
            }
            const ProgramResult later = runProgram(RESTOOL_PATH, {"list", "vol.cnf"}, dir.path());
            EXPECT_EQ(later.status, 0) << later.err;
            const Tree afterLater = snapshot(dir.path());
            const std::string state = stateOf(afterLater);
            EXPECT_TRUE(state == "old" || state == "new") << state;
            EXPECT_EQ(leftOver(afterLater, false), std::vector<std::string>{});
            if (journalLeft) {
                ++recovered;
                const std::string said = "restool: vol.cnf: an unfinished write of this set was " +
                                         std::string(state == "new" ? "completed: the new files are in place"
                                                                    : "taken back: the old files are in place") +
                                         "\n";
                EXPECT_EQ(later.err, said);
            } else {
                EXPECT_EQ(later.err, "");
            }
        }
    }
    EXPECT_GT(runs, 20u);
    // A kill between the journal and its removal is met at many steps.
    if (killed) {
        EXPECT_GT(recovered, 5u);
    }
    RecordProperty("runs", static_cast<int>(runs));
}

std::vector<SetWriteSweep> setWriteSweeps() {
    const SetWriteCase writes[] = {
        {"CreateOverASet",
         {"create", "-q", "--force", "vol.cnf", "--from-dir", "set"},
         createdSet(),
         {"vol.cnf", "ONE.RES", "TWO.RES"}},
        {"ReplaceThroughTheIndex",
         {"replace", "-q", "vol.cnf", "S.TXT=NEW.TXT"},
         setOfTwoFiles(),
         {"ONE.RES", "TWO.RES"}},
    };
    std::vector<SetWriteSweep> sweeps;
    for (const SetWriteCase& write : writes)
        for (const char* signal : {"KILL", "TERM", "INT", "XFSZ"}) sweeps.push_back({write, signal});
    return sweeps;
}

INSTANTIATE_TEST_SUITE_P(Stops, RestoolSetWriteSweep, testing::ValuesIn(setWriteSweeps()),
                         [](const testing::TestParamInfo<SetWriteSweep>& test) {
                             return std::string(test.param.write.name) + "_" + test.param.signal;
                         });

}  // namespace
