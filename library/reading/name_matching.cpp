#include "name_matching.h"

#include <cctype>
#include <optional>

#include "names.h"

namespace {

// Where the bracket expression that opens at pattern[open] ends (the
// position of its ']'), or npos when it does not. Inside it a ']' right at
// the start (after an optional '!' or '^') is a member, "[:name:]",
// "[=c=]" and "[.c.]" are single items, and a backslash takes the next
// byte as it is.
std::size_t bracketEnd(const std::string& pattern, std::size_t open) {
    std::size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) ++at;
    if (at < pattern.size() && pattern[at] == ']') ++at;
    while (at < pattern.size()) {
        const char c = pattern[at];
        if (c == ']') return at;
        if (c == '\\') {
            at += 2;
        } else if (c == '[' && at + 1 < pattern.size() &&
                   (pattern[at + 1] == ':' || pattern[at + 1] == '=' || pattern[at + 1] == '.')) {
            const std::size_t close = pattern.find(std::string{pattern[at + 1], ']'}, at + 2);
            if (close == std::string::npos) return std::string::npos;
            at = close + 2;
        } else {
            ++at;
        }
    }
    return std::string::npos;
}

// The pattern with letters folded as names are, except the class names of
// "[:name:]", which are known in lower case only.
std::string foldPattern(const std::string& pattern) {
    std::string folded = foldNameCase(pattern);
    for (std::size_t at = folded.find("[:"); at != std::string::npos; at = folded.find("[:", at + 2)) {
        const std::size_t close = folded.find(":]", at + 2);
        if (close == std::string::npos) break;
        for (std::size_t i = at + 2; i < close; ++i) folded[i] = pattern[i];
        at = close;
    }
    return folded;
}

// Whether `c` is in the class `name`; none for a name that is no class.
std::optional<bool> inClass(std::string_view name, unsigned char c) {
    struct Class {
        std::string_view name;
        int (*test)(int);
    };
    static constexpr Class kClasses[] = {
        {"alnum", std::isalnum}, {"alpha", std::isalpha}, {"blank", std::isblank}, {"cntrl", std::iscntrl},
        {"digit", std::isdigit}, {"graph", std::isgraph}, {"lower", std::islower}, {"print", std::isprint},
        {"punct", std::ispunct}, {"space", std::isspace}, {"upper", std::isupper}, {"xdigit", std::isxdigit},
    };
    // The C locale's classes hold ASCII only, whatever locale is in force.
    for (const Class& known : kClasses)
        if (known.name == name) return c < 0x80 && known.test(c) != 0;
    return std::nullopt;
}

// One item of a bracket expression at pattern[at] that is not a class: a
// byte, `\c`, `[=c=]` or `[.c.]`.
struct BracketByte {
    bool closed = true;  // false: the item, and so the bracket, never ends
    bool single = true;  // it stands for one byte, `value`
    unsigned char value = 0;
    std::size_t next = 0;      // the position after it
    bool equivalence = false;  // `[=c=]`, which cannot bound a range
};

BracketByte bracketByte(std::string_view pattern, std::size_t at) {
    const char c = pattern[at];
    const bool more = at + 1 < pattern.size();
    if (c == '\\') {
        if (!more) return BracketByte{false};
        return BracketByte{true, true, static_cast<unsigned char>(pattern[at + 1]), at + 2};
    }
    if (c == '[' && more && (pattern[at + 1] == '=' || pattern[at + 1] == '.')) {
        const char kind = pattern[at + 1];
        const std::size_t close = pattern.find(std::string{kind, ']'}, at + 2);
        if (close == std::string_view::npos) return BracketByte{false};
        return BracketByte{true, close == at + 3, static_cast<unsigned char>(pattern[at + 2]), close + 2, kind == '='};
    }
    return BracketByte{true, true, static_cast<unsigned char>(c), at + 1};
}

// A class `[:name:]` starts at pattern[at].
bool classAt(std::string_view pattern, std::size_t at) {
    return pattern[at] == '[' && at + 1 < pattern.size() && pattern[at + 1] == ':';
}

struct BracketResult {
    bool closed = false;
    bool member = false;   // `c` is matched (negation applied)
    std::size_t next = 0;  // the position after the closing ']'
};

// The bracket expression that opens at pattern[open], against the byte c.
BracketResult matchBracket(std::string_view pattern, std::size_t open, unsigned char c) {
    std::size_t at = open + 1;
    const bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
    if (negated) ++at;
    // The items are tried in turn: the first that holds `c` makes it a
    // member; one that stands for no byte (an unknown class, `[.ab.]`)
    // met before that makes the bracket match nothing.
    bool member = false;
    bool broken = false;
    for (bool first = true; at < pattern.size(); first = false) {
        if (pattern[at] == ']' && !first) return {true, !broken && member != negated, at + 1};
        if (classAt(pattern, at)) {
            const std::size_t close = pattern.find(":]", at + 2);
            if (close == std::string_view::npos) return {};
            const std::optional<bool> in = inClass(pattern.substr(at + 2, close - at - 2), c);
            broken = broken || (!member && !in);
            member = member || in.value_or(false);
            at = close + 2;
            continue;
        }
        const BracketByte low = bracketByte(pattern, at);
        if (!low.closed) return {};
        at = low.next;
        // A range: a '-' after a byte and before one, unless the ']' that
        // closes follows it.
        if (!low.equivalence && at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']' &&
            !classAt(pattern, at + 1)) {
            const BracketByte high = bracketByte(pattern, at + 1);
            if (!high.closed) return {};
            if (!high.equivalence) {
                at = high.next;
                broken = broken || (!member && (!low.single || !high.single));
                member = member || (low.value <= c && c <= high.value);
                continue;
            }
        }
        broken = broken || (!member && !low.single);
        member = member || low.value == c;
    }
    return {};
}

}  // namespace

bool patternMatches(std::string_view pattern, std::string_view name) {
    // Backtracking to the last '*' only: what an earlier '*' took is never
    // worth taking back, since the later one can take any run as well.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;  // the pattern after the last '*' met
    std::size_t starN = 0;                       // where that '*' stopped taking bytes
    while (n < name.size()) {
        if (p < pattern.size()) {
            const char c = pattern[p];
            if (c == '*') {
                starP = ++p;
                starN = n;
                continue;
            }
            if (c == '?') {
                ++p;
                ++n;
                continue;
            }
            if (c == '\\') {
                if (p + 1 == pattern.size()) return false;  // a lone backslash at the end matches nothing
                if (pattern[p + 1] == name[n]) {
                    p += 2;
                    ++n;
                    continue;
                }
            } else if (c == '[') {
                const BracketResult bracket = matchBracket(pattern, p, static_cast<unsigned char>(name[n]));
                if (!bracket.closed) return false;
                if (bracket.member) {
                    p = bracket.next;
                    ++n;
                    continue;
                }
            } else if (c == name[n]) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        p = starP;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool bracketsClosed(const std::string& pattern) {
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '\\') {
            ++at;
        } else if (pattern[at] == '[') {
            at = bracketEnd(pattern, at);
            if (at == std::string::npos) return false;
        }
    }
    return true;
}

bool NameSelection::Pattern::matches(const std::string& foldedName) const {
    return exact == foldedName || (wellFormed && patternMatches(folded, foldedName));
}

std::vector<NameSelection::Pattern> NameSelection::compiled(const std::vector<std::string>& patterns) {
    std::vector<Pattern> compiledPatterns;
    for (const std::string& pattern : patterns)
        compiledPatterns.push_back(
            Pattern{pattern, foldNameCase(pattern), foldPattern(pattern), bracketsClosed(pattern)});
    return compiledPatterns;
}

NameSelection::NameSelection(std::vector<std::string> patterns, std::vector<std::string> exclusions)
    : patterns_(compiled(patterns)), exclusions_(compiled(exclusions)) {}

bool NameSelection::selects(const std::string& name) {
    const std::string key = foldNameCase(name);
    for (const Pattern& exclusion : exclusions_)
        if (exclusion.matches(key)) return false;
    if (patterns_.empty()) return true;
    bool any = false;
    for (Pattern& pattern : patterns_) {
        if (pattern.matches(key)) {
            pattern.matched = true;
            any = true;
        }
    }
    return any;
}

std::vector<std::string> NameSelection::unmatched() const {
    std::vector<std::string> names;
    for (const Pattern& pattern : patterns_)
        if (!pattern.matched) names.push_back(pattern.given);
    return names;
}
