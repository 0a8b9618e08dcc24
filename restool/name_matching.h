// Selecting entries by name: exact names or shell-style patterns, matched
// without regard to letter case. In a pattern `*` is any run of bytes (a
// '/' too: entry names are plain names), `?` one byte, `\c` the byte c
// itself, and `[...]` one byte of a set: bytes, ranges `a-z` (in byte
// order; a '-' first or last is itself), classes `[:alpha:]` (alnum, alpha,
// blank, cntrl, digit, graph, lower, print, punct, space, upper, xdigit, as
// the C locale has them), `[=c=]` and `[.c.]` for c itself; `[!...]` or
// `[^...]` is a byte not in the set, and a ']' right after "[" or "[!" is a
// member. An exact name always matches its entry; a pattern with a bracket
// that is never closed (such as "[]" or "[*") matches nothing else.
#pragma once

#include <string>
#include <string_view>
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

// True when `pattern` (as above, but byte for byte: letter case counts)
// matches all of `name`. A pattern with a bracket never closed, or that
// ends in a lone backslash, matches nothing; a class of an unknown name, or
// a `[=...=]` or `[.....]` of more than one byte, met before a member makes
// its bracket match nothing.
bool patternMatches(std::string_view pattern, std::string_view name);
