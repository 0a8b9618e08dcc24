// `test` (t): every entry decoded in memory and checked.
#include <memory>

#include "command_registration.h"
#include "commands.h"
#include "file_arguments.h"
#include "shared_options.h"

RegisteredCommand addTestCommand(CLI::App& app, RunSwitches& switches) {
    // Shared because the parser writes into these fields after this function has returned; the
    // copy of the pointer in the returned callback keeps them alive until the command has run.
    const auto options = std::make_shared<InventoryOptions>();
    CLI::App* test = app.add_subcommand("test", "Decode every entry in memory and check it; writes nothing");
    test->add_flag("--json", options->json, "One JSON document on standard output");
    test->add_flag("-q,--quiet", options->quiet, "No table; only messages and the status");
    // This also replaces the struct's starting value of 1 with the library's default.
    addJobsOption(*test, options->jobs);
    addSharedOption(*test, options->allowShared);
    addProgressOption(*test, switches.noProgress);
    addSelectionOptions(*test, options->names, options->exclusions);
    addFormatOption(*test, options->format);
    test->add_option("FILE", options->files, "Containers; - is standard input")->required();
    test->alias("t");
    // Runs only after a successful parse; the file list is expanded in place first, so runTest
    // sees the result.
    return {test, [options] {
                expandFileArguments(options->files);
                return runTest(*options);
            }};
}
