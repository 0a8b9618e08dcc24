// restool list and test end to end: the built program in a scratch
// directory, its standard output, standard error and status compared, the
// JSON parsed back, and nothing written.
#include <gtest/gtest.h>

#include "support/restool_test_support.h"

namespace {

// The offsets follow from the layout: a 4-byte header and two 30-byte records put the first data
// at 4 + 2 * 30 = 64, and the 16 stored bytes of ABC.BIN put XYZ.TXT at 80. Totals are 30 + 3 = 33
// and 16 + 3 = 19. Tests that list the same bytes under another name overwrite the first six
// characters, so the text must go on starting with "in.res".
const std::string kResourceTable =
    "in.res: resource file, 2 entries\n"
    "Size  Stored  Method  Offset  Name\n"
    "----  ------  ------  ------  ---------\n"
    "  30      16  packed      64  ABC.BIN\n"
    "   3       3  stored      80  XYZ.TXT\n"
    "----  ------                  ---------\n"
    "  33      19                  2 entries\n";

// An archive has a 2-byte count and 22-byte records, so the data starts at 2 + 2 * 22 = 46 and
// B.TXT at 46 + 3 = 49. B.TXT is larger stored (10) than unpacked (9), so the tables must not
// assume that compression saves space.
const std::string kArchiveTable =
    "in.arc: archive, 2 entries\n"
    "Size  Stored  Method  Offset  Name\n"
    "----  ------  ------  ------  ---------\n"
    "   3       3  stored      46  A.TXT\n"
    "   9      10  lzss        49  B.TXT\n"
    "----  ------                  ---------\n"
    "  12      13                  2 entries\n";

// A plain vol.cnf listing RES1 and RES2 (entrySize 8).
Bytes plainVolumeIndex() { return bytesOf(std::string("\0\2\0\x08RES1\0\0\0\0RES2\0\0\0\0", 20)); }

TEST(RestoolList, TablesOfEveryFormat) {
    // RES2 is listed by the index but has no file here; that alone gives the index case its
    // message and its status 2.
    const Files files{{"in.res", text(workedResourceFile())},
                      {"in.arc", text(workedArchive())},
                      {"vol.cnf", text(plainVolumeIndex())},
                      {"RES1", text(workedResourceFile())}};
    // The index is a 4-byte header and two 8-byte records, 4 + 2 * 8 = 20 bytes, so the names sit
    // at offsets 4 and 12. The name column is 16 wide because the closing line "2 resource files"
    // is longer than either name.
    const std::string volumeTable =
        "vol.cnf: volume index, stored, 20 bytes, entry size 8, 2 resource files\n"
        "Offset  Name\n"
        "------  ----------------\n"
        "     4  RES1\n"
        "    12  RES2\n"
        "        ----------------\n"
        "        2 resource files\n";
    // RES1 holds the same bytes as in.res, so only the path in the header line differs. The 6
    // replaced characters are exactly "in.res"; the "./" is the folder of the index.
    std::string res1Table = kResourceTable;
    res1Table.replace(0, 6, "./RES1");
    // Each row gives a description, the arguments, the expected standard output, the expected
    // standard error and the status. Successive tables are separated by one blank line, with none
    // after the last. One unreadable file is enough for status 2, even when the others were listed
    // in full.
    const ReadOnlyRun cases[] = {
        {"resource file", {"list", "in.res"}, kResourceTable, "", 0},
        {"archive", {"list", "in.arc"}, kArchiveTable, "", 0},
        {"two files", {"list", "in.res", "in.arc"}, kResourceTable + "\n" + kArchiveTable, "", 0},
        {"volume index, then each listed file beside it; a missing one is unreadable",
         {"list", "vol.cnf"},
         volumeTable + "\n" + res1Table,
         "restool: ./RES2: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2},
        {"quiet keeps only the messages",
         {"list", "-q", "in.res", "nothing"},
         "",
         "restool: nothing: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2},
        {"a missing file does not stop the others",
         {"list", "nothing", "in.arc"},
         kArchiveTable,
         "restool: nothing: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2},
    };
    for (const ReadOnlyRun& c : cases) expectReadOnlyRun(files, c);  // list and test write nothing
}

TEST(RestoolTest, ResultPerEntry) {
    const Files files{{"in.res", text(workedResourceFile())}, {"in.arc", text(workedArchive())}};
    // The test command adds a Result column, and its closing line counts the failures there. With
    // -q and nothing wrong both streams stay empty, so the status is the only answer.
    const ReadOnlyRun cases[] = {
        {"resource file",
         {"test", "in.res"},
         "in.res: resource file, 2 entries\n"
         "Size  Stored  Method  Offset  Result    Name\n"
         "----  ------  ------  ------  --------  ---------\n"
         "  30      16  packed      64  ok        ABC.BIN\n"
         "   3       3  stored      80  ok        XYZ.TXT\n"
         "----  ------                  --------  ---------\n"
         "  33      19                  0 failed  2 entries\n",
         "",
         0},
        {"quiet", {"test", "-q", "in.arc", "in.res"}, "", "", 0},
    };
    for (const ReadOnlyRun& c : cases) expectReadOnlyRun(files, c);  // list and test write nothing
}

// Damaged entries: each is reported, the others still pass, status 1.
TEST(RestoolTest, DamagedEntriesAreReportedAndTheRestChecked) {
    // An intact entry placed after each damaged one: its "ok" below shows that the run went on
    // past the damage.
    const Bytes good = bytesOf("good");
    // Three literals and a copy of 27 bytes from 3 back unpack to the declared 30 bytes, so the
    // sizes agree and only the checksum, spoiled by the argument to build, can be reported.
    Bytes badChecksum = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build(1);
    // Each kind of damage is worded twice: a fixed key for the JSON and a phrase for the message
    // on standard error. Both are checked in the same run, so the two must stay in step.
    struct Damage {
        const char* what;
        Bytes file;
        std::string result;  // JSON key of the damaged entry's result
        std::string reason;
    };
    // A resource fixture entry is name, data, stored size, unpacked size and offset, and a value
    // given there goes into the record even when it contradicts the data. So "xy" with a stored
    // size of 50 claims 50 bytes where 2 exist, and an unpacked size of 10 falls below the 16
    // stored. In the LZSS blocks the first four bytes are the unpacked length, lowest byte first:
    // 0C 00 00 00 declares 12.
    const Damage damages[] = {
        {"packed block with a wrong checksum",
         resourceFile({{"BAD", badChecksum, std::nullopt, 30, std::nullopt}, plainEntry("GOOD", good)}),
         "checksum_error", "checksum error"},
        {"data past the end of the file",
         resourceFile({{"BAD", bytesOf("xy"), 50, std::nullopt, std::nullopt}, plainEntry("GOOD", good)}),
         "data_outside_file", "data outside the file"},
        {"offset past the end of the file",
         resourceFile({{"BAD", {}, 3, std::nullopt, 0xFFFFFFF0u}, plainEntry("GOOD", good)}), "data_outside_file",
         "data outside the file"},
        {"a 16-byte packed block declaring 4 GiB",
         resourceFile(
             {{"BAD", workedExamplePackedBlock(), std::nullopt, 0xFFFFFFFFu, std::nullopt}, plainEntry("GOOD", good)}),
         "size_impossible", "declared size too large for the stored data"},
        {"unpacked size below the stored size",
         resourceFile({{"BAD", workedExamplePackedBlock(), std::nullopt, 10, std::nullopt}, plainEntry("GOOD", good)}),
         "sizes_inconsistent", "unpacked size smaller than stored size"},
        {"LZSS block declaring 4 GiB",
         archiveFile({{"BAD", hex("FF FF FF FF FF 41 42 43 44 45 46 47 48"), true}, {"GOOD", good}}), "size_impossible",
         "declared size too large for the stored data"},
        {"LZSS block that ends before its length",
         archiveFile({{"BAD", hex("0C 00 00 00 07 41 42 43 EE F3"), true}, {"GOOD", good}}), "data_ends_early",
         "data ends early"},
        {"LZSS block shorter than its length field", archiveFile({{"BAD", hex("0C 00"), true}, {"GOOD", good}}),
         "data_ends_early", "data ends early"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        ScratchDir dir;
        writeFile(dir / "in", damage.file);
        const ProgramResult result = runRestool(dir.path(), {"test", "--json", "in"});
        // Messages count entries from 1, so the damaged entry is number 1 here and index 0 in the
        // JSON below. The comparison covers the whole stream, so a second message, for instance
        // about GOOD, would fail it.
        EXPECT_EQ(result.err, "restool: in: entry 1 'BAD': " + damage.reason + "\n");
        EXPECT_EQ(result.status, 1);
        const nlohmann::json document = nlohmann::json::parse(result.out);
        // The document repeats the exit status, so a reader of the JSON alone can tell that
        // something failed.
        EXPECT_EQ(document["status"], 1);
        const nlohmann::json& entries = document["containers"][0]["entries"];
        // This has to stop the test rather than just note a failure: indexing a const JSON array
        // past its end is undefined, and the next lines read elements 0 and 1.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0]["result"], damage.result);
        EXPECT_EQ(entries[1]["result"], "ok");
        EXPECT_EQ(document["containers"][0]["failed"], 1);
    }
}

// Names a terminal would take for commands (ESC sequences, CR, BEL, BS,
// DEL, C1 controls) or that are not text: every line for people shows them
// escaped, tables and header lines and messages alike, and the columns are
// as wide as the escaped text.
const std::vector<std::string> kHostileNames = {"\x1b[2J",     "A\rB",        "\a\b\x7f",     "\xc2\x85",    "\xff\xfe",
                                                "caf\xc3\xa9", "back\\slash", "\xed\xa0\x80", "\xe2\x80\xa6"};

// Every name gets a single byte of data, so the offsets in the expected table rise by one: 4 + 9 *
// 30 = 274 for the first name and 282 for the ninth. Adding a name moves all of them by 30.
Bytes hostileNamesFile() {
    std::vector<FixtureEntry> entries;
    for (const std::string& name : kHostileNames) entries.push_back(plainEntry(name, bytesOf("x")));
    return resourceFile(entries);
}

TEST(RestoolList, HostileNamesAreEscapedInEveryLine) {
    // Besides the names themselves, the cases below spell out the system's error text instead of
    // asking systemErrorText for it, which also ties them to the platforms where this runs.
    SKIP_ON_WINDOWS(windows_skip::kNamesWindowsDoesNotHold);
    const Bytes badChecksum = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build(1);
    // The literal with the volume index needs its explicit length of 20, since it contains NUL
    // bytes: a 4-byte header, then six name bytes with 2 of padding, then three with 5. The name
    // in wide.res is 7 characters in 14 bytes, so a width counted in bytes would draw 14 dashes
    // instead of 7.
    const Files files{
        {"in.res", text(hostileNamesFile())},
        {"wide.res",
         text(resourceFile({plainEntry("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", bytesOf("x"))}))},
        {"vol.cnf", std::string("\0\2\0\x08\x1b]0;X\a\0\0A\rB\0\0\0\0\0", 20)},
        {"bad.res", text(resourceFile({{"\x1b[31mBAD", badChecksum, std::nullopt, 30, std::nullopt}}))}};
    // In the raw strings a backslash is a plain character, so \x1b there is the four characters
    // the program prints, not an ESC byte. The longest escaped name, \xed\xa0\x80, has 12
    // characters and sets the width of the first table. A backslash in a name is doubled, which
    // keeps a real one apart from the start of an escape; valid printable text such as café passes
    // unchanged.
    const ReadOnlyRun cases[] = {
        {"list",
         {"list", "in.res"},
         R"(in.res: resource file, 9 entries
Size  Stored  Method  Offset  Name
----  ------  ------  ------  ------------
   1       1  stored     274  \x1b[2J
   1       1  stored     275  A\x0dB
   1       1  stored     276  \x07\x08\x7f
   1       1  stored     277  \xc2\x85
   1       1  stored     278  \xff\xfe
   1       1  stored     279  café
   1       1  stored     280  back\\slash
   1       1  stored     281  \xed\xa0\x80
   1       1  stored     282  …
----  ------                  ------------
   9       9                  9 entries
)",
         "",
         0},
        {"a column of two-byte characters is as wide as its characters",
         {"list", "wide.res"},
         "wide.res: resource file, 1 entry\n"
         "Size  Stored  Method  Offset  Name\n"
         "----  ------  ------  ------  -------\n"
         "   1       1  stored      34  \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n"
         "----  ------                  -------\n"
         "   1       1                  1 entry\n",
         "",
         0},
        {"volume index: the listed names, and the paths they give",
         {"list", "vol.cnf"},
         R"(vol.cnf: volume index, stored, 20 bytes, entry size 8, 2 resource files
Offset  Name
------  ----------------
     4  \x1b]0;X\x07
    12  A\x0dB
        ----------------
        2 resource files
)",
         R"(restool: ./\x1b]0;X\x07: cannot open: No such file or directory
restool: ./A\x0dB: cannot open: No such file or directory
)",
         2},
        {"test: a damaged entry's message",
         {"test", "-q", "bad.res"},
         "",
         R"(restool: bad.res: entry 1 '\x1b[31mBAD': checksum error
)",
         1},
        {"a path from the command line",
         {"list", "\x1b[2Jgone\\"},
         "",
         R"(restool: \x1b[2Jgone\\: cannot open: No such file or directory
)",
         2},
    };
    for (const ReadOnlyRun& c : cases) expectReadOnlyRun(files, c);  // list and test write nothing
}

TEST(RestoolList, JsonParsesBackWithEveryField) {
    ScratchDir dir;
    writeFile(dir / "in.res", workedResourceFile());
    writeFile(dir / "vol.cnf", plainVolumeIndex());
    writeFile(dir / "RES1", workedResourceFile());
    // A file listed by an index is read as a resource file and not detected by content, hence
    // "damaged resource file" below. The entry size is bytes 2 and 3, highest first: "rb" is
    // 0x7262, which is 29282.
    writeFile(dir / "RES2", bytesOf("garbage"));
    const ProgramResult result = runRestool(dir.path(), {"list", "--json", "in.res", "vol.cnf"});
    // RES2 alone makes the status 2; the other three containers are still complete in the output.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "restool: ./RES2: damaged resource file: entry size 29282, not 30\n");
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["command"], "list");
    EXPECT_EQ(document["status"], 2);
    // nlohmann::json turns a braced list into an object when each element is a pair that starts
    // with a string, and into an array otherwise. The extra braces around the two entries are what
    // makes them an array of objects.
    const nlohmann::json expectedResource = {
        {"file", "in.res"},
        {"format", "res"},
        {"entries",
         {{{"name", "ABC.BIN"}, {"size", 30}, {"stored_size", 16}, {"method", "packed"}, {"offset", 64}},
          {{"name", "XYZ.TXT"}, {"size", 3}, {"stored_size", 3}, {"method", "stored"}, {"offset", 80}}}},
        {"total_size", 33},
        {"total_stored_size", 19}};
    // The copy is changed only in its path: a resource file reached through an index is described
    // just like one named on the command line.
    nlohmann::json expectedRes1 = expectedResource;
    expectedRes1["file"] = "./RES1";
    // Containers come in the order they are read: the arguments in turn, and the files of an index
    // directly after the index. One that cannot be read keeps its place, with "error" instead of
    // format, entries and totals.
    const nlohmann::json expectedContainers = {
        expectedResource,
        {{"file", "vol.cnf"},
         {"format", "vol"},
         {"index", {{"method", "stored"}, {"size", 20}, {"stored_size", 20}, {"entry_size", 8}}},
         // Rows of the shape of every container's, the records of the plain index.
         {"entries",
          {{{"name", "RES1"}, {"size", 8}, {"stored_size", 8}, {"method", "stored"}, {"offset", 4}},
           {{"name", "RES2"}, {"size", 8}, {"stored_size", 8}, {"method", "stored"}, {"offset", 12}}}},
         {"total_size", 16},
         {"total_stored_size", 16}},
        expectedRes1,
        {{"file", "./RES2"}, {"error", "damaged resource file: entry size 29282, not 30"}}};
    // Comparing the whole array also catches keys that were added, which checks of single fields
    // would let through.
    EXPECT_EQ(document["containers"], expectedContainers);
}

// Under test as under list, every container's rows have the keys of the
// others, a volume index's too, and every container its totals.
TEST(RestoolTest, JsonRowsHaveOneShapeInEveryContainer) {
    ScratchDir dir;
    writeFile(dir / "in.arc", workedArchive());
    writeFile(dir / "vol.cnf", plainVolumeIndex());
    // Both listed files exist and are intact, so the status is 0 for either command and each
    // container has entries to look at.
    writeFile(dir / "RES1", workedResourceFile());
    writeFile(dir / "RES2", workedResourceFile());
    for (const char* command : {"list", "test"}) {
        SCOPED_TRACE(command);
        const bool tested = std::string(command) == "test";
        const ProgramResult result = runRestool(dir.path(), {command, "--json", "in.arc", "vol.cnf"});
        EXPECT_EQ(result.status, 0);
        const nlohmann::json document = nlohmann::json::parse(result.out);
        // Two arguments give four containers: in.arc, vol.cnf, and the two files that the index
        // lists. This must hold before element 1 is read further down.
        ASSERT_EQ(document["containers"].size(), 4u);
        for (const nlohmann::json& container : document["containers"]) {
            SCOPED_TRACE(container["file"].get<std::string>());
            for (const char* key : {"file", "format", "entries", "total_size", "total_stored_size"})
                EXPECT_TRUE(container.contains(key)) << key;
            // The failure count belongs to test alone; under list the key is absent rather than 0.
            EXPECT_EQ(container.contains("failed"), tested);
            // Without this an empty array would skip the loop over the rows and pass with nothing
            // checked.
            ASSERT_FALSE(container["entries"].empty());
            for (const nlohmann::json& row : container["entries"]) {
                std::vector<std::string> keys;
                // Objects of nlohmann::json iterate in the order of their sorted keys, so the
                // expected list is alphabetical whatever order the program wrote them in.
                for (const auto& [key, value] : row.items()) keys.push_back(key);
                std::vector<std::string> expected{"method", "name", "offset", "size", "stored_size"};
                // Position 3 lies between "offset" and "size", where "result" sorts. Inserted
                // anywhere else it would fail the comparison, which depends on order.
                if (tested) expected.insert(expected.begin() + 3, "result");
                EXPECT_EQ(keys, expected);
            }
        }
        // Container 1 is the volume index and its entry 1 is RES2 at 4 + 8 = 12. Under test an
        // index record also gets a result, although what it describes is a name and not packed
        // data.
        EXPECT_EQ(document["containers"][1]["entries"][1],
                  nlohmann::json::parse(tested ? R"({"method": "stored", "name": "RES2", "offset": 12, "result": "ok",
                                                     "size": 8, "stored_size": 8})"
                                               : R"({"method": "stored", "name": "RES2", "offset": 12, "size": 8,
                                                     "stored_size": 8})"));
    }
}

// Piped into one file, a message comes after the lines standard output
// held before it, as on a terminal.
TEST(RestoolCommandLine, MessagesFollowWhatStandardOutputHolds) {
    ScratchDir dir;
    writeFile(dir / "in.res", workedResourceFile());
    // The message sits between two tables in the expected text. The blank line after it belongs to
    // the second table, as the separator from the first.
    const std::string missing = "restool: missing: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n";
    const std::pair<std::string, std::string> cases[] = {
        {"list in.res missing in.res", kResourceTable + missing + "\n" + kResourceTable},
        // Into the current folder: the path shown holds no separator, which
        // the Windows programs would print as theirs into the file.
        {"extract in.res XYZ.TXT NOPE", "XYZ.TXT: 3 bytes\nrestool: in.res: no entry matches 'NOPE'\n"},
    };
    for (const auto& [arguments, both] : cases) {
        SCOPED_TRACE(arguments);
        // Both streams go to one file through one descriptor, so the file records the order of the
        // writes. Standard output is normally buffered when it is a file, so the text held there
        // has to be flushed before a message is written, or the message would come first.
        const ProgramResult result = shell(dir.path(), "\"$RESTOOL\" " + arguments + " > both 2>&1");
        EXPECT_EQ(text(readFile(dir / "both")), both);
    }
}

// The exact bytes of a name or path in the JSON: its "_hex" twin when
// there is one, else the string itself.
std::string exactText(const nlohmann::json& object, const std::string& key) {
    // The twin exists only for bytes that are not valid UTF-8, so its absence means that the
    // string is already exact. On a const object the key itself must be present, since operator[]
    // does not add it.
    if (!object.contains(key + "_hex")) return object[key].get<std::string>();
    const std::string hexDigits = object[key + "_hex"].get<std::string>();
    std::string bytes;
    // Two digits make one byte: "63ff" gives 'c' and then 0xFF. The condition i + 1 < size keeps a
    // pair from running past the end, and an empty string gives an empty result.
    for (std::size_t i = 0; i + 1 < hexDigits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hexDigits.substr(i, 2), nullptr, 16));
    return bytes;
}

// Names and paths that are not valid UTF-8 come back from the JSON exactly
// and can be given back to extract; two that differ stay apart.
TEST(RestoolList, JsonNamesAndPathsAreLossless) {
    SKIP_ON_WINDOWS(windows_skip::kNamesWindowsDoesNotHold);
    ScratchDir dir;
    // The two names that are not valid UTF-8 must stay first, because the loop below expects a
    // "name_hex" for exactly i < 2. They hold the same two bytes in opposite order, so replacement
    // characters alone could not tell them apart. The data differs per entry, which shows which
    // one extract picked.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"\xff\xfe", "one"}, {"\xfe\xff", "two"}, {"caf\xc3\xa9", "three"}, {"\x1b[2J", "four"}, {"\xc2\x85", "five"}};
    std::vector<FixtureEntry> fixture;
    for (const auto& [name, data] : entries) fixture.push_back(plainEntry(name, bytesOf(data)));
    const std::string path = "c\xff.res";
    writeFile(dir / path, resourceFile(fixture));
    // The path itself has a byte that is not valid UTF-8, so the container's "file" needs a twin
    // just as the names do.
    const ProgramResult listed = runRestool(dir.path(), {"list", "--json", path});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const nlohmann::json container = nlohmann::json::parse(listed.out)["containers"][0];
    EXPECT_EQ(container["file"], "c\xef\xbf\xbd.res");  // for reading: U+FFFD
    EXPECT_EQ(container["file_hex"], "63ff2e726573");
    // The decoded path, not the local variable, is passed to extract, so the round trip runs
    // through the JSON for the path as well as for the names.
    const std::string givenPath = exactText(container, "file");
    ASSERT_EQ(container["entries"].size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const nlohmann::json& entry = container["entries"][i];
        SCOPED_TRACE(entry.dump());
        // Valid UTF-8 is the string alone, C1 controls and ESC too.
        EXPECT_EQ(entry.contains("name_hex"), i < 2);
        const std::string name = exactText(entry, "name");
        EXPECT_EQ(name, entries[i].first);
        // Getting exactly this entry's data, with no message, shows that the decoded name selects
        // one entry and no other.
        const ProgramResult extracted = runRestool(dir.path(), {"extract", "--stdout", givenPath, name});
        EXPECT_EQ(extracted.out, entries[i].second);
        EXPECT_EQ(extracted.err, "");
        EXPECT_EQ(extracted.status, 0);
    }
    // A container that cannot be read names its path the same way.
    const ProgramResult missing = runRestool(dir.path(), {"test", "--json", "gone\xfe"});
    EXPECT_EQ(missing.status, 2);
    const nlohmann::json unreadable = nlohmann::json::parse(missing.out)["containers"][0];
    EXPECT_EQ(exactText(unreadable, "file"), "gone\xfe");
}

// A volume index that lists "-" means a file of that name beside it, never
// standard input; and a file it lists again is read once.
TEST(RestoolList, VolumeIndexListingsAreFilesReadOnce) {
    // The header of a plain index: count 2, then entry size 8, both with the high byte first. The
    // two names follow in fields of 8 bytes.
    Bytes dashIndex = hex("00 02 00 08");
    for (const char* name : {"-", "RES1"}) {
        Bytes field = bytesOf(name);
        // Short names are filled with zero bytes up to the entry size; without that the second
        // record would not start at offset 12.
        field.resize(8, 0);
        dashIndex.insert(dashIndex.end(), field.begin(), field.end());
    }
    // 300 listings of one name in 12 bytes: entry size 0 puts every entry
    // at the same place; and the same name again in lower case.
    const Bytes repeated = bytesOf(std::string("\x01\x2c\x00\x00RES1\0\0\0\0", 12));
    // Only RES1 is written to the folder, yet the lower-case listing must not end in "cannot
    // open": it counts as a repeat before any attempt to open it.
    const Bytes twoCases = bytesOf(std::string("\x00\x02\x00\x08RES1\0\0\0\0res1\0\0\0\0", 20));
    std::string again;
    // Counting starts at 1 because the first listing is the one that is read: 300 listings (0x012C
    // in the index) give 299 messages.
    for (int i = 1; i < 300; ++i) again += "restool: vol.cnf: lists 'RES1' again; it is read once\n";
    std::string dashTable = kResourceTable;
    dashTable.replace(0, 6, "./-");
    // The repeats are notes and not failures, so all the cases share status 0 and the struct has
    // no field for it.
    const struct {
        const char* what;
        Bytes index;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
    } cases[] = {
        {"'-' is the file ./-",
         dashIndex,
         {"list", "vol.cnf"},
         "vol.cnf: volume index, stored, 20 bytes, entry size 8, 2 resource files\n"
         "Offset  Name\n"
         "------  ----------------\n"
         "     4  -\n"
         "    12  RES1\n"
         "        ----------------\n"
         "        2 resource files\n\n" +
             dashTable + "\n" + std::string(kResourceTable).replace(0, 6, "./RES1"),
         ""},
        {"one file listed 300 times is tested once", repeated, {"test", "-q", "vol.cnf"}, "", again},
        {"the same name in another letter case",
         twoCases,
         {"test", "-q", "vol.cnf"},
         "",
         "restool: vol.cnf: lists 'res1' again; it is read once\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "vol.cnf", c.index);
        writeFile(dir / "-", workedResourceFile());
        writeFile(dir / "RES1", workedResourceFile());
        RunOptions options;
        // The archive has other entries than the resource file written as "-", so taking the
        // listed name for standard input would change the table.
        options.standardInput = workedArchive();  // what must not be read
        const ProgramResult result = runProgram(RESTOOL_PATH, c.arguments, dir.path(), options);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 0);
    }
}

// "E" and the number (built up in place: g++ 12 warns wrongly on the
// concatenation of temporaries here).
std::string numbered(unsigned number) {
    std::string name("E");
    name += std::to_string(number);
    return name;
}

// Entries that share stored data: test names each with the first entry it
// overlaps; past the bound of the file they are not decoded unless asked.
TEST(RestoolTest, EntriesSharingDataAreNamed) {
    // A packed block of 8 KiB of 'A' (a literal, then copies of 256 bytes).
    PackedBlockBuilder builder(8192);
    // One literal and the copies add up to the declared size: 1 + 31 * 256 + 255 = 8192. The
    // result is only 104 bytes stored, so a few entries pointing at it ask for far more output
    // than the file has bytes.
    builder.literals("A");
    for (int i = 0; i < 31; ++i) builder.copy(1, 256);
    builder.copy(1, 255);
    const Bytes run8k = builder.build();
    // OWN ("own"), then FIRST (`block`), then E2 to E`count` pointing at
    // FIRST's block, then PART, stored, over the end of OWN and the start of
    // the block: it overlaps both, OWN first.
    const auto sharing = [](const Bytes& block, std::uint32_t size, unsigned count) {
        // The block follows the header, the count + 2 records and the 3 bytes of OWN. With count 3
        // that is 4 + 30 * 5 + 3 = 157, the offset of FIRST in the table at the end of the test.
        const auto blockAt = static_cast<std::uint32_t>(4 + 30 * (count + 2) + 3);
        const auto length = static_cast<std::uint32_t>(block.size());
        std::vector<FixtureEntry> entries{plainEntry("OWN", bytesOf("own")),
                                          {"FIRST", block, std::nullopt, size, std::nullopt}};
        // These entries bring no data of their own; stored length, size and offset are set by hand
        // to those of FIRST.
        for (unsigned i = 2; i <= count; ++i) entries.push_back({numbered(i), {}, length, size, blockAt});
        // Three bytes from blockAt - 2 cover the last two of OWN and the first of the block. With
        // count 3 that is 155 to 157, where OWN ends at 156.
        entries.push_back({"PART", {}, 3, 3, blockAt - 2});
        return resourceFile(entries);
    };
    // Builds the expected messages in entry order. OWN is entry 1 and FIRST entry 2, so E2 is
    // entry 3, and PART comes last as entry count + 2. The tail is empty when the entries are
    // decoded anyway.
    const auto lines = [](unsigned count, const std::string& tail) {
        std::string text;
        for (unsigned i = 2; i <= count; ++i) {
            text += "restool: in.res: entry " + std::to_string(i + 1) + " '";
            text += numbered(i);
            text += "': shares its stored data with entry 2 'FIRST'" + tail + "\n";
        }
        return text + "restool: in.res: entry " + std::to_string(count + 2) +
               " 'PART': shares its stored data with entry 1 'OWN'" + tail + "\n";
    };
    // The last two cases use the same file and differ only in the option. It changes the tail of
    // the messages, the status and the result of E2, but not which entries are named: sharing is
    // noted even when it is allowed.
    const struct {
        const char* what;
        Bytes file;
        std::vector<std::string> options;
        std::string err;
        int status;
        const char* sharedResult;  // JSON key of E2's result
    } cases[] = {
        {"within the bound: a note each", sharing(workedExamplePackedBlock(), 30, 3), {}, lines(3, ""), 0, "ok"},
        {"past the bound: not decoded",
         sharing(run8k, 8192, 200),
         {},
         lines(200, ", not decoded (--allow-shared decodes it)"),
         1,
         "shared_not_decoded"},
        {"past the bound, --allow-shared: decoded, with a note",
         sharing(run8k, 8192, 200),
         {"--allow-shared"},
         lines(200, ""),
         0,
         "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", c.file);
        std::vector<std::string> arguments{"test", "--json"};
        // Options go before the file name and may be empty.
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("in.res");
        const ProgramResult result = runRestool(dir.path(), arguments);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        const nlohmann::json container = nlohmann::json::parse(result.out)["containers"][0];
        // OWN and FIRST are "ok" in every case: the first entry to use some data is decoded even
        // when later ones that share it are not.
        EXPECT_EQ(container["entries"][0]["result"], "ok");
        EXPECT_EQ(container["entries"][1]["result"], "ok");
        EXPECT_EQ(container["entries"][2]["result"], c.sharedResult);
        // On failure all entries but OWN and FIRST count, PART included: 202 entries give 200
        // failed.
        EXPECT_EQ(container["failed"], c.status == 0 ? 0u : container["entries"].size() - 2);
    }
    // The table says so, in its own column.
    ScratchDir dir;
    // Three entries of 8192 bytes are already past the bound here, in a file of 4 + 150 + 3 + 104
    // = 261 bytes. The totals count shared data once per entry, decoded or not: 3 + 3 * 8192 + 3 =
    // 24582 and 3 + 3 * 104 + 3 = 318.
    writeFile(dir / "in.res", sharing(run8k, 8192, 3));
    const ProgramResult table = runRestool(dir.path(), {"test", "in.res"});
    EXPECT_EQ(table.out,
              "in.res: resource file, 5 entries\n"
              " Size  Stored  Method  Offset  Result               Name\n"
              "-----  ------  ------  ------  -------------------  ---------\n"
              "    3       3  stored     154  ok                   OWN\n"
              " 8192     104  packed     157  ok                   FIRST\n"
              " 8192     104  packed     157  shared, not decoded  E2\n"
              " 8192     104  packed     157  shared, not decoded  E3\n"
              "    3       3  stored     155  shared, not decoded  PART\n"
              "-----  ------                  -------------------  ---------\n"
              "24582     318                  3 failed             5 entries\n");
    EXPECT_EQ(table.status, 1);
}

// Containers that cannot be read at all: a message naming the file, status 2.
TEST(RestoolList, UnreadableContainers) {
    // A count of 65535 followed by 98 filler bytes. The directory would need 2 + 65535 * 22 =
    // 1441772 bytes, the figure in the message.
    Bytes count65535 = hex("FF FF");
    count65535.resize(100, 0x41);
    // The header of a packed index is 16 bytes: the 7-letter signature and a zero, the unpacked
    // size 30 and the stored size 16, both with the high byte first.
    Bytes packedIndex = bytesOf("ABASECP");
    packedIndex.push_back(0);
    appendU32BE(packedIndex, 30);
    appendU32BE(packedIndex, 16);
    // The copy has to be taken here, while the buffer holds only the header; after the next insert
    // it would contain the shortened block as well.
    Bytes damagedIndex = packedIndex;
    const Bytes block = workedExamplePackedBlock();
    // Leaving off two bytes makes the header promise 16 bytes where 14 remain.
    packedIndex.insert(packedIndex.end(), block.begin(), block.end() - 2);
    Bytes badBlock = block;
    // Flipping one bit keeps the length right, so the block gets past the check of its size and
    // fails while unpacking.
    badBlock[0] ^= 1;
    damagedIndex.insert(damagedIndex.end(), badBlock.begin(), badBlock.end());
    struct Unreadable {
        const char* what;
        std::string name;
        Bytes file;
        std::vector<std::string> options;
        std::string reason;
    };
    // The message, then the hint on a line of its own.
    const std::string notAContainer =
        "not a resource file, archive or volume index\nTry --format res, arc or vol to read it as one of them.";
    // A --format option forces the reading and brings out the specific reason; without it, data
    // that fits no format gets the general message and the hint. The worked resource file starts
    // with 00 02, which an archive reads low byte first as 512 records: 2 + 512 * 22 = 11266
    // bytes. The table cut short has 3 entries of 0x1E, so 4 + 3 * 30 = 94. The damaged index is
    // called x.idx, so its contents alone must identify it.
    const Unreadable cases[] = {
        {"empty file", "in", {}, {}, "empty file"},
        {"garbage", "in", bytesOf("hello, world"), {}, notAContainer},
        // A directory that fits is not enough to be taken for an archive.
        {"archive-like, data inside the directory",
         "in",
         archiveFile({ArchiveFixtureEntry("A.TXT", bytesOf("xyz")).at(23)}),
         {},
         notAContainer},
        {"archive count 65535 with 98 bytes",
         "in",
         count65535,
         {"--format", "arc"},
         "damaged archive: directory of 65535 records needs 1441772 bytes, the file has 100"},
        {"resource table cut short",
         "in",
         hex("00 03 00 1E 41"),
         {"--format", "res"},
         "damaged resource file: table of 3 entries needs 94 bytes, the file has 5"},
        {"resource header cut short",
         "in",
         hex("00"),
         {"--format", "res"},
         "damaged resource file: too short for a resource file header (1 bytes)"},
        {"a resource file read as an archive",
         "in",
         workedResourceFile(),
         {"--format", "arc"},
         "damaged archive: directory of 512 records needs 11266 bytes, the file has 83"},
        {"empty vol.cnf", "VOL.CNF", {}, {}, "empty file"},
        {"packed index data past the end",
         "vol.cnf",
         packedIndex,
         {},
         "damaged volume index: index data of 16 bytes does not fit the file"},
        {"packed index with a bad checksum",
         "x.idx",
         damagedIndex,
         {},
         "damaged volume index: packed index fails to unpack (checksum error)"},
    };
    for (const Unreadable& c : cases) {
        // Both commands must give the same text and status, since reading the container fails
        // before their work differs.
        for (const char* command : {"list", "test"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            ScratchDir dir;
            writeFile(dir / c.name, c.file);
            std::vector<std::string> arguments{command};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.push_back(c.name);
            const ProgramResult result = runRestool(dir.path(), arguments);
            // No header line or empty table may appear for a container that was not read.
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "restool: " + c.name + ": " + c.reason + "\n");
            EXPECT_EQ(result.status, 2);
        }
    }
}

TEST(RestoolList, FormatIsDetectedByContent) {
    // An empty archive and an empty resource file, and the two worked
    // examples under names that say nothing.
    const std::pair<Bytes, std::string> cases[] = {
        {hex("00 00"), "archive"},
        {hex("00 00 00 1E"), "resource file"},
        {workedResourceFile(), "resource file"},
        {workedArchive(), "archive"},
    };
    for (const auto& [file, description] : cases) {
        SCOPED_TRACE(description);
        ScratchDir dir;
        writeFile(dir / "data.bin", file);
        const ProgramResult result = runRestool(dir.path(), {"list", "--json", "data.bin"});
        EXPECT_EQ(result.status, 0);
        const nlohmann::json document = nlohmann::json::parse(result.out);
        // The description serves as the trace text and also selects the expected key, so a new
        // case must use one of the two wordings.
        EXPECT_EQ(document["containers"][0]["format"], description == "archive" ? "arc" : "res");
    }
}

TEST(RestoolList, StandardInputAndPipesAreReadWhole) {
    ScratchDir dir;
    writeFile(dir / "in.arc", workedArchive());
    std::string expected = kArchiveTable;
    // The program gets a redirected file, a pipe and a named pipe. The writer of the named pipe
    // has to run in the background: opening a FIFO waits for the other end, so in the foreground
    // it would block before the program starts.
    for (const char* commandLine : {"\"$RESTOOL\" list - < in.arc", "cat in.arc | \"$RESTOOL\" list -",
                                    "mkfifo pipe && (cat in.arc > pipe &) && \"$RESTOOL\" list pipe"}) {
        SCOPED_TRACE(commandLine);
        const ProgramResult result = shell(dir.path(), commandLine);
        EXPECT_EQ(result.status, 0);
        // The name before the first colon depends on how the input was given, so both texts are
        // compared from that colon on.
        EXPECT_EQ(result.out.substr(result.out.find(':')), expected.substr(expected.find(':')));
    }
}

// Standard output that cannot be written (a full device, or closed): one
// message with the reason, status 1, whatever the command printed there.
TEST(RestoolCommandLine, FailedStandardOutputIsReported) {
    // On Linux each write to /dev/full fails for lack of space, while >&- starts the program with
    // the descriptor closed; the two reasons show which failure was met.
    const std::string full = "restool: standard output: cannot write: No space left on device\n";
    const std::string closed = "restool: standard output: cannot write: Bad file descriptor\n";
    // The tree after a complete extraction. ABC.BIN is the 30 unpacked bytes, "ABC" ten times, so
    // files must be written in full even though the lines about them could not be printed.
    const Files extracted{{"in.res", text(workedResourceFile())},
                          {"out", TreeNode::directory()},
                          {"out/ABC.BIN", "ABCABCABCABCABCABCABCABCABCABC"},
                          {"out/XYZ.TXT", "xyz"}};
    const Files untouched{{"in.res", text(workedResourceFile())}};
    // The tree after the run is part of each case, because extract with -d still does its work
    // when standard output fails, whereas the other commands leave the folder as it was. In the
    // last case the missing file's status 2 wins over the 1 for the output, and its message comes
    // first.
    const struct {
        const char* commandLine;
        std::string err;
        int status;
        Files after;
    } cases[] = {
        {"\"$RESTOOL\" list in.res > /dev/full", full, 1, untouched},
        {"\"$RESTOOL\" list --json in.res > /dev/full", full, 1, untouched},
        {"\"$RESTOOL\" test --json in.res > /dev/full", full, 1, untouched},
        {"\"$RESTOOL\" extract -d out in.res > /dev/full", full, 1, extracted},
        {"\"$RESTOOL\" extract --stdout in.res > /dev/full", full, 1, untouched},
        {"\"$RESTOOL\" --help > /dev/full", full, 1, untouched},
        {"\"$RESTOOL\" list in.res >&-", closed, 1, untouched},
        {"\"$RESTOOL\" extract -d out in.res >&-", closed, 1, extracted},
        {"\"$RESTOOL\" extract --stdout in.res >&-", closed, 1, untouched},
        // Nothing to print is no failure, and a damaged container keeps its status.
        {"\"$RESTOOL\" extract -q -d out in.res >&-", "", 0, extracted},
        {"\"$RESTOOL\" list in.res nothing > /dev/full",
         "restool: nothing: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n" + full, 2, untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ScratchDir dir;
        writeFile(dir / "in.res", workedResourceFile());
        const ProgramResult result = shell(dir.path(), c.commandLine);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        // The whole folder is compared, so a leftover temporary file would fail the case too.
        EXPECT_EQ(snapshot(dir.path()), c.after);
    }
}

// extract --stdout stops at the first entry it cannot write: the entries
// after it are not written at all (counted by the interposing library,
// whose counts include every fwrite of the program).
TEST(RestoolCommandLine, StandardOutputThatFailedIsNotWrittenAgain) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    ScratchDir dir;
    writeFile(dir / "in.res", resourceFile({plainEntry("A", bytesOf("a")), plainEntry("B", bytesOf("b")),
                                            plainEntry("C", bytesOf("c"))}));
    // The variables are set for this one command, so neither the test nor the shell loads the
    // library. The library's path is joined to the text as a string literal when the test is
    // compiled.
    const ProgramResult result = shell(dir.path(), "LD_PRELOAD='" FAULT_INJECTION_PATH
                                                   "' FAULT_INJECT_COUNTS=counts "
                                                   "\"$RESTOOL\" extract --stdout in.res > /dev/full");
    EXPECT_EQ(result.err, "restool: standard output: cannot write: No space left on device\n");
    EXPECT_EQ(result.status, 1);
    // One fwrite is the attempt for entry A; trying B and C as well would raise the count. The
    // newline in the searched text keeps "fwrite 1" from matching a count such as 12. The streamed
    // file shows the real counts when this fails.
    EXPECT_NE(text(readFile(dir / "counts")).find("fwrite 1\n"), std::string::npos) << text(readFile(dir / "counts"));
}

// What was asked for, such as help or the version, goes to standard output with status 0; a
// complaint goes to standard error with status 2. Exactly one of the two streams has text in each
// case.
TEST(RestoolCommandLine, UsageErrorsGiveStatusTwo) {
    struct Usage {
        std::vector<std::string> arguments;
        int status;
        bool outputOnStdout;
    };
    const Usage cases[] = {
        {{}, 2, false},
        {{"frobnicate"}, 2, false},
        {{"list"}, 2, false},
        {{"list", "--format", "zip", "x"}, 2, false},
        {{"extract", "--bogus", "x"}, 2, false},
        {{"--help"}, 0, true},
        {{"extract", "--help"}, 0, true},
        {{"--version"}, 0, true},
    };
    for (const Usage& c : cases) {
        // The first case has no arguments at all, so element 0 may be read only after this check.
        SCOPED_TRACE(c.arguments.empty() ? "none" : c.arguments[0]);
        ScratchDir dir;
        const ProgramResult result = runRestool(dir.path(), c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out.empty(), !c.outputOnStdout);
        EXPECT_EQ(result.err.empty(), c.outputOnStdout);
        // Neither an error nor a help text may leave anything in the folder.
        EXPECT_TRUE(snapshot(dir.path()).empty());
    }
    ScratchDir dir;
    // The exact text is checked once, apart from the table, which looks only at which stream was
    // used; a new version number has to be changed here too.
    EXPECT_EQ(runRestool(dir.path(), {"--version"}).out, "restool 0.1.0\n");
}

}  // namespace
