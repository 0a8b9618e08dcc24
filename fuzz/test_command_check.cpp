/*
 * Runs `test` in-process on one container and holds its JSON document, status and standard error
 * against outcomes the caller worked out beforehand. Both streams are captured before the run and
 * read back after it, then compared from the whole document down to single rows, with the messages
 * last. The caller supplies the wording of the findings on results and messages.
 */
#include "test_command_check.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "fuzz_support.h"

void requireTestAsExpected(const std::string& path, ContainerFormat format, unsigned jobs, bool allowShared,
                           const std::optional<std::string>& exclusion, const ExpectedContainer& expected,
                           const TestCheckWords& words) {
    InventoryOptions options;
    options.files = {path};
    if (exclusion) options.exclusions = {*exclusion};
    options.format = restool::formatFromKey(formatKey(format));
    options.json = true;
    options.jobs = jobs;
    options.allowShared = allowShared;
    startCapturingStandardOutput();
    StandardErrorCapture errors;
    const int status = runTest(options);
    const std::string messages = errors.finish();
    // With exceptions off, malformed output gives a discarded value, so it ends in the finding
    // below and not in a parse error.
    const nlohmann::json document = nlohmann::json::parse(capturedStandardOutput(), nullptr, false);
    require(!document.is_discarded(), "test --json prints one document");
    const int wanted = expected.failed() > 0 ? 1 : 0;
    require(status == wanted && document["status"] == wanted, "test's status is 1 exactly when an entry failed");
    const nlohmann::json& container = document["containers"][0];
    const nlohmann::json& rows = container["entries"];
    // Pointers into `expected`, which outlives them; with entries 1, 2, 3 and 2 left out, row 1 is
    // held against entry 3.
    std::vector<const ExpectedEntry*> shown;
    for (const ExpectedEntry& entry : expected.entries)
        if (entry.shown) shown.push_back(&entry);
    // Must come before the loop, which indexes `shown` by row number.
    require(rows.size() == shown.size(), "test shows every entry not left out");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ExpectedEntry& entry = *shown[i];
        require(rows[i]["name"] == entry.table.name, "test shows the entries in table order");
        require(rows[i]["size"] == entry.table.size, "test shows each entry's declared size");
        require(rows[i]["result"] == entry.shownKey(), words.results);
    }
    require(container["failed"] == expected.failed(), "test counts the entries that failed");
    require(messages == expectedTestMessages(path, expected), words.messages);
}
