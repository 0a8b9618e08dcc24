// `list` and `test`: the same walk over the containers, the same table or
// JSON document; `test` also decodes every entry in memory. Entries left
// out by name (list) or by --exclude are neither shown nor decoded; the
// header and totals count those shown.
#include <nlohmann/json.hpp>
#include <optional>

#include "printed_events.h"
#include "commands.h"
#include "container_report.h"
#include "container_walk.h"
#include "data_sharing.h"
#include "entry_names.h"
#include "name_matching.h"
#include "ordered_decoding.h"
#include "progress.h"
#include "standard_output.h"

namespace {

std::string sharingReason(const std::vector<ContainerEntry>& entries, std::size_t i, std::size_t earlier) {
    return entryLabel(i, entries[i].name) + ": shares its stored data with " +
           entryLabel(earlier, entries[earlier].name);
}

// Decodes the `selected` entries of `opened` (on `jobs` threads) and gives
// each one's result; failures are reported on standard error, in entry
// order, and so is every entry that shares stored data with an earlier one:
// past the bound it is not decoded unless `allowShared`.
std::vector<EntryCheck> testEntries(const OpenedContainer& opened, const std::vector<std::size_t>& selected,
                                    const InventoryOptions& options, Reporter& report) {
    const std::vector<ContainerEntry>& entries = opened.container.entries;
    std::vector<EntryCheck> results;
    const DataSharing sharing = findDataSharing(opened.container, opened.input.bytes);
    const auto refused = [&](std::size_t i) {
        return sharing.beyondBound && !options.allowShared && sharing.sharesWith[i].has_value();
    };
    Progress progress("testing " + opened.input.path, selected.size());
    const auto decode = [&](std::size_t k) {
        const std::size_t i = selected[k];
        DecodedEntry decoded;  // only the result is kept; the bytes are let go here
        if (!refused(i)) decoded.result = decodeEntry(opened.input.bytes, entries[i]).result;
        return decoded;
    };
    const auto use = [&](std::size_t k, DecodedEntry& decoded) {
        const std::size_t i = selected[k];
        const EntryCheck check{decoded.result, refused(i)};
        const std::string& path = opened.input.path;
        if (check.sharedNotDecoded) {
            report.failed(path, sharingReason(entries, i, *sharing.sharesWith[i]) +
                                    ", not decoded (--allow-shared decodes it)");
        } else {
            if (sharing.sharesWith[i]) report.note(path, sharingReason(entries, i, *sharing.sharesWith[i]));
            if (decoded.result != EntryResult::Ok)
                report.failed(path, entryLabel(i, entries[i].name) + ": " + entryResultText(decoded.result));
        }
        results.push_back(check);
        progress.update(k + 1);
    };
    // The selected entries, in the order decode and use count them.
    std::vector<ContainerEntry> chosen;
    chosen.reserve(selected.size());
    for (const std::size_t i : selected) chosen.push_back(entries[i]);
    decodeInOrder(opened.input.bytes, chosen, options.jobs, decode, use);
    stopIfShortened(opened);  // what was decoded was the file's, before any is reported ok
    return results;
}

// The container as shown: its selected entries only (no bytes; the table
// and the JSON need none).
OpenedContainer shownPart(const OpenedContainer& opened, const std::vector<std::size_t>& selected) {
    OpenedContainer shown{InputFile{opened.input.path, {}}, Container{opened.container.format, {}}};
    for (std::size_t i : selected) shown.container.entries.push_back(opened.container.entries[i]);
    return shown;
}

int runInventory(const InventoryOptions& options, bool decode) {
    Reporter report(printedEvents());
    nlohmann::json containers = nlohmann::json::array();
    bool first = true;
    // The JSON object or the table of each container, in the order visited;
    // `results` (of a resource file or an archive) from `test`.
    const auto show = [&](const auto& opened, const auto*... results) {
        if (options.json) {
            containers.push_back(containerJson(opened, results...));
        } else if (!options.quiet) {
            if (!first) writeStandardOutput("\n");
            writeStandardOutput(containerTable(opened, results...));
        }
        first = false;
    };
    const bool everyEntry = options.names.empty() && options.exclusions.empty();
    std::optional<NameSelection> selection;  // of the FILE being walked
    ContainerVisitor visitor;
    visitor.container = [&](const OpenedContainer& opened) {
        std::vector<std::size_t> selected;
        for (std::size_t i = 0; i < opened.container.entries.size(); ++i)
            if (selection->selects(opened.container.entries[i].name)) selected.push_back(i);
        std::vector<EntryCheck> results;
        if (decode) results = testEntries(opened, selected, options, report);
        // What the table alone shows to be damaged (test finds it decoding).
        for (const std::size_t i : selected)
            if (!decode && opened.container.entries[i].dataOutsideFile)
                report.failed(opened.input.path,
                              entryLabel(i, opened.container.entries[i].name) + ": data outside the file");
        if (everyEntry)
            show(opened, decode ? &results : nullptr);
        else
            show(shownPart(opened, selected), decode ? &results : nullptr);
    };
    visitor.volumeIndex = [&](const OpenedVolumeIndex& opened) {
        if (options.json)
            containers.push_back(containerJson(opened, decode));
        else
            show(opened);
    };
    bool someUnreadable = false;  // of the FILE being walked
    visitor.unreadable = [&](const std::string& file, const std::string& reason) {
        containers.push_back(unreadableJson(file, reason));
        someUnreadable = true;
    };
    for (const std::string& file : options.files) {
        // Names are matched over FILE and, for a volume index, the files it
        // lists, as extract matches them.
        selection.emplace(options.names, options.exclusions);
        someUnreadable = false;
        walkContainers({file}, options.format, report, visitor);
        // A container that could not be read has no entries to match.
        if (someUnreadable) continue;
        for (const std::string& name : selection->unmatched()) report.failed(file, "no entry matches '" + name + "'");
    }
    if (options.json) {
        const nlohmann::json document{{"command", decode ? "test" : "list"},
                                      {"containers", std::move(containers)},
                                      {"status", report.status()}};
        writeStandardOutput(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    }
    return report.status();
}

}  // namespace

int runList(const InventoryOptions& options) { return runInventory(options, false); }

int runTest(const InventoryOptions& options) { return runInventory(options, true); }
