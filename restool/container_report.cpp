/*
 * Turns an opened container or a volume index into a text table or a JSON document, with a result
 * beside each entry when the caller has them. Both container forms walk the entries in the order
 * held and take their sums from totalsOf, so the table's totals row and the JSON totals agree. A
 * null results pointer leaves out the result column and keys. Plain EntryResult values are first
 * wrapped as EntryCheck and then take the same path. Of these functions, printContainerTable alone
 * writes to a stream; the others hand back a value or fill the object given.
 */
#include "container_report.h"

#include "display_text.h"
#include "text_table.h"

// Zero takes the plural word: 0 gives "0 entries", 1 gives "1 entry".
std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

namespace {

// The totals row of a container: bytes of output and stored, and with
// results, how many entries failed.
struct Totals {
    std::uint64_t size = 0;
    std::uint64_t stored = 0;
    std::size_t failed = 0;
};

// `results` runs parallel to the container's entries: element i belongs to entry i, and the index
// is not checked, so it must be at least as long. Null leaves `failed` at 0.
Totals totalsOf(const Container& container, const std::vector<EntryCheck>* results) {
    Totals totals;
    for (std::size_t i = 0; i < container.entries.size(); ++i) {
        totals.size += container.entries[i].size;
        totals.stored += container.entries[i].storedSize;
        // An entry left undecoded because it shares its data counts as failed too, since failed()
        // covers both cases.
        if (results && (*results)[i].failed()) ++totals.failed;
    }
    return totals;
}

std::string lowerHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 is negative, and shifting it would index
        // before the digits. As unsigned char it gives 0xE and 0x9, hence "e9".
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// Marks no entry as shared, because these results come from decoding alone; order and length stay
// those of `results`, as totalsOf needs.
std::vector<EntryCheck> checksOf(const std::vector<EntryResult>& results) {
    std::vector<EntryCheck> checks;
    for (const EntryResult result : results) checks.push_back({result, false});
    return checks;
}

}  // namespace

// `key`: the text (invalid UTF-8 shows as U+FFFD when the document is
// dumped), and beside it `key`_hex with the exact bytes when it is not
// valid UTF-8.
void putText(nlohmann::json& object, const std::string& key, const std::string& text) {
    // The bytes go in as they are, so a document holding such text must be dumped with the
    // `replace` error handler; the library's default handler throws on invalid UTF-8.
    object[key] = text;
    if (!isValidUtf8(text)) object[key + "_hex"] = lowerHex(text);
}

const char* entryCheckText(const EntryCheck& check) {
    return check.sharedNotDecoded ? "shared, not decoded" : entryResultText(check.result);
}

const char* entryCheckKey(const EntryCheck& check) {
    return check.sharedNotDecoded ? "shared_not_decoded" : entryResultKey(check.result);
}

std::string containerTable(const OpenedVolumeIndex& opened) {
    const VolumeIndex& volume = opened.index;
    const std::string storage =
        volume.packed ? "packed, " + std::to_string(volume.storedSize) + " bytes stored, " +
                            std::to_string(volume.size) + " unpacked"
                      : "stored, " + std::to_string(volume.size) + " bytes";
    const std::string files = plural(volume.files.size(), "resource file", "resource files");
    const std::string header = escapePathForDisplay(opened.input.path) + ": volume index, " + storage +
                               ", entry size " + std::to_string(volume.entrySize) + ", " + files + "\n";
    TextTable table({{"Offset", true}, {"Name", false}});
    for (const ListedFile& listed : volume.files) table.addRow({std::to_string(listed.offset), listed.name});
    // One cell per column: offsets have no meaningful sum, so that cell is empty and the file
    // count stands under the names.
    table.setTotals({"", files});
    return header + table.text();
}

std::string containerTable(const OpenedContainer& opened, const std::vector<EntryCheck>* results) {
    const Container& container = opened.container;
    const std::string header = escapePathForDisplay(opened.input.path) + ": " + formatDescription(container.format) +
                               ", " + plural(container.entries.size(), "entry", "entries") + "\n";
    std::vector<TextTable::Column> columns{{"Size", true}, {"Stored", true}, {"Method", false},
                                           {"Offset", true}};
    // Result goes in before Name, so the rows and the totals below must add their cells in the
    // same order and under the same condition.
    if (results) columns.push_back({"Result", false});
    columns.push_back({"Name", false});
    TextTable table(std::move(columns));

    for (std::size_t i = 0; i < container.entries.size(); ++i) {
        const ContainerEntry& entry = container.entries[i];
        std::vector<std::string> row{std::to_string(entry.size), std::to_string(entry.storedSize),
                                     methodName(entry.method), std::to_string(entry.offset)};
        if (results) row.push_back(entryCheckText((*results)[i]));
        row.push_back(entry.name);
        table.addRow(row);
    }
    const Totals sums = totalsOf(container, results);
    // Method and Offset get empty cells. Two entries of 100 and 50 bytes, stored in 60 and 50, one
    // of them failed, give "150", "110", "", "", "1 failed", "2 entries".
    std::vector<std::string> totals{std::to_string(sums.size), std::to_string(sums.stored), "", ""};
    if (results) totals.push_back(std::to_string(sums.failed) + " failed");
    totals.push_back(plural(container.entries.size(), "entry", "entries"));
    table.setTotals(totals);
    return header + table.text();
}

nlohmann::json containerJson(const OpenedVolumeIndex& opened, bool withResults) {
    const VolumeIndex& volume = opened.index;
    nlohmann::json document{{"format", formatKey(ContainerFormat::VolumeIndex)}};
    putText(document, "file", opened.input.path);
    document["index"] = {{"method", volume.packed ? "packed" : "stored"},
                         {"size", volume.size},
                         {"stored_size", volume.storedSize},
                         {"entry_size", volume.entrySize}};
    // Each row is a record of the plain index, with the keys of every
    // container's rows: entry_size bytes, stored as they stand there, at
    // its offset; under test, the record read (its index decoded) is ok.
    nlohmann::json entries = nlohmann::json::array();
    std::uint64_t total = 0;
    for (const ListedFile& listed : volume.files) {
        nlohmann::json row{{"size", volume.entrySize},
                           {"stored_size", volume.entrySize},
                           {"method", methodName(EntryMethod::Stored)},
                           {"offset", listed.offset}};
        putText(row, "name", listed.name);
        // The result is fixed, as is the `failed` count of 0 below: an index that could not be
        // decoded does not get as far as an OpenedVolumeIndex.
        if (withResults) row["result"] = entryResultKey(EntryResult::Ok);
        entries.push_back(std::move(row));
        // The sum is the number of listed files times the entry size: 3 files at 8 bytes give 24,
        // used for both totals because the records count as stored.
        total += volume.entrySize;
    }
    document["entries"] = std::move(entries);
    document["total_size"] = total;
    document["total_stored_size"] = total;
    if (withResults) document["failed"] = 0;
    return document;
}

nlohmann::json containerJson(const OpenedContainer& opened, const std::vector<EntryCheck>* results) {
    const Container& container = opened.container;
    nlohmann::json document{{"format", formatKey(container.format)}};
    putText(document, "file", opened.input.path);
    // Made an array from the start, so a container without entries gives [] and not null.
    nlohmann::json entries = nlohmann::json::array();
    for (std::size_t i = 0; i < container.entries.size(); ++i) {
        const ContainerEntry& entry = container.entries[i];
        nlohmann::json row{{"size", entry.size},
                           {"stored_size", entry.storedSize},
                           {"method", methodName(entry.method)},
                           {"offset", entry.offset}};
        putText(row, "name", entry.name);
        // The key is there only when true; readers take its absence as undamaged.
        if (entry.dataOutsideFile) row["damaged"] = true;
        if (results) row["result"] = entryCheckKey((*results)[i]);
        entries.push_back(std::move(row));
    }
    const Totals sums = totalsOf(container, results);
    document["entries"] = std::move(entries);
    document["total_size"] = sums.size;
    document["total_stored_size"] = sums.stored;
    if (results) document["failed"] = sums.failed;
    return document;
}

void printContainerTable(std::FILE* out, const OpenedContainer& opened, const std::vector<EntryResult>* results) {
    const std::vector<EntryCheck> checks = results ? checksOf(*results) : std::vector<EntryCheck>{};
    // The conditional has the type of a pointer to EntryCheck results even when null, which picks
    // the overload above; a bare nullptr would be ambiguous between the two. `checks` outlives the
    // call that reads it.
    std::fputs(containerTable(opened, results ? &checks : nullptr).c_str(), out);
}

nlohmann::json containerJson(const OpenedContainer& opened, const std::vector<EntryResult>* results) {
    const std::vector<EntryCheck> checks = results ? checksOf(*results) : std::vector<EntryCheck>{};
    return containerJson(opened, results ? &checks : nullptr);
}

nlohmann::json unreadableJson(const std::string& file, const std::string& reason) {
    // A braced list of pairs that start with a string becomes an object. The path is added through
    // putText so that one that is not valid UTF-8 keeps its exact bytes.
    nlohmann::json document{{"error", reason}};
    putText(document, "file", file);
    return document;
}
