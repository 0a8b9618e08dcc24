// `list` and `test`: the same walk over the containers, the same table or
// JSON document; `test` also decodes every entry in memory.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "container_report.h"
#include "container_walk.h"
#include "progress.h"

namespace {

// Decodes every entry of `opened` and gives each one's result; failures are
// reported on standard error.
std::vector<EntryResult> testEntries(const OpenedContainer& opened, RunStatus& status) {
    const std::vector<ContainerEntry>& entries = opened.container.entries;
    std::vector<EntryResult> results;
    if (opened.container.format == ContainerFormat::VolumeIndex) return results;
    Progress progress("testing " + opened.input.path, entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryResult result = decodeEntry(opened.input.bytes, entries[i]).result;
        if (result != EntryResult::Ok) {
            reportProblem(opened.input.path, "entry '" + entries[i].name + "': " + entryResultText(result));
            status.raise(ExitStatus::EntriesFailed);
        }
        results.push_back(result);
        progress.update(i + 1);
    }
    return results;
}

int runInventory(const InventoryOptions& options, bool decode) {
    RunStatus status;
    nlohmann::json containers = nlohmann::json::array();
    bool first = true;
    ContainerVisitor visitor;
    visitor.visit = [&](const OpenedContainer& opened) {
        std::vector<EntryResult> results;
        if (decode) results = testEntries(opened, status);
        const std::vector<EntryResult>* shown =
            decode && opened.container.format != ContainerFormat::VolumeIndex ? &results : nullptr;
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
