// Which entries a call takes, as restool's commands take them: exact names
// and shell-style patterns (`-n`, the names after FILE), less the patterns
// of `--exclude`, all without regard to letter case. In a pattern `*` is
// any run of bytes, `?` one byte, `\c` the byte c itself, and `[...]` one
// byte of a set (ranges, `[:alpha:]` and the other C-locale classes,
// `[!...]` or `[^...]` for a byte not in it). An exact name always matches
// its entry; a pattern with a bracket never closed matches nothing else.
//
//   restool::Selection selection({"*.PAK", "README"}, {"TEMP*"});
//   for (const restool::Entry& entry : container.entries())
//       if (selection.selects(entry.name)) use(entry);
//   for (const std::string& name : selection.unmatched()) warn(name);
//
// A Selection remembers which of its names have matched: one per walk, not
// shared between threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "restool/export.h"

namespace restool {

class RESTOOL_API Selection {
public:
    // `names`: none selects every entry. An entry that an exclusion matches
    // is left out before the names are tried, so it marks none of them.
    explicit Selection(std::vector<std::string> names = {}, std::vector<std::string> exclusions = {});
    ~Selection();
    Selection(const Selection& other);
    Selection(Selection&& other) noexcept;
    Selection& operator=(Selection other) noexcept;

    // True when no exclusion matches `name` and either no names were given
    // or one of them matches it; marks the names that matched.
    bool selects(std::string_view name);
    // The names, as given, that have matched no entry so far.
    std::vector<std::string> unmatched() const;
    // Neither names nor exclusions: every entry is selected.
    bool everything() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace restool
