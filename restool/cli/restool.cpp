// restool: one front end for resource files, volume indexes and archives.
// The command line is read here: each command registers its own options
// (command_registration.h), and the one the line names runs.
#include "last_resort.h"
#include "printed_events.h"

// First of all: the option parser's header defines objects that allocate
// as they are built, before main, in the order they appear in this file; a
// failed allocation there ends the run with a message, not an abort.
namespace {
[[maybe_unused]] const bool lastResortInstalled = (installLastResort(), true);
}  // namespace

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line_help.h"
#include "command_line_parsing.h"
#include "command_registration.h"
#include "display_text.h"
#include "program_start.h"
#include "shared_options.h"
#include "standard_output.h"
#include "verbatim_arguments.h"

namespace {

// What every command's help and values share: the examples at the end of
// its --help, the placeholders of its options' values, and each value
// given back as typed before it is checked or stored (a transform runs
// before the option's other validators).
void finishCommands(const std::vector<CLI::App*>& commands) {
    namePlaceholders(commands);
    for (CLI::App* command : commands) {
        command->footer(examplesOf(command->get_name()));
        for (CLI::Option* option : command->get_options()) {
            if (option->get_type_size() == 0) continue;  // a flag
            option->transform([](std::string value) { return argumentAsTyped(value); });
        }
    }
}

// A command line refused before the parser sees it: the message, or none
// when the parser is to have it. "help" and "help COMMAND" are turned into
// --help on the way.
std::optional<std::string> refusedBeforeParsing(std::vector<std::string>& shielded,
                                                const std::vector<CLI::App*>& commands) {
    if (shielded.empty()) return std::string(kUsageLine) + kHelpHint;
    if (const std::optional<std::string> moved = optionsMovedAfterCommand(shielded, commands))
        return "restool: options go after the command, as in '" + *moved + "'\n" + kHelpHint;
    const std::optional<std::size_t> word = commandWord(shielded);
    if (!word) return std::nullopt;
    std::string& typed = shielded[*word];
    if (typed == "help") {
        // "help" is --help; "help COMMAND" is COMMAND --help.
        if (*word + 1 < shielded.size()) {
            typed = shielded[*word + 1];
            shielded[*word + 1] = "--help";
        } else {
            typed = "--help";
        }
    }
    if (typed == "--help" || namesCommand(commands, typed)) return std::nullopt;
    std::vector<std::string> commandNames;
    for (const CLI::App* command : commands) commandNames.push_back(command->get_name());
    std::string message = "unknown command '" + escapeForDisplay(argumentAsTyped(typed)) + "'";
    if (const std::optional<std::string> meant = meantCommand(argumentAsTyped(typed), commandNames))
        message += "; did you mean '" + *meant + "'?";
    return "restool: " + message + "\n" + kUsageLine + kHelpHint;
}

// Parses the command line and runs the command; the exit status.
int run(int argc, char** argv) {
    CLI::App app{"List, test, extract, create and repack resource files, volume indexes and archives."};
    app.name("restool");
    app.allow_windows_style_options(false);  // "/path" is a file on every system, never an option
    app.set_version_flag("-V,--version", std::string("restool ") + RESTOOL_VERSION);
    app.require_subcommand(1);
    app.footer(
        "\nEXAMPLES\n"
        "  restool list game.res\n"
        "  restool test vol.cnf\n"
        "  restool extract -d out game.res '*.TXT'\n"
        "  restool replace game.res README.TXT=readme-de.txt\n"
        "  restool diff game.res patched.res\n"
        "Each command's --help shows more.");

    RunSwitches switches;
    const std::vector<RegisteredCommand> registered{
        addListCommand(app), addTestCommand(app, switches),   addExtractCommand(app, switches),
        addCatCommand(app),  addCreateCommand(app, switches), addReplaceCommand(app, switches),
        addDiffCommand(app),
    };
    std::vector<CLI::App*> commands;
    for (const RegisteredCommand& command : registered) commands.push_back(command.command);
    finishCommands(commands);

    std::vector<std::string> shielded = argumentsForParser(argc, argv);
    if (const std::optional<std::string> refused = refusedBeforeParsing(shielded, commands)) {
        tellCommandLineError(*refused);
        return 2;
    }
    std::vector<const char*> parserArgv{argv[0]};
    for (const std::string& argument : shielded) parserArgv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(parserArgv.size()), parserArgv.data());
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() != 0) {
            tellCommandLineError(refusal(error, commands, shielded));
            return 2;
        }
        // --help and --version, with status 0.
        std::ostringstream out;
        std::ostringstream err;
        app.exit(error, out, err);
        writeStandardOutput(parserMessage(out.str()));
        return 0;
    }
    if (switches.noProgress) turnOffProgress();
    for (const RegisteredCommand& command : registered)
        if (*command.command) return command.run();
    return 0;  // the parser requires one command
}

}  // namespace

int main(int argc, char** argv) {
    startProgram(argc, argv);
    int status = 0;
    // What escapes a command ends the run with a message and status 2,
    // never with an abort.
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        status = endEscapedRun("out of memory", true);
    } catch (const std::exception& error) {
        status = endEscapedRun(error.what(), false);
    }
    if (!finishStandardOutput()) {
        tellStandardOutputFailed();
        status = std::max(status, 1);
    }
    return status;
}
