// How `list` and `test` show a container: a header line and an aligned
// table for people, or one JSON object for scripts. With results (from
// `test`) each entry carries its result as well.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "entry_decoding.h"
#include "input_file.h"

void printContainerTable(std::FILE* out, const OpenedContainer& opened,
                         const std::vector<EntryResult>* results);

nlohmann::json containerJson(const OpenedContainer& opened, const std::vector<EntryResult>* results);

// {"file": ..., "error": ...} for a container that could not be read.
nlohmann::json unreadableJson(const std::string& file, const std::string& reason);
