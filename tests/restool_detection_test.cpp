// restool's format detection end to end: files under names that say
// nothing, each taken for the format it most plausibly is; a damaged one is
// reported as damaged with its reader's reason, and only a file of no
// plausible format gets the --format hint.
#include <gtest/gtest.h>

#include "restool_test_support.h"

namespace {

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The message about the file "in", and after it the hint of a file that
// is no container.
std::string aboutIn(const std::string& reason) { return "restool: in: " + reason + "\n"; }
const std::string kNoFormat =
    aboutIn("not a resource file, archive or volume index") +
    "Try --format res, arc or vol to read it as one of them.\n";

TEST(RestoolDetection, EachFileIsTakenForWhatItMostPlausiblyIs) {
    struct Case {
        const char* what;
        Bytes file;
        std::string format;  // of the first container in the JSON document; "" when unreadable
        std::string err;
        int status;
    };
    // The worked archive is 59 bytes: its directory ends at 46, A.TXT's 3
    // bytes follow, then B.TXT's LZSS block of 10. The worked resource file's
    // table ends at 64.
    const Case cases[] = {
        {"archive cut inside its last entry's data: read, that entry damaged", cut(workedArchive(), 55), "arc",
         aboutIn("entry 2 'B.TXT': data outside the file"), 1},
        {"archive cut inside its directory", cut(workedArchive(), 30), "",
         aboutIn("damaged archive: directory of 2 records needs 46 bytes, the file has 30"), 2},
        {"resource file cut inside its table", cut(workedResourceFile(), 40), "",
         aboutIn("damaged resource file: table of 2 entries needs 64 bytes, the file has 40"), 2},
        {"resource header alone, with entrySize 30", hex("00 03 00 1E 41"), "",
         aboutIn("damaged resource file: table of 3 entries needs 94 bytes, the file has 5"), 2},
        {"plain volume index as restool writes one", bytesOf(std::string("\0\1\0\x08RES1\0\0\0\0", 12)), "vol", "",
         0},
        {"plain volume index, entry size 12, a name of all 8 bytes",
         bytesOf(std::string("\0\1\0\x0cRESOURCE\0\0\0\0", 16)), "vol",
         "restool: ./RESOURCE: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n", 2},
        {"plain volume index cut short", bytesOf(std::string("\0\3\0\x08RES1\0\0\0\0RES2\0\0\0\0", 20)), "",
         aboutIn("damaged volume index: index of 20 bytes does not hold the entries it counts"), 2},
        {"volume-like, a name with a space", bytesOf(std::string("\0\1\0\x08R S1\0\0\0\0", 12)), "",
         kNoFormat, 2},
        {"volume-like, entry size 7", bytesOf(std::string("\0\1\0\x07RES1\0\0\0\0", 12)), "",
         kNoFormat, 2},
        {"archive-like, its only record's data inside the directory",
         archiveFile({ArchiveFixtureEntry("A.TXT", bytesOf("xyz")).at(23)}), "",
         kNoFormat, 2},
        {"archive-like, a record's name without a NUL",
         cut(archiveFile({ArchiveFixtureEntry("ABCDEFGHIJKLM", bytesOf("x"))}), 24), "", kNoFormat, 2},
        {"a line of text", bytesOf("Hello world, these are words of a text file.\n"), "",
         kNoFormat, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in", c.file);
        writeFile(dir / "RES1", workedResourceFile());  // what the volume indexes list
        const ProgramResult result = restool(dir.path(), {"test", "--json", "in"});
        const nlohmann::json first = nlohmann::json::parse(result.out)["containers"][0];
        EXPECT_EQ(first.contains("format") ? first["format"].get<std::string>() : "", c.format);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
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
        {"several other letter cases", {"One.res", "one.RES"}, "sub/vol.cnf",
         "restool: sub/vol.cnf: lists 'ONE.RES', which is not there; in other letter cases there are 'One.res', "
         "'one.RES'\n",
         2},
        {"none", {"TWO.RES"}, "sub/ONE.RES", "restool: sub/ONE.RES: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::filesystem::create_directory(dir / "sub");
        writeFile(dir / "sub/vol.cnf", bytesOf(index));
        for (const std::string& name : c.present) writeFile(dir / "sub" / name, workedResourceFile());
        const ProgramResult result = restool(dir.path(), {"list", "--json", "sub/vol.cnf"});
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
    const ProgramResult result = restool(dir.path(), {"list", "--json", "vol.cnf"});
    EXPECT_EQ(nlohmann::json::parse(result.out)["containers"][1]["file"], std::string("./ONE.RES"));
    EXPECT_EQ(result.status, 0);
}
