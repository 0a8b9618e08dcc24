// restool create and replace end to end: the containers they write are
// read back by the legacy programs and by restool itself, untouched
// entries keep their stored bytes, and nothing is written on failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness/packer_inputs.h"
#include "restool_test_support.h"

namespace fs = std::filesystem;

namespace {

// 71 bytes with its newline. VolumeIndexListsTheNamesForUnpackres spells that 71 out in the output
// it expects, so a change of length here must be made there too.
const std::string kText = "the quick brown fox jumps over the lazy dog; the quick brown fox again\n";

// Input files of every kind the packers meet: repetitive text, runs,
// bytes that do not pack, and an empty file.
Files inputFiles() {
    std::string repeated;
    // 40 times 71 bytes gives 2840 bytes that repeat, so both formats are expected to pack this
    // file rather than store it.
    for (int i = 0; i < 40; ++i) repeated += kText;
    return {{"TEXT.TXT", repeated},
            {"ZEROS.BIN", std::string(5000, '\0')},
            {"NOISE.BIN", text(packerInput("random", 3000, 12345))},
            {"EMPTY", ""}};
}

// Files is a map, so the names come out sorted: EMPTY, NOISE.BIN, TEXT.TXT, ZEROS.BIN. The tests
// pass them to create in this order, and the lists of methods and of entry order they expect rely
// on it.
std::vector<std::string> names(const Files& files) {
    std::vector<std::string> result;
    for (const auto& [name, content] : files) result.push_back(name);
    return result;
}

// Takes the first container of the report, so `file` should be the only one asked for. The status
// is checked with EXPECT because ASSERT cannot be used in a function that returns a value; output
// that is not JSON makes parse throw, which fails the test.
nlohmann::json listing(const fs::path& dir, const std::string& file) {
    const ProgramResult result = restool(dir, {"list", "--json", file});
    EXPECT_EQ(result.status, 0) << result.err;
    return nlohmann::json::parse(result.out)["containers"][0];
}

// The stored bytes of every entry, by name, as restool lists them.
std::map<std::string, std::string> storedBytes(const fs::path& dir, const std::string& file) {
    const std::string content = text(readFile(dir / file));
    std::map<std::string, std::string> result;
    // Held in a variable of its own because operator[] returns a reference into the object:
    // looping over listing(...)["entries"] directly could leave the loop on a destroyed temporary.
    const nlohmann::json listed = listing(dir, file);
    for (const auto& entry : listed["entries"])
        result[entry["name"].get<std::string>()] =
            content.substr(entry["offset"].get<std::size_t>(), entry["stored_size"].get<std::size_t>());
    return result;
}

// create, then the legacy program of the format gives back every file.
TEST(RestoolCreate, LegacyProgramsGiveBackEveryFile) {
    const Files inputs = inputFiles();
    struct Round {
        const char* what;
        std::string output;
        std::vector<std::string> options;
        std::vector<std::string> methods;  // of EMPTY, NOISE.BIN, TEXT.TXT, ZEROS.BIN
    };
    // Each round gets its own ScratchDir, so new.res can be the output twice without --force.
    // EMPTY and NOISE.BIN are expected as stored even where packing is allowed.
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
        const ProgramResult created = restool(dir.path(), arguments);
        ASSERT_EQ(created.status, 0) << created.err;
        // Success is silent on both streams.
        EXPECT_EQ(created.out + created.err, "");

        const nlohmann::json listed = listing(dir.path(), round.output);
        std::vector<std::string> methods;
        for (const auto& entry : listed["entries"]) methods.push_back(entry["method"]);
        EXPECT_EQ(methods, round.methods);

        // A second directory, apart from the inputs and the container, so that its snapshot holds
        // nothing but what the legacy program wrote.
        ScratchDir out;
        // The format is taken from the listing and not from the file name, since new.dat is an
        // archive only through --format. The two programs are called differently: one unpacks into
        // its working directory, the other is given "." as the target.
        const bool archive = listed["format"] == "arc";
        const ProgramResult legacy =
            archive ? runProgram(UNARCHIVE_PATH, {(dir / round.output).string()}, out.path())
                    : runProgram(UNPACKRES_PATH, {(dir / round.output).string(), "."}, out.path());
        EXPECT_EQ(legacy.status, 0) << legacy.out << legacy.err;
        EXPECT_EQ(legacy.out.find("ERROR"), std::string::npos) << legacy.out;
        // Comparing whole trees catches a missing file, an extra one and changed content alike.
        EXPECT_EQ(snapshot(out.path()), inputs);
    }
}

TEST(RestoolCreate, VolumeIndexListsTheNamesForUnpackres) {
    ScratchDir dir;
    writeFile(dir / "A.TXT", bytesOf(kText));
    // Both resource files hold the same A.TXT, so both unpack to out/A.TXT and the second run of
    // unpacking overwrites the first.
    ASSERT_EQ(restool(dir.path(), {"create", "RES1", "A.TXT"}).status, 0);
    ASSERT_EQ(restool(dir.path(), {"create", "RES2", "A.TXT"}).status, 0);
    // Both passes share one directory. The second finds vol.cnf already there, which is why create
    // is given --force; create_directory accepts an existing out without an error.
    for (const char* entrySize : {"8", "20"}) {
        SCOPED_TRACE(entrySize);
        const ProgramResult created =
            restool(dir.path(), {"create", "--force", "--entry-size", entrySize, "vol.cnf", "RES1", "RES2"});
        ASSERT_EQ(created.status, 0) << created.err;
        const nlohmann::json listed = listing(dir.path(), "vol.cnf");
        EXPECT_EQ(listed["index"]["entry_size"], std::stoi(entrySize));
        fs::create_directory(dir / "out");
        const ProgramResult again = runProgram(UNPACKRES_PATH, {"vol.cnf", "out"}, dir.path());
        EXPECT_EQ(again.status, 0);
        // The whole output is compared, so the program runs inside `dir` with relative names to
        // keep the scratch path out of it. The packed sizes come from the listing, which leaves
        // the packer free to change how well it packs; the unpacked size is the fixed length of
        // kText.
        EXPECT_EQ(again.out, "--- Unpacking all 2 resource files from 'vol.cnf' (entrySize = " +
                                 std::string(entrySize) +
                                 "):\n--- Unpacking resource file RES1:\nunpacking 'out/A.TXT' ... ok, packedSize " +
                                 std::to_string(listing(dir.path(), "RES1")["entries"][0]["stored_size"].get<int>()) +
                                 " unpackedSize 71\n--- Unpacking resource file RES2:\nunpacking 'out/A.TXT' ... ok, packedSize " +
                                 std::to_string(listing(dir.path(), "RES2")["entries"][0]["stored_size"].get<int>()) +
                                 " unpackedSize 71\n");
    }
}

// A '\\' is an ordinary byte of a file name: "x\\vol.cnf" is not named
// vol.cnf, so create makes it a resource file, and it is read back as one.
TEST(RestoolCreate, BackslashDoesNotSplitTheOutputName) {
    ScratchDir dir;
    writeFile(dir / "A.TXT", bytesOf(kText));
    const ProgramResult created = restool(dir.path(), {"create", "x\\vol.cnf", "A.TXT"});
    ASSERT_EQ(created.status, 0) << created.err;
    const nlohmann::json listed = listing(dir.path(), "x\\vol.cnf");
    EXPECT_EQ(listed["format"], "res");
    EXPECT_EQ(listed["entries"][0]["name"], "A.TXT");
}

// A request that is refused: nothing on standard output, its message and
// status, and the directory exactly as it was.
struct Refusal {
    const char* what;
    std::vector<std::string> arguments;
    std::string err;
    // In both tables below, 1 stands for an output that already exists and 2 for the other
    // refusals.
    int status;
};

void expectRefused(const ScratchDir& dir, const Refusal& c) {
    // Taken before the run and compared by name, kind and content afterwards, so a changed input,
    // a half-written output and a forgotten temporary file all fail the case.
    const Files before = snapshot(dir.path());
    const ProgramResult result = restool(dir.path(), c.arguments);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(snapshot(dir.path()), before);
}

// Refused requests write nothing and leave what was there.
TEST(RestoolCreate, ErrorsWriteNothing) {
    // The expected messages pin down some rules. Entries are numbered from 0; FOURTEEN.CHARS has
    // 14 characters, one over the limit; sub/a.txt gives its last part as the entry name, which
    // clashes with A.TXT because case does not count. In the messages a backslash is printed
    // doubled, hence the four in the literals.
    const Refusal cases[] = {
        {"a missing input file", {"create", "new.res", "A.TXT", "MISSING"},
         "restool: MISSING: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n", 2},
        {"a name too long for a resource entry", {"create", "new.res", "FOURTEEN.CHARS"},
         "restool: new.res: entry 0 'FOURTEEN.CHARS': name is longer than 13 characters; nothing written\n", 2},
        {"the same name twice", {"create", "new.arc", "A.TXT", "sub/a.txt"},
         "restool: new.arc: entry 1 'a.txt': name is the same as that of entry 0; nothing written\n", 2},
        {"--entry-size outside a volume index", {"create", "--entry-size", "20", "new.res", "A.TXT"},
         "restool: new.res: --entry-size applies to a volume index only\n", 2},
        {"an output that exists", {"create", "OLD.RES", "A.TXT"},
         "restool: OLD.RES: exists (--force overwrites it); nothing written\n", 1},
        // On Windows the backslash parts directories: A\B.TXT is B.TXT in a
        // directory A, which is not there.
        {"a file name holding a backslash", {"create", "new.res", "A\\B.TXT"},
         programsRunUnderLauncher()
             ? "restool: A\\\\B.TXT: cannot open: " + systemErrorText(SystemError::PathNotFound) + "\n"
             : "restool: new.res: entry 0 'A\\\\B.TXT': name is not a plain file name; nothing written\n",
         2},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // Every case gets the same layout, so a refusal has only the cause its case names:
        // FOURTEEN.CHARS, for example, exists and can fail by its name alone. MISSING is
        // deliberately not written.
        writeFile(dir / "A.TXT", bytesOf("a"));
        writeFile(dir / "FOURTEEN.CHARS", bytesOf("b"));
        fs::create_directory(dir / "sub");
        writeFile(dir / "sub/a.txt", bytesOf("c"));
        writeFile(dir / "A\\B.TXT", bytesOf("d"));
        writeFile(dir / "OLD.RES", bytesOf("old"));
        expectRefused(dir, c);
    }
}

TEST(RestoolReplace, UntouchedEntriesKeepTheirStoredBytesAndOrder) {
    for (const std::string container : {"in.res", "in.arc"}) {
        SCOPED_TRACE(container);
        ScratchDir dir;
        const Files inputs = inputFiles();
        writeTree(dir.path(), inputs);
        std::vector<std::string> arguments{"create", container};
        for (const std::string& name : names(inputs)) arguments.push_back(name);
        ASSERT_EQ(restool(dir.path(), arguments).status, 0);
        const auto before = storedBytes(dir.path(), container);
        writeFile(dir / "NEW.TXT", bytesOf(kText + kText));
        writeFile(dir / "ADDED", bytesOf("added"));

        // One command replaces, adds and removes. The lower-case text.txt has to find TEXT.TXT,
        // and the checks below expect the entry to keep its old spelling.
        const ProgramResult result =
            restool(dir.path(), {"replace", container, "text.txt=NEW.TXT", "--add", "ADDED", "--remove", "EMPTY"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out + result.err, "");
        // Looked up through the new listing, because the offsets may move once EMPTY is gone and
        // TEXT.TXT has shrunk from 2840 to 142 bytes. Only the bytes have to stay the same.
        const auto after = storedBytes(dir.path(), container);
        EXPECT_EQ(after.at("NOISE.BIN"), before.at("NOISE.BIN"));
        EXPECT_EQ(after.at("ZEROS.BIN"), before.at("ZEROS.BIN"));
        EXPECT_NE(after.at("TEXT.TXT"), before.at("TEXT.TXT"));
        EXPECT_EQ(after.count("EMPTY"), 0u);
        // Read from the listing, since the map from storedBytes is sorted and would hide the
        // order. A replaced entry keeps its place, a removed one closes up, and an added one goes
        // last.
        std::vector<std::string> order;
        const nlohmann::json listed = listing(dir.path(), container);
        for (const auto& entry : listed["entries"]) order.push_back(entry["name"]);
        EXPECT_EQ(order, (std::vector<std::string>{"NOISE.BIN", "TEXT.TXT", "ZEROS.BIN", "ADDED"}));

        ScratchDir out;
        ASSERT_EQ(restool(out.path(), {"extract", "-q", (dir / container).string()}).status, 0);
        // The contents expected after the edit are the inputs with the same three changes applied.
        Files expected = inputs;
        expected.erase("EMPTY");
        expected["TEXT.TXT"] = kText + kText;
        expected["ADDED"] = "added";
        EXPECT_EQ(snapshot(out.path()), expected);
    }
}

// A damaged entry that is not touched is copied as it stands, checksum and
// all; -o leaves the original as it was.
TEST(RestoolReplace, OutputElsewhereAndDamagedEntriesKept) {
    ScratchDir dir;
    // Three literals and a 27-byte copy make the 30 bytes. The argument of build spoils the
    // checksum, while the tokens themselves stay valid.
    const Bytes badBlock = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build(1);
    const Bytes original = resourceFile({{"BAD.BIN", badBlock, std::nullopt, 30, std::nullopt}, plainEntry("X", bytesOf("x"))});
    writeFile(dir / "in.res", original);
    writeFile(dir / "Y", bytesOf("yy"));
    const ProgramResult result = restool(dir.path(), {"replace", "in.res", "X=Y", "-o", "out.res"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(dir / "in.res"), original);
    // Equal stored bytes show that the damaged block was carried over without being unpacked and
    // packed again, which would have failed or mended it.
    EXPECT_EQ(storedBytes(dir.path(), "out.res").at("BAD.BIN"), text(badBlock));
    // The damage is still reported in the copy, and for BAD.BIN alone.
    const ProgramResult tested = restool(dir.path(), {"test", "-q", "out.res"});
    EXPECT_EQ(tested.err, "restool: out.res: entry 'BAD.BIN': checksum error\n");
}

TEST(RestoolReplace, ErrorsLeaveTheContainerAsItWas) {
    // The worked container holds ABC.BIN as entry 0 and XYZ.TXT as entry 1, so an added file would
    // be entry 2, as the message for xyz.txt says.
    const Refusal cases[] = {
        {"no such entry", {"replace", "in.res", "NOPE=Y"}, "restool: in.res: no entry 'NOPE' to replace\n", 2},
        {"no such entry to remove", {"replace", "in.res", "--remove", "NOPE"},
         "restool: in.res: no entry 'NOPE' to remove\n", 2},
        {"not NAME=FILE", {"replace", "in.res", "XYZ.TXT"}, "restool: XYZ.TXT: not of the form NAME=FILE\n", 2},
        {"a missing replacement file", {"replace", "in.res", "XYZ.TXT=MISSING"},
         "restool: MISSING: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n", 2},
        {"an added name already there", {"replace", "in.res", "--add", "sub/xyz.txt"},
         "restool: in.res: entry 2 'xyz.txt': name is the same as that of entry 1; nothing "
         "written\n",
         2},
        {"an output that exists", {"replace", "in.res", "XYZ.TXT=Y", "-o", "Y"},
         "restool: Y: exists (--force overwrites it); nothing written\n", 1},
        {"not a container", {"replace", "Y", "A=Y"}, "restool: Y: not a resource file, archive or volume index\n", 2},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", workedResourceFile());
        // Y plays three parts in the table: replacement file, output that already exists, and file
        // that is not a container.
        writeFile(dir / "Y", bytesOf("y"));
        fs::create_directory(dir / "sub");
        writeFile(dir / "sub/xyz.txt", bytesOf("z"));
        expectRefused(dir, c);
    }
}

// A replace cut off while writing the new container leaves the original
// byte for byte, and no temporary file.
TEST(RestoolReplace, InterruptedWriteLeavesTheOriginal) {
    ScratchDir dir;
    const Bytes original = workedResourceFile();
    writeFile(dir / "in.res", original);
    // Random bytes do not shrink when packed, so the new container is sure to need about 40000
    // bytes and to run into the limit set below.
    writeFile(dir / "BIG", packerInput("random", 40000, 7));
    const Files before = snapshot(dir.path());
    // The limit counts blocks, 512 bytes each in POSIX, so 16 of them allow 8192 bytes. A write
    // past it raises SIGXFSZ. It binds only this shell and the restool that exec puts in its
    // place, so the status is restool's own and the files written by the test are not affected.
    const ProgramResult result = shell(dir.path(), "ulimit -f 16; exec \"$RESTOOL\" replace in.res --add BIG");
    EXPECT_EQ(result.status, 128 + SIGXFSZ);
    EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
