// Selecting entries by name: exact names or shell-style patterns (* ? [...]),
// matched without regard to letter case. An exact name always matches its
// entry; a pattern with a bracket that is never closed (such as "[]" or
// "[*": a ']' right after "[" or "[!" is a member, not the end) matches
// nothing else.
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
    std::vector<std::string> exact_;   // the patterns as names, letter case folded
    std::vector<std::string> folded_;  // the patterns for the matcher, letter case folded
    std::vector<bool> wellFormed_;     // every bracket closed: matched as a pattern
    std::vector<bool> matched_;
};

// True when every '[' of `pattern` that is not escaped by a backslash opens
// a bracket expression that is closed again.
bool bracketsClosed(const std::string& pattern);
