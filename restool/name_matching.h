// Selecting entries by name: exact names or shell-style patterns (* ? [...]),
// matched without regard to letter case.
#pragma once

#include <string>
#include <vector>

class NameSelection {
public:
    explicit NameSelection(std::vector<std::string> patterns);

    // True when no patterns were given, or one of them matches `name`; marks
    // the patterns that matched.
    bool selects(const std::string& name);
    // The patterns that have matched no name so far.
    std::vector<std::string> unmatched() const;

private:
    std::vector<std::string> patterns_;
    std::vector<std::string> folded_;  // the patterns, letter case folded
    std::vector<bool> matched_;
};
