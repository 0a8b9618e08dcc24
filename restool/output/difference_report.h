// What `diff` prints of a comparison: the table for people, with the
// files that hold each entry when a side is a volume set, and the JSON
// document.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "restool/comparison.h"

// "A -> B: N entries differ" and one row per change.
std::string differenceTable(const std::string& a, const std::string& b, const restool::Comparison& comparison);

// {"command": "diff", "a", "b", "entries", "status"}.
nlohmann::json differenceJson(const std::string& a, const std::string& b, const restool::Comparison& comparison);
