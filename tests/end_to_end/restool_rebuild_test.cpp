// restool create and replace end to end: the containers they write are
// read back by the legacy programs and by restool itself, untouched
// entries keep their stored bytes, and nothing is written on failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "entry_decoding.h"
#include "format_detection.h"
#include "support/packer_inputs.h"
#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the built restool program in scratch directories and compares what it prints, its exit
// status and the files it leaves with what is expected. Most of the cases are rows of a table: a
// Change goes through expectChange, which demands that just the named containers differ
// afterwards, and a Refusal through expectRefused, which demands that nothing differs. Results are
// read back in two ways: listing and storedBytes ask restool itself, while heldIn uses the reader
// and decoders linked into the test. The tests share no state but the constants, since each lays
// out its input in a ScratchDir of its own.
const std::string kText = "the quick brown fox jumps over the lazy dog; the quick brown fox again\n";

// Input files of every kind the packers meet: repetitive text, runs,
// bytes that do not pack, and an empty file.
Files inputFiles() {
    // Forty copies of the 71 bytes of kText make 2840 bytes full of long repeats, enough for a
    // packer to gain by.
    std::string repeated;
    for (int i = 0; i < 40; ++i) repeated += kText;
    // Files is walked in name order whatever the order written here: EMPTY, NOISE.BIN, TEXT.TXT,
    // ZEROS.BIN. The lists of expected methods and entry orders below depend on that. The noise
    // and the empty file are there for the "stored" outcome, the other two for the packed one.
    return {{"TEXT.TXT", repeated},
            {"ZEROS.BIN", std::string(5000, '\0')},
            {"NOISE.BIN", text(packerInput("random", 3000, 12345))},
            {"EMPTY", ""}};
}

// Gives the keys in the order Files is walked, so passing them to create as arguments also fixes
// the order of the entries in the new container.
std::vector<std::string> names(const Files& files) {
    std::vector<std::string> result;
    for (const auto& [name, content] : files) result.push_back(name);
    return result;
}

// Gives the JSON object of the single container asked for. A failing status is recorded but does
// not stop the function, because ASSERT cannot be used where a value is returned; output that is
// not JSON then makes parse throw, which fails the calling test.
nlohmann::json listing(const fs::path& dir, const std::string& file) {
    const ProgramResult result = runRestool(dir, {"list", "--json", file});
    EXPECT_EQ(result.status, 0) << result.err;
    return nlohmann::json::parse(result.out)["containers"][0];
}

// The stored bytes of every entry, by name, as restool lists them.
std::map<std::string, std::string> storedBytes(const fs::path& dir, const std::string& file) {
    // Offsets in the listing count from the start of the container file, so the whole file is read
    // and pieces are cut from it. An offset past the end throws from substr, a size past the end
    // is cut short, and of two entries with one name the later would win.
    const std::string content = text(readFile(dir / file));
    std::map<std::string, std::string> result;
    // The listing is held in a named variable because a range-for over a member of a temporary
    // would walk an object that is already destroyed. The same holds where the listed entries are
    // walked in the tests below.
    const nlohmann::json listed = listing(dir, file);
    for (const auto& entry : listed["entries"])
        result[entry["name"].get<std::string>()] =
            content.substr(entry["offset"].get<std::size_t>(), entry["stored_size"].get<std::size_t>());
    return result;
}

// The entries of the resource file or archive at `path` as this build's
// reader and decoders give them: name, method and bytes, in order.
struct Held {
    std::string name;
    // For a container entry this is the name that methodName gives, such as "stored", "packed" or
    // "lzss". For a name in a volume index it is the word "listed", and bytes stays empty.
    std::string method;
    std::string bytes;
    bool operator==(const Held&) const = default;
};

// GoogleTest finds this operator when an EXPECT_EQ on Held values fails and prints the entries
// readably. It has to stay in the namespace of Held, or the lookup would miss it.
std::ostream& operator<<(std::ostream& out, const Held& held) {
    return out << held.name << " (" << held.method << "): \"" << held.bytes << "\"";
}

// Reads the file without running restool, so a mistake that its writing and its list command both
// make in the same way can still show up. Packed entries come back decoded, which lets the tables
// state plain contents next to the method.
std::vector<Held> heldIn(const fs::path& path) {
    const Bytes file = readFile(path);
    // Only the last part of the path is handed to the reader, so the scratch directory's own name
    // plays no part in how the file is read.
    const Result<AnyContainer> read = readContainerFile(path.filename().string(), file, std::nullopt);
    EXPECT_TRUE(read.ok()) << path;
    std::vector<Held> held;
    // The failure is already recorded above. Going on would dereference a result that holds no
    // value, so an empty list is returned and the caller's comparison fails as well.
    if (!read.ok()) return held;
    // A volume index holds names and no contents, so it gets its own branch; std::get<Container>
    // further down would throw on it.
    if (const VolumeIndex* index = std::get_if<VolumeIndex>(&*read)) {
        for (const ListedFile& listed : index->files) held.push_back({listed.name, "listed", ""});
        return held;
    }
    for (const ContainerEntry& entry : std::get<Container>(*read).entries) {
        const DecodedEntry decoded = decodeEntry(file, entry);
        // An entry that does not decode is reported but still added, so the caller's comparison
        // shows the whole list and not just the first bad entry.
        EXPECT_EQ(decoded.result, EntryResult::Ok) << entry.name;
        held.push_back({entry.name, methodName(entry.method), std::string(decoded.bytes.begin(), decoded.bytes.end())});
    }
    return held;
}

// "{size:PATH}" in `text` stands for the size of PATH in `dir`.
std::string withSizes(std::string text, const fs::path& dir) {
    // Each turn replaces one placeholder with digits or "?", neither of which can form a new one,
    // so the loop ends. A placeholder must have its closing brace: without it `end` would be npos
    // and the arithmetic below would be wrong.
    for (std::size_t at; (at = text.find("{size:")) != std::string::npos;) {
        const std::size_t end = text.find('}', at);
        std::error_code error;
        // The 6 is the length of "{size:". For "{size:in.res}" at position 0, the brace is at 12,
        // the path is the 6 characters from position 6, and the 13 characters from 0 to 12 are
        // replaced.
        const std::uintmax_t size = fs::file_size(dir / text.substr(at + 6, end - at - 6), error);
        // A file that is not there becomes "?", so the test fails on a readable difference between
        // two texts and not on an exception from file_size.
        text.replace(at, end + 1 - at, error ? "?" : std::to_string(size));
    }
    return text;
}

// `files` laid out below `root`, with the folders that hold them.
void layOut(const fs::path& root, const Files& files) {
    // The folders come first because a file cannot be created in one that is missing. For a file
    // directly below `root` the parent is `root` itself, and create_directories leaves an existing
    // folder alone.
    for (const auto& [path, content] : files) fs::create_directories((root / path).parent_path());
    writeTree(root, files);
}

// A change that is carried out: what it prints, and the entries of every
// container it writes; every other file stays byte for byte, its
// modification time too.
struct Change {
    const char* what;
    std::vector<std::string> arguments;
    std::string out;
    // Sizes are left as placeholders where they depend on how well an entry packs, so a change in
    // the packer does not break the messages. Fixed sizes, as for an index, are written out. The
    // same placeholders work in `out`.
    std::string err;  // with {size:PATH}
    // Keyed by path below the scratch directory. A container missing from this map is expected to
    // be untouched, so an empty map states that the run writes nothing at all.
    std::map<std::string, std::vector<Held>> written;
};

// Runs one Change in a fresh directory holding `files`. The order matters: times are set back and
// noted before the run, and the placeholders are filled in after it, when the new containers exist
// to be measured.
void expectChange(const Files& files, const Change& c) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    layOut(dir.path(), files);
    // Times set in the past, so that a file written again shows it.
    for (const auto& [path, content] : files)
        fs::last_write_time(dir / path, fs::last_write_time(dir / path) - std::chrono::hours(1));
    // The times are read back and not computed, since a file system may round what it is given.
    // Comparing with the wanted value could then fail for a file nobody touched.
    std::map<std::string, fs::file_time_type> times;
    for (const auto& [path, content] : files) times[path] = fs::last_write_time(dir / path);
    const ProgramResult result = runRestool(dir.path(), c.arguments);
    EXPECT_EQ(result.out, withSizes(c.out, dir.path()));
    EXPECT_EQ(result.err, withSizes(c.err, dir.path()));
    EXPECT_EQ(result.status, 0);
    // The written containers are taken out of this picture and out of `files`, and what is left on
    // both sides must agree. A stray temporary file or an extra output therefore fails the
    // comparison below.
    Files after = snapshot(dir.path());
    for (const auto& [path, entries] : c.written) {
        EXPECT_EQ(heldIn(dir / path), entries) << path;
        after.erase(path);
    }
    Files untouched = files;
    for (const auto& [path, entries] : c.written) untouched.erase(path);
    EXPECT_EQ(after, withFolders(untouched));
    // Equal bytes do not show that a file was left alone, as it could have been rewritten with the
    // same contents. Such a rewrite would move its time forward by about an hour, which this
    // catches.
    for (const auto& [path, content] : untouched)
        EXPECT_EQ(fs::last_write_time(dir / path), times[path]) << path << " was written";
}

// create, then the legacy program of the format gives back every file.
TEST(RestoolCreate, LegacyProgramsGiveBackEveryFile) {
    const Files inputs = inputFiles();
    struct Round {
        const char* what;
        std::string output;
        std::vector<std::string> options;
        // In the order in which the entries are created, which is the name order of the inputs.
        std::vector<std::string> methods;  // of EMPTY, NOISE.BIN, TEXT.TXT, ZEROS.BIN
    };
    // The rows vary how the format is chosen: by the name new.res, by the name NEW.ARC, or by
    // --format for new.dat, whose name is paired with the option. In the first three rows the
    // noise and the empty file stay "stored" even though packing is allowed; the last row forces
    // that for all four.
    const Round rounds[] = {
        {"resource file", "new.res", {}, {"stored", "stored", "packed", "packed"}},
        {"archive by its name", "NEW.ARC", {}, {"stored", "stored", "lzss", "lzss"}},
        {"archive by --format", "new.dat", {"--format", "arc"}, {"stored", "stored", "lzss", "lzss"}},
        {"resource file, everything stored", "new.res", {"--store"}, {"stored", "stored", "stored", "stored"}},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        ScratchDir dir;
        writeTree(dir.path(), inputs);
        std::vector<std::string> arguments{"create"};
        arguments.insert(arguments.end(), round.options.begin(), round.options.end());
        arguments.push_back(round.output);
        for (const std::string& name : names(inputs)) arguments.push_back(name);
        const ProgramResult created = runRestool(dir.path(), arguments);
        ASSERT_EQ(created.status, 0) << created.err;
        EXPECT_EQ(created.out, "");
        EXPECT_EQ(created.err, "restool: wrote " + round.output + ": 4 entries, " +
                                   std::to_string(fs::file_size(dir / round.output)) + " bytes\n");

        const nlohmann::json listed = listing(dir.path(), round.output);
        std::vector<std::string> methods;
        for (const auto& entry : listed["entries"]) methods.push_back(entry["method"]);
        EXPECT_EQ(methods, round.methods);

        // Unpacking goes to a second directory, so its snapshot holds nothing but what the legacy
        // program wrote and can be compared with the inputs as a whole.
        ScratchDir out;
        const bool archive = listed["format"] == "arc";
        // The two programs are called differently: the one for archives gets just the file and
        // unpacks into its working directory, the other is also told the target, here ".". Both
        // run inside `out`, so the container is named by its path in the other directory.
        const ProgramResult legacy = archive
                                         ? runProgram(UNARCHIVE_PATH, {(dir / round.output).string()}, out.path())
                                         : runProgram(UNPACKRES_PATH, {(dir / round.output).string(), "."}, out.path());
        EXPECT_EQ(legacy.status, 0) << legacy.out << legacy.err;
        // The text is searched as well as the status, so an error that is printed while the
        // program still exits with 0 does not slip through.
        EXPECT_EQ(legacy.out.find("ERROR"), std::string::npos) << legacy.out;
        EXPECT_EQ(snapshot(out.path()), inputs);
    }
}

TEST(RestoolCreate, VolumeIndexListsTheNamesForUnpackres) {
    ScratchDir dir;
    writeFile(dir / "A.TXT", bytesOf(kText));
    ASSERT_EQ(runRestool(dir.path(), {"create", "--format", "res", "RES1", "A.TXT"}).status, 0);
    ASSERT_EQ(runRestool(dir.path(), {"create", "--format", "res", "RES2", "A.TXT"}).status, 0);
    // The second round writes vol.cnf again over the one from the first, which is why the command
    // carries --force.
    for (const char* entrySize : {"8", "20"}) {
        SCOPED_TRACE(entrySize);
        const ProgramResult created =
            runRestool(dir.path(), {"create", "--force", "--entry-size", entrySize, "vol.cnf", "RES1", "RES2"});
        ASSERT_EQ(created.status, 0) << created.err;
        const nlohmann::json listed = listing(dir.path(), "vol.cnf");
        EXPECT_EQ(listed["index"]["entry_size"], std::stoi(entrySize));
        // In the second round the folder is already there; create_directory then returns false
        // without an error, and the files in it are overwritten.
        fs::create_directory(dir / "out");
        const ProgramResult again = runProgram(UNPACKRES_PATH, {"vol.cnf", "out"}, dir.path());
        EXPECT_EQ(again.status, 0);
        // Both resource files hold an A.TXT, so the legacy program writes out/A.TXT twice and
        // reports it twice. The packed sizes are asked of restool and not fixed here, while 71 is
        // the length of kText.
        EXPECT_EQ(again.out,
                  "--- Unpacking all 2 resource files from 'vol.cnf' (entrySize = " + std::string(entrySize) +
                      "):\n--- Unpacking resource file RES1:\nunpacking 'out/A.TXT' ... ok, packedSize " +
                      std::to_string(listing(dir.path(), "RES1")["entries"][0]["stored_size"].get<int>()) +
                      " unpackedSize 71\n--- Unpacking resource file RES2:\nunpacking 'out/A.TXT' ... ok, packedSize " +
                      std::to_string(listing(dir.path(), "RES2")["entries"][0]["stored_size"].get<int>()) +
                      " unpackedSize 71\n");
    }
}

// A '\\' is an ordinary byte of a file name: "x\\vol.cnf" is not named
// vol.cnf, so its name gives create no format, and it is refused.
TEST(RestoolCreate, BackslashDoesNotSplitTheOutputName) {
    SKIP_ON_WINDOWS(windows_skip::kNamesWindowsDoesNotHold);
    ScratchDir dir;
    writeFile(dir / "A.TXT", bytesOf(kText));
    const ProgramResult created = runRestool(dir.path(), {"create", "x\\vol.cnf", "A.TXT"});
    // The file is named x\vol.cnf with one backslash, and the message shows two: restool doubles a
    // backslash when it prints a name. The C++ literals double each of these once more.
    EXPECT_EQ(created.err,
              "restool: x\\\\vol.cnf: cannot tell the format from the name; give --format res, arc or vol\n");
    EXPECT_EQ(created.status, 2);
    EXPECT_FALSE(fs::exists(dir / "x\\vol.cnf"));
}

// A request that is refused: nothing on standard output, its message and
// status, and the directory exactly as it was.
struct Refusal {
    const char* what;
    std::vector<std::string> arguments;
    std::string err;
    int status;
};

// Takes the directory as the caller prepared it and compares snapshots from before and after the
// run. Besides a changed container this also finds a half-written output or a temporary file left
// behind.
void expectRefused(const ScratchDir& dir, const Refusal& c) {
    const Files before = snapshot(dir.path());
    const ProgramResult result = runRestool(dir.path(), c.arguments);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(snapshot(dir.path()), before);
}

// A plain volume index listing `names`, 8 bytes an entry.
std::string plainIndex(const std::vector<std::string>& names) {
    Bytes index;
    appendU16BE(index, static_cast<std::uint16_t>(names.size()));
    appendU16BE(index, 8);
    for (const std::string& name : names) {
        Bytes entry(name.begin(), name.end());
        // Shorter names are filled up with zero bytes: "ONE.RES" gets one. A name of exactly 8
        // letters has no zero after it, and a longer one would be cut silently, so callers must
        // keep to 8.
        entry.resize(8, 0);
        index.insert(index.end(), entry.begin(), entry.end());
    }
    return text(index);
}

// A three-letter pattern repeated, short but worth packing. Tables use it where an entry should
// come out "packed" or "lzss", and contents of a few letters where it should come out "stored".
const std::string kAbc = "ABCABCABCABCABCABCABCABCABCABC";

TEST(RestoolCreate, FromAFolderAndLikeAnOriginal) {
    // The three files in "like" have the same contents, so a difference in their methods cannot
    // come from the bytes. XYZ.TXT ends up "stored" only because in.res stores it, while AAA.TXT,
    // unknown to in.res, is packed.
    const Files files = {{"in.res", text(workedResourceFile())},  // ABC.BIN packed, XYZ.TXT stored
                         {"ed/xyz.txt", "edited"},
                         {"ed/OTHER.TXT", "other"},
                         {"ed/ABC.BIN", kAbc},
                         {"like/AAA.TXT", kAbc},
                         {"like/XYZ.TXT", kAbc},
                         {"like/ABC.BIN", kAbc}};
    const Change cases[] = {
        {"every file of the folder, in name order",
         {"create", "new.arc", "--from-dir", "ed"},
         "",
         "restool: wrote new.arc: 3 entries, {size:new.arc} bytes\n",
         {{"new.arc", {{"ABC.BIN", "lzss", kAbc}, {"OTHER.TXT", "stored", "other"}, {"xyz.txt", "stored", "edited"}}}}},
        {"like a resource file: its order, its entries stored plain stay so, new ones after by name",
         {"create", "new.res", "--like", "in.res", "--from-dir", "like"},
         "",
         "restool: wrote new.res: 3 entries, {size:new.res} bytes\n",
         {{"new.res", {{"ABC.BIN", "packed", kAbc}, {"XYZ.TXT", "stored", kAbc}, {"AAA.TXT", "packed", kAbc}}}}},
        {"-q says nothing",
         {"create", "-q", "new.res", "ed/OTHER.TXT"},
         "",
         "",
         {{"new.res", {{"OTHER.TXT", "stored", "other"}}}}},
    };
    for (const Change& c : cases) expectChange(files, c);
}

TEST(RestoolCreate, AVolumeSetFromFolders) {
    // The two folders become ONE.RES and TWO.RES in the directory the command runs in, next to
    // vol.cnf. In the expected output the index comes last, after the files it lists, and its 20
    // bytes are 4 for the header and 8 for each of the two names.
    const Files files = {{"set/TWO.RES/B.TXT", "b"}, {"set/ONE.RES/A.TXT", kAbc}, {"set/ONE.RES/C.TXT", "c"}};
    const Change cases[] = {
        {"each folder a resource file, listed in name order",
         {"create", "vol.cnf", "--from-dir", "set"},
         "",
         "restool: wrote ONE.RES: 2 entries, {size:ONE.RES} bytes\n"
         "restool: wrote TWO.RES: 1 entry, {size:TWO.RES} bytes\n"
         "restool: wrote vol.cnf: 2 entries, 20 bytes\n",
         {{"vol.cnf", {{"ONE.RES", "listed", ""}, {"TWO.RES", "listed", ""}}},
          {"ONE.RES", {{"A.TXT", "packed", kAbc}, {"C.TXT", "stored", "c"}}},
          {"TWO.RES", {{"B.TXT", "stored", "b"}}}}},
        {"--json tells every file written",
         {"create", "--json", "--store", "vol.cnf", "--from-dir", "set"},
         "{\n  \"status\": 0,\n  \"unmatched\": [],\n  \"written\": [\n"
         "    {\n      \"added\": [],\n      \"bytes\": {size:ONE.RES},\n      \"entries\": 2,\n"
         "      \"file\": \"ONE.RES\",\n      \"format\": \"res\",\n      \"removed\": [],\n"
         "      \"replaced\": []\n    },\n"
         "    {\n      \"added\": [],\n      \"bytes\": {size:TWO.RES},\n      \"entries\": 1,\n"
         "      \"file\": \"TWO.RES\",\n      \"format\": \"res\",\n      \"removed\": [],\n"
         "      \"replaced\": []\n    },\n"
         "    {\n      \"added\": [],\n      \"bytes\": 20,\n      \"entries\": 2,\n"
         "      \"file\": \"vol.cnf\",\n      \"format\": \"vol\",\n      \"removed\": [],\n"
         "      \"replaced\": []\n    }\n  ]\n}\n",
         "",
         {{"vol.cnf", {{"ONE.RES", "listed", ""}, {"TWO.RES", "listed", ""}}},
          {"ONE.RES", {{"A.TXT", "stored", kAbc}, {"C.TXT", "stored", "c"}}},
          {"TWO.RES", {{"B.TXT", "stored", "b"}}}}},
    };
    for (const Change& c : cases) expectChange(files, c);
}

// A set whose second resource file cannot be written: the first, new, is
// removed again; one that was there (replaced with --force) has its old
// bytes back; no index, no temporary file.
TEST(RestoolCreate, AVolumeSetWrittenHalfWayIsTakenBack) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    ScratchDir dir;
    // In name order the set is ONE.RES, TRE.RES, TWO.RES, so the file that fails is the last. By
    // then ONE.RES has replaced a file holding "old" and TRE.RES is new, which covers both ways of
    // undoing: putting the old bytes back and removing.
    layOut(dir.path(), {{"set/ONE.RES/A.TXT", "a"}, {"set/TRE.RES/C.TXT", "c"}, {"ONE.RES", "old"}});
    fs::create_directories(dir / "set/TWO.RES");
    // Random bytes do not pack, so TWO.RES needs about 40000 bytes. That is well above a limit of
    // 16 blocks, whether the shell counts 512 or 1024 bytes to a block, while the other two files
    // stay far below it.
    writeFile(dir / "set/TWO.RES/BIG", packerInput("random", 40000, 7));
    const Files before = snapshot(dir.path());
    // Going over the file size limit normally kills the process with SIGXFSZ. An ignored signal
    // stays ignored across exec, so here the write fails with "File too large" instead and restool
    // gets the chance to undo its work.
    const ProgramResult result =
        shell(dir.path(), "trap '' XFSZ; ulimit -f 16; exec \"$RESTOOL\" create --force vol.cnf --from-dir set");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "restool: TWO.RES: cannot write: File too large; nothing written\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
}

// Memory that runs out once the file is in place cannot fail the run: the
// line that tells it is made before. The last allocations of a clean run
// (writing and telling) are each made to fail in turn.
TEST(RestoolCreate, ARunWhoseFileIsInPlaceSucceeds) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    ScratchDir dir;
    // The counts go to a directory of their own; inside `dir` they would become part of the
    // snapshot that later runs are compared with.
    ScratchDir counted;
    writeFile(dir / "A.TXT", bytesOf(kText));
    const std::vector<std::string> create = {"create", "new.res", "A.TXT"};
    RunOptions counting;
    counting.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                            {"FAULT_INJECT_COUNTS", (counted / "counts").string()}};
    const ProgramResult clean = runProgram(RESTOOL_PATH, create, dir.path(), counting);
    ASSERT_EQ(clean.status, 0) << clean.err;
    const Files whole = snapshot(dir.path());
    // The counting run left new.res behind, and create without --force refuses an output that
    // exists. It has to go before the first faulted run, and again after each one at the end of
    // the loop.
    fs::remove(dir / "new.res");
    const unsigned allocations = readCallCounts(counted / "counts").at("alloc");
    // Keeps the subtraction below from wrapping round, since the numbers are unsigned: with 30
    // allocations, 30 - 40 would be a huge number and the loop would not run at all, letting the
    // test pass without checking anything.
    ASSERT_GT(allocations, 40u);
    // Both ends are included, so 41 runs are made. With 500 allocations in the clean run, k goes
    // from 460 to 500.
    for (unsigned k = allocations - 40; k <= allocations; ++k) {
        SCOPED_TRACE(k);
        RunOptions faulted;
        faulted.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                               {"FAULT_INJECT_KIND", "alloc"},
                               {"FAULT_INJECT_AT", std::to_string(k) + "+"}};
        const ProgramResult result = runProgram(RESTOOL_PATH, create, dir.path(), faulted);
        // What the directory holds decides what is expected, not the value of k, so the test need
        // not know at which allocation the file gets its final name. If the file is complete the
        // run must report success with the very line of the clean run; otherwise it must not claim
        // success. This relies on create giving the same bytes for the same input.
        if (snapshot(dir.path()) == whole) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, clean.err);
        } else {
            EXPECT_NE(result.status, 0);
        }
        fs::remove(dir / "new.res");
    }
}

// Refused requests write nothing and leave what was there.
TEST(RestoolCreate, ErrorsWriteNothing) {
    // In this table status 1 goes with the two cases where an output is already there, and status
    // 2 with the others. Limits are passed by real names: FOURTEEN.CHARS has 14 characters where a
    // resource entry takes 13, and TOOLONGNAME has 11 where the index takes 8.
    const Refusal cases[] = {
        {"a missing input file",
         {"create", "new.res", "A.TXT", "MISSING"},
         "restool: MISSING: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2},
        {"a name too long for a resource entry",
         {"create", "new.res", "FOURTEEN.CHARS"},
         "restool: new.res: entry 1 'FOURTEEN.CHARS': name is longer than 13 characters; nothing written\n",
         2},
        {"the same name twice",
         {"create", "new.arc", "A.TXT", "sub/a.txt"},
         "restool: new.arc: entry 2 'a.txt': name is the same as that of entry 1; nothing written\n",
         2},
        {"--entry-size outside a volume index",
         {"create", "--entry-size", "20", "new.res", "A.TXT"},
         "restool: new.res: --entry-size applies to a volume index only\n",
         2},
        {"an output that exists",
         {"create", "OLD.RES", "A.TXT"},
         "restool: OLD.RES: exists (--force overwrites it); nothing written\n",
         1},
        // On Windows the backslash parts directories: A\B.TXT is B.TXT in a
        // directory A, which is not there (shown A\B.TXT there, its
        // separator given back as '/' by the harness).
        {"a file name holding a backslash",
         {"create", "new.res", "A\\B.TXT"},
         programsRunUnderLauncher()
             ? "restool: A/B.TXT: cannot open: " + systemErrorText(SystemError::PathNotFound) + "\n"
             : "restool: new.res: entry 1 'A\\\\B.TXT': name is not a plain file name; nothing written\n",
         2},
        {"no files",
         {"create", "new.res"},
         "restool: new.res: no files to put in (name them, or give --from-dir DIR); nothing written\n",
         2},
        {"a folder name too long to list",
         {"create", "vol.cnf", "--from-dir", "sets/long"},
         "restool: vol.cnf: entry 1 'TOOLONGNAME': name is longer than 8 characters; nothing written\n",
         2},
        {"two folders of one name in any case",
         {"create", "vol.cnf", "--from-dir", "sets/twice"},
         "restool: vol.cnf: entry 2 'one.res': name is the same as that of entry 1; nothing written\n",
         2},
        {"an empty folder",
         {"create", "vol.cnf", "--from-dir", "sets/empty"},
         "restool: sets/empty/ONE.RES: holds no files for the resource file ONE.RES; nothing written\n",
         2},
        {"a file name too long for a resource entry",
         {"create", "vol.cnf", "--from-dir", "sets/entry"},
         "restool: ONE.RES: entry 1 'FOURTEEN.CHARS': name is longer than 13 characters; nothing written\n",
         2},
        {"a resource file that exists",
         {"create", "vol.cnf", "--from-dir", "sets/old"},
         "restool: OLD.RES: exists (--force overwrites it); nothing written\n",
         1},
        {"no folders",
         {"create", "vol.cnf", "--from-dir", "sets/flat"},
         "restool: sets/flat/X: not in the folder of a resource file, not used\n"
         "restool: sets/flat: holds no folders, one for each resource file of the volume set; nothing written\n",
         2},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets the full set of files, also those it does not use, so a row can be added
        // or moved without minding what the others leave behind.
        ScratchDir dir;
        writeFile(dir / "A.TXT", bytesOf("a"));
        writeFile(dir / "FOURTEEN.CHARS", bytesOf("b"));
        fs::create_directory(dir / "sub");
        writeFile(dir / "sub/a.txt", bytesOf("c"));
        writeFile(dir / "A\\B.TXT", bytesOf("d"));
        writeFile(dir / "OLD.RES", bytesOf("old"));
        // In sets/old and sets/entry one folder is fine and the other is not. The snapshot then
        // shows that the good one, NEW.RES or TWO.RES, is not written either: a set is refused as
        // a whole.
        layOut(dir.path(), {{"sets/long/TOOLONGNAME/A.TXT", "a"},
                            {"sets/twice/ONE.RES/A.TXT", "a"},
                            {"sets/twice/one.res/A.TXT", "a"},
                            {"sets/entry/ONE.RES/FOURTEEN.CHARS", "a"},
                            {"sets/entry/TWO.RES/B.TXT", "b"},
                            {"sets/old/NEW.RES/A.TXT", "a"},
                            {"sets/old/OLD.RES/A.TXT", "a"},
                            {"sets/flat/X", "x"}});
        // layOut makes just the folders that lead to a file, so the empty one has to be made
        // separately.
        fs::create_directories(dir / "sets/empty/ONE.RES");
        expectRefused(dir, c);
    }
}

TEST(RestoolReplace, UntouchedEntriesKeepTheirStoredBytesAndOrder) {
    // The same steps run on both formats, which create tells apart by the extension.
    for (const std::string container : {"in.res", "in.arc"}) {
        SCOPED_TRACE(container);
        ScratchDir dir;
        const Files inputs = inputFiles();
        writeTree(dir.path(), inputs);
        std::vector<std::string> arguments{"create", container};
        for (const std::string& name : names(inputs)) arguments.push_back(name);
        ASSERT_EQ(runRestool(dir.path(), arguments).status, 0);
        // Must be taken before the replace, which writes the container in place. The pieces are
        // looked up by name at their listed offsets, so they can be compared even though removing
        // and resizing other entries may move them.
        const auto before = storedBytes(dir.path(), container);
        writeFile(dir / "NEW.TXT", bytesOf(kText + kText));
        writeFile(dir / "ADDED", bytesOf("added"));

        // One run does all three kinds of change. The pair names the entry in lower case; it still
        // matches TEXT.TXT, and the entry keeps its own spelling, as the message and the order
        // below show. One added and one removed leave the count at 4.
        const ProgramResult result =
            runRestool(dir.path(), {"replace", container, "text.txt=NEW.TXT", "--add", "ADDED", "--remove", "EMPTY"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "restool: wrote " + container + ": 4 entries, 1 replaced, 1 added, 1 removed, " +
                                  std::to_string(fs::file_size(dir / container)) + " bytes\nrestool: " + container +
                                  ": replaced 'TEXT.TXT'\nrestool: " + container +
                                  ": added 'ADDED'\nrestool: " + container + ": removed 'EMPTY'\n");
        const auto after = storedBytes(dir.path(), container);
        EXPECT_EQ(after.at("NOISE.BIN"), before.at("NOISE.BIN"));
        EXPECT_EQ(after.at("ZEROS.BIN"), before.at("ZEROS.BIN"));
        EXPECT_NE(after.at("TEXT.TXT"), before.at("TEXT.TXT"));
        EXPECT_EQ(after.count("EMPTY"), 0u);
        std::vector<std::string> order;
        const nlohmann::json listed = listing(dir.path(), container);
        for (const auto& entry : listed["entries"]) order.push_back(entry["name"]);
        // A replaced entry stays in its place, a removed one leaves no gap, and an added one goes
        // to the end, though ADDED would come first by name.
        EXPECT_EQ(order, (std::vector<std::string>{"NOISE.BIN", "TEXT.TXT", "ZEROS.BIN", "ADDED"}));

        ScratchDir out;
        ASSERT_EQ(runRestool(out.path(), {"extract", "-q", (dir / container).string()}).status, 0);
        // The expected files are derived from the inputs by the same three changes, so the
        // extracted contents of all the entries are checked and not just those that changed.
        Files expected = inputs;
        expected.erase("EMPTY");
        expected["TEXT.TXT"] = kText + kText;
        expected["ADDED"] = "added";
        EXPECT_EQ(snapshot(out.path()), expected);
    }
}

TEST(RestoolReplace, ByFolderByFileNameAndAsJson) {
    SKIP_ON_WINDOWS(windows_skip::kNamesWindowsDoesNotHold);
    // The folder "same" holds exactly what ABC.BIN unpacks to, and so does ed/abc.bin, which is
    // how a file that matches an entry but changes nothing is tested. The name starting with the
    // byte ff is not valid UTF-8: JSON shows U+FFFD in its place and adds name_hex, where ff 2e 42
    // 49 4e is that byte followed by ".BIN".
    const Files files = {{"in.res", text(workedResourceFile())},  // ABC.BIN packed, XYZ.TXT stored "xyz"
                         {"Y", "y"},
                         {"NEW.BIN", "new"},
                         {"\xff.BIN", "ff"},
                         {"sub/xyz.txt", "z"},
                         {"ed/xyz.txt", "edited"},
                         {"ed/OTHER.TXT", "other"},
                         {"ed/abc.bin", kAbc},
                         {"same/ABC.BIN", kAbc}};
    // The first row has no written containers, so expectChange also checks that in.res keeps its
    // modification time. The rows show how the options differ on an unknown name: --update adds
    // NEW.BIN, while --from-dir reports OTHER.TXT as unused and goes on with status 0.
    const Change cases[] = {
        {"a folder that changes no entry writes nothing",
         {"replace", "in.res", "--from-dir", "same"},
         "",
         "restool: in.res: no entry changed; nothing written\n",
         {}},
        {"--update replaces the entry of its name in any letter case, adds one that is not there",
         {"replace", "in.res", "--update", "sub/xyz.txt", "--update", "NEW.BIN"},
         "",
         "restool: wrote in.res: 3 entries, 1 replaced, 1 added, {size:in.res} bytes\n"
         "restool: in.res: replaced 'XYZ.TXT'\nrestool: in.res: added 'NEW.BIN'\n",
         {{"in.res", {{"ABC.BIN", "packed", kAbc}, {"XYZ.TXT", "stored", "z"}, {"NEW.BIN", "stored", "new"}}}}},
        {"a NAME=FILE after --add is a pair of its own",
         {"replace", "in.res", "--add", "NEW.BIN", "XYZ.TXT=Y"},
         "",
         "restool: wrote in.res: 3 entries, 1 replaced, 1 added, {size:in.res} bytes\n"
         "restool: in.res: replaced 'XYZ.TXT'\nrestool: in.res: added 'NEW.BIN'\n",
         {{"in.res", {{"ABC.BIN", "packed", kAbc}, {"XYZ.TXT", "stored", "y"}, {"NEW.BIN", "stored", "new"}}}}},
        {"--from-dir: names in any letter case; a file that holds its entry's bytes changes nothing",
         {"replace", "in.res", "--from-dir", "ed"},
         "",
         "restool: ed/OTHER.TXT: matches no entry, not used\n"
         "restool: wrote in.res: 2 entries, 1 replaced, {size:in.res} bytes\n"
         "restool: in.res: replaced 'XYZ.TXT'\n",
         {{"in.res", {{"ABC.BIN", "packed", kAbc}, {"XYZ.TXT", "stored", "edited"}}}}},
        {"-q says nothing",
         {"replace", "-q", "in.res", "XYZ.TXT=Y"},
         "",
         "",
         {{"in.res", {{"ABC.BIN", "packed", kAbc}, {"XYZ.TXT", "stored", "y"}}}}},
        {"--json: one document; a name that is not UTF-8 comes with its bytes",
         {"replace", "--json", "in.res", "--from-dir", "ed", "--add", "\xff.BIN"},
         "{\n  \"status\": 0,\n  \"unmatched\": [\n    {\n      \"file\": \"ed/OTHER.TXT\"\n    }\n  ],\n"
         "  \"written\": [\n    {\n      \"added\": [\n        {\n          \"name\": \"\xef\xbf\xbd.BIN\",\n"
         "          \"name_hex\": \"ff2e42494e\"\n        }\n      ],\n      \"bytes\": {size:in.res},\n"
         "      \"entries\": 3,\n      \"file\": \"in.res\",\n      \"format\": \"res\",\n"
         "      \"removed\": [],\n      \"replaced\": [\n        {\n          \"name\": \"XYZ.TXT\"\n"
         "        }\n      ]\n    }\n  ]\n}\n",
         "restool: ed/OTHER.TXT: matches no entry, not used\n",
         {{"in.res", {{"ABC.BIN", "packed", kAbc}, {"XYZ.TXT", "stored", "edited"}, {"\xff.BIN", "stored", "ff"}}}}},
    };
    for (const Change& c : cases) expectChange(files, c);
}

// vol.cnf lists ONE.RES and TWO.RES; ONE.RES lies there as one.res, as
// copied from a disc. Only the files that hold a changed entry are written.
TEST(RestoolReplace, ThroughAVolumeIndex) {
    // SHARED.TXT is in both listed files with different contents, so a replace that stopped at the
    // first match would show. TRE.RES is a valid resource file that the index does not list, kept
    // for the row that adds it.
    const Files files = {
        {"vol.cnf", plainIndex({"ONE.RES", "TWO.RES"})},
        {"one.res", text(resourceFile({plainEntry("A.TXT", bytesOf("a")), plainEntry("SHARED.TXT", bytesOf("s1"))}))},
        {"TWO.RES", text(resourceFile({plainEntry("B.TXT", bytesOf("b")), plainEntry("SHARED.TXT", bytesOf("s2"))}))},
        {"NEW.TXT", "new"},
        {"S", "shared"},
        {"TRE.RES", text(resourceFile({plainEntry("C.TXT", bytesOf("c"))}))}};
    // The entries of one.res before a change. Rows take from it the entries that must survive, so
    // what they spell out themselves is what the change does.
    const std::vector<Held> one = {{"A.TXT", "stored", "a"}, {"SHARED.TXT", "stored", "s1"}};
    // Messages use the name found on disk, ./one.res, and not the ONE.RES of the index. Index
    // sizes follow from 4 bytes of header and 8 for each name: 12 with one name, 28 with three.
    // Taking TWO.RES off the index leaves the file itself in place, which expectChange checks
    // because it is not among the written ones.
    const Change cases[] = {
        {"NAME=FILE rebuilds the one file that holds it",
         {"replace", "vol.cnf", "a.txt=NEW.TXT"},
         "",
         "restool: wrote ./one.res: 2 entries, 1 replaced, {size:one.res} bytes\n"
         "restool: ./one.res: replaced 'A.TXT'\n",
         {{"one.res", {{"A.TXT", "stored", "new"}, one[1]}}}},
        {"a name two files hold is replaced in each",
         {"replace", "vol.cnf", "SHARED.TXT=S"},
         "",
         "restool: wrote ./one.res: 2 entries, 1 replaced, {size:one.res} bytes\n"
         "restool: ./one.res: replaced 'SHARED.TXT'\n"
         "restool: wrote ./TWO.RES: 2 entries, 1 replaced, {size:TWO.RES} bytes\n"
         "restool: ./TWO.RES: replaced 'SHARED.TXT'\n",
         {{"one.res", {one[0], {"SHARED.TXT", "stored", "shared"}}},
          {"TWO.RES", {{"B.TXT", "stored", "b"}, {"SHARED.TXT", "stored", "shared"}}}}},
        {"--update of a new name adds it --into a listed file",
         {"replace", "vol.cnf", "--update", "NEW.TXT", "--into", "one.RES"},
         "",
         "restool: wrote ./one.res: 3 entries, 1 added, {size:one.res} bytes\nrestool: ./one.res: added 'NEW.TXT'\n",
         {{"one.res", {one[0], one[1], {"NEW.TXT", "stored", "new"}}}}},
        {"--remove of an entry",
         {"replace", "vol.cnf", "--remove", "b.txt"},
         "",
         "restool: wrote ./TWO.RES: 1 entry, 1 removed, {size:TWO.RES} bytes\nrestool: ./TWO.RES: removed 'B.TXT'\n",
         {{"TWO.RES", {{"SHARED.TXT", "stored", "s2"}}}}},
        {"--remove of a listed name takes it off the index",
         {"replace", "vol.cnf", "--remove", "two.res"},
         "",
         "restool: wrote vol.cnf: 1 entry, 1 removed, 12 bytes\nrestool: vol.cnf: removed 'TWO.RES'\n",
         {{"vol.cnf", {{"ONE.RES", "listed", ""}}}}},
        {"--add of a resource file without --into lists it",
         {"replace", "vol.cnf", "--add", "TRE.RES"},
         "",
         "restool: wrote vol.cnf: 3 entries, 1 added, 28 bytes\nrestool: vol.cnf: added 'TRE.RES'\n",
         {{"vol.cnf", {{"ONE.RES", "listed", ""}, {"TWO.RES", "listed", ""}, {"TRE.RES", "listed", ""}}}}},
    };
    for (const Change& c : cases) expectChange(files, c);
    // A listed name is a file beside the index: "-" is ./-, never standard
    // input.
    const Files dashed = {{"vol.cnf", plainIndex({"-"})},
                          {"-", text(resourceFile({plainEntry("A.TXT", bytesOf("a"))}))},
                          {"NEW.TXT", "new"}};
    // With "-" taken as standard input the run could not find A.TXT in the file of that name; here
    // that file is the one that must be rebuilt.
    expectChange(dashed, {"a listed file named -",
                          {"replace", "vol.cnf", "A.TXT=NEW.TXT"},
                          "",
                          "restool: wrote ./-: 1 entry, 1 replaced, {size:-} bytes\nrestool: ./-: replaced 'A.TXT'\n",
                          {{"-", {{"A.TXT", "stored", "new"}}}}});
}

// A damaged entry that is not touched is copied as it stands, checksum and
// all; -o leaves the original as it was.
TEST(RestoolReplace, OutputElsewhereAndDamagedEntriesKept) {
    ScratchDir dir;
    // The block is three literal bytes and a copy of 27 more from 3 back, 30 in all, and its
    // checksum does not match, as the test command at the end reports. Packing the entry anew
    // could not give back these same bytes, wrong checksum included.
    const Bytes badBlock = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build(1);
    const Bytes original =
        resourceFile({{"BAD.BIN", badBlock, std::nullopt, 30, std::nullopt}, plainEntry("X", bytesOf("x"))});
    writeFile(dir / "in.res", original);
    writeFile(dir / "Y", bytesOf("yy"));
    const ProgramResult result = runRestool(dir.path(), {"replace", "in.res", "X=Y", "-o", "out.res"});
    ASSERT_EQ(result.status, 0) << result.err;
    // With -o the input must not be touched, so its bytes are compared with those written at the
    // start.
    EXPECT_EQ(readFile(dir / "in.res"), original);
    EXPECT_EQ(storedBytes(dir.path(), "out.res").at("BAD.BIN"), text(badBlock));
    // The damage has to remain visible in the new container. A rebuild that quietly gave the entry
    // a fitting checksum would turn bad data into data that looks right.
    const ProgramResult tested = runRestool(dir.path(), {"test", "-q", "out.res"});
    EXPECT_EQ(tested.err, "restool: out.res: entry 1 'BAD.BIN': checksum error\n");
}

TEST(RestoolReplace, ErrorsLeaveTheContainerAsItWas) {
    // A name that is not found ends with status 1, and so does an output that exists; a command
    // that is wrong in itself ends with 2. XYZ.TXT is the second of the two entries of in.res,
    // which is why the added xyz.txt is reported as entry 3 clashing with entry 2.
    const Refusal cases[] = {
        {"no such entry", {"replace", "in.res", "NOPE=Y"}, "restool: in.res: no entry 'NOPE' to replace\n", 1},
        {"no such entry to remove",
         {"replace", "in.res", "--remove", "NOPE"},
         "restool: in.res: no entry 'NOPE' to remove\n",
         1},
        {"not NAME=FILE", {"replace", "in.res", "XYZ.TXT"}, "restool: XYZ.TXT: not of the form NAME=FILE\n", 2},
        {"a missing replacement file",
         {"replace", "in.res", "XYZ.TXT=MISSING"},
         "restool: MISSING: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2},
        {"an added name already there",
         {"replace", "in.res", "--add", "sub/xyz.txt"},
         "restool: in.res: entry 3 'xyz.txt': name is the same as that of entry 2; nothing "
         "written\n",
         2},
        {"an output that exists",
         {"replace", "in.res", "XYZ.TXT=Y", "-o", "Y"},
         "restool: Y: exists (--force overwrites it); nothing written\n",
         1},
        {"not a container", {"replace", "Y", "A=Y"}, "restool: Y: not a resource file, archive or volume index\n", 2},
        {"two files of one name in any case",
         {"replace", "in.res", "--from-dir", "twice"},
         "restool: twice: 'XYZ.TXT' and 'xyz.txt' both match entry 'XYZ.TXT'; nothing written\n",
         2},
        {"a pair given to --add",
         {"replace", "in.res", "--add", "XYZ.TXT=Y"},
         "restool: XYZ.TXT=Y: --add takes a FILE; a NAME=FILE pair is given without an option (--update FILE adds "
         "or replaces by the file's name)\n",
         2},
        {"a pair given to --add through an index",
         {"replace", "vol.cnf", "--add", "XYZ.TXT=Y"},
         "restool: XYZ.TXT=Y: --add takes a FILE; a NAME=FILE pair is given without an option (--update FILE adds "
         "or replaces by the file's name)\n",
         2},
        {"a pair given to --remove",
         {"replace", "in.res", "--remove", "XYZ.TXT=Y"},
         "restool: in.res: no entry 'XYZ.TXT=Y' to remove; a NAME=FILE pair is given without an option (--update "
         "FILE adds or replaces by the file's name)\n",
         1},
        {"--into outside a volume index",
         {"replace", "in.res", "--into", "X.RES", "XYZ.TXT=Y"},
         "restool: in.res: --into applies to a volume index only\n",
         2},
        {"a new name through an index without --into",
         {"replace", "vol.cnf", "--update", "Y"},
         "restool: vol.cnf: no entry 'Y' in the resource files it lists; --into FILE names the one to add it to\n",
         2},
        {"--into a file the index does not list",
         {"replace", "vol.cnf", "--into", "OTHER.RES", "--update", "Y"},
         "restool: vol.cnf: --into 'OTHER.RES': not a resource file it lists\n",
         2},
        {"-o through an index",
         {"replace", "vol.cnf", "-o", "new.cnf", "XYZ.TXT=Y"},
         "restool: vol.cnf: -o writes one container; the resource files a volume index lists are rebuilt where "
         "they are\n",
         2},
        {"no entry of that name in any listed file",
         {"replace", "vol.cnf", "NOPE=Y"},
         "restool: vol.cnf: no entry 'NOPE' to replace\n",
         1},
        {"a listed file that is missing",
         {"replace", "--format", "vol", "gone.cnf", "XYZ.TXT=Y"},
         "restool: ./GONE.RES: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", workedResourceFile());
        writeFile(dir / "Y", bytesOf("y"));
        fs::create_directory(dir / "sub");
        writeFile(dir / "sub/xyz.txt", bytesOf("z"));
        // The index names IN.RES while the file is in.res, so the rows through vol.cnf also need
        // the search in any letter case. gone.cnf lists a file that is there and one that is not:
        // XYZ.TXT could be replaced in the first, yet the run is refused and in.res stays as it
        // was.
        layOut(dir.path(), {{"twice/xyz.txt", "1"},
                            {"twice/XYZ.TXT", "2"},
                            {"vol.cnf", plainIndex({"IN.RES"})},
                            {"gone.cnf", plainIndex({"IN.RES", "GONE.RES"})}});
        expectRefused(dir, c);
    }
}

// A replace cut off while writing the new container leaves the original
// byte for byte, and no temporary file.
TEST(RestoolReplace, InterruptedWriteLeavesTheOriginal) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    ScratchDir dir;
    const Bytes original = workedResourceFile();
    writeFile(dir / "in.res", original);
    // Too large for the limit set below and not packable, so the new container cannot be finished.
    // The original is small, so the write breaks off while BIG is being copied in or later.
    writeFile(dir / "BIG", packerInput("random", 40000, 7));
    const Files before = snapshot(dir.path());
    // Unlike the test of a volume set, the signal is not ignored here, so restool is killed in the
    // middle of the write and cannot report an error. With exec, restool takes the place of the
    // shell and the status seen is its own.
    const ProgramResult result = shell(dir.path(), "ulimit -f 16; exec \"$RESTOOL\" replace in.res --add BIG");
    // Death by a signal is expected as 128 plus its number. Checking for this very signal proves
    // that the limit stopped the run and that it did not fail earlier for some other reason, which
    // would leave the directory unchanged too.
    EXPECT_EQ(result.status, 128 + SIGXFSZ);
    EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
