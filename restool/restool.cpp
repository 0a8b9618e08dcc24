// restool: one front end for resource files, volume indexes and archives.
// The command line is parsed here; the work is in the commands' files.
#include "last_resort.h"

// First of all: the option parser's header defines objects that allocate
// as they are built, before main, in the order they appear in this file; a
// failed allocation there ends the run with a message, not an abort.
namespace {
[[maybe_unused]] const bool lastResortInstalled = (installLastResort(), true);
}  // namespace

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line_help.h"
#include "commands.h"
#include "display_text.h"
#include "messages.h"
#include "byte_buffer.h"
#include "ordered_decoding.h"
#include "platform/memory_use.h"
#include "platform/program_start.h"
#include "progress.h"
#include "safe_file_writer.h"
#include "standard_output.h"
#include "verbatim_arguments.h"

namespace {

constexpr const char* kFormatHelp = "Read FILE as this format instead of detecting it: res, arc or vol";
constexpr const char* kPackingJobsHelp =
    "Threads that pack entries (default: one per core); the container is the same for any number";

// --format KEY on `command`: once the line is parsed, `format` holds the
// format KEY names (and stays none without the option).
void addFormatOption(CLI::App& command, std::optional<ContainerFormat>& format, const char* help = kFormatHelp) {
    command
        .add_option_function<std::string>(
            "--format", [&format](const std::string& key) { format = formatFromKey(key); }, help)
        ->check(CLI::IsMember({"res", "arc", "vol"}));
}

// A number option's value: digits only, at least `least`; above `most` it
// is refused, or taken as `most` when `capAtMost` (a count the program caps
// itself). The validator's message is the whole reason, for parserError().
CLI::Validator wholeNumber(std::uint64_t least, std::uint64_t most, bool capAtMost) {
    const std::string reason = capAtMost ? "must be a whole number of at least " + std::to_string(least)
                                         : "must be a whole number from " + std::to_string(least) + " to " +
                                               std::to_string(most);
    return CLI::Validator(
        [=](std::string& value) -> std::string {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return reason;
            const std::size_t significant = std::min(value.find_first_not_of('0'), value.size());
            const std::string digits = value.substr(significant);
            // More than 19 digits is past any bound here, and std::stoull's.
            const bool huge = digits.size() > 19;
            const std::uint64_t number = digits.empty() ? 0 : huge ? most : std::stoull(digits);
            if (!huge && number < least) return reason;
            if (huge || number > most) {
                if (!capAtMost) return reason;
                value = std::to_string(most);
            }
            return {};
        },
        "");
}

void addJobsOption(CLI::App& command, unsigned& jobs,
                   const char* help = "Threads that decode entries (default: one per core)") {
    jobs = defaultJobCount();
    command.add_option("-j,--jobs", jobs, help)
        ->transform(wholeNumber(1, std::numeric_limits<unsigned>::max(), true));
}

void addSharedOption(CLI::App& command, bool& allowShared) {
    command.add_flag("--allow-shared", allowShared,
                     "Decode entries that share stored data even when the container declares more than "
                     "its size could give without sharing");
}

// A pattern option given once per pattern: each occurrence takes exactly
// one value, so the arguments after it stay FILE and NAME.
void addPatternOption(CLI::App& command, const char* name, std::vector<std::string>& patterns, const char* help) {
    command.add_option(name, patterns, help)->allow_extra_args(false)->type_name("PATTERN");
}

void addExcludeOption(CLI::App& command, std::vector<std::string>& exclusions) {
    addPatternOption(command, "--exclude", exclusions,
                     "Leave out the entries this name or shell pattern matches, in any letter case (repeatable)");
}

void addProgressOption(CLI::App& command, bool& noProgress) {
    command.add_flag("--no-progress", noProgress, "No progress line on a terminal");
}

// A message of the parser, which quotes arguments in its own notation:
// given back as typed and escaped for display, line by line.
std::string parserMessage(const std::string& text) {
    const std::string typed = argumentAsTyped(text);
    std::string shown;
    std::size_t start = 0;
    while (start < typed.size()) {
        const std::size_t end = typed.find('\n', start);
        const std::size_t stop = end == std::string::npos ? typed.size() : end;
        shown += escapeForDisplay(std::string_view(typed).substr(start, stop - start));
        if (end == std::string::npos) break;
        shown += '\n';
        start = end + 1;
    }
    return shown;
}

// The name of `option` as the command line typed it last ("-j" or
// "--jobs"), or its long name when it cannot be told.
std::string typedName(const CLI::Option& option, const std::vector<std::string>& arguments) {
    std::string typed = option.get_name();
    for (const std::string& argument : arguments) {
        if (argument == "--") break;
        for (const std::string& name : option.get_snames()) {
            if (argument.rfind("-" + name, 0) == 0 && argument.rfind("--", 0) != 0) typed = "-" + name;
        }
        for (const std::string& name : option.get_lnames()) {
            if (argument == "--" + name || argument.rfind("--" + name + "=", 0) == 0) typed = "--" + name;
        }
    }
    return typed;
}

// The parser's message for a refused command line, as restool tells it:
// its prefix, a value's option named as typed, and the hint.
std::string refusal(const CLI::ParseError& error, const std::vector<CLI::App*>& commands,
                    const std::vector<std::string>& arguments) {
    std::string text = error.what();
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
        for (const CLI::App* command : commands) {
            if (!*command) continue;
            for (const CLI::Option* option : command->get_options()) {
                const std::string prefix = option->get_name() + ": ";
                if (!option->get_lnames().empty() && text.rfind(prefix, 0) == 0) {
                    text = typedName(*option, arguments) + ": " + text.substr(prefix.size());
                }
            }
        }
    }
    return parserMessage("restool: " + text + "\n") + kHelpHint;
}

// The first argument that is no option of restool's own is the command.
// Returns its index in `arguments`, or none when there is no such word.
std::optional<std::size_t> commandWord(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].empty() || arguments[i][0] != '-') return i;
    }
    return std::nullopt;
}

// An argument as a shell would need it typed: as it is when it holds only
// characters no shell treats specially, else in single quotes (or double
// ones, when it holds a single quote); shown escaped, as every text from
// outside is.
std::string shellWord(const std::string& argument) {
    const auto plainCharacter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("_-./=,:+@%").find(c) != std::string_view::npos;
    };
    if (!argument.empty() && std::all_of(argument.begin(), argument.end(), plainCharacter)) return argument;
    if (argument.find('\'') == std::string::npos) return escapeForDisplay("'" + argument + "'");
    std::string quoted = "\"";
    for (const char c : argument) {
        if (std::string_view("\"\\$`").find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    return escapeForDisplay(quoted + "\"");
}

// Whether `word` names one of the commands (or an alias of one).
bool namesCommand(const std::vector<CLI::App*>& commands, const std::string& word) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](const CLI::App* command) { return command->check_name(word); });
}

// When options stand before the command (`restool -j 4 test x`), the same
// line with them after it (`restool test -j 4 x`); none when the first
// argument is the command, or no argument names one, or the options before
// it are restool's own (--help, --version).
std::optional<std::string> optionsMovedAfterCommand(const std::vector<std::string>& arguments,
                                                    const std::vector<CLI::App*>& commands) {
    const auto command = std::find_if(arguments.begin(), arguments.end(),
                                      [&](const std::string& word) { return namesCommand(commands, word); });
    if (command == arguments.begin() || command == arguments.end()) return std::nullopt;
    const bool commandOptionBefore = std::any_of(arguments.begin(), command, [](const std::string& argument) {
        return !argument.empty() && argument[0] == '-' && argument != "-h" && argument != "--help" &&
               argument != "-V" && argument != "--version";
    });
    if (!commandOptionBefore) return std::nullopt;
    std::string line = "restool " + shellWord(argumentAsTyped(*command));
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (it != command) line += " " + shellWord(argumentAsTyped(*it));
    }
    return line;
}

// Parses the command line and runs the command; the exit status. A command
// line the parser refuses is told through `report`.
int run(int argc, char** argv, Reporter& report) {
    CLI::App app{"List, test, extract, create and repack resource files, volume indexes and archives."};
    app.name("restool");
    app.allow_windows_style_options(false);  // "/path" is a file on every system, never an option
    app.set_version_flag("-V,--version", std::string("restool ") + RESTOOL_VERSION);
    app.require_subcommand(1);
    app.footer("\nEXAMPLES\n"
               "  restool list game.res\n"
               "  restool test vol.cnf\n"
               "  restool extract -d out game.res '*.TXT'\n"
               "  restool replace game.res README.TXT=readme-de.txt\n"
               "  restool diff game.res patched.res\n"
               "Each command's --help shows more.");

    InventoryOptions listOptions;
    InventoryOptions testOptions;
    ExtractOptions extractOptions;
    bool noProgress = false;

    CLI::App* list = app.add_subcommand("list", "One row per entry: size, stored size, method, offset, name");
    list->add_flag("--json", listOptions.json, "One JSON document on standard output");
    list->add_flag("-q,--quiet", listOptions.quiet, "No table; only messages and the status");
    addPatternOption(*list, "-n,--name", listOptions.names,
                     "Only the entries this name or shell pattern matches, in any letter case (repeatable)");
    addExcludeOption(*list, listOptions.exclusions);
    addFormatOption(*list, listOptions.format);
    list->add_option("FILE", listOptions.files, "Containers; - is standard input")->required();

    CLI::App* test = app.add_subcommand("test", "Decode every entry in memory and check it; writes nothing");
    test->add_flag("--json", testOptions.json, "One JSON document on standard output");
    test->add_flag("-q,--quiet", testOptions.quiet, "No table; only messages and the status");
    addJobsOption(*test, testOptions.jobs);
    addSharedOption(*test, testOptions.allowShared);
    addProgressOption(*test, noProgress);
    addExcludeOption(*test, testOptions.exclusions);
    addFormatOption(*test, testOptions.format);
    test->add_option("FILE", testOptions.files, "Containers; - is standard input")->required();

    CLI::App* extract = app.add_subcommand("extract", "Write entries as files (all, or those named)");
    extract->add_option("-d,--directory", extractOptions.directory,
                        "Directory to write into, created if missing (default: the current one)");
    extract->add_flag("-f,--force", extractOptions.force, "Overwrite existing files");
    extract->add_flag("--stdout", extractOptions.toStandardOutput,
                      "Write the entries' bytes to standard output instead of files");
    extract->add_flag("-q,--quiet", extractOptions.quiet, "No line per file written");
    addJobsOption(*extract, extractOptions.jobs);
    addSharedOption(*extract, extractOptions.allowShared);
    addProgressOption(*extract, noProgress);
    addExcludeOption(*extract, extractOptions.exclusions);
    addFormatOption(*extract, extractOptions.format);
    extract->add_option("FILE", extractOptions.file, "Container; - is standard input")->required();
    extract->add_option("NAME", extractOptions.names,
                        "Entry names or shell patterns (* ? [...]), matched in any letter case");

    CreateOptions createOptions;
    CLI::App* create = app.add_subcommand(
        "create", "Build a container from files, packing each entry when that is smaller");
    addFormatOption(*create, createOptions.format,
                    "Format of OUTPUT: res, arc or vol (default: that of --like ORIGINAL, else vol for vol.cnf, "
                    "arc for *.arc, else res)");
    create->add_flag("--store", createOptions.storeOnly, "Store every entry as it stands, packing none");
    create->add_option("--entry-size", createOptions.entrySize,
                       "Bytes per entry of a volume index (at least 8; default 8)")
        ->transform(wholeNumber(8, 65535, false));
    create->add_option("--from-dir", createOptions.fromDirectory,
                       "Put in every file of DIR; for a volume index, each folder of DIR becomes a resource file "
                       "of its name holding that folder's files");
    create->add_option("--like", createOptions.like,
                       "Mirror ORIGINAL's layout: its entry order (other files after, by name), which entries "
                       "it stores as they stand, a volume index's entry size");
    create->add_flag("-f,--force", createOptions.force, "Replace OUTPUT when it exists");
    create->add_flag("-q,--quiet", createOptions.quiet, "No line per file written; only messages and the status");
    create->add_flag("--json", createOptions.json, "What was written as one JSON document on standard output");
    addJobsOption(*create, createOptions.jobs, kPackingJobsHelp);
    addProgressOption(*create, noProgress);
    create->add_option("OUTPUT", createOptions.output, "The container to write")->required();
    create->add_option("FILE", createOptions.files,
                       "Files to put in, each under its file name (for a volume index: the names to list)");

    ReplaceOptions replaceOptions;
    CLI::App* replace = app.add_subcommand(
        "replace", "Repack a container with entries replaced, added or removed; the others keep their stored bytes");
    // One value each time an option is given, so that a NAME=FILE after
    // one is not taken for its value.
    replace
        ->add_option("--add", replaceOptions.additions,
                     "Add FILE as an entry named after its file name (once for each FILE)")
        ->allow_extra_args(false);
    replace->add_option("--remove", replaceOptions.removals, "Remove the entry NAME (once for each NAME)")
        ->allow_extra_args(false);
    replace
        ->add_option("--update", replaceOptions.updates,
                     "Replace the entry named as FILE, in any letter case, or add FILE when there is none "
                     "(once for each FILE)")
        ->allow_extra_args(false);
    replace->add_option("--from-dir", replaceOptions.fromDirectory,
                        "Every file of DIR replaces the entry of its name, in any letter case");
    replace->add_option("--into", replaceOptions.into,
                        "Through a volume index: the listed resource file that takes new entries");
    replace->add_option("-o,--output", replaceOptions.output, "Write the new container here instead of over CONTAINER");
    replace->add_flag("--store", replaceOptions.storeOnly, "Store new entries as they stand, packing none");
    replace->add_flag("-f,--force", replaceOptions.force, "Replace OUTPUT when it exists");
    replace->add_flag("-q,--quiet", replaceOptions.quiet, "No line per file written; only messages and the status");
    replace->add_flag("--json", replaceOptions.json, "What was written as one JSON document on standard output");
    addJobsOption(*replace, replaceOptions.jobs, kPackingJobsHelp);
    addProgressOption(*replace, noProgress);
    addFormatOption(*replace, replaceOptions.format);
    replace->add_option("CONTAINER", replaceOptions.container, "The container (or volume index) to repack")
        ->required();
    replace->add_option("NAME=FILE", replaceOptions.replacements, "Replace the entry NAME with the bytes of FILE");

    DiffOptions diffOptions;
    CLI::App* diff = app.add_subcommand("diff", "Entries added, removed and changed (by content) from A to B");
    diff->add_flag("--json", diffOptions.json, "One JSON document on standard output");
    diff->add_flag("-q,--quiet", diffOptions.quiet, "No table; only messages and the status");
    addSharedOption(*diff, diffOptions.allowShared);
    addFormatOption(*diff, diffOptions.format, "Read A and B as this format instead of detecting it: res, arc or vol");
    diff->add_option("A", diffOptions.first, "The container (or volume index) compared from; - is standard input")
        ->required();
    diff->add_option("B", diffOptions.second, "The container (or volume index) compared to")->required();

    // Every value is given back as typed before it is checked or stored
    // (a transform runs before the option's other validators).
    list->alias("l");
    test->alias("t");
    extract->alias("x");
    const std::vector<CLI::App*> commands{list, test, extract, create, replace, diff};
    std::vector<std::string> commandNames;
    for (CLI::App* command : commands) {
        commandNames.push_back(command->get_name());
        command->footer(examplesOf(command->get_name()));
    }
    for (CLI::App* command : commands) {
        for (CLI::Option* option : command->get_options()) {
            if (option->get_type_size() == 0) continue;  // a flag
            option->transform([](std::string value) { return argumentAsTyped(value); });
        }
    }

    std::vector<std::string> shielded = argumentsForParser(argc, argv);
    if (shielded.empty()) {
        report.commandLineError(std::string(kUsageLine) + kHelpHint);
        return report.status();
    }
    if (const std::optional<std::string> moved = optionsMovedAfterCommand(shielded, commands)) {
        report.commandLineError("restool: options go after the command, as in '" + *moved + "'\n" + kHelpHint);
        return report.status();
    }
    if (const std::optional<std::size_t> word = commandWord(shielded)) {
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
        if (typed != "--help" && !namesCommand(commands, typed)) {
            std::string message = "unknown command '" + escapeForDisplay(argumentAsTyped(typed)) + "'";
            if (const std::optional<std::string> meant = nearestCommand(typed, commandNames)) {
                message += "; did you mean '" + *meant + "'?";
            }
            report.commandLineError("restool: " + message + "\n" + kUsageLine + kHelpHint);
            return report.status();
        }
    }
    std::vector<const char*> parserArgv{argv[0]};
    for (const std::string& argument : shielded) parserArgv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(parserArgv.size()), parserArgv.data());
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() != 0) {
            report.commandLineError(refusal(error, commands, shielded));
            return report.status();
        }
        // --help and --version, with status 0.
        std::ostringstream out;
        std::ostringstream err;
        app.exit(error, out, err);
        writeStandardOutput(parserMessage(out.str()));
        return report.status();
    }
    if (noProgress) turnOffProgress();

    if (*list) return runList(listOptions);
    if (*test) return runTest(testOptions);
    if (*create) return runCreate(createOptions);
    if (*replace) return runReplace(replaceOptions);
    if (*diff) return runDiff(diffOptions);
    return runExtract(extractOptions);
}

}  // namespace

int main(int argc, char** argv) {
    platform::startProgram(argc, argv);
    guardStandardStreams();
    takeBrokenPipesAsWriteFailures();
    // Decoded entries of 2 MiB and more: faulted in and read back a large
    // page at a time.
    takeLargeBuffersFrom(platform::takeLargePageBuffer, platform::kLargePageSize);
    Reporter report;  // of what the command itself does not tell
    int status = 0;
    // What escapes a command ends the run with a message and status 2,
    // never with an abort.
    try {
        status = run(argc, argv, report);
    } catch (const std::bad_alloc&) {
        removeTemporaryFileNow();
        report.outOfMemory();
    } catch (const std::exception& error) {
        removeTemporaryFileNow();
        report.uncaught(error.what());
    }
    if (!finishStandardOutput()) report.standardOutputFailed();
    return std::max(status, report.status());
}
