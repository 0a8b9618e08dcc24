/*
 * Shows inspected containers one at a time, either as tables written at once or as objects
 * gathered in `containers_` until finish() writes them as one document. finish() moves that array
 * away, so it has to come last and only once.
 */
#include "inventory_output.h"

#include "container_report.h"
#include "standard_output.h"

void InventoryOutput::show(const restool::InspectedFile& file) {
    // `first_` is left alone here, so a table that follows only unreadable files gets no blank
    // line before it.
    if (!file.container) {
        containers_.push_back(unreadableJson(file.path, file.error));
        return;
    }
    const restool::Container& container = *file.container;
    const bool index = container.format() == restool::Format::VolumeIndex;
    if (json_) {
        containers_.push_back(index ? volumeIndexJson(container, withResults_)
                                    : containerJson(container, file.entries(), withResults_ ? &file.checks : nullptr));
    } else if (!quiet_) {
        if (!first_) writeStandardOutput("\n");
        writeStandardOutput(index ? volumeIndexTable(container)
                                  : containerTable(container, file.entries(), withResults_ ? &file.checks : nullptr));
    }
    first_ = false;
}

void InventoryOutput::finish(const char* command, int status) {
    if (!json_) return;
    const nlohmann::json document{{"command", command}, {"containers", std::move(containers_)}, {"status", status}};
    writeStandardOutput(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}
