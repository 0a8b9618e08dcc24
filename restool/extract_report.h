// What extract tells of each entry: a line per file written for people
// ("out/A.TXT: 3 bytes", a salvaged one marked), or, with --json, one
// document of what was written and what not:
//   {"command": "extract", "written": [{"file", "container", "name", "size",
//    "result"}], "failed": [{"container", "name", "reason"}], "unmatched":
//    [{"name"}], "status"}
// with names and paths kept as every document keeps them (putText).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "entry_decoding.h"

class ExtractReport {
public:
    ExtractReport(bool json, bool quiet) : json_(json), quiet_(quiet) {}

    // The file `target` holds entry `name` of `container`, `size` bytes;
    // `result` is not Ok for a damaged entry written as far as it decodes.
    void written(const std::string& container, const std::string& name, const std::string& target,
                 std::uint64_t size, EntryResult result);
    // The entry was not written, for `reason` (told on standard error too).
    void failed(const std::string& container, const std::string& name, const std::string& reason);
    // `name` (a NAME or -n) matched no entry.
    void unmatched(const std::string& name);
    // With --json, the document, printed once the run is over.
    void finish(int status);

private:
    bool json_;
    bool quiet_;
    nlohmann::json written_ = nlohmann::json::array();
    nlohmann::json failed_ = nlohmann::json::array();
    nlohmann::json unmatched_ = nlohmann::json::array();
};
