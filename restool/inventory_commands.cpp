// `list` and `test`: the same walk over the containers, the same table or
// JSON document; `test` also decodes every entry in memory.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "container_report.h"
#include "container_walk.h"
#include "ordered_decoding.h"
#include "progress.h"

namespace {

// Decodes every entry of `opened` (on `jobs` threads) and gives each one's
// result; failures are reported on standard error, in entry order.
std::vector<EntryResult> testEntries(const OpenedContainer& opened, unsigned jobs, RunStatus& status) {
    const std::vector<ContainerEntry>& entries = opened.container.entries;
    std::vector<EntryResult> results;
    if (opened.container.format == ContainerFormat::VolumeIndex) return results;
    Progress progress("testing " + opened.input.path, entries.size());
    const auto decode = [&](std::size_t i) {
        DecodedEntry decoded;  // only the result is kept; the bytes are let go here
        decoded.result = decodeEntry(opened.input.bytes, entries[i]).result;
        return decoded;
    };
    const auto use = [&](std::size_t i, DecodedEntry& decoded) {
        if (decoded.result != EntryResult::Ok) {
            reportProblem(opened.input.path, "entry '" + entries[i].name + "': " + entryResultText(decoded.result));
            status.raise(ExitStatus::EntriesFailed);
        }
        results.push_back(decoded.result);
        progress.update(i + 1);
    };
    decodeInOrder(entries.size(), jobs, decode, use);
    return results;
}

int runInventory(const InventoryOptions& options, bool decode) {
    RunStatus status;
    nlohmann::json containers = nlohmann::json::array();
    bool first = true;
    ContainerVisitor visitor;
    visitor.visit = [&](const OpenedContainer& opened) {
        std::vector<EntryResult> results;
        if (decode) results = testEntries(opened, options.jobs, status);
        const std::vector<EntryResult>* shown = decode ? &results : nullptr;
        if (options.json) {
            containers.push_back(containerJson(opened, shown));
        } else if (!options.quiet) {
            if (!first) std::fputc('\n', stdout);
            printContainerTable(stdout, opened, shown);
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
        const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fprintf(stdout, "%s\n", text.c_str());
    }
    std::fflush(stdout);
    return status.code();
}

}  // namespace

int runList(const InventoryOptions& options) { return runInventory(options, false); }

int runTest(const InventoryOptions& options) { return runInventory(options, true); }
