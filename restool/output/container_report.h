// How `list` and `test` show a container: a header line and an aligned
// table for people, or one JSON object for scripts. With checks (from
// `test`) each entry carries its result as well. A volume index shows its
// own facts and the files it lists.
//
// The table shows names and paths escaped (display_text.h). The JSON keeps
// them whole: a name that is valid UTF-8 is its JSON string; one that is
// not comes as "name" with U+FFFD for each byte that is not, for reading,
// and "name_hex", its exact bytes in lower-case hexadecimal, for giving it
// back; likewise "file" and "file_hex" for a path.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "restool/container.h"
#include "restool/inspection.h"

// The header line and the table of `entries` (those of `container` that
// are shown), each line ending in a newline.
std::string containerTable(const restool::Container& container, const std::vector<restool::Entry>& entries,
                           const std::vector<restool::EntryCheck>* checks);
// The same for a volume index.
std::string volumeIndexTable(const restool::Container& index);

nlohmann::json containerJson(const restool::Container& container, const std::vector<restool::Entry>& entries,
                             const std::vector<restool::EntryCheck>* checks);
// A volume index's rows have the keys of the others (its records in the
// plain index), and `result` and `failed` with `withResults`, beside its
// own "index".
nlohmann::json volumeIndexJson(const restool::Container& index, bool withResults);

// Sets `key` of `object` to `text` as the JSON above keeps names: with
// `key`_hex beside it when `text` is not valid UTF-8.
void putText(nlohmann::json& object, const std::string& key, const std::string& text);

// "1 entry", "2 entries": the count and the word that goes with it.
std::string plural(std::size_t count, const char* one, const char* many);

// {"file": ..., "error": ...} for a container that could not be read.
nlohmann::json unreadableJson(const std::string& file, const std::string& reason);
