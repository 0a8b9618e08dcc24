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
#include <exception>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "display_text.h"
#include "messages.h"
#include "ordered_decoding.h"
#include "progress.h"
#include "safe_file_writer.h"
#include "standard_output.h"
#include "verbatim_arguments.h"

namespace {

constexpr const char* kFormatHelp = "Read FILE as this format instead of detecting it: res, arc or vol";

// --format KEY on `command`: once the line is parsed, `format` holds the
// format KEY names (and stays none without the option).
void addFormatOption(CLI::App& command, std::optional<ContainerFormat>& format, const char* help = kFormatHelp) {
    command
        .add_option_function<std::string>(
            "--format", [&format](const std::string& key) { format = formatFromKey(key); }, help)
        ->check(CLI::IsMember({"res", "arc", "vol"}));
}

void addJobsOption(CLI::App& command, unsigned& jobs) {
    jobs = defaultJobCount();
    command.add_option("-j,--jobs", jobs, "Threads that decode entries (default: one per core)")
        ->check(CLI::PositiveNumber);
}

void addSharedOption(CLI::App& command, bool& allowShared) {
    command.add_flag("--allow-shared", allowShared,
                     "Decode entries that share stored data even when the container declares more than "
                     "its size could give without sharing");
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

// Parses the command line and runs the command; the exit status. A command
// line the parser refuses is told through `report`.
int run(int argc, char** argv, Reporter& report) {
    CLI::App app{"List, test, extract, create and repack resource files, volume indexes and archives."};
    app.name("restool");
    app.set_version_flag("--version", std::string("restool ") + RESTOOL_VERSION);
    app.require_subcommand(1);

    InventoryOptions listOptions;
    InventoryOptions testOptions;
    ExtractOptions extractOptions;
    bool noProgress = false;

    CLI::App* list = app.add_subcommand("list", "One row per entry: size, stored size, method, offset, name");
    list->add_flag("--json", listOptions.json, "One JSON document on standard output");
    list->add_flag("-q,--quiet", listOptions.quiet, "No table; only messages and the status");
    addFormatOption(*list, listOptions.format);
    list->add_option("FILE", listOptions.files, "Containers; - is standard input")->required();

    CLI::App* test = app.add_subcommand("test", "Decode every entry in memory and check it; writes nothing");
    test->add_flag("--json", testOptions.json, "One JSON document on standard output");
    test->add_flag("-q,--quiet", testOptions.quiet, "No table; only messages and the status");
    addJobsOption(*test, testOptions.jobs);
    addSharedOption(*test, testOptions.allowShared);
    addProgressOption(*test, noProgress);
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
    addFormatOption(*extract, extractOptions.format);
    extract->add_option("FILE", extractOptions.file, "Container; - is standard input")->required();
    extract->add_option("NAME", extractOptions.names,
                        "Entry names or shell patterns (* ? [...]), matched in any letter case");

    CreateOptions createOptions;
    CLI::App* create = app.add_subcommand(
        "create", "Build a container from files, packing each entry when that is smaller");
    addFormatOption(*create, createOptions.format,
                    "Format of OUTPUT: res, arc or vol (default: vol for vol.cnf, arc for *.arc, else res)");
    create->add_flag("--store", createOptions.storeOnly, "Store every entry as it stands, packing none");
    create->add_option("--entry-size", createOptions.entrySize,
                       "Bytes per entry of a volume index (at least 8; default 8)")
        ->check(CLI::Range(8, 65535));
    create->add_flag("-f,--force", createOptions.force, "Replace OUTPUT when it exists");
    addProgressOption(*create, noProgress);
    create->add_option("OUTPUT", createOptions.output, "The container to write")->required();
    create->add_option("FILE", createOptions.files,
                       "Files to put in, each under its file name (for a volume index: the names to list)");

    ReplaceOptions replaceOptions;
    CLI::App* replace = app.add_subcommand(
        "replace", "Repack a container with entries replaced, added or removed; the others keep their stored bytes");
    replace->add_option("--add", replaceOptions.additions, "Add FILE as an entry named after its file name");
    replace->add_option("--remove", replaceOptions.removals, "Remove the entry NAME");
    replace->add_option("-o,--output", replaceOptions.output, "Write the new container here instead of over CONTAINER");
    replace->add_flag("--store", replaceOptions.storeOnly, "Store new entries as they stand, packing none");
    replace->add_flag("-f,--force", replaceOptions.force, "Replace OUTPUT when it exists");
    addProgressOption(*replace, noProgress);
    addFormatOption(*replace, replaceOptions.format);
    replace->add_option("CONTAINER", replaceOptions.container, "The container to repack")->required();
    replace->add_option("NAME=FILE", replaceOptions.replacements, "Replace the entry NAME with the bytes of FILE");

    // Every value is given back as typed before it is checked or stored
    // (a transform runs before the option's other validators).
    for (CLI::App* command : {list, test, extract, create, replace}) {
        for (CLI::Option* option : command->get_options()) {
            if (option->get_type_size() == 0) continue;  // a flag
            option->transform([](std::string value) { return argumentAsTyped(value); });
        }
    }

    std::vector<std::string> shielded = argumentsForParser(argc, argv);
    std::vector<const char*> parserArgv{argv[0]};
    for (const std::string& argument : shielded) parserArgv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(parserArgv.size()), parserArgv.data());
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        // --help and --version come this way too, with status 0.
        const int code = app.exit(error, out, err);
        writeStandardOutput(parserMessage(out.str()));
        if (code != 0) report.commandLineError(parserMessage(err.str()));
        return report.status();
    }
    if (noProgress) turnOffProgress();

    if (*list) return runList(listOptions);
    if (*test) return runTest(testOptions);
    if (*create) return runCreate(createOptions);
    if (*replace) return runReplace(replaceOptions);
    return runExtract(extractOptions);
}

}  // namespace

int main(int argc, char** argv) {
    guardStandardStreams();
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
