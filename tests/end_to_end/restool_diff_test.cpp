// restool diff end to end: two containers, or volume sets, compared entry
// by entry by decoded content, across formats and storage methods; the
// table, the JSON document, the messages and the status (0 the same, 1
// different or an entry that does not decode, 2 a side that cannot be
// read), and nothing written.
#include <gtest/gtest.h>

#include "support/restool_test_support.h"

namespace {

const std::string kThirty = "ABCABCABCABCABCABCABCABCABCABC";  // what ABC.BIN of the worked example decodes to

Files diffFixtures() {
    return {
        // ABC.BIN packed, XYZ.TXT stored.
        {"packed.res", text(workedResourceFile())},
        // The same entries stored, in an archive.
        {"stored.arc", text(archiveFile({{"ABC.BIN", bytesOf(kThirty)}, {"XYZ.TXT", bytesOf("xyz")}}))},
        // ABC.BIN a byte longer, XYZ.TXT gone, two entries new.
        {"other.res", text(resourceFile({plainEntry("ABC.BIN", bytesOf(kThirty + "!")),
                                         plainEntry("NEW.TXT", bytesOf("n")), plainEntry("E\x1bX", bytesOf("e"))}))},
        // A volume set of both entries: ONE.RES holds ABC.BIN, TWO.RES XYZ.TXT.
        {"vol.cnf", std::string("\0\2\0\x08ONE.RES\0TWO.RES\0", 20)},
        {"ONE.RES", text(resourceFile({workedExampleEntries()[0]}))},
        {"TWO.RES", text(resourceFile({plainEntry("XYZ.TXT", bytesOf("xyz"))}))},
        // Two entries of one name, and one of them.
        {"two.res", text(resourceFile({plainEntry("X", bytesOf("1")), plainEntry("X", bytesOf("2"))}))},
        {"one.res", text(resourceFile({plainEntry("X", bytesOf("1"))}))},
        // X of the same size, another byte.
        {"edited.res", text(resourceFile({plainEntry("X", bytesOf("2"))}))},
        // An entry whose data lies past the end of the file.
        {"bad.res", text(resourceFile({{"BAD", {}, 3, std::nullopt, 0xFFFFFF00u}}))},
    };
}

TEST(RestoolDiff, EntriesAddedRemovedAndChanged) {
    const std::string packedToOther =
        "packed.res -> other.res: 4 entries differ\n"
        "Change   Size A  Size B  Name\n"
        "-------  ------  ------  -------\n"
        "changed      30      31  ABC.BIN\n"
        "removed       3          XYZ.TXT\n"
        "added                 1  NEW.TXT\n"
        "added                 1  E\\x1bX\n";
    const ReadOnlyRun cases[] = {
        {"changed, removed and added, names escaped", {"diff", "packed.res", "other.res"}, packedToOther, "", 1},
        {"the same content, packed and stored, in two formats", {"diff", "packed.res", "stored.arc"}, "", "", 0},
        {"a volume set against one archive", {"diff", "vol.cnf", "stored.arc"}, "", "", 0},
        {"quiet", {"diff", "-q", "packed.res", "other.res"}, "", "", 1},
        {"the same size, another content",
         {"diff", "one.res", "edited.res"},
         "one.res -> edited.res: 1 entry differs\n"
         "Change   Size A  Size B  Name\n"
         "-------  ------  ------  ----\n"
         "changed       1       1  X\n",
         "",
         1},
        {"a second entry of one name pairs with none",
         {"diff", "--json", "two.res", "one.res"},
         "{\n"
         "  \"a\": \"two.res\",\n"
         "  \"b\": \"one.res\",\n"
         "  \"command\": \"diff\",\n"
         "  \"entries\": [\n"
         "    {\n"
         "      \"change\": \"removed\",\n"
         "      \"file_a\": \"two.res\",\n"
         "      \"file_b\": null,\n"
         "      \"name\": \"X\",\n"
         "      \"size_a\": 1,\n"
         "      \"size_b\": null\n"
         "    }\n"
         "  ],\n"
         "  \"status\": 1\n"
         "}\n",
         "",
         1},
        {"an entry that does not decode failed, as in every command",
         {"diff", "bad.res", "bad.res"},
         "bad.res -> bad.res: 1 entry differs\n"
         "Change   Size A  Size B  Name\n"
         "-------  ------  ------  ----\n"
         "damaged       3       3  BAD\n",
         "restool: bad.res: entry 1 'BAD': data outside the file\n"
         "restool: bad.res: entry 1 'BAD': data outside the file\n",
         1},
        {"a side that cannot be read",
         {"diff", "packed.res", "nothing"},
         "",
         "restool: nothing: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2},
        {"a volume set: each change with the listed file that holds it",
         {"diff", "vol.cnf", "other.res"},
         "vol.cnf -> other.res: 4 entries differ\n"
         "Change   Size A  Size B  File A     File B     Name\n"
         "-------  ------  ------  ---------  ---------  -------\n"
         "changed      30      31  ./ONE.RES  other.res  ABC.BIN\n"
         "removed       3          ./TWO.RES             XYZ.TXT\n"
         "added                 1             other.res  NEW.TXT\n"
         "added                 1             other.res  E\\x1bX\n",
         "",
         1},
        {"-n chooses the entries compared on both sides",
         {"diff", "-n", "*.txt", "packed.res", "other.res"},
         "packed.res -> other.res: 2 entries differ\n"
         "Change   Size A  Size B  Name\n"
         "-------  ------  ------  -------\n"
         "removed       3          XYZ.TXT\n"
         "added                 1  NEW.TXT\n",
         "",
         1},
        {"--exclude leaves entries out on both sides",
         {"diff", "--exclude", "*.TXT", "--exclude", "E*", "packed.res", "other.res"},
         "packed.res -> other.res: 1 entry differs\n"
         "Change   Size A  Size B  Name\n"
         "-------  ------  ------  -------\n"
         "changed      30      31  ABC.BIN\n",
         "",
         1},
        {"-n: what is left the same is status 0", {"diff", "-n", "XYZ.TXT", "packed.res", "vol.cnf"}, "", "", 0},
        {"NAMEs after A and B, as -n",
         {"diff", "packed.res", "other.res", "abc.bin", "NEW.*"},
         "packed.res -> other.res: 2 entries differ\n"
         "Change   Size A  Size B  Name\n"
         "-------  ------  ------  -------\n"
         "changed      30      31  ABC.BIN\n"
         "added                 1  NEW.TXT\n",
         "",
         1},
        {"-n: a NAME that neither side holds",
         {"diff", "-n", "NOPE", "packed.res", "stored.arc"},
         "",
         "restool: packed.res, stored.arc: no entry matches 'NOPE'\n",
         1},
    };
    for (const ReadOnlyRun& c : cases) expectReadOnlyRun(diffFixtures(), c);
}

// In JSON every difference names the container holding the entry on each
// side: through a volume index, the listed resource file.
TEST(RestoolDiff, JsonNamesTheFileOfEachSide) {
    ScratchDir dir;
    writeTree(dir.path(), diffFixtures());
    const ProgramResult result = runRestool(dir.path(), {"diff", "--json", "vol.cnf", "other.res"});
    EXPECT_EQ(result.status, 1);
    const nlohmann::json document = nlohmann::json::parse(result.out);
    const std::pair<nlohmann::json, nlohmann::json> files[] = {
        {"./ONE.RES", "other.res"}, {"./TWO.RES", nullptr}, {nullptr, "other.res"}, {nullptr, "other.res"}};
    ASSERT_EQ(document["entries"].size(), std::size(files));
    for (std::size_t i = 0; i < std::size(files); ++i) {
        EXPECT_EQ(document["entries"][i]["file_a"], files[i].first) << i;
        EXPECT_EQ(document["entries"][i]["file_b"], files[i].second) << i;
    }
}

}  // namespace
