// What `list` and `test` print of the containers they visit: each one's
// table on standard output as soon as it is done, a blank line between
// two, or one JSON document at the end with every container in the order
// visited and the run's status.
#pragma once

#include <nlohmann/json.hpp>

#include "restool/inspection.h"

class InventoryOutput {
public:
    // `withResults`: test's tables and objects, with each entry's result.
    InventoryOutput(bool json, bool quiet, bool withResults) : json_(json), quiet_(quiet), withResults_(withResults) {}

    void show(const restool::InspectedFile& file);
    // The JSON document of `command` ("list", "test"), when JSON was asked for.
    void finish(const char* command, int status);

private:
    bool json_;
    bool quiet_;
    bool withResults_;
    bool first_ = true;
    nlohmann::json containers_ = nlohmann::json::array();
};
