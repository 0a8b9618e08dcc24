// Patches through the library's public calls: every workload a translator
// or a modder makes (texts rewritten across a volume set, one small edit in
// a large packed entry, entries added and removed, a rebuild that stores
// everything, a container another tool wrote) rebuilds the modified copy
// byte for byte from the original; a wrong original is refused with
// nothing written, files patched already are told so, and a damaged or cut
// patch is a clear problem.
#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "restool/patching.h"
#include "support/archive_fixtures.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Keeps what the library tells, and can refuse a progress step, which is how these tests cancel a
// call.
struct RecordedEvents : restool::Events {
    std::vector<std::string> lines;
    int stopAfter = -1;  // progress steps let through before a cancel; -1: never
    // The severity is dropped: a line holds the file and the reason only.
    void message(restool::Severity, std::string_view file, std::string_view reason) override {
        lines.push_back(std::string(file) + ": " + std::string(reason));
    }
    void told(std::string_view line) override { lines.push_back(std::string(line)); }
    bool progress(const restool::ProgressStep& step) override {
        if (step.finished || stopAfter < 0) return true;
        // With stopAfter 1 the first step passes and leaves 0; the second is refused and leaves
        // -1, from which on steps pass again. So one setting refuses one step. Finished steps
        // returned earlier and are not counted.
        return stopAfter-- > 0;
    }
};

// Runs the restool program with dir as its working directory, so the arguments name files relative
// to it. ASSERT_EQ needs a function returning void, and on a failure it leaves this function, not
// the calling test.
void restool(const fs::path& dir, const std::vector<std::string>& arguments) {
    const ProgramResult run = runProgram(RESTOOL_PATH, arguments, dir);
    ASSERT_EQ(run.status, 0) << run.err;
}

// Text of `n` bytes, different for each seed, that packs as text does.
std::string prose(unsigned seed, std::size_t n) {
    static const char* const words[] = {"the ",  "door ",    "opens ",     "slowly ", "and ", "a ",    "voice ",
                                        "says ", "welcome ", "traveller ", "to ",     "our ", "town ", "\n"};
    std::string out;
    // A linear congruential generator on unsigned, where overflow wraps by definition: the same
    // seed and length give the same text in every run, and tests rely on this to make an original
    // text again.
    unsigned state = seed * 2654435761u + 1;
    while (out.size() < n) {
        state = state * 1103515245u + 12345u;
        // Takes the upper bits, as the low bits of such a generator repeat after short periods.
        // The 14 is the number of words above and must change with it.
        out += words[(state >> 16) % 14];
    }
    // The last word may have run past n; this cuts it, so the length is exact.
    out.resize(n);
    return out;
}

std::string textName(unsigned i) {
    std::string name = "T";
    name += std::to_string(i);
    name += ".TXT";
    return name;
}

// Makes the missing parent directories first, so callers can write to work/ONE.RES/ or de/ without
// preparing them.
void writeText(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    writeFile(path, Bytes(content.begin(), content.end()));
}

// The original set: vol.cnf listing ONE.RES and TWO.RES, twelve texts each,
// and beside it TEXT.ARC, all packed by restool.
void makeOriginal(const fs::path& dir) {
    for (const char* file : {"ONE.RES", "TWO.RES"})
        for (unsigned i = 0; i < 12; ++i)
            writeText(dir / "work" / file / textName(i), prose(i + 20 * (file[0] == 'T'), 300 + 40 * i));
    writeText(dir / "work" / "BIG.DAT", prose(99, 200000));
    fs::create_directories(dir / "orig");
    restool(dir, {"create", "-q", "--no-progress", "orig/vol.cnf", "--from-dir", "work"});
    std::vector<std::string> arc = {"create", "-q", "--no-progress", "orig/TEXT.ARC"};
    // The archive takes the texts of ONE.RES, so T3.TXT is the same text in both.
    for (unsigned i = 0; i < 12; ++i) arc.push_back("work/ONE.RES/" + textName(i));
    restool(dir, arc);
    restool(dir, {"create", "-q", "--no-progress", "orig/BIG.RES", "work/BIG.DAT", "work/ONE.RES/T1.TXT"});
}

// One way to get from the original to the modified copy, with what its patch may cost. The change
// function runs after orig/ was copied to mod/, and works on mod/ with relative names.
struct Workload {
    const char* name;
    const char* original;                         // in orig/, and in mod/ once changed
    std::function<void(const fs::path&)> change;  // makes mod/ from a copy of orig/
    // An upper bound in bytes before packing, mostly the sum of the new texts. A patch that
    // carried data the original already has would exceed it.
    std::uint64_t mostContents;                   // new bytes the patch may carry
    bool rebuilt = true;                          // each produced container rebuilt entry by entry
};

// Copies over what is there but removes nothing: files that exist only in the target stay. A
// caller that needs an exact copy has to empty the target first.
void copyTree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Built once, on the first call. The position in the list matters: PatchedSet uses the first
// workload, and the parameter range of PatchRoundTrip counts them.
const std::vector<Workload>& workloads() {
    static const std::vector<Workload> all = {
        {"translation across a set", "vol.cnf",
         [](const fs::path& dir) {
             std::vector<std::string> args = {"replace", "-q", "--no-progress", "mod/vol.cnf"};
             // Replaces T0, T3, T6 and T9. The index is given as the container, so each name is
             // replaced in ONE.RES and in TWO.RES. The texts have 250, 415, 580 and 745 bytes,
             // 1990 together, and twice that is the bound of 3980.
             for (unsigned i = 0; i < 12; i += 3) {
                 writeText(dir / "de" / textName(i), prose(500 + i, 250 + 55 * i));
                 args.push_back(textName(i) + "=de/" + textName(i));
             }
             restool(dir, args);
         },
         3980},
        {"translation of an archive", "TEXT.ARC",
         [](const fs::path& dir) {
             // The two new texts have 777 + 123 = 900 bytes, which is the bound.
             writeText(dir / "de" / "T4.TXT", prose(704, 777));
             writeText(dir / "de" / "T7.TXT", prose(707, 123));
             restool(dir, {"replace", "-q", "--no-progress", "mod/TEXT.ARC", "T4.TXT=de/T4.TXT", "T7.TXT=de/T7.TXT"});
         },
         900},
        {"small edit in a large packed entry", "BIG.RES",
         [](const fs::path& dir) {
             std::string big = prose(99, 200000);
             // Five bytes replace five in the middle, so the entry keeps its unpacked size. The
             // bound of 5 demands that the patch finds the edit in the unpacked text, although the
             // entry is stored packed.
             big.replace(100000, 5, "HELLO");
             writeText(dir / "de" / "BIG.DAT", big);
             restool(dir, {"replace", "-q", "--no-progress", "mod/BIG.RES", "BIG.DAT=de/BIG.DAT"});
         },
         5},
        {"an added and a removed entry", "TEXT.ARC",
         [](const fs::path& dir) {
             // The added text of 999 bytes is all the patch may carry; taking T3.TXT out must cost
             // no contents.
             writeText(dir / "de" / "NEW.TXT", prose(800, 999));
             restool(dir,
                     {"replace", "-q", "--no-progress", "mod/TEXT.ARC", "--add", "de/NEW.TXT", "--remove", "T3.TXT"});
         },
         999},
        {"a rebuild that stores everything", "BIG.RES",
         [](const fs::path& dir) {
             // The old file is removed so that create makes it anew. It gets the same two inputs
             // as in makeOriginal and differs only in storing them, so every content byte can come
             // from the original: the bound is 0.
             fs::remove(dir / "mod" / "BIG.RES");
             restool(dir, {"create", "-q", "--no-progress", "--store", "mod/BIG.RES", "work/BIG.DAT",
                           "work/ONE.RES/T1.TXT"});
         },
         0},
        {"a container another tool wrote", "BIG.RES",
         [](const fs::path& dir) {
             // The worked example's packed block is not the one the packer
             // makes of its bytes: it is carried as it stands.
             std::vector<FixtureEntry> entries = workedExampleEntries();
             // Seed 1 and 300 + 40 * 1 = 340 bytes: exactly the T1.TXT that makeOriginal put into
             // BIG.RES, so the patch can take this entry from the original.
             const std::string t1 = prose(1, 340);
             FixtureEntry entry;
             entry.name = "T1.TXT";
             entry.data = Bytes(t1.begin(), t1.end());
             entries.push_back(entry);
             writeFile(dir / "mod" / "BIG.RES", resourceFile(entries));
         },
         40},
        {"a container another tool wrote, laid out as restool would", "TEXT.ARC",
         [](const fs::path& dir) {
             std::vector<ArchiveFixtureEntry> entries = archiveWorkedExampleEntries();
             writeFile(dir / "mod" / "TEXT.ARC", archiveFile(entries));
         },
         13},
        {"a container with bytes after its last entry", "BIG.RES",
         [](const fs::path& dir) {
             Bytes file = readFile(dir / "mod" / "BIG.RES");
             // Four bytes that belong to no entry. The container cannot be described by its
             // entries alone, hence rebuilt is false, and the bound covers just these bytes.
             file.insert(file.end(), {'T', 'A', 'I', 'L'});
             writeFile(dir / "mod" / "BIG.RES", file);
         },
         4, false},
    };
    return all;
}

// The parameter is an index into workloads().
class PatchRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PatchRoundTrip, ApplyGivesTheModifiedFilesByteForByte) {
    const Workload& workload = workloads()[GetParam()];
    SCOPED_TRACE(workload.name);
    ScratchDir dir("patch-test");
    makeOriginal(dir.path());
    copyTree(dir / "orig", dir / "mod");
    workload.change(dir.path());
    RecordedEvents events;
    const std::string original = (dir / "orig" / workload.original).string();
    const std::string modified = (dir / "mod" / workload.original).string();
    const std::string patch = (dir / "p.rtpatch").string();
    restool::Result<restool::PatchCreated> made = restool::createPatch(original, modified, patch, {}, events);
    ASSERT_TRUE(made) << made.problem().text();
    // Shows that the patch reuses the original; a patch carrying whole files would also pass the
    // comparison of bytes below.
    EXPECT_LE(made->patch.sizes.contents, workload.mostContents);
    for (const restool::PatchFileChanges& file : made->patch.changes) EXPECT_EQ(file.rebuilt, workload.rebuilt);

    // Applied without an output, a patch changes the files in place, so it works on a copy of its
    // own and orig/ can be checked for staying as it was.
    copyTree(dir / "orig", dir / "player");
    const Tree untouched = snapshot(dir / "orig");
    restool::Result<restool::PatchApplied> applied =
        restool::applyPatch(patch, (dir / "player" / workload.original).string(), {}, events);
    ASSERT_TRUE(applied) << applied.problem().text();
    EXPECT_EQ(applied->status, 0);
    EXPECT_FALSE(applied->alreadyApplied);
    // Compares whole directories: containers the patch does not concern must be unchanged, and no
    // temporary file may be left behind.
    EXPECT_EQ(snapshot(dir / "player"), snapshot(dir / "mod"));
    EXPECT_EQ(snapshot(dir / "orig"), untouched);

    // Once more: patched already, nothing written.
    restool::Result<restool::PatchApplied> again =
        restool::applyPatch(patch, (dir / "player" / workload.original).string(), {}, events);
    ASSERT_TRUE(again) << again.problem().text();
    EXPECT_TRUE(again->alreadyApplied);
    EXPECT_EQ(snapshot(dir / "player"), snapshot(dir / "mod"));
}

// The end is exclusive: 0 to 7 for the eight workloads. A new workload runs only once the end is
// raised, and an end beyond the list would index past it.
INSTANTIATE_TEST_SUITE_P(Workloads, PatchRoundTrip, ::testing::Range<std::size_t>(0, 8));

// A set, patched: an original, a modified copy and the patch between them.
struct PatchedSet {
    ScratchDir dir{"patch-test"};
    std::string patch;
    // Player/ is still the original when a test begins; applying the patch there must give mod/. A
    // constructor cannot use the ASSERT macros, which return from the function, so a failure is
    // added instead.
    PatchedSet() {
        makeOriginal(dir.path());
        copyTree(dir / "orig", dir / "mod");
        workloads()[0].change(dir.path());
        copyTree(dir / "orig", dir / "player");
        patch = (dir / "p.rtpatch").string();
        RecordedEvents events;
        restool::Result<restool::PatchCreated> made =
            restool::createPatch((dir / "orig/vol.cnf").string(), (dir / "mod/vol.cnf").string(), patch, {}, events);
        if (!made) ADD_FAILURE() << made.problem().text();
    }
};

TEST(PatchApply, AWrongOriginalIsRefusedWithNothingWritten) {
    PatchedSet set;
    // TWO.RES one byte off at its end, then one byte short.
    Bytes two = readFile(set.dir / "player/TWO.RES");
    // The size stays the same, so only the hash can tell. The index and ONE.RES are still right,
    // which means that all files must be checked before the first is written.
    two.back() ^= 1;
    writeFile(set.dir / "player/TWO.RES", two);
    const Tree before = snapshot(set.dir / "player");
    RecordedEvents events;
    restool::Result<restool::PatchApplied> applied =
        restool::applyPatch(set.patch, (set.dir / "player/vol.cnf").string(), {}, events);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.problem().kind, restool::ProblemKind::Damaged);
    EXPECT_EQ(fs::path(applied.problem().file).filename(), "TWO.RES");
    EXPECT_EQ(applied.problem().message, "is not the file the patch needs: its SHA-256 differs; nothing written");
    EXPECT_EQ(snapshot(set.dir / "player"), before);

    // Takes off the very byte that was changed. Now the size already differs, and the message
    // gives both sizes: two.size() is what is there, one more is what the patch needs.
    two.pop_back();
    writeFile(set.dir / "player/TWO.RES", two);
    applied = restool::applyPatch(set.patch, (set.dir / "player/vol.cnf").string(), {}, events);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.problem().message, "is not the file the patch needs: " + std::to_string(two.size()) +
                                             " bytes, the patch needs " + std::to_string(two.size() + 1) +
                                             " bytes; nothing written");
}

// A patch whose produced file is not the one its identity names (the last
// identity's hash changed): built, checked, and nothing put in place.
TEST(PatchApply, AProducedFileThatFailsItsIdentityIsNotPutInPlace) {
    PatchedSet set;
    Bytes patch = readFile(set.patch);
    const restool::PatchSizes sizes = restool::describePatchBytes(patch)->sizes;
    // The identities follow the header, so this index is the last byte of the last identity, that
    // of the produced TWO.RES. The body is untouched, and the file is built correctly but no
    // longer fits its identity.
    patch[sizes.header + sizes.identities - 1] ^= 1;
    writeFile(set.dir / "bad.rtpatch", patch);
    const Tree before = snapshot(set.dir / "player");
    RecordedEvents events;
    restool::Result<restool::PatchApplied> applied =
        restool::applyPatch((set.dir / "bad.rtpatch").string(), (set.dir / "player/vol.cnf").string(), {}, events);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.problem().kind, restool::ProblemKind::Damaged);
    EXPECT_EQ(fs::path(applied.problem().file).filename(), "TWO.RES");
    EXPECT_EQ(applied.problem().message, "the patch builds it other than its identity says; nothing written");
    EXPECT_EQ(snapshot(set.dir / "player"), before);
}

TEST(PatchApply, AStoppedApplyOfASetLeavesTheOriginals) {
    PatchedSet set;
    const Tree before = snapshot(set.dir / "player");
    // Refuses the first, second and third progress step in turn. All rounds use the same
    // directory, as each must leave it as it was.
    for (int stop : {0, 1, 2}) {
        RecordedEvents events;
        events.stopAfter = stop;
        restool::Result<restool::PatchApplied> applied =
            restool::applyPatch(set.patch, (set.dir / "player/vol.cnf").string(), {}, events);
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.problem().kind, restool::ProblemKind::Cancelled);
        EXPECT_EQ(snapshot(set.dir / "player"), before);
    }
    // The full apply in that directory shows that the stopped ones left nothing that gets in its
    // way.
    RecordedEvents events;
    ASSERT_TRUE(restool::applyPatch(set.patch, (set.dir / "player/vol.cnf").string(), {}, events));
    EXPECT_EQ(snapshot(set.dir / "player"), snapshot(set.dir / "mod"));
}

// An apply killed at each rename of its set's write (the interposer raises
// SIGKILL there): the next apply finds the old set or the new one, never a
// mix, and ends with the modified set, nothing left beside it.
TEST(PatchApply, AnApplyKilledHalfWayIsCompletedOrTakenBackByTheNext) {
    PatchedSet set;
    const fs::path player = set.dir / "player";
    const Tree modified = snapshot(set.dir / "mod");
    const fs::path counts = set.dir / "counts";
    RunOptions counting;
    // A first run with no fault only counts the calls, so the loop below knows how many renames
    // there are to stop at.
    counting.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH}, {"FAULT_INJECT_COUNTS", counts.string()}};
    ASSERT_EQ(runProgram(PATCH_APPLY_PATH, {set.patch, "vol.cnf"}, player, counting).status, 0);
    ASSERT_EQ(snapshot(player), modified);
    const unsigned renames = readCallCounts(counts)["rename"];
    // With fewer than two renames there would be no point between them at which a set could be
    // half in place.
    ASSERT_GE(renames, 2u);
    for (unsigned k = 1; k <= renames; ++k) {
        SCOPED_TRACE(k);
        // Empties the directory before copying, as copyTree would leave behind any extra files of
        // the killed run before.
        fs::remove_all(player);
        copyTree(set.dir / "orig", player);
        RunOptions killed;
        killed.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                              {"FAULT_INJECT_KIND", "rename"},
                              {"FAULT_INJECT_AT", std::to_string(k)},
                              {"FAULT_INJECT_ACTION", "signal:KILL"}};
        // SIGKILL cannot be caught, so the program gets no chance to tidy up. Checking the signal
        // makes sure the run was really stopped at rename k and did not end by itself.
        ASSERT_EQ(runProgram(PATCH_APPLY_PATH, {set.patch, "vol.cnf"}, player, killed).signal, SIGKILL);
        // Runs without the interposer. Status 0 is expected whether the recovery leads to the old
        // set, which is then patched, or to the new one, which is patched already.
        const ProgramResult next = runProgram(PATCH_APPLY_PATH, {set.patch, "vol.cnf"}, player);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(snapshot(player), modified);
    }
}

TEST(PatchApply, ToAnotherPlaceLeavesTheOriginals) {
    PatchedSet set;
    const Tree before = snapshot(set.dir / "player");
    fs::create_directories(set.dir / "out");
    RecordedEvents events;
    restool::PatchApplyOptions options;
    // Only the index is named; the resource files of the set are produced beside it, in out/.
    options.output = (set.dir / "out/vol.cnf").string();
    ASSERT_TRUE(restool::applyPatch(set.patch, (set.dir / "player/vol.cnf").string(), options, events));
    EXPECT_EQ(snapshot(set.dir / "player"), before);
    // Mod/ also holds the two containers outside the set. The patch does not produce them, so they
    // are taken out before comparing.
    Tree produced = snapshot(set.dir / "mod");
    produced.erase("TEXT.ARC");
    produced.erase("BIG.RES");
    EXPECT_EQ(snapshot(set.dir / "out"), produced);
}

TEST(PatchShow, TellsWhatThePatchNeedsProducesAndChanges) {
    PatchedSet set;
    restool::Result<restool::PatchDescription> shown = restool::describePatch(set.patch);
    ASSERT_TRUE(shown) << shown.problem().text();
    EXPECT_TRUE(shown->volumeSet);
    // The index and the two resource files it lists, with the index first.
    ASSERT_EQ(shown->needs.size(), 3u);
    EXPECT_EQ(shown->needs[0].name, "vol.cnf");
    EXPECT_EQ(shown->needs[1].size, fs::file_size(set.dir / "orig/ONE.RES"));
    ASSERT_EQ(shown->changes.size(), 3u);
    // T0, T3, T6 and T9 replaced in each resource file; the index as it was.
    const std::vector<std::string> changed = {"T0.TXT", "T3.TXT", "T6.TXT", "T9.TXT"};
    EXPECT_TRUE(shown->changes[0].unchanged);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(shown->changes[i].changed, changed);
        // Twelve texts less the four replaced.
        EXPECT_EQ(shown->changes[i].kept, 8u);
        EXPECT_TRUE(shown->changes[i].added.empty());
        EXPECT_TRUE(shown->changes[i].removed.empty());
    }
    // The parts must add up: header, identities and packed body make the whole file, while layout
    // and contents make the body once unpacked.
    EXPECT_EQ(shown->sizes.total, fs::file_size(set.patch));
    EXPECT_EQ(shown->sizes.header + shown->sizes.identities + shown->sizes.body, shown->sizes.total);
    EXPECT_EQ(shown->sizes.layout + shown->sizes.contents, shown->sizes.bodyUnpacked);
}

// What create and show refuse, each with its kind, and nothing written.
TEST(PatchCreate, RefusesWhatCannotBePatched) {
    ScratchDir dir("patch-test");
    makeOriginal(dir.path());
    writeText(dir / "notes.txt", "not a container");
    writeText(dir / "exists.rtpatch", "kept");
    const struct {
        const char* original;
        const char* modified;
        const char* patch;
        restool::ProblemKind kind;
        const char* file;
        const char* message;
    } cases[] = {
        {"orig/TEXT.ARC", "missing.arc", "p.rtpatch", restool::ProblemKind::NotFound, "missing.arc", "no such file"},
        {"orig/TEXT.ARC", "notes.txt", "p.rtpatch", restool::ProblemKind::Damaged, "notes.txt", "not a container"},
        {"orig/vol.cnf", "orig/TEXT.ARC", "p.rtpatch", restool::ProblemKind::Invalid, "orig/TEXT.ARC",
         "a volume set and a single container cannot be patched into each other"},
        {"orig/TEXT.ARC", "orig/TEXT.ARC", "exists.rtpatch", restool::ProblemKind::Exists, "exists.rtpatch",
         "exists; nothing written (force replaces it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modified);
        // Covers the whole scratch directory, so neither a new patch file nor a change to
        // exists.rtpatch would go unseen.
        const Tree before = snapshot(dir.path());
        RecordedEvents events;
        // Problems name the file just as the caller passed it, so the same prefix goes in front of
        // the expected names.
        const std::string at = dir.path().string() + "/";
        restool::Result<restool::PatchCreated> made =
            restool::createPatch(at + c.original, at + c.modified, at + c.patch, {}, events);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.problem().kind, c.kind);
        EXPECT_EQ(made.problem().file, at + c.file);
        EXPECT_EQ(made.problem().message, c.message);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    restool::Result<restool::PatchDescription> shown = restool::describePatch((dir / "none.rtpatch").string());
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.problem().kind, restool::ProblemKind::NotFound);
    RecordedEvents events;
    // The original is good here, so the missing patch is the only cause of the problem.
    restool::Result<restool::PatchApplied> applied =
        restool::applyPatch((dir / "none.rtpatch").string(), (dir / "orig/TEXT.ARC").string(), {}, events);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.problem().kind, restool::ProblemKind::NotFound);
}

// A patch cut anywhere, or with a byte changed, is a problem of its own;
// never a crash, never a file written.
TEST(PatchShow, ADamagedOrCutPatchIsAClearProblem) {
    PatchedSet set;
    const Bytes patch = readFile(set.patch);
    // The cuts at 0 and 7 leave less than the first eight bytes, too few to know a patch by; from
    // 20 on it is recognised and reported as truncated, even with only its last byte gone.
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{7}, std::size_t{20}, std::size_t{45}, patch.size() / 2, patch.size() - 1}) {
        SCOPED_TRACE(cut);
        restool::Result<restool::PatchDescription> shown =
            restool::describePatchBytes(std::span(patch.data(), cut), "p.rtpatch");
        ASSERT_FALSE(shown);
        EXPECT_EQ(shown.problem().kind, restool::ProblemKind::Damaged);
        EXPECT_TRUE(shown.problem().message.starts_with(cut < 8 ? "not a patch file" : "truncated patch: "))
            << shown.problem().message;
    }
    Bytes version = patch;
    // The version follows right after those eight bytes.
    version[8] = 9;
    EXPECT_EQ(restool::describePatchBytes(version).problem().message, "patch format version 9 is not supported");
    // Any byte of the body flipped: refused when read, or when applied.
    const Tree before = snapshot(set.dir / "player");
    // The body is the last part of the file, so its start is the file size less the body size.
    const std::size_t body = patch.size() - restool::describePatchBytes(patch)->sizes.body;
    // Tries every 13th byte from the start of the body. Each round damages a fresh copy in one
    // bit, and since no round may write anything, the one snapshot serves them all.
    for (std::size_t at = body; at < patch.size(); at += 13) {
        Bytes damaged = patch;
        damaged[at] ^= 0x20;
        writeFile(set.dir / "bad.rtpatch", damaged);
        RecordedEvents events;
        restool::Result<restool::PatchApplied> applied =
            restool::applyPatch((set.dir / "bad.rtpatch").string(), (set.dir / "player/vol.cnf").string(), {}, events);
        ASSERT_FALSE(applied) << at;
        EXPECT_EQ(snapshot(set.dir / "player"), before);
    }
}

}  // namespace
