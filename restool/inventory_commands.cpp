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
std::vector<EntryCheck> testEntries(const OpenedContainer& opened, const InventoryOptions& options, RunStatus& status) {
    const std::vector<ContainerEntry>& entries = opened.container.entries;
    std::vector<EntryCheck> results;
    if (opened.container.format == ContainerFormat::VolumeIndex) return results;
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
        EntryCheck check{decoded.result, refused(i)};
        if (check.sharedNotDecoded) {
            reportProblem(opened.input.path, sharingReason(entries, i, *sharing.sharesWith[i]) +
                                                 ", not decoded (--allow-shared decodes it)");
        } else {
            if (sharing.sharesWith[i]) reportProblem(opened.input.path, sharingReason(entries, i, *sharing.sharesWith[i]));
            if (decoded.result != EntryResult::Ok)
                reportProblem(opened.input.path, "entry '" + entries[i].name + "': " + entryResultText(decoded.result));
        }
        if (check.failed()) status.raise(ExitStatus::EntriesFailed);
        results.push_back(check);
        progress.update(i + 1);
    };
    decodeInOrder(entries.size(), options.jobs, decode, use);
    return results;
}

int runInventory(const InventoryOptions& options, bool decode) {
    RunStatus status;
    nlohmann::json containers = nlohmann::json::array();
    bool first = true;
    ContainerVisitor visitor;
    visitor.visit = [&](const OpenedContainer& opened) {
        std::vector<EntryCheck> results;
        if (decode) results = testEntries(opened, options, status);
        const std::vector<EntryCheck>* shown = decode ? &results : nullptr;
        if (options.json) {
            containers.push_back(containerJson(opened, shown));
        } else if (!options.quiet) {
            if (!first) writeStandardOutput("\n");
            writeStandardOutput(containerTable(opened, shown));
        }
        first = false;
    };
    visitor.unreadable = [&](const std::string& file, const std::string& reason) {
        containers.push_back(unreadableJson(file, reason));
    };
    walkContainers(options.files, options.format, status, visitor);
    if (options.json) {
        const nlohmann::json document{{"command", decode ? "test" : "list"},
                                      {"containers", std::move(containers)},
                                      {"status", status.code()}};
        writeStandardOutput(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    }
    return status.code();
}

}  // namespace

int runList(const InventoryOptions& options) { return runInventory(options, false); }

int runTest(const InventoryOptions& options) { return runInventory(options, true); }
