// restool: one front end for resource files, volume indexes and archives.
// The command line is parsed here; the work is in the commands' files.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "commands.h"
#include "messages.h"
#include "ordered_decoding.h"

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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"List, test, extract, create and repack resource files, volume indexes and archives."};
    app.name("restool");
    app.set_version_flag("--version", std::string("restool ") + RESTOOL_VERSION);
    app.require_subcommand(1);

    InventoryOptions listOptions;
    InventoryOptions testOptions;
    ExtractOptions extractOptions;

    CLI::App* list = app.add_subcommand("list", "One row per entry: size, stored size, method, offset, name");
    list->add_flag("--json", listOptions.json, "One JSON document on standard output");
    list->add_flag("-q,--quiet", listOptions.quiet, "No table; only messages and the status");
    addFormatOption(*list, listOptions.format);
    list->add_option("FILE", listOptions.files, "Containers; - is standard input")->required();

    CLI::App* test = app.add_subcommand("test", "Decode every entry in memory and check it; writes nothing");
    test->add_flag("--json", testOptions.json, "One JSON document on standard output");
    test->add_flag("-q,--quiet", testOptions.quiet, "No table; only messages and the status");
    addJobsOption(*test, testOptions.jobs);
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
    addFormatOption(*replace, replaceOptions.format);
    replace->add_option("CONTAINER", replaceOptions.container, "The container to repack")->required();
    replace->add_option("NAME=FILE", replaceOptions.replacements, "Replace the entry NAME with the bytes of FILE");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : static_cast<int>(ExitStatus::Unusable);
    }

    if (*list) return runList(listOptions);
    if (*test) return runTest(testOptions);
    if (*create) return runCreate(createOptions);
    if (*replace) return runReplace(replaceOptions);
    return runExtract(extractOptions);
}
