/*
 * Renders a finished comparison as text or as JSON and returns the result, printing nothing
 * itself. Both forms walk the changes in the order the comparison holds them. What a side lacks is
 * an empty optional there, which becomes an empty cell in the table and null in the document.
 */
#include "difference_report.h"

#include <optional>
#include <utility>
#include <vector>

#include "container_report.h"
#include "display_text.h"
#include "text_table.h"

namespace {

// An entry of zero bytes gives "0" and a missing size gives an empty cell, so the two stay
// distinct.
std::string sizeText(std::optional<std::uint64_t> size) { return size ? std::to_string(*size) : ""; }

}  // namespace

// With a volume index on either side, the columns "File A" and "File B"
// name the listed file (or the container) that holds each entry.
std::string differenceTable(const std::string& a, const std::string& b, const restool::Comparison& comparison) {
    const std::vector<restool::EntryChange>& found = comparison.changes;
    std::string text = escapePathForDisplay(a) + " -> " + escapePathForDisplay(b) + ": " +
                       std::to_string(found.size()) + (found.size() == 1 ? " entry differs\n" : " entries differ\n");
    std::vector<TextTable::Column> columns{{"Change", false}, {"Size A", true}, {"Size B", true}};
    // These two go in before the name, so a volume set gives six columns and any other comparison
    // four; the rows below must add their cells under the same condition and in the same order.
    if (comparison.volumeSet) columns.insert(columns.end(), {{"File A", false}, {"File B", false}});
    columns.push_back({"Name", false});
    TextTable table(std::move(columns));
    for (const restool::EntryChange& change : found) {
        std::vector<std::string> row{restool::changeName(change.change), sizeText(change.sizeA),
                                     sizeText(change.sizeB)};
        if (comparison.volumeSet) {
            row.push_back(change.fileA.value_or(""));
            row.push_back(change.fileB.value_or(""));
        }
        row.push_back(change.name);
        table.addRow(row);
    }
    return text + table.text();
}

nlohmann::json differenceJson(const std::string& a, const std::string& b, const restool::Comparison& comparison) {
    nlohmann::json entries = nlohmann::json::array();
    for (const restool::EntryChange& change : comparison.changes) {
        nlohmann::json row{{"change", restool::changeName(change.change)}};
        putText(row, "name", change.name);
        row["size_a"] = change.sizeA ? nlohmann::json(*change.sizeA) : nlohmann::json(nullptr);
        row["size_b"] = change.sizeB ? nlohmann::json(*change.sizeB) : nlohmann::json(nullptr);
        // The container's path, with file_a_hex (file_b_hex) beside it when
        // it is not valid UTF-8, as every path in the documents is kept.
        for (const auto& [key, path] : {std::pair{"file_a", &change.fileA}, std::pair{"file_b", &change.fileB}}) {
            // `path` points at the optional inside `change`, so one star reaches the optional and
            // two the string. An empty one is written as null, not left out, so both keys are in
            // each row.
            if (!*path) {
                row[key] = nullptr;
                continue;
            }
            putText(row, key, **path);
        }
        entries.push_back(std::move(row));
    }
    nlohmann::json document{{"command", "diff"}};
    putText(document, "a", a);
    putText(document, "b", b);
    document["entries"] = std::move(entries);
    document["status"] = comparison.status;
    return document;
}
