// `list` and `test`: the same walk over the containers, the same table or
// JSON document; `test` also decodes every entry in memory.
#include <nlohmann/json.hpp>

#include "commands.h"
#include "container_report.h"
#include "container_walk.h"
#include "data_sharing.h"
#include "ordered_decoding.h"
#include "progress.h"
#include "standard_output.h"

namespace {

std::string sharingReason(const std::vector<ContainerEntry>& entries, std::size_t i, std::size_t earlier) {
    return "entry '" + entries[i].name + "': shares its stored data with entry '" + entries[earlier].name + "'";
}

// Decodes every entry of `opened` (on `jobs` threads) and gives each one's
// result; failures are reported on standard error, in entry order, and so
// is every entry that shares stored data with an earlier one: past the
// bound it is not decoded unless `allowShared`.
std::vector<EntryCheck> testEntries(const OpenedContainer& opened, const InventoryOptions& options, Reporter& report) {
    const std::vector<ContainerEntry>& entries = opened.container.entries;
    std::vector<EntryCheck> results;
    const DataSharing sharing = findDataSharing(opened.container, opened.input.bytes);
    const auto refused = [&](std::size_t i) {
        return sharing.beyondBound && !options.allowShared && sharing.sharesWith[i].has_value();
    };
    Progress progress("testing " + opened.input.path, entries.size());
    const auto decode = [&](std::size_t i) {
        DecodedEntry decoded;  // only the result is kept; the bytes are let go here
        if (!refused(i)) decoded.result = decodeEntry(opened.input.bytes, entries[i]).result;
        return decoded;
    };
    const auto use = [&](std::size_t i, DecodedEntry& decoded) {
        const EntryCheck check{decoded.result, refused(i)};
        const std::string& path = opened.input.path;
        if (check.sharedNotDecoded) {
            report.failed(path, sharingReason(entries, i, *sharing.sharesWith[i]) +
                                    ", not decoded (--allow-shared decodes it)");
        } else {
            if (sharing.sharesWith[i]) report.note(path, sharingReason(entries, i, *sharing.sharesWith[i]));
            if (decoded.result != EntryResult::Ok)
                report.failed(path, "entry '" + entries[i].name + "': " + entryResultText(decoded.result));
        }
        results.push_back(check);
        progress.update(i + 1);
    };
    decodeInOrder(opened.input.bytes, entries, options.jobs, decode, use);
    return results;
}

int runInventory(const InventoryOptions& options, bool decode) {
    Reporter report;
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
    ContainerVisitor visitor;
    visitor.container = [&](const OpenedContainer& opened) {
        std::vector<EntryCheck> results;
        if (decode) results = testEntries(opened, options, report);
        show(opened, decode ? &results : nullptr);
    };
    visitor.volumeIndex = [&](const OpenedVolumeIndex& opened) { show(opened); };
    visitor.unreadable = [&](const std::string& file, const std::string& reason) {
        containers.push_back(unreadableJson(file, reason));
    };
    walkContainers(options.files, options.format, report, visitor);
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
