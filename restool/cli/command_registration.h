// How each command takes its part of the command line: a function of its
// own file (cli/<command>_options.cpp) adds the subcommand, its options
// and its help to the parser, binds them to the command's options
// (commands.h), and gives back what runs the command once the line is
// parsed: its exit status. The options live as long as the runner.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

struct RegisteredCommand {
    CLI::App* command = nullptr;
    std::function<int()> run;  // after a parse that chose `command`
};

// What several commands' options set for the whole run.
struct RunSwitches {
    bool noProgress = false;  // --no-progress
};

RegisteredCommand addListCommand(CLI::App& app);
RegisteredCommand addTestCommand(CLI::App& app, RunSwitches& switches);
RegisteredCommand addExtractCommand(CLI::App& app, RunSwitches& switches);
RegisteredCommand addCatCommand(CLI::App& app);
RegisteredCommand addCreateCommand(CLI::App& app, RunSwitches& switches);
RegisteredCommand addReplaceCommand(CLI::App& app, RunSwitches& switches);
RegisteredCommand addDiffCommand(CLI::App& app);
