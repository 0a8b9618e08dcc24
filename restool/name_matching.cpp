#include "name_matching.h"

#include <fnmatch.h>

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
// "[:name:]", which the matcher knows in lower case only.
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

}  // namespace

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

NameSelection::NameSelection(std::vector<std::string> patterns)
    : patterns_(std::move(patterns)), matched_(patterns_.size(), false) {
    for (const std::string& pattern : patterns_) {
        exact_.push_back(foldNameCase(pattern));
        folded_.push_back(foldPattern(pattern));
        wellFormed_.push_back(bracketsClosed(pattern));
    }
}

bool NameSelection::selects(const std::string& name) {
    if (patterns_.empty()) return true;
    const std::string key = foldNameCase(name);
    bool any = false;
    for (std::size_t i = 0; i < folded_.size(); ++i) {
        // Entry names are plain names: '/' has no special meaning in them.
        if (exact_[i] == key ||
            (wellFormed_[i] && fnmatch(folded_[i].c_str(), key.c_str(), 0) == 0)) {
            matched_[i] = true;
            any = true;
        }
    }
    return any;
}

std::vector<std::string> NameSelection::unmatched() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < patterns_.size(); ++i)
        if (!matched_[i]) names.push_back(patterns_[i]);
    return names;
}
