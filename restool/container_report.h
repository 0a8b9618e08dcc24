// How `list` and `test` show a container: a header line and an aligned
// table for people, or one JSON object for scripts. With results (from
// `test`) each entry carries its result as well. A volume index shows its
// own facts and the files it lists.
//
// The table shows names and paths escaped (display_text.h). The JSON keeps
// them whole: a name that is valid UTF-8 is its JSON string; one that is
// not comes as "name" with U+FFFD for each byte that is not, for reading,
// and "name_hex", its exact bytes in lower-case hexadecimal, for giving it
// back; likewise "file" and "file_hex" for a path.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "entry_decoding.h"
#include "opened_container.h"

// What `test` found for one entry: the result of decoding it, or that it
// was left undecoded because it shares its stored data (data_sharing.h).
struct EntryCheck {
    EntryResult result = EntryResult::Ok;
    bool sharedNotDecoded = false;

    bool failed() const { return sharedNotDecoded || result != EntryResult::Ok; }
};

// The header line and the table, each line ending in a newline.
std::string containerTable(const OpenedContainer& opened, const std::vector<EntryCheck>* results);
std::string containerTable(const OpenedVolumeIndex& opened);

nlohmann::json containerJson(const OpenedContainer& opened, const std::vector<EntryCheck>* results);
// A volume index's rows have the keys of the others (its records in the
// plain index), and `result` and `failed` with `withResults`, beside its
// own "index".
nlohmann::json containerJson(const OpenedVolumeIndex& opened, bool withResults = false);

// The same for results of decoding alone.
void printContainerTable(std::FILE* out, const OpenedContainer& opened, const std::vector<EntryResult>* results);
nlohmann::json containerJson(const OpenedContainer& opened, const std::vector<EntryResult>* results);

// Sets `key` of `object` to `text` as the JSON above keeps names: with
// `key`_hex beside it when `text` is not valid UTF-8.
void putText(nlohmann::json& object, const std::string& key, const std::string& text);

// "1 entry", "2 entries": the count and the word that goes with it.
std::string plural(std::size_t count, const char* one, const char* many);

// {"file": ..., "error": ...} for a container that could not be read.
nlohmann::json unreadableJson(const std::string& file, const std::string& reason);

// The result column and JSON key of a check: "shared, not decoded" and
// "shared_not_decoded", or those of its decoding result.
const char* entryCheckText(const EntryCheck& check);
const char* entryCheckKey(const EntryCheck& check);
