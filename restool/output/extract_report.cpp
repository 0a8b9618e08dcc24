/*
 * Prints the results of an extraction in two ways that share no state: a line for one file, pushed
 * out at once, or a single document built from the whole outcome. The document sorts what happened
 * into three arrays, for entries written, entries that failed and names left unmatched, and each
 * array is there even when empty.
 */
#include "output/extract_report.h"

#include <nlohmann/json.hpp>
#include <string>

#include "container_report.h"
#include "display_text.h"
#include "standard_output.h"

void printExtractedFile(const restool::ExtractedFile& file) {
    std::string line = escapePathForDisplay(file.path) + ": " + std::to_string(file.size) + " bytes";
    // For a sound file of 3 bytes the line ends at "3 bytes"; any other condition adds its text in
    // brackets.
    if (file.condition != restool::EntryCondition::Ok)
        line += std::string(", damaged (") + restool::conditionText(file.condition) + ")";
    // Each line as soon as its file is in place.
    writeStandardOutput(line + "\n");
    flushStandardOutput();
}

void printExtractionDocument(const restool::ExtractionOutcome& outcome) {
    nlohmann::json written = nlohmann::json::array();
    for (const restool::ExtractedFile& file : outcome.written) {
        nlohmann::json row;
        putText(row, "file", file.path);
        putText(row, "container", file.container);
        putText(row, "name", file.name);
        row["size"] = file.size;
        row["result"] = restool::conditionKey(file.condition);
        written.push_back(std::move(row));
    }
    nlohmann::json failed = nlohmann::json::array();
    for (const restool::EntryNotExtracted& entry : outcome.notWritten) {
        nlohmann::json row;
        putText(row, "container", entry.container);
        putText(row, "name", entry.name);
        row["reason"] = entry.reason;
        failed.push_back(std::move(row));
    }
    nlohmann::json unmatched = nlohmann::json::array();
    for (const std::string& name : outcome.unmatched) {
        nlohmann::json row;
        putText(row, "name", name);
        unmatched.push_back(std::move(row));
    }
    const nlohmann::json document{{"command", "extract"},
                                  {"written", std::move(written)},
                                  {"failed", std::move(failed)},
                                  {"unmatched", std::move(unmatched)},
                                  {"status", outcome.status}};
    // With the `replace` handler dump() writes U+FFFD for invalid UTF-8 instead of throwing;
    // `reason` goes in without putText, so it relies on this.
    writeStandardOutput(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}
