// restool's format detection end to end: files under names that say
// nothing, each decided by one rule of the README's table; a damaged one is
// reported as damaged with its reader's reason, a file of a well-known other
// kind is named, and only a file of no plausible format gets the --format
// hint.
#include <gtest/gtest.h>

#include "support/restool_test_support.h"

namespace {

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The message about the file "in", and after it the hint of a file that
// is no container.
std::string aboutIn(const std::string& reason) { return "restool: in: " + reason + "\n"; }
const std::string kNoFormat = aboutIn("not a resource file, archive or volume index") +
                              "Try --format res, arc or vol to read it as one of them.\n";
std::string looksLike(const std::string& kind) {
    return aboutIn("looks like " + kind + ", not a resource file, archive or volume index");
}

// A plain volume index of entry size 8 listing `names`, as restool writes
// one.
Bytes plainIndex(const std::vector<std::string>& names) {
    Bytes index{0, static_cast<std::uint8_t>(names.size()), 0, 8};
    for (const std::string& name : names) {
        Bytes field = bytesOf(name);
        field.resize(8, 0);
        index.insert(index.end(), field.begin(), field.end());
    }
    return index;
}

// The plain index behind the packed-index header, stored (both sizes equal).
Bytes behindHeader(const Bytes& index, std::uint32_t unpacked, std::uint32_t stored) {
    Bytes file = bytesOf(std::string("ABASECP\0", 8));
    for (const std::uint32_t value : {unpacked, stored})
        for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(value >> shift));
    file.insert(file.end(), index.begin(), index.end());
    return file;
}

// An archive of 16961 one-byte entries: its count is "AB" and its first
// name starts with "ASECP", so that it starts with the packed-index magic.
Bytes archiveStartingWithTheIndexMagic() {
    std::vector<ArchiveFixtureEntry> entries;
    entries.emplace_back("ASECP.TXT", bytesOf("a"));
    for (int i = 1; i < 16961; ++i) entries.emplace_back(std::to_string(i) + ".B", bytesOf("b"));
    return archiveFile(entries);
}

Bytes withTail(Bytes bytes, const std::string& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Every rule of the table under "Format detection" in the README, in its
// order, each with the files that meet it and the near misses that go on to
// a later rule.
TEST(RestoolDetection, EachRuleOfTheTableDecides) {
    struct Case {
        const char* what;
        Bytes file;
        std::string format;  // of the first container in the JSON document; "" when unreadable
        std::string err;
        int status;
        std::vector<std::string> options = {};
        std::string listed = "RES1";  // the resource file the volume indexes list
        std::string name = "in";      // of the file
    };
    const Bytes mp4 = hex("00 00 00 18 66 74 79 70 69 73 6F 6D 00 00 02 00 69 73 6F 6D 69 73 6F 32");
    const Bytes rawZeros(64, 0);
    // The worked archive is 59 bytes: its directory ends at 46, A.TXT's 3
    // bytes follow, then B.TXT's LZSS block of 10. The worked resource file's
    // table ends at 64.
    const Case cases[] = {
        // 1: no bytes at all.
        {"empty file", {}, "", aboutIn("empty file"), 2},
        {"empty file, --format given", {}, "", aboutIn("empty file"), 2, {"--format", "arc"}},
        // 2: --format reads as that format, whatever the file shows.
        {"--format res on an MP4",
         mp4,
         "",
         aboutIn("damaged resource file: entry size 24, not 30"),
         2,
         {"--format", "res"}},
        {"--format arc on two zero bytes and more: an empty archive", mp4, "arc", "", 0, {"--format", "arc"}},
        // 3: the name vol.cnf, in any letter case, whatever the content.
        {"named Vol.Cnf, an index of entry size 30 that also reads as a resource file",
         withTail(hex("00 01 00 1E"), std::string("RES1").append(26, '\0')),
         "vol",
         "",
         0,
         {},
         "RES1",
         "Vol.Cnf"},
        {"the same under another name", withTail(hex("00 01 00 1E"), std::string("RES1").append(26, '\0')), "res", "",
         0},
        {"named VOL.CNF, an archive",
         workedArchive(),
         "",
         "restool: VOL.CNF: damaged volume index: index of 59 bytes does not hold the entries it counts\n",
         2,
         {},
         "RES1",
         "VOL.CNF"},
        // 4: the packed-index header, when its sizes agree and it reads.
        {"plain index behind the header", behindHeader(plainIndex({"RES1"}), 12, 12), "vol", "", 0},
        {"archive of 16961 entries, its first name starting with ASECP", archiveStartingWithTheIndexMagic(), "arc", "",
         0},
        // 5: a resource file whose table fits.
        {"resource file", workedResourceFile(), "res", "", 0},
        {"resource file of no entries, its header alone", hex("00 00 00 1E"), "res", "", 0},
        {"resource header of no entries and more bytes", withTail(hex("00 00 00 1E"), "more"), "", kNoFormat, 2},
        // 6: an archive whose data lies after its directory and inside it.
        {"archive", workedArchive(), "arc", "", 0},
        {"archive of no entries, its count alone", hex("00 00"), "arc", "", 0},
        {"two zero bytes and more", rawZeros, "", kNoFormat, 2},
        // 7: a plain volume index as restool writes one, its names as the
        // writer takes them.
        {"plain volume index", plainIndex({"RES1"}), "vol", "", 0},
        {"plain volume index, a name with a space", plainIndex({"R S1"}), "vol", "", 0, {}, "R S1"},
        {"plain volume index, a name with an accented letter",
         plainIndex({"R\xC3\xA9S1"}),
         "vol",
         "",
         0,
         {},
         "R\xC3\xA9S1"},
        {"plain volume index, entry size 12, a name of all 8 bytes",
         bytesOf(std::string("\0\1\0\x0cRESOURCE\0\0\0\0", 16)), "vol",
         "restool: ./RESOURCE: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n", 2},
        {"volume-like, a name with a control byte", plainIndex({"R\x01S1"}), "", kNoFormat, 2},
        {"volume-like, entry size 7", bytesOf(std::string("\0\1\0\x07RES1\0\0\0\0", 12)), "", kNoFormat, 2},
        // 8: the magic, with a header that does not agree or an index that
        // does not read, and no other format fitting wholly.
        {"packed-index header, data past the end", behindHeader(plainIndex({"RES1"}), 12, 40), "",
         aboutIn("damaged volume index: index data of 40 bytes does not fit the file"), 2},
        {"packed-index header, unpacked size too large", behindHeader(plainIndex({"RES1"}), 9000, 12), "",
         aboutIn("damaged volume index: unpacked size 9000 too large for the stored index"), 2},
        // 9: files of well-known other kinds.
        {"an MP4 file", mp4, "", looksLike("an MP4 or QuickTime file"), 2},
        {"a ZIP archive", withTail(hex("50 4B 03 04 14 00 00 00"), "zip"), "", looksLike("a ZIP archive"), 2},
        {"a PNG image", withTail(hex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D"), "IHDR"), "", looksLike("a PNG image"), 2},
        {"a RIFF file", withTail(bytesOf("RIFF"), std::string("\x24\0\0\0WAVEfmt ", 12)), "",
         looksLike("a RIFF file (WAV, AVI)"), 2},
        {"an ELF executable", withTail(hex("7F 45 4C 46 02 01 01 00"), std::string(8, '\0')), "",
         looksLike("an ELF executable"), 2},
        {"a Windows executable", withTail(bytesOf("MZ"), std::string("\x90\0\3\0\0\0\4\0", 8)), "",
         looksLike("a Windows or DOS executable"), 2},
        // 10: the format whose checks pass furthest.
        {"archive cut inside its last entry's data: read, that entry damaged", cut(workedArchive(), 55), "arc",
         aboutIn("entry 2 'B.TXT': data outside the file"), 1},
        {"archive cut inside its directory", cut(workedArchive(), 30), "",
         aboutIn("damaged archive: directory of 2 records needs 46 bytes, the file has 30"), 2},
        {"resource file cut inside its table", cut(workedResourceFile(), 40), "",
         aboutIn("damaged resource file: table of 2 entries needs 64 bytes, the file has 40"), 2},
        {"resource header alone, with entrySize 30", hex("00 03 00 1E 41"), "",
         aboutIn("damaged resource file: table of 3 entries needs 94 bytes, the file has 5"), 2},
        {"plain volume index cut short", bytesOf(std::string("\0\3\0\x08RES1\0\0\0\0RES2\0\0\0\0", 20)), "",
         aboutIn("damaged volume index: index of 20 bytes does not hold the entries it counts"), 2},
        // 11: nothing scores.
        {"archive-like, its only record's data inside the directory",
         archiveFile({ArchiveFixtureEntry("A.TXT", bytesOf("xyz")).at(23)}), "", kNoFormat, 2},
        {"archive-like, a record's name without a NUL",
         cut(archiveFile({ArchiveFixtureEntry("ABCDEFGHIJKLM", bytesOf("x"))}), 24), "", kNoFormat, 2},
        {"a line of text", bytesOf("Hello world, these are words of a text file.\n"), "", kNoFormat, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / c.name, c.file);
        writeFile(dir / c.listed, workedResourceFile());  // what the volume indexes list
        std::vector<std::string> arguments{"test", "--json"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(c.name);
        const ProgramResult result = runRestool(dir.path(), arguments);
        const nlohmann::json first = nlohmann::json::parse(result.out)["containers"][0];
        EXPECT_EQ(first.contains("format") ? first["format"].get<std::string>() : "", c.format);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
}

// A file that is no container is never taken for one by the commands that
// compare or rewrite: two different files starting with two zero bytes do
// not compare equal, and replace leaves such a file as it was.
TEST(RestoolDetection, NoCommandTakesANonContainerForAnEmptyOne) {
    const Files files = {
        {"one.mp4", text(hex("00 00 00 18 66 74 79 70 69 73 6F 6D 00 00 02 00"))},
        {"two.mp4", text(hex("00 00 00 18 66 74 79 70 6D 70 34 32 00 00 00 01"))},
        {"N.TXT", "new"},
    };
    const std::string notOne = "looks like an MP4 or QuickTime file, not a resource file, archive or volume index";
    const ReadOnlyRun runs[] = {
        {"diff of two such files",
         {"diff", "one.mp4", "two.mp4"},
         "",
         "restool: one.mp4: " + notOne + "\nrestool: two.mp4: " + notOne + "\n",
         2},
        {"replace adding to one",
         {"replace", "one.mp4", "--add", "N.TXT"},
         "",
         "restool: one.mp4: " + notOne + "\n",
         2},
        {"replace --force adding to one",
         {"replace", "--force", "one.mp4", "--add", "N.TXT"},
         "",
         "restool: one.mp4: " + notOne + "\n",
         2},
        {"create over one with --force: its format cannot be told",
         {"create", "--force", "one.mp4", "N.TXT"},
         "",
         "restool: one.mp4: cannot tell the format from the name; give --format res, arc or vol\n",
         2},
        {"create of a name that says nothing",
         {"create", "new.zip", "N.TXT"},
         "",
         "restool: new.zip: cannot tell the format from the name; give --format res, arc or vol\n",
         2},
    };
    for (const ReadOnlyRun& run : runs) expectReadOnlyRun(files, run);
}

// With --force, create over an existing container whose name says nothing
// writes the format of the one it replaces.
TEST(RestoolDetection, CreateOverAContainerKeepsItsFormat) {
    ScratchDir dir;
    writeFile(dir / "data.bin", workedArchive());
    writeFile(dir / "N.TXT", bytesOf("new"));
    const ProgramResult created = runRestool(dir.path(), {"create", "-q", "--force", "data.bin", "N.TXT"});
    EXPECT_EQ(created.err, "");
    EXPECT_EQ(created.status, 0);
    const nlohmann::json listed = nlohmann::json::parse(runRestool(dir.path(), {"list", "--json", "data.bin"}).out);
    EXPECT_EQ(listed["containers"][0]["format"], "arc");
    EXPECT_EQ(listed["containers"][0]["entries"].size(), 1u);
}

// An archive cut to 60 % of its length: list shows every entry, says of
// each whose stored data lies past the end, from the table alone, that it
// is damaged (a message each; "damaged": true in JSON), and ends with
// status 1. Entries left out by name are not judged.
TEST(RestoolDetection, ListFlagsEntriesWhoseDataLiesOutsideTheFile) {
    std::vector<ArchiveFixtureEntry> entries;
    for (const char* name : {"E0.TXT", "E1.TXT", "E2.TXT", "E3.TXT", "E4.TXT"})
        entries.emplace_back(name, Bytes(100, static_cast<std::uint8_t>(name[1])));
    const Bytes whole = archiveFile(entries);                                // data from 112, 100 bytes each
    const std::string cutArchive = text(cut(whole, whole.size() * 6 / 10));  // 367 bytes: E2.TXT is cut
    const std::string table =
        "cut.arc: archive, 5 entries\n"
        "Size  Stored  Method  Offset  Name\n"
        "----  ------  ------  ------  ---------\n"
        " 100     100  stored     112  E0.TXT\n"
        " 100     100  stored     212  E1.TXT\n"
        " 100     100  stored     312  E2.TXT\n"
        " 100     100  stored     412  E3.TXT\n"
        " 100     100  stored     512  E4.TXT\n"
        "----  ------                  ---------\n"
        " 500     500                  5 entries\n";
    const std::string damaged =
        "restool: cut.arc: entry 3 'E2.TXT': data outside the file\n"
        "restool: cut.arc: entry 4 'E3.TXT': data outside the file\n"
        "restool: cut.arc: entry 5 'E4.TXT': data outside the file\n";
    const Files files{{"cut.arc", cutArchive}, {"whole.arc", text(whole)}};
    const ReadOnlyRun runs[] = {
        {"the cut archive", {"list", "cut.arc"}, table, damaged, 1},
        {"the whole archive", {"list", "-q", "whole.arc"}, "", "", 0},
        {"only entries that lie inside", {"list", "-q", "-n", "E[01].TXT", "cut.arc"}, "", "", 0},
        {"one entry that does not",
         {"list", "-q", "-n", "E3.TXT", "cut.arc"},
         "",
         "restool: cut.arc: entry 4 'E3.TXT': data outside the file\n",
         1},
    };
    for (const ReadOnlyRun& run : runs) expectReadOnlyRun(files, run);

    ScratchDir dir;
    writeTree(dir.path(), files);
    const ProgramResult json = runRestool(dir.path(), {"list", "--json", "cut.arc"});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json listed = nlohmann::json::parse(json.out)["containers"][0]["entries"];
    ASSERT_EQ(listed.size(), 5u);
    for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].value("damaged", false), i >= 2) << i;
}

}  // namespace

// The files a volume index lists are found as the games' file systems find
// them: the exact name first, else the one name that differs only in
// letter case; several such names are named in the message.
TEST(RestoolList, ListedFilesAreFoundInAnyLetterCase) {
    const std::string index("\0\1\0\x08ONE.RES\0", 12);  // lists ONE.RES
    struct Case {
        const char* what;
        std::vector<std::string> present;  // resource files beside vol.cnf
        std::string file;                  // the second JSON object's: the file read, or the one unreadable
        std::string err;
        int status;
    };
    const Case cases[] = {
        {"the exact name", {"ONE.RES", "one.res"}, "sub/ONE.RES", "", 0},
        {"another letter case", {"one.res"}, "sub/one.res", "", 0},
        {"several other letter cases",
         {"One.res", "one.RES"},
         "sub/vol.cnf",
         "restool: sub/vol.cnf: lists 'ONE.RES', which is not there; in other letter cases there are 'One.res', "
         "'one.RES'\n",
         2},
        {"none",
         {"TWO.RES"},
         "sub/ONE.RES",
         "restool: sub/ONE.RES: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::filesystem::create_directory(dir / "sub");
        writeFile(dir / "sub/vol.cnf", bytesOf(index));
        for (const std::string& name : c.present) writeFile(dir / "sub" / name, workedResourceFile());
        const ProgramResult result = runRestool(dir.path(), {"list", "--json", "sub/vol.cnf"});
        const nlohmann::json listedFile = nlohmann::json::parse(result.out)["containers"][1];
        EXPECT_EQ(listedFile["file"], c.file);
        EXPECT_EQ(listedFile.contains("error"), c.status != 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
    // A link of the exact name is read, as before, not a file that differs
    // from it in letter case.
    ScratchDir dir;
    writeFile(dir / "vol.cnf", bytesOf(index));
    writeFile(dir / "target", workedResourceFile());
    writeFile(dir / "one.res", workedArchive());
    std::filesystem::create_symlink("target", dir / "ONE.RES");
    const ProgramResult result = runRestool(dir.path(), {"list", "--json", "vol.cnf"});
    EXPECT_EQ(nlohmann::json::parse(result.out)["containers"][1]["file"], std::string("./ONE.RES"));
    EXPECT_EQ(result.status, 0);
}
