#include "container_report.h"

#include "text_table.h"

namespace {

std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void printVolumeIndex(std::FILE* out, const OpenedContainer& opened) {
    const VolumeIndexInfo& volume = opened.container.volume;
    const std::string storage =
        volume.packed ? "packed, " + std::to_string(volume.storedSize) + " bytes stored, " +
                            std::to_string(volume.size) + " unpacked"
                      : "stored, " + std::to_string(volume.size) + " bytes";
    std::fprintf(out, "%s: volume index, %s, entry size %u, %s\n", opened.input.path.c_str(),
                 storage.c_str(), unsigned{volume.entrySize},
                 plural(opened.container.entries.size(), "resource file", "resource files").c_str());
    TextTable table({{"Offset", true}, {"Name", false}});
    for (const ContainerEntry& entry : opened.container.entries)
        table.addRow({std::to_string(entry.offset), entry.name});
    table.setTotals(
        {"", plural(opened.container.entries.size(), "resource file", "resource files")});
    table.print(out);
}

// The totals row of a container: bytes of output and stored, and with
// results, how many entries failed.
struct Totals {
    std::uint64_t size = 0;
    std::uint64_t stored = 0;
    std::size_t failed = 0;
};

Totals totalsOf(const Container& container, const std::vector<EntryResult>* results) {
    Totals totals;
    for (std::size_t i = 0; i < container.entries.size(); ++i) {
        totals.size += container.entries[i].size;
        totals.stored += container.entries[i].storedSize;
        if (results && (*results)[i] != EntryResult::Ok) ++totals.failed;
    }
    return totals;
}

}  // namespace

void printContainerTable(std::FILE* out, const OpenedContainer& opened,
                         const std::vector<EntryResult>* results) {
    const Container& container = opened.container;
    if (container.format == ContainerFormat::VolumeIndex) {
        printVolumeIndex(out, opened);
        return;
    }
    std::fprintf(out, "%s: %s, %s\n", opened.input.path.c_str(),
                 formatDescription(container.format),
                 plural(container.entries.size(), "entry", "entries").c_str());
    std::vector<TextTable::Column> columns{{"Size", true}, {"Stored", true}, {"Method", false},
                                           {"Offset", true}};
    if (results) columns.push_back({"Result", false});
    columns.push_back({"Name", false});
    TextTable table(std::move(columns));

    for (std::size_t i = 0; i < container.entries.size(); ++i) {
        const ContainerEntry& entry = container.entries[i];
        std::vector<std::string> row{std::to_string(entry.size), std::to_string(entry.storedSize),
                                     methodName(entry.method), std::to_string(entry.offset)};
        if (results) row.push_back(entryResultText((*results)[i]));
        row.push_back(entry.name);
        table.addRow(std::move(row));
    }
    const Totals sums = totalsOf(container, results);
    std::vector<std::string> totals{std::to_string(sums.size), std::to_string(sums.stored), "", ""};
    if (results) totals.push_back(std::to_string(sums.failed) + " failed");
    totals.push_back(plural(container.entries.size(), "entry", "entries"));
    table.setTotals(std::move(totals));
    table.print(out);
}

nlohmann::json containerJson(const OpenedContainer& opened, const std::vector<EntryResult>* results) {
    const Container& container = opened.container;
    nlohmann::json document{{"file", opened.input.path}, {"format", formatKey(container.format)}};
    nlohmann::json entries = nlohmann::json::array();
    if (container.format == ContainerFormat::VolumeIndex) {
        const VolumeIndexInfo& volume = container.volume;
        document["index"] = {{"method", volume.packed ? "packed" : "stored"},
                             {"size", volume.size},
                             {"stored_size", volume.storedSize},
                             {"entry_size", volume.entrySize}};
        for (const ContainerEntry& entry : container.entries)
            entries.push_back({{"name", entry.name}, {"offset", entry.offset}});
        document["entries"] = std::move(entries);
        return document;
    }
    for (std::size_t i = 0; i < container.entries.size(); ++i) {
        const ContainerEntry& entry = container.entries[i];
        nlohmann::json row{{"name", entry.name},
                           {"size", entry.size},
                           {"stored_size", entry.storedSize},
                           {"method", methodName(entry.method)},
                           {"offset", entry.offset}};
        if (results) row["result"] = entryResultKey((*results)[i]);
        entries.push_back(std::move(row));
    }
    const Totals sums = totalsOf(container, results);
    document["entries"] = std::move(entries);
    document["total_size"] = sums.size;
    document["total_stored_size"] = sums.stored;
    if (results) document["failed"] = sums.failed;
    return document;
}

nlohmann::json unreadableJson(const std::string& file, const std::string& reason) {
    return {{"file", file}, {"error", reason}};
}
