// Which names a Selection takes, as the commands take -n, patterns and
// --exclude, and which of its names matched nothing.
#include <gtest/gtest.h>

#include "restool/selection.h"

namespace {

TEST(LibrarySelection, NamesPatternsAndExclusions) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> exclusions;
        std::vector<std::string> selected;  // of the entries below
        std::vector<std::string> unmatched;
    };
    const std::vector<std::string> entries{"README.TXT", "rooms.txt", "MAP.BIN", "[A].DAT", "TEMP1.BIN"};
    const std::vector<Case> cases{
        {"no names: every entry", {}, {}, entries, {}},
        {"exact names in any letter case", {"readme.txt", "ROOMS.TXT"}, {}, {"README.TXT", "rooms.txt"}, {}},
        {"a pattern", {"*.txt"}, {}, {"README.TXT", "rooms.txt"}, {}},
        {"a name with brackets is matched as itself", {"[a].dat"}, {}, {"[A].DAT"}, {}},
        {"a bracket set", {"[mt]*.bin"}, {}, {"MAP.BIN", "TEMP1.BIN"}, {}},
        {"names that match nothing", {"NONE", "*.xyz", "map.bin"}, {}, {"MAP.BIN"}, {"NONE", "*.xyz"}},
        {"exclusions alone", {}, {"*.BIN"}, {"README.TXT", "rooms.txt", "[A].DAT"}, {}},
        {"an excluded entry marks no name", {"MAP.BIN", "*.TXT"}, {"map*"}, {"README.TXT", "rooms.txt"}, {"MAP.BIN"}},
        {"a bracket never closed matches nothing but itself", {"[*"}, {}, {}, {"[*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restool::Selection selection(c.names, c.exclusions);
        EXPECT_EQ(selection.everything(), c.names.empty() && c.exclusions.empty());
        std::vector<std::string> selected;
        for (const std::string& entry : entries)
            if (selection.selects(entry)) selected.push_back(entry);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(selection.unmatched(), c.unmatched);
        // A copy goes on from where the original stands.
        restool::Selection copy = selection;
        EXPECT_EQ(copy.unmatched(), c.unmatched);
    }
}

}  // namespace
