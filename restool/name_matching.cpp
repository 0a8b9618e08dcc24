#include "name_matching.h"

#include <fnmatch.h>

#include "names.h"

NameSelection::NameSelection(std::vector<std::string> patterns)
    : patterns_(std::move(patterns)), matched_(patterns_.size(), false) {
    for (const std::string& pattern : patterns_) folded_.push_back(foldNameCase(pattern));
}

bool NameSelection::selects(const std::string& name) {
    if (patterns_.empty()) return true;
    const std::string key = foldNameCase(name);
    bool any = false;
    for (std::size_t i = 0; i < folded_.size(); ++i) {
        // Entry names are plain names: '/' has no special meaning in them.
        if (folded_[i] == key || fnmatch(folded_[i].c_str(), key.c_str(), 0) == 0) {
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
