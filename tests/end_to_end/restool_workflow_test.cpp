// The translator's workflow end to end, as the commands a person types:
// extract a volume set and an archive, edit a few files, put them back with
// replace --from-dir, and let the legacy programs show that exactly the
// edited entries changed; then build a new set from folders in one command,
// mirroring the original's layout. Every step compares what it prints, its
// status and every file in the directory, byte for byte; a file a step
// does not change keeps its modification time as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kReadme = "Read me first. Read me first. Read me first.\n";  // packs, stored plain all the same
const std::string kReadmeDe = "Lies mich.\n";                                  // too short to pack
const std::string kLogo = "\x01\x02\x03\x04";
const std::string kAbc = "ABCABCABCABCABCABCABCABCABCABC";
const std::string kSoundB = "ABCABCABC";
const std::string kSoundBDe = "ABCABCABCABCABCABCABCABC";

// A plain index listing `names`, entry size 12 (not the default 8).
Bytes indexOf(const std::vector<std::string>& names) {
    Bytes index;
    appendU16BE(index, static_cast<std::uint16_t>(names.size()));
    appendU16BE(index, 12);
    for (const std::string& name : names) {
        Bytes entry(name.begin(), name.end());
        entry.resize(12, 0);
        index.insert(index.end(), entry.begin(), entry.end());
    }
    return index;
}

// The original set, as a game ships it: vol.cnf lists TWO.RES before
// ONE.RES; TWO.RES holds README.TXT before LOGO.BIN, both stored plain;
// ONE.RES is the format's worked example (ABC.BIN packed, XYZ.TXT stored).
// SOUND.ARC is the archive's (A.TXT stored, B.TXT as LZSS).
Files originalFiles() {
    return {{"vol.cnf", text(indexOf({"TWO.RES", "ONE.RES"}))},
            {"ONE.RES", text(workedResourceFile())},
            {"TWO.RES",
             text(resourceFile({plainEntry("README.TXT", bytesOf(kReadme)), plainEntry("LOGO.BIN", bytesOf(kLogo))}))},
            {"SOUND.ARC", text(workedArchive())}};
}

// One command of the workflow: the files the person writes first (the
// edits), the run, and every file it changes: with its content, or none
// for a container whose content the legacy programs check in later steps.
// In `err`, "{size:PATH}" stands for the size of PATH once the run is done.
struct Step {
    const char* what;
    Files edits;
    std::string program;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
    std::map<std::string, std::optional<std::string>> changed;
};

std::string withSizes(std::string text, const fs::path& dir) {
    for (std::size_t at; (at = text.find("{size:")) != std::string::npos;) {
        const std::size_t end = text.find('}', at);
        const std::string path = text.substr(at + 6, end - at - 6);
        std::error_code error;
        const std::uintmax_t size = fs::file_size(dir / path, error);
        text.replace(at, end + 1 - at, error ? "?" : std::to_string(size));
    }
    return text;
}

std::map<std::string, fs::file_time_type> modificationTimes(const fs::path& dir) {
    std::map<std::string, fs::file_time_type> times;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) times[fs::relative(entry.path(), dir).string()] = entry.last_write_time();
    return times;
}

// The folders that hold `path`, as a snapshot shows them.
void addFoldersOf(const std::string& path, Files& tree) {
    for (fs::path folder = fs::path(path).parent_path(); !folder.empty(); folder = folder.parent_path())
        tree.emplace(folder.string(), TreeNode::directory());
}

void runStep(const ScratchDir& dir, const Step& step) {
    SCOPED_TRACE(step.what);
    for (const auto& [path, content] : step.edits) fs::create_directories((dir / path).parent_path());
    writeTree(dir.path(), step.edits);
    const Files before = snapshot(dir.path());
    const auto timesBefore = modificationTimes(dir.path());
    const ProgramResult result = runProgram(step.program, step.arguments, dir.path());
    EXPECT_EQ(result.out, step.out);
    EXPECT_EQ(result.err, withSizes(step.err, dir.path()));
    EXPECT_EQ(result.status, step.status);
    const Files after = snapshot(dir.path());
    Files expected = before;
    for (const auto& [path, content] : step.changed) {
        addFoldersOf(path, expected);
        if (content) {
            expected[path] = TreeNode(*content);
            continue;
        }
        ASSERT_EQ(after.count(path), 1u) << path;
        EXPECT_TRUE(before.count(path) == 0 || !(before.at(path) == after.at(path))) << path << " is not changed";
        expected[path] = after.at(path);
    }
    EXPECT_EQ(after, expected);
    const auto timesAfter = modificationTimes(dir.path());
    for (const auto& [path, time] : timesBefore) {
        if (step.changed.count(path) != 0) continue;
        EXPECT_EQ(timesAfter.at(path), time) << path << " was written";
    }
}

nlohmann::json listed(const fs::path& dir, const std::string& file) {
    const ProgramResult result = runRestool(dir, {"list", "--json", file});
    EXPECT_EQ(result.status, 0) << result.err;
    return nlohmann::json::parse(result.out)["containers"];
}

// A container's layout: each entry's name and how it is stored, in order.
std::vector<std::pair<std::string, std::string>> layoutOf(const nlohmann::json& container) {
    std::vector<std::pair<std::string, std::string>> layout;
    for (const auto& entry : container["entries"]) layout.emplace_back(entry["name"], entry["method"]);
    return layout;
}

TEST(RestoolWorkflow, TranslateAVolumeSetAndAnArchive) {
    ScratchDir dir;
    writeTree(dir.path(), originalFiles());
    fs::create_directory(dir / "before");
    writeTree(dir / "before", originalFiles());  // the set as it came, to compare with
    for (const char* folder : {"legacy-before", "legacy-after", "new"}) fs::create_directory(dir / folder);

    const std::string unpackresLines =
        "--- Unpacking all 2 resource files from 'vol.cnf' (entrySize = 12):\n"
        "--- Unpacking resource file TWO.RES:\n"
        "unpacking 'legacy-DIR/README.TXT' ... ok, packedSize 45 unpackedSize 45\n"
        "unpacking 'legacy-DIR/LOGO.BIN' ... ok, packedSize 4 unpackedSize 4\n"
        "--- Unpacking resource file ONE.RES:\n"
        "unpacking 'legacy-DIR/ABC.BIN' ... ok, packedSize 16 unpackedSize 30\n"
        "unpacking 'legacy-DIR/XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n";
    const auto legacyLines = [&](const std::string& which, const std::string& readmeSizes) {
        std::string lines = unpackresLines;
        for (std::size_t at; (at = lines.find("legacy-DIR")) != std::string::npos;)
            lines.replace(at, 10, "legacy-" + which);
        const std::string oldSizes = "README.TXT' ... ok, packedSize 45 unpackedSize 45";
        lines.replace(lines.find(oldSizes), oldSizes.size(), "README.TXT' ... ok, " + readmeSizes);
        return lines;
    };
    const std::string extracting = "Extracting \"A.TXT\"\nExtracting \"B.TXT\"\n";

    const Step steps[] = {
        {"the legacy program on the original set",
         {},
         UNPACKRES_PATH,
         {"vol.cnf", "legacy-before"},
         legacyLines("before", "packedSize 45 unpackedSize 45"),
         "",
         0,
         {{"legacy-before/README.TXT", kReadme},
          {"legacy-before/LOGO.BIN", kLogo},
          {"legacy-before/ABC.BIN", kAbc},
          {"legacy-before/XYZ.TXT", "xyz"}}},
        {"the legacy program on the original archive",
         {},
         UNARCHIVE_PATH,
         {"SOUND.ARC"},
         extracting,
         "",
         0,
         {{"A.TXT", "xyz"}, {"B.TXT", kSoundB}}},
        {"extract the set to work on: a folder for each listed file",
         {},
         RESTOOL_PATH,
         {"extract", "-q", "-d", "work", "vol.cnf"},
         "",
         "",
         0,
         {{"work/TWO.RES/README.TXT", kReadme},
          {"work/TWO.RES/LOGO.BIN", kLogo},
          {"work/ONE.RES/ABC.BIN", kAbc},
          {"work/ONE.RES/XYZ.TXT", "xyz"}}},
        {"put the folder back unedited: nothing written",
         {},
         RESTOOL_PATH,
         {"replace", "vol.cnf", "--from-dir", "work"},
         "",
         "restool: vol.cnf: no entry changed; nothing written\n",
         0,
         {}},
        {"extract the archive to work on",
         {},
         RESTOOL_PATH,
         {"extract", "-q", "-d", "arcwork", "SOUND.ARC"},
         "",
         "",
         0,
         {{"arcwork/A.TXT", "xyz"}, {"arcwork/B.TXT", kSoundB}}},
        {"edit one file of the set, put the folder back through vol.cnf: only TWO.RES is rebuilt",
         {{"work/TWO.RES/README.TXT", kReadmeDe}, {"work/TWO.RES/NOTES.TXT", "my notes"}},
         RESTOOL_PATH,
         {"replace", "vol.cnf", "--from-dir", "work"},
         "",
         "restool: work/TWO.RES/NOTES.TXT: matches no entry, not used\n"
         "restool: wrote ./TWO.RES: 2 entries, 1 replaced, {size:TWO.RES} bytes\n"
         "restool: ./TWO.RES: replaced 'README.TXT'\n",
         0,
         {{"TWO.RES", std::nullopt}}},
        {"edit one file of the archive, put the folder back",
         {{"arcwork/B.TXT", kSoundBDe}},
         RESTOOL_PATH,
         {"replace", "SOUND.ARC", "--from-dir", "arcwork"},
         "",
         "restool: wrote SOUND.ARC: 2 entries, 1 replaced, {size:SOUND.ARC} bytes\n"
         "restool: SOUND.ARC: replaced 'B.TXT'\n",
         0,
         {{"SOUND.ARC", std::nullopt}}},
        {"the legacy program on the new set: only README.TXT differs",
         {},
         UNPACKRES_PATH,
         {"vol.cnf", "legacy-after"},
         legacyLines("after", "packedSize 11 unpackedSize 11"),
         "",
         0,
         {{"legacy-after/README.TXT", kReadmeDe},
          {"legacy-after/LOGO.BIN", kLogo},
          {"legacy-after/ABC.BIN", kAbc},
          {"legacy-after/XYZ.TXT", "xyz"}}},
        {"the legacy program on the new archive: only B.TXT differs",
         {},
         UNARCHIVE_PATH,
         {"SOUND.ARC"},
         extracting,
         "",
         0,
         {{"A.TXT", "xyz"}, {"B.TXT", kSoundBDe}}},
        {"diff of the set as it came and as it is: README.TXT changed",
         {},
         RESTOOL_PATH,
         {"diff", "before/vol.cnf", "vol.cnf"},
         "before/vol.cnf -> vol.cnf: 1 entry differs\n"
         "Change   Size A  Size B  File A          File B     Name\n"
         "-------  ------  ------  --------------  ---------  ----------\n"
         "changed      45      11  before/TWO.RES  ./TWO.RES  README.TXT\n",
         "",
         1,
         {}},
        {"diff of the archive as it came and as it is: B.TXT changed",
         {},
         RESTOOL_PATH,
         {"diff", "before/SOUND.ARC", "SOUND.ARC"},
         "before/SOUND.ARC -> SOUND.ARC: 1 entry differs\n"
         "Change   Size A  Size B  Name\n"
         "-------  ------  ------  -----\n"
         "changed       9      24  B.TXT\n",
         "",
         1,
         {}},
        {"a new set from folders, like the original",
         {{"set/ONE.RES/ABC.BIN", kAbc},
          {"set/ONE.RES/XYZ.TXT", "xyz"},
          {"set/ONE.RES/EXTRA.TXT", kReadme},
          {"set/TWO.RES/README.TXT", kReadmeDe + kReadmeDe + kReadmeDe + kReadmeDe},
          {"set/TWO.RES/LOGO.BIN", kLogo}},
         RESTOOL_PATH,
         {"create", "new/vol.cnf", "--from-dir", "set", "--like", "vol.cnf"},
         "",
         "restool: wrote new/TWO.RES: 2 entries, {size:new/TWO.RES} bytes\n"
         "restool: wrote new/ONE.RES: 3 entries, {size:new/ONE.RES} bytes\n"
         "restool: wrote new/vol.cnf: 2 entries, 28 bytes\n",
         0,
         {{"new/vol.cnf", text(indexOf({"TWO.RES", "ONE.RES"}))},
          {"new/ONE.RES", std::nullopt},
          {"new/TWO.RES", std::nullopt}}},
    };
    for (const Step& step : steps) runStep(dir, step);

    // The new set has the original's layout: the index's order and entry
    // size; in each resource file the original's entry order and methods
    // (README.TXT stored plain though it packs), new entries after them.
    const nlohmann::json original = listed(dir.path(), "vol.cnf");
    const nlohmann::json mirrored = listed(dir.path(), "new/vol.cnf");
    ASSERT_EQ(mirrored.size(), 3u);
    EXPECT_EQ(mirrored[0]["index"]["entry_size"], 12);
    EXPECT_EQ(layoutOf(mirrored[1]), layoutOf(original[1]));
    using Layout = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(layoutOf(mirrored[1]), (Layout{{"README.TXT", "stored"}, {"LOGO.BIN", "stored"}}));
    Layout one = layoutOf(original[2]);
    EXPECT_EQ(one, (Layout{{"ABC.BIN", "packed"}, {"XYZ.TXT", "stored"}}));
    one.emplace_back("EXTRA.TXT", "packed");
    EXPECT_EQ(layoutOf(mirrored[2]), one);
}

}  // namespace
