// What differs between the systems, end to end, one table for both runs:
// names Windows cannot hold as files (devices, a trailing dot or space) are
// written on Linux and refused by the Windows programs; non-ASCII paths and
// names; replacing a read-only file keeps it read-only; an existing file is
// never replaced without --force.
#include <gtest/gtest.h>

#include <filesystem>

#include "restool_test_support.h"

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
        const ProgramResult result = restool(dir.path(), {"extract", "-d", "out", "in.res"});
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
    const std::string directory = "ausgabe-\xC3\xBC";  // ausgabe-ü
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
        {"restool extract", RESTOOL_PATH, {"extract", "-d", directory, container}, ".",
         directory + "/" + entry + ": 6 bytes\n"},
        {"restool list", RESTOOL_PATH, {"list", "--json", container, archive}, ".", ""},
        {"unpackres", UNPACKRES_PATH, {container, directory}, ".",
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
    return (fs::status(path).permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                               fs::perms::others_write)) == fs::perms::none;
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
        {"extract without --force keeps an existing file", {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "out/XYZ.TXT", false, "", extractExists, 1, "old", false},
        {"extract without --force keeps a read-only file", {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "out/XYZ.TXT", true, "", extractExists, 1, "old", true},
        {"extract --force replaces a read-only file", {"extract", "--force", "-d", "out", "in.res", "XYZ.TXT"},
         "out/XYZ.TXT", true, "out/XYZ.TXT: 3 bytes\n", "", 0, "xyz", false},
        {"create without --force keeps an existing container", {"create", "out/new.res", "in.res"},
         "out/new.res", false, "", "restool: out/new.res: exists (--force overwrites it); nothing written\n", 1,
         "old", false},
        {"create --force replaces a read-only container", {"create", "--force", "out/new.res", "in.res"},
         "out/new.res", true, "", "restool: wrote out/new.res: 1 entry, 106 bytes\n", 0, "", true},  // "": what create writes anew
    };
    // What create writes where nothing was: the replacing runs must give it.
    std::string freshlyCreated;
    {
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        ASSERT_EQ(restool(dir.path(), {"create", "new.res", "in.res"}).status, 0);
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
        const ProgramResult result = restool(dir.path(), c.arguments);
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

}  // namespace
