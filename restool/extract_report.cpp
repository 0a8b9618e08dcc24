/*
 * Turns each entry's outcome into either a line printed at once or a row held until the end. With
 * json_ set, written, failed and unmatched only append rows to their arrays, and finish prints
 * these as one document. Without it, only written prints, and quiet_ silences that too. finish
 * moves the arrays out, so it has to be called once, after the last row.
 */
#include "extract_report.h"

#include "container_report.h"
#include "display_text.h"
#include "standard_output.h"

void ExtractReport::written(const std::string& container, const std::string& name, const std::string& target,
                            std::uint64_t size, EntryResult result) {
    if (json_) {
        nlohmann::json row;
        putText(row, "file", target);
        putText(row, "container", container);
        putText(row, "name", name);
        row["size"] = size;
        row["result"] = entryResultKey(result);
        written_.push_back(std::move(row));
        return;
    }
    // Tested after the JSON branch, so quiet_ drops no row of the document.
    if (quiet_) return;
    std::string line = escapePathForDisplay(target) + ": " + std::to_string(size) + " bytes";
    if (result != EntryResult::Ok) line += std::string(", damaged (") + entryResultText(result) + ")";
    // Each line as soon as its file is in place.
    writeStandardOutput(line + "\n");
    flushStandardOutput();
}

void ExtractReport::failed(const std::string& container, const std::string& name, const std::string& reason) {
    if (!json_) return;
    nlohmann::json row;
    putText(row, "container", container);
    putText(row, "name", name);
    row["reason"] = reason;
    failed_.push_back(std::move(row));
}

void ExtractReport::unmatched(const std::string& name) {
    if (!json_) return;
    nlohmann::json row;
    putText(row, "name", name);
    unmatched_.push_back(std::move(row));
}

void ExtractReport::finish(int status) {
    if (!json_) return;
    const nlohmann::json document{{"command", "extract"},
                                  {"written", std::move(written_)},
                                  {"failed", std::move(failed_)},
                                  {"unmatched", std::move(unmatched_)},
                                  {"status", status}};
    // The replace handler substitutes bytes that are not valid UTF-8, for instance in a reason;
    // the default one would throw here.
    writeStandardOutput(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}
