/*
 * Renders a container as a text table or a JSON document and returns it, printing nothing. A
 * volume index is described from its own facts and listed files; other containers take rows,
 * counts and totals from the entry list the caller passes, not from the container. Checks are an
 * optional parallel list: null leaves out the results and the failed count. Table and JSON both
 * add up through totalsOf, so their sums agree.
 */
#include "container_report.h"

#include "display_text.h"
#include "text_table.h"

using restool::Entry;
using restool::EntryCheck;

// Only a count of exactly 1 takes `one`: 0 gives "0 entries", 1 gives "1 entry".
std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

namespace {

// The totals row of a container: bytes of output and stored, and with
// checks, how many entries failed.
struct Totals {
    std::uint64_t size = 0;
    std::uint64_t stored = 0;
    std::size_t failed = 0;
};

// `checks` is null or holds a check for each entry at the same index; they are read without a
// bounds test. With null, `failed` stays 0.
Totals totalsOf(const std::vector<Entry>& entries, const std::vector<EntryCheck>* checks) {
    Totals totals;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        totals.size += entries[i].size;
        totals.stored += entries[i].storedSize;
        if (checks && (*checks)[i].failed()) ++totals.failed;
    }
    return totals;
}

std::string lowerHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 is negative and its shift would index before
        // `digits`; as unsigned it splits into 14 and 9, giving "e9".
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

}  // namespace

// `key`: the text (invalid UTF-8 shows as U+FFFD when the document is
// dumped), and beside it `key`_hex with the exact bytes when it is not
// valid UTF-8.
void putText(nlohmann::json& object, const std::string& key, const std::string& text) {
    // The bytes go in unchanged, so the document has to be dumped with the replacing error
    // handler: the library's strict default throws on invalid UTF-8. For key "name" and bytes 61
    // FF, "name_hex" is "61ff".
    object[key] = text;
    if (!isValidUtf8(text)) object[key + "_hex"] = lowerHex(text);
}

std::string volumeIndexTable(const restool::Container& index) {
    const restool::VolumeIndexFacts& volume = index.volumeIndex();
    const std::string storage = volume.packed ? "packed, " + std::to_string(volume.storedSize) + " bytes stored, " +
                                                    std::to_string(volume.size) + " unpacked"
                                              : "stored, " + std::to_string(volume.size) + " bytes";
    const std::string files = plural(index.listedFiles().size(), "resource file", "resource files");
    const std::string header = escapePathForDisplay(index.path()) + ": volume index, " + storage + ", entry size " +
                               std::to_string(volume.entrySize) + ", " + files + "\n";
    TextTable table({{"Offset", true}, {"Name", false}});
    for (const restool::ListedFile& listed : index.listedFiles())
        table.addRow({std::to_string(listed.offset), listed.name});
    table.setTotals({"", files});
    return header + table.text();
}

std::string containerTable(const restool::Container& container, const std::vector<Entry>& entries,
                           const std::vector<EntryCheck>* checks) {
    const std::string header = escapePathForDisplay(container.path()) + ": " +
                               restool::formatDescription(container.format()) + ", " +
                               plural(entries.size(), "entry", "entries") + "\n";
    // Each row and the totals below repeat this column order by hand, with Result just before Name
    // when there are checks, so a change here must be made in all three.
    std::vector<TextTable::Column> columns{{"Size", true}, {"Stored", true}, {"Method", false}, {"Offset", true}};
    if (checks) columns.push_back({"Result", false});
    columns.push_back({"Name", false});
    TextTable table(std::move(columns));

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        std::vector<std::string> row{std::to_string(entry.size), std::to_string(entry.storedSize),
                                     restool::methodName(entry.method), std::to_string(entry.offset)};
        if (checks) row.push_back(restool::checkText((*checks)[i]));
        row.push_back(entry.name);
        table.addRow(row);
    }
    const Totals sums = totalsOf(entries, checks);
    // The two blanks stand under Method and Offset, which have no sum.
    std::vector<std::string> totals{std::to_string(sums.size), std::to_string(sums.stored), "", ""};
    if (checks) totals.push_back(std::to_string(sums.failed) + " failed");
    totals.push_back(plural(entries.size(), "entry", "entries"));
    table.setTotals(totals);
    return header + table.text();
}

nlohmann::json volumeIndexJson(const restool::Container& index, bool withResults) {
    const restool::VolumeIndexFacts& volume = index.volumeIndex();
    nlohmann::json document{{"format", restool::formatKey(restool::Format::VolumeIndex)}};
    putText(document, "file", index.path());
    document["index"] = {{"method", volume.packed ? "packed" : "stored"},
                         {"size", volume.size},
                         {"stored_size", volume.storedSize},
                         {"entry_size", volume.entrySize}};
    // Each row is a record of the plain index, with the keys of every
    // container's rows: entry_size bytes, stored as they stand there, at
    // its offset; under test, the record read (its index decoded) is ok.
    nlohmann::json entries = nlohmann::json::array();
    // Grows by entry_size per row, so 3 listed files with an entry size of 20 give 60 for both
    // totals. The size and stored size of the index itself appear under "index" and are not
    // counted.
    std::uint64_t total = 0;
    for (const restool::ListedFile& listed : index.listedFiles()) {
        nlohmann::json row{{"size", volume.entrySize},
                           {"stored_size", volume.entrySize},
                           {"method", restool::methodName(restool::Method::Stored)},
                           {"offset", listed.offset}};
        putText(row, "name", listed.name);
        if (withResults) row["result"] = restool::conditionKey(restool::EntryCondition::Ok);
        entries.push_back(std::move(row));
        total += volume.entrySize;
    }
    document["entries"] = std::move(entries);
    document["total_size"] = total;
    document["total_stored_size"] = total;
    // Every row above is marked Ok, so there is nothing to count.
    if (withResults) document["failed"] = 0;
    return document;
}

nlohmann::json containerJson(const restool::Container& container, const std::vector<Entry>& entries,
                             const std::vector<EntryCheck>* checks) {
    nlohmann::json document{{"format", restool::formatKey(container.format())}};
    putText(document, "file", container.path());
    // An explicit array, so that an empty entry list gives [] where a default json value would
    // give null.
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        nlohmann::json row{{"size", entry.size},
                           {"stored_size", entry.storedSize},
                           {"method", restool::methodName(entry.method)},
                           {"offset", entry.offset}};
        putText(row, "name", entry.name);
        // Written only when true: a reader must take a missing "damaged" as false.
        if (entry.dataOutsideFile) row["damaged"] = true;
        if (checks) row["result"] = restool::checkKey((*checks)[i]);
        rows.push_back(std::move(row));
    }
    const Totals sums = totalsOf(entries, checks);
    document["entries"] = std::move(rows);
    document["total_size"] = sums.size;
    document["total_stored_size"] = sums.stored;
    if (checks) document["failed"] = sums.failed;
    return document;
}

// The result has "error" but no "format" or "entries", which tells it from the documents above.
// `reason` is stored directly, so unlike `file` it never gets a _hex key.
nlohmann::json unreadableJson(const std::string& file, const std::string& reason) {
    nlohmann::json document{{"error", reason}};
    putText(document, "file", file);
    return document;
}
