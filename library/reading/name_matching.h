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

// The entries named by `patterns` (every entry when there are none) less
// those that any of `exclusions` matches. An excluded entry is left out
// before the patterns are tried, so it marks none of them: a name given
// only for an entry that is excluded has matched nothing.
class NameSelection {
public:
    explicit NameSelection(std::vector<std::string> patterns, std::vector<std::string> exclusions = {});

    // True when no exclusion matches `name` and either no patterns were
    // given or one of them matches it; marks the patterns that matched.
    bool selects(const std::string& name);
    // The patterns that have matched no name so far.
    std::vector<std::string> unmatched() const;

private:
    struct Pattern {
        std::string given;
        std::string exact;   // as a name, letter case folded
        std::string folded;  // for the matcher, letter case folded
        bool wellFormed;     // every bracket closed: matched as a pattern
        bool matched = false;
        bool matches(const std::string& foldedName) const;
    };
    static std::vector<Pattern> compiled(const std::vector<std::string>& patterns);

    std::vector<Pattern> patterns_;
    std::vector<Pattern> exclusions_;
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
