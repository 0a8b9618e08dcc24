// Volume sets by folder and edits in place, end to end: extract a set into
// one folder per listed file (or --flat into one, refused when two files
// hold one name), put it back with replace --from-dir in either layout, add
// to a set, and the safety of a replace in place (read-only containers,
// backups, runs that change nothing, the untouched bytes of a table). Each
// case compares what restool prints, its status and every file and folder
// in the directory afterwards, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "container_writer.h"
#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

// A resource file of entries stored plain, as the writers lay out data too
// short to pack: the table, then each entry's bytes in order.
std::string res(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The size that results is 4 bytes of header, 30 for each entry's record, then the data, which
    // is where the byte counts in the expected messages come from. One entry holding "edited"
    // gives 4 + 30 + 6 = 40.
    std::vector<FixtureEntry> fixture;
    for (const auto& [name, data] : entries) fixture.push_back(plainEntry(name, bytesOf(data)));
    return text(resourceFile(fixture));
}

// A plain volume index listing `names`, `entrySize` bytes an entry (the
// bytes after a name zero).
std::string vol(const std::vector<std::string>& names, std::uint16_t entrySize = 8) {
    Bytes index;
    // The count and the entry size are written big-endian ahead of the entries, so the index is 4
    // + names × entrySize bytes long: three names at 8 bytes each make the 28 that a case below
    // expects.
    appendU16BE(index, static_cast<std::uint16_t>(names.size()));
    appendU16BE(index, entrySize);
    for (const std::string& name : names) {
        Bytes entry(name.begin(), name.end());
        // Pads a short name with zeros, but would also cut a long one without a word. With the
        // default of 8 a name may have seven characters if a NUL is to follow it, as "ONE.RES"
        // does.
        entry.resize(entrySize, 0);
        index.insert(index.end(), entry.begin(), entry.end());
    }
    return text(index);
}

// One run of restool and all it may leave behind. The tests fill these by position, so a change in
// the order of the fields changes every case table.
struct Case {
    // Shown through SCOPED_TRACE when a comparison fails; it is what tells the cases of one table
    // apart.
    const char* what;
    Files files;
    // Paths are given relative to the scratch directory, which keeps its varying name out of the
    // expected messages.
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
    Files after;  // every file once the run is done (their folders are added)
    // Runs once the files are laid out and before restool starts, for a state that contents alone
    // can't express, such as a file mode. Left empty by default, and then skipped.
    std::function<void(const fs::path&)> prepare = {};
};

// Gives each case a scratch directory of its own, so the order of the cases does not matter and
// what one leaves behind can't reach the next.
void expectCase(const Case& c) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // A path such as work/ONE.RES/X.TXT needs its folders before the file is written. For a name
    // at the top the parent is the scratch directory itself, which exists already, and the call
    // does nothing.
    for (const auto& [path, content] : c.files) fs::create_directories((dir / path).parent_path());
    writeTree(dir.path(), c.files);
    if (c.prepare) c.prepare(dir.path());
    const ProgramResult result = runRestool(dir.path(), c.arguments);
    // EXPECT rather than ASSERT throughout: a wrong message doesn't hide a wrong status or a file
    // changed by mistake, as all four comparisons still run.
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    // The comparison covers the whole directory, so a stray temporary file, a backup not asked for
    // or an empty output folder fails the case too.
    EXPECT_EQ(snapshot(dir.path()), withFolders(c.after));
}

// The set of the reproduction: both listed files hold X.TXT, with bytes of
// their own.
const Files kShared = {{"vol.cnf", vol({"ONE.RES", "TWO.RES"})},
                       {"ONE.RES", res({{"X.TXT", "from-one"}})},
                       {"TWO.RES", res({{"X.TXT", "from-two"}})}};
// A set whose files hold no name in common.
const Files kApart = {
    {"vol.cnf", vol({"ONE.RES", "TWO.RES"})}, {"ONE.RES", res({{"A.TXT", "a"}})}, {"TWO.RES", res({{"B.TXT", "b"}})}};

// Runs extract with and without --flat over a set whose names collide and one whose names don't. A
// refused case expects the directory it began with, which also shows that the output folder was
// not made before the check.
TEST(RestoolVolumeSetFolders, ExtractOneFolderPerListedFile) {
    // Replaces only TWO.RES of the shared set, giving its entry a lower-case name. The refusal
    // then quotes 'x.txt', the spelling in the second file, though ONE.RES holds X.TXT.
    const Files caseApart = with(kShared, {{"TWO.RES", res({{"x.txt", "from-two"}})}});
    const Case cases[] = {
        {"each listed file's entries in a folder of its name; one name in both is no collision",
         kShared,
         {"extract", "-d", "work", "vol.cnf"},
         "work/ONE.RES/X.TXT: 8 bytes\nwork/TWO.RES/X.TXT: 8 bytes\n",
         "",
         0,
         with(kShared, {{"work/ONE.RES/X.TXT", "from-one"}, {"work/TWO.RES/X.TXT", "from-two"}})},
        {"--flat: one folder",
         kApart,
         {"extract", "--flat", "-d", "work", "vol.cnf"},
         "work/A.TXT: 1 bytes\nwork/B.TXT: 1 bytes\n",
         "",
         0,
         with(kApart, {{"work/A.TXT", "a"}, {"work/B.TXT", "b"}})},
        {"--flat refuses a name two listed files hold, before writing anything",
         kShared,
         {"extract", "--flat", "-d", "work", "vol.cnf"},
         "",
         "restool: vol.cnf: 'X.TXT' is in both ./ONE.RES and ./TWO.RES; --flat puts them in one folder (without it "
         "each listed file has a folder of its own); nothing written\n",
         2,
         kShared},
        {"--flat: the same name in another letter case is the same name",
         caseApart,
         {"extract", "--flat", "-d", "work", "vol.cnf"},
         "",
         "restool: vol.cnf: 'x.txt' is in both ./ONE.RES and ./TWO.RES; --flat puts them in one folder (without it "
         "each listed file has a folder of its own); nothing written\n",
         2,
         caseApart},
        {"--flat: names the selection leaves out do not meet",
         kShared,
         {"extract", "--flat", "-d", "work", "vol.cnf", "--exclude", "X.TXT"},
         "",
         "",
         0,
         kShared},
        {"the index's own folder: a listed file's folder would be the file itself",
         kApart,
         {"extract", "vol.cnf"},
         "",
         "restool: vol.cnf: the folder for the entries of 'ONE.RES' would be ./ONE.RES, the resource file itself; "
         "give -d DIR (or --flat)\n",
         2,
         kApart},
    };
    for (const Case& c : cases) expectCase(c);
}

// Covers both layouts --from-dir takes: a folder for each listed file, where the folder settles
// which X.TXT is meant, and a flat folder, where a name has to belong to one listed file alone. A
// folder that matches nothing is reported but leaves the status 0, while an ambiguous name stops
// the run with 2.
TEST(RestoolVolumeSetFolders, ReplaceFromEitherLayout) {
    // What extracting kShared into work gives, written out by hand so that these cases don't
    // depend on extract working.
    const Files extracted = with(kShared, {{"work/ONE.RES/X.TXT", "from-one"}, {"work/TWO.RES/X.TXT", "from-two"}});
    // Messages name an entry as the container spells it, so work/two.res/x.txt is reported as
    // 'X.TXT' in ./TWO.RES. Sizes follow from the table: 4 + 30 + 3 = 37 for "bee". With --json
    // the list of written files goes to standard output, the note on the unused folder stays on
    // standard error, and only the file that changed gets a backup.
    const Case cases[] = {
        {"an edit-free round trip writes nothing",
         extracted,
         {"replace", "vol.cnf", "--from-dir", "work"},
         "",
         "restool: vol.cnf: no entry changed; nothing written\n",
         0,
         extracted},
        {"a file edited in a listed file's folder changes that file only",
         with(extracted, {{"work/TWO.RES/X.TXT", "edited"}}),
         {"replace", "vol.cnf", "--from-dir", "work"},
         "",
         "restool: wrote ./TWO.RES: 1 entry, 1 replaced, 40 bytes\nrestool: ./TWO.RES: replaced 'X.TXT'\n",
         0,
         with(extracted, {{"work/TWO.RES/X.TXT", "edited"}, {"TWO.RES", res({{"X.TXT", "edited"}})}})},
        {"a folder found in any letter case; one that no listed file has is not used",
         with(kShared, {{"work/two.res/x.txt", "edited"}, {"work/THREE.RES/X.TXT", "three"}}),
         {"replace", "vol.cnf", "--from-dir", "work"},
         "",
         "restool: work/THREE.RES: matches no resource file the index lists, not used\n"
         "restool: wrote ./TWO.RES: 1 entry, 1 replaced, 40 bytes\nrestool: ./TWO.RES: replaced 'X.TXT'\n",
         0,
         with(kShared, {{"work/two.res/x.txt", "edited"},
                        {"work/THREE.RES/X.TXT", "three"},
                        {"TWO.RES", res({{"X.TXT", "edited"}})}})},
        {"--json names the folder not used, the entry replaced and the backup",
         with(kShared, {{"work/two.res/x.txt", "edited"}, {"work/THREE.RES/X.TXT", "three"}}),
         {"replace", "--json", "--backup", "vol.cnf", "--from-dir", "work"},
         "{\n  \"status\": 0,\n  \"unmatched\": [\n    {\n      \"file\": \"work/THREE.RES\"\n    }\n  ],\n"
         "  \"written\": [\n    {\n      \"added\": [],\n      \"backup\": {\n        \"file\": \"./TWO.RES~\"\n"
         "      },\n      \"bytes\": 40,\n      \"entries\": 1,\n      \"file\": \"./TWO.RES\",\n"
         "      \"format\": \"res\",\n      \"removed\": [],\n      \"replaced\": [\n        {\n"
         "          \"name\": \"X.TXT\"\n        }\n      ]\n    }\n  ]\n}\n",
         "restool: work/THREE.RES: matches no resource file the index lists, not used\n",
         0,
         with(kShared, {{"work/two.res/x.txt", "edited"},
                        {"work/THREE.RES/X.TXT", "three"},
                        {"TWO.RES", res({{"X.TXT", "edited"}})},
                        {"TWO.RES~", kShared.at("TWO.RES")}})},
        {"a flat folder: a name both listed files hold is refused",
         with(kShared, {{"flat/X.TXT", "new"}}),
         {"replace", "vol.cnf", "--from-dir", "flat"},
         "",
         "restool: flat/X.TXT: an entry of this name is in ./ONE.RES and ./TWO.RES; put the file in flat/ONE.RES/ "
         "or flat/TWO.RES/ to say which; nothing written\n",
         2,
         with(kShared, {{"flat/X.TXT", "new"}})},
        {"a flat folder: a name one listed file holds goes to that file",
         with(kApart, {{"flat/b.txt", "bee"}}),
         {"replace", "vol.cnf", "--from-dir", "flat"},
         "",
         "restool: wrote ./TWO.RES: 1 entry, 1 replaced, 37 bytes\nrestool: ./TWO.RES: replaced 'B.TXT'\n",
         0,
         with(kApart, {{"flat/b.txt", "bee"}, {"TWO.RES", res({{"B.TXT", "bee"}})}})},
    };
    for (const Case& c : cases) expectCase(c);
}

// Extract, then put the folder back unedited: two listed files holding
// one name each keep their own bytes, and nothing is written.
TEST(RestoolVolumeSetFolders, AnEditFreeRoundTripChangesNothing) {
    ScratchDir dir;
    writeTree(dir.path(), kShared);
    // Each status is echoed because the shell itself would return only that of the last command.
    // The -q keeps extract's listing out of the output, leaving the two echoed lines to compare.
    const ProgramResult result = shell(dir.path(),
                                       "\"$RESTOOL\" extract -q -d work vol.cnf; echo \"extract $?\"; "
                                       "\"$RESTOOL\" replace vol.cnf --from-dir work; echo \"replace $?\"");
    EXPECT_EQ(result.out, "extract 0\nreplace 0\n");
    EXPECT_EQ(result.err, "restool: vol.cnf: no entry changed; nothing written\n");
    EXPECT_EQ(snapshot(dir.path()),
              withFolders(with(kShared, {{"work/ONE.RES/X.TXT", "from-one"}, {"work/TWO.RES/X.TXT", "from-two"}})));
}

TEST(RestoolVolumeSetFolders, AddingToASet) {
    // Both additions lie beside the set without being listed: CREDITS.TXT is no resource file and
    // has to go inside a listed one, while NEW.RES is one and can be listed by the index.
    const Files set = with(kApart, {{"CREDITS.TXT", "credits"}, {"NEW.RES", res({{"C.TXT", "c"}})}});
    // Here the index lists ONE.RES alone although TWO.RES is still in the directory. The choice of
    // where an added file goes must therefore rest on what is listed, not on what lies there.
    const Files single = with(set, {{"vol.cnf", vol({"ONE.RES"})}});
    // An added entry comes last, so the expected files list it after the old ones: 4 + 2 × 30 + 1
    // + 7 = 72 bytes for "a" and "credits". Removing a name from the index takes off its listings
    // only; ONE.RES itself stays on the disk, and the index shrinks to 4 + 8 = 12 bytes.
    const Case cases[] = {
        {"a file that is not a resource file, with two listed files: --into is named",
         set,
         {"replace", "vol.cnf", "--add", "CREDITS.TXT"},
         "",
         "restool: CREDITS.TXT: not a resource file, so the volume index cannot list it; --into RESFILE names the "
         "listed file to add it to\n",
         2,
         set},
        {"--into names the listed file it goes to",
         set,
         {"replace", "vol.cnf", "--add", "CREDITS.TXT", "--into", "TWO.RES"},
         "",
         "restool: wrote ./TWO.RES: 2 entries, 1 added, 72 bytes\nrestool: ./TWO.RES: added 'CREDITS.TXT'\n",
         0,
         with(set, {{"TWO.RES", res({{"B.TXT", "b"}, {"CREDITS.TXT", "credits"}})}})},
        {"the set's only listed file takes it",
         single,
         {"replace", "vol.cnf", "--add", "CREDITS.TXT"},
         "",
         "restool: wrote ./ONE.RES: 2 entries, 1 added, 72 bytes\nrestool: ./ONE.RES: added 'CREDITS.TXT'\n",
         0,
         with(single, {{"ONE.RES", res({{"A.TXT", "a"}, {"CREDITS.TXT", "credits"}})}})},
        {"a resource file is listed by the index",
         set,
         {"replace", "vol.cnf", "--add", "NEW.RES"},
         "",
         "restool: wrote vol.cnf: 3 entries, 1 added, 28 bytes\nrestool: vol.cnf: added 'NEW.RES'\n",
         0,
         with(set, {{"vol.cnf", vol({"ONE.RES", "TWO.RES", "NEW.RES"})}})},
        {"removing a name the index lists twice in any letter case takes off every listing",
         with(set, {{"vol.cnf", vol({"ONE.RES", "TWO.RES", "one.res"})}}),
         {"replace", "vol.cnf", "--remove", "ONE.RES"},
         "",
         "restool: wrote vol.cnf: 1 entry, 2 removed, 12 bytes\nrestool: vol.cnf: removed 'ONE.RES'\n"
         "restool: vol.cnf: removed 'one.res'\n",
         0,
         with(set, {{"vol.cnf", vol({"TWO.RES"})}})},
    };
    for (const Case& c : cases) expectCase(c);
}

// The bytes of `file` with `replacement` put at `at`.
std::string patched(std::string file, std::size_t at, const std::string& replacement) {
    // Overwrites as many bytes as it puts in, so the length and all later offsets stay as they
    // were and patches can be nested in any order. This holds while the patch ends within the
    // file; past the end it would grow.
    return file.replace(at, replacement.size(), replacement);
}

// Has the signature of Case::prepare and sets mode 0444, the mode the refusal message quotes. The
// permissions given replace the old ones, which is what takes the owner's write bit away.
void makeReadOnly(const fs::path& dir) {
    fs::permissions(dir / "in.res", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Each case edits or creates a container directly, with no index between. Between them they fix
// when a replace may write, what it keeps of the old content and what counts as a change.
TEST(RestoolEditInPlace, SaferReplace) {
    const std::string in = res({{"A.TXT", "a"}, {"X.TXT", "x"}});
    const std::string edited = res({{"A.TXT", "a"}, {"X.TXT", "new"}});
    // SAME holds the very byte X.TXT has, so replacing with it must count as no change. NEW serves
    // both as new data for X.TXT and as an entry to add under its own name.
    const Files files = {{"in.res", in}, {"NEW", "new"}, {"SAME", "x"}};
    // Ends without a newline because the backup cases go on with ", the old one kept as ...". The
    // size is 4 + 2 × 30 + 1 + 3 = 68.
    const std::string wrote = "restool: wrote in.res: 2 entries, 1 replaced, 68 bytes";
    // A backup is made only when something is written: --backup with unchanged bytes leaves no
    // in.res~, and an older in.res~ is overwritten by the content just replaced. --suffix alone is
    // enough to ask for one. In the mixed case X.TXT=SAME is not counted, leaving 1 added and 4 +
    // 3 × 30 + 1 + 1 + 3 = 99 bytes.
    const Case cases[] = {
        {"a read-only container is refused, its mode named",
         files,
         {"replace", "in.res", "X.TXT=NEW"},
         "",
         "restool: in.res: read-only (mode 0444); --force replaces it; nothing written\n",
         2,
         files,
         makeReadOnly},
        {"--force replaces a read-only container",
         files,
         {"replace", "--force", "in.res", "X.TXT=NEW"},
         "",
         wrote + "\nrestool: in.res: replaced 'X.TXT'\n",
         0,
         with(files, {{"in.res", edited}}),
         makeReadOnly},
        {"--backup keeps the old content as NAME~",
         with(files, {{"in.res~", "an older backup"}}),
         {"replace", "--backup", "in.res", "X.TXT=NEW"},
         "",
         wrote + ", the old one kept as in.res~\nrestool: in.res: replaced 'X.TXT'\n",
         0,
         with(files, {{"in.res", edited}, {"in.res~", in}})},
        {"--suffix chooses the backup's name",
         files,
         {"replace", "--suffix", ".orig", "in.res", "X.TXT=NEW"},
         "",
         wrote + ", the old one kept as in.res.orig\nrestool: in.res: replaced 'X.TXT'\n",
         0,
         with(files, {{"in.res", edited}, {"in.res.orig", in}})},
        {"nothing to change writes nothing",
         files,
         {"replace", "in.res"},
         "",
         "restool: in.res: no entry changed; nothing written\n",
         0,
         files},
        {"the bytes an entry holds already change nothing",
         files,
         {"replace", "--backup", "in.res", "x.txt=SAME"},
         "",
         "restool: in.res: no entry changed; nothing written\n",
         0,
         files},
        {"only entries whose bytes change count as replaced",
         files,
         {"replace", "in.res", "X.TXT=SAME", "--update", "NEW"},
         "",
         "restool: wrote in.res: 3 entries, 1 added, 99 bytes\nrestool: in.res: added 'NEW'\n",
         0,
         with(files, {{"in.res", res({{"A.TXT", "a"}, {"X.TXT", "x"}, {"NEW", "new"}})}})},
        {"-o - is refused with what is wrong",
         files,
         {"replace", "in.res", "X.TXT=NEW", "-o", "-"},
         "",
         "restool: in.res: -o -: a container is not written to standard output; give -o FILE\n",
         2,
         files},
        {"create makes the output's missing folders",
         files,
         {"create", "made/sub/out.res", "NEW"},
         "",
         "restool: wrote made/sub/out.res: 1 entry, 37 bytes\n",
         0,
         with(files, {{"made/sub/out.res", res({{"NEW", "new"}})}})},
        {"a create refused makes no folder",
         files,
         {"create", "made/sub/out.res", "NEW", "MISSING"},
         "",
         "restool: MISSING: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2,
         files},
    };
    for (const Case& c : cases) expectCase(c);
}

// What replace keeps of a table: the bytes no reader looks at for the
// entries it keeps, a plain index plain, and an entry whose stored block is
// longer than its unpackedSize byte for byte.
TEST(RestoolEditInPlace, UntouchedTableBytesStay) {
    // The 4-byte header plus 26 bytes into the first 30-byte record. The four marker bytes fill
    // offsets 30 to 33, and the second record begins at 34.
    const std::size_t unused = 4 + 26;  // the first entry's unused field
    const std::string marked = patched(res({{"A.TXT", "a"}, {"X.TXT", "x"}}), unused, "\xde\xad\xbe\xef");
    // An index of 64-byte entries packs well; the bytes after each name hold
    // something of their own.
    std::string index = vol({"ONE.RES", "TWO.RES", "SIX.RES"}, 64);
    // Each name has seven characters and a NUL, so the first byte free for a mark is 8 into its
    // entry: offsets 12, 76 and 140. A writer that rebuilt the entries from their names alone
    // would lose the marks.
    index = patched(patched(patched(index, 4 + 8, "one"), 4 + 64 + 8, "two"), 4 + 128 + 8, "six");
    // TWO.RES and SIX.RES are listed but not there. Removing a listing is expected to work on the
    // index alone, without a message about them.
    const Files indexFiles = {{"vol.cnf", index}, {"ONE.RES", res({{"A.TXT", "a"}})}};
    std::string kept = vol({"ONE.RES", "SIX.RES"}, 64);
    // With TWO.RES gone SIX.RES moves up from the third place to the second, and its mark from
    // offset 140 to 76.
    kept = patched(patched(kept, 4 + 8, "one"), 4 + 64 + 8, "six");
    NewEntry one = entryFromData("ONE.RES", {});
    // Hands the writer the whole 64-byte record, mark included; from the name alone it would have
    // no way to know the bytes after it.
    one.keptRecord = bytesOf(kept.substr(4, 64));
    NewEntry six = entryFromData("SIX.RES", {});
    six.keptRecord = bytesOf(kept.substr(4 + 64, 64));
    // The packed bytes expected come from the writer itself, not from a fixed string, so this case
    // checks that replace --pack passes on the kept records and entry size, not how the packing is
    // done.
    const WriteResult packed = writeContainer(ContainerFormat::VolumeIndex, {one, six}, {.entrySize = 64});
    // Has to stop the test here, since the result is dereferenced next.
    ASSERT_TRUE(packed.ok());
    // Makes sure the expected bytes really are in packed form. A plain index starts with its
    // count, here 00 02, and if the writer had left it plain the --pack case would prove nothing.
    ASSERT_EQ(text(*packed).substr(0, 7), "ABASECP");
    // BAD.BIN stores 20 bytes but claims to unpack to 10, a contradiction the replace of another
    // entry must carry over rather than mend or refuse.
    std::vector<FixtureEntry> damaged = {{"BAD.BIN", Bytes(20, 0x55), std::nullopt, 10, std::nullopt},
                                         plainEntry("X.TXT", bytesOf("x"))};
    // Must be taken before X.TXT is changed on the next line: this is the input, and the same
    // vector, once changed, yields the expected file. The other way round the two would be equal.
    const std::string longBlock = text(resourceFile(damaged));
    damaged[1].data = bytesOf("new");
    // An archive whose first name field holds bytes after its NUL and whose
    // LZSS entry is flagged 0x80 (any flag but 0 reads as compressed).
    const auto archive = [](const std::string& data) {
        // The length is given because the name has a NUL inside: 5 characters, the NUL and QQ make
        // 8. Without it the string would end at A.TXT and the padding under test would be gone.
        const std::string padded("A.TXT\0QQ", 8);
        // Offset 45 is the 2-byte count, the first 22-byte record, then the last byte of the
        // second record, B.TXT's flag. It lies in the table, so the data given for A.TXT doesn't
        // move it, and one lambda can build both the input and the expected archive.
        return patched(text(archiveFile({{padded, bytesOf(data)}, {"B.TXT", lzssWorkedExampleBlock(), true}})),
                       2 + 22 + 21, "\x80");
    };
    // With -q the lines on what was written are gone, yet the note on BAD.BIN still has to appear;
    // it counts entries from 1. The two index cases differ only in --pack, which shows that a
    // plain index is packed on request and not merely because it would pack well.
    const Case cases[] = {
        {"a kept entry's unused bytes, and a replaced one's",
         {{"in.res", marked}, {"NEW", "new"}},
         {"replace", "-q", "in.res", "X.TXT=NEW"},
         "",
         "",
         0,
         {{"in.res", patched(res({{"A.TXT", "a"}, {"X.TXT", "new"}}), unused, "\xde\xad\xbe\xef")}, {"NEW", "new"}}},
        {"an archive's name padding and flag byte",
         {{"in.arc", archive("xyz")}, {"NEW", "new"}},
         {"replace", "-q", "in.arc", "A.TXT=NEW"},
         "",
         "",
         0,
         {{"in.arc", archive("new")}, {"NEW", "new"}}},
        {"a plain index stays plain, each kept entry with its bytes after the name",
         indexFiles,
         {"replace", "-q", "vol.cnf", "--remove", "TWO.RES"},
         "",
         "",
         0,
         with(indexFiles, {{"vol.cnf", kept}})},
        {"--pack packs it",
         indexFiles,
         {"replace", "-q", "--pack", "vol.cnf", "--remove", "TWO.RES"},
         "",
         "",
         0,
         with(indexFiles, {{"vol.cnf", text(*packed)}})},
        {"a block longer than its unpackedSize is kept, and named",
         {{"in.res", longBlock}, {"NEW", "new"}},
         {"replace", "-q", "in.res", "X.TXT=NEW"},
         "",
         "restool: in.res: entry 1 'BAD.BIN': unpacked size smaller than stored size; kept as it stands\n",
         0,
         {{"in.res", text(resourceFile(damaged))}, {"NEW", "new"}}},
    };
    for (const Case& c : cases) expectCase(c);
}

}  // namespace
