// restool: one front end for resource files, volume indexes and archives.
// The command line is parsed here; the work is in the commands' files.
#include "printed_events.h"
#include "last_resort.h"

// First of all: the option parser's header defines objects that allocate
// as they are built, before main, in the order they appear in this file; a
// failed allocation there ends the run with a message, not an abort.
namespace {
// The comma operator runs the call as this object's initializer and yields true just to have a
// value to store. Objects at namespace scope in one source file are initialized from top to
// bottom, so moving the <CLI/CLI.hpp> include above this line would build the parser's objects
// before the handler is there.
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
#include "command_line_parsing.h"
#include "option_registration.h"
#include "commands.h"
#include "display_text.h"
#include "format_table.h"
#include "reporter.h"
#include "byte_buffer.h"
#include "ordered_decoding.h"
#include "platform/memory_use.h"
#include "platform/path_text.h"
#include "platform/program_start.h"
#include "safe_file_writer.h"
#include "standard_output.h"
#include "verbatim_arguments.h"

namespace {

// Passed by create and replace only; test, extract and cat call addJobsOption without it and so
// show that function's own text.
constexpr const char* kPackingJobsHelp =
    "Threads that pack entries (default: one per core); the container is the same for any number";

// File arguments as this system's users type them: on Windows '*' and '?'
// are expanded here (platform::filesMatchingArgument), since no shell there
// does it. Entry names and patterns never come here.
void expandFileArguments(std::vector<std::string>& files) {
    // One argument may become several, so the result is built apart: with a1.res and a2.res
    // matching, {a*.res, b.res} becomes {a1.res, a2.res, b.res}. The order of the arguments is
    // kept, and a file matched by two arguments is listed twice.
    std::vector<std::string> expanded;
    for (const std::string& file : files)
        for (std::string& path : platform::filesMatchingArgument(file)) expanded.push_back(std::move(path));
    files = std::move(expanded);
}

// Parses the command line and runs the command; the exit status. A command
// line the parser refuses is told through `report`.
int run(int argc, char** argv, Reporter& report) {
    // The order in this function matters: options are bound to the local variables below, the
    // arguments are put into the parser's shape and checked for a command word, parse() fills the
    // variables, and one run function gets them. The parser keeps references to these variables,
    // so each must be declared before the option that writes to it and must live until parse() has
    // returned.
    CLI::App app{"List, test, extract, create and repack resource files, volume indexes and archives."};
    app.name("restool");
    app.allow_windows_style_options(false);  // "/path" is a file on every system, never an option
    app.set_version_flag("-V,--version", std::string("restool ") + RESTOOL_VERSION);
    // Exactly one command: none is a parse error, and once one is found a later word is no longer
    // taken for a command, so in "restool list test" the second word is a file name.
    app.require_subcommand(1);
    app.footer("\nEXAMPLES\n"
               "  restool list game.res\n"
               "  restool test vol.cnf\n"
               "  restool extract -d out game.res '*.TXT'\n"
               "  restool replace game.res README.TXT=readme-de.txt\n"
               "  restool diff game.res patched.res\n"
               "Each command's --help shows more.");

    // list and test fill the same type, but list registers no option for jobs or shared data, so
    // those fields keep their defaults there.
    InventoryOptions listOptions;
    InventoryOptions testOptions;
    ExtractOptions extractOptions;
    ExtractOptions catOptions;
    // cat has no option for this; it is extract with the destination fixed, and runExtract serves
    // both.
    catOptions.toStandardOutput = true;
    // The parser replaces the whole content of a bound vector when it stores an option's values.
    // -n and the positional NAME therefore need a vector each, joined after parsing; bound to one
    // vector, the values of one would wipe out those of the other.
    std::vector<std::string> extractNamed;  // -n NAME, besides the NAMEs after FILE
    std::vector<std::string> catNamed;
    std::vector<std::string> diffNamed;  // NAMEs after A and B, besides -n NAME
    // Shared by test, extract, create and replace: only one command runs, so one variable is
    // enough, and it is acted on once after parsing.
    bool noProgress = false;

    CLI::App* list = app.add_subcommand("list", "One row per entry: size, stored size, method, offset, name");
    list->add_flag("--json", listOptions.json, "One JSON document on standard output");
    list->add_flag("-q,--quiet", listOptions.quiet, "No table; only messages and the status");
    addSelectionOptions(*list, listOptions.names, listOptions.exclusions);
    addFormatOption(*list, listOptions.format);
    list->add_option("FILE", listOptions.files, "Containers; - is standard input")->required();

    CLI::App* test = app.add_subcommand("test", "Decode every entry in memory and check it; writes nothing");
    test->add_flag("--json", testOptions.json, "One JSON document on standard output");
    test->add_flag("-q,--quiet", testOptions.quiet, "No table; only messages and the status");
    addJobsOption(*test, testOptions.jobs);
    addSharedOption(*test, testOptions.allowShared);
    addProgressOption(*test, noProgress);
    addSelectionOptions(*test, testOptions.names, testOptions.exclusions);
    addFormatOption(*test, testOptions.format);
    test->add_option("FILE", testOptions.files, "Containers; - is standard input")->required();

    CLI::App* extract = app.add_subcommand("extract", "Write entries as files (all, or those named)");
    extract->add_option("-d,--directory", extractOptions.directory,
                        "Directory to write into, created if missing (default: the current one)");
    extract->add_flag("-f,--force", extractOptions.force, "Overwrite existing files");
    extract->add_flag("--stdout", extractOptions.toStandardOutput,
                      "Write the entries' bytes to standard output instead of files");
    extract->add_flag("-q,--quiet", extractOptions.quiet, "No line per file written");
    extract->add_flag("--flat", extractOptions.flat,
                      "A volume index: every listed file's entries in DIR itself, not in a folder of the file's "
                      "name; refused when two listed files hold one name");
    extract->add_flag("--json", extractOptions.json,
                      "What was written, and what not, as one JSON document (not with --stdout)");
    extract->add_flag("--keep-damaged", extractOptions.keepDamaged,
                      "Write what decodes of a damaged entry too, as unpackres does; the status is still 1");
    addJobsOption(*extract, extractOptions.jobs);
    addSharedOption(*extract, extractOptions.allowShared);
    addProgressOption(*extract, noProgress);
    addSelectionOptions(*extract, extractNamed, extractOptions.exclusions);
    addFormatOption(*extract, extractOptions.format);
    // Positionals are filled in the order they are registered, so FILE must come before NAME:
    // "extract game.res A.TXT B.TXT" gives file game.res and the names A.TXT and B.TXT.
    extract->add_option("FILE", extractOptions.file, "Container; - is standard input")->required();
    extract->add_option("NAME", extractOptions.names,
                        "Entry names or shell patterns (* ? [...]), matched in any letter case, as -n NAME");

    CLI::App* cat = app.add_subcommand("cat", "Write entries' bytes to standard output, one after another "
                                              "(extract --stdout)");
    addJobsOption(*cat, catOptions.jobs);
    addSharedOption(*cat, catOptions.allowShared);
    cat->add_flag("--keep-damaged", catOptions.keepDamaged, "Write what decodes of a damaged entry too");
    addSelectionOptions(*cat, catNamed, catOptions.exclusions);
    addFormatOption(*cat, catOptions.format);
    cat->add_option("FILE", catOptions.file, "Container; - is standard input")->required();
    cat->add_option("NAME", catOptions.names,
                    "Entry names or shell patterns (* ? [...]), matched in any letter case, as -n NAME");

    CreateOptions createOptions;
    CLI::App* create = app.add_subcommand(
        "create", "Build a container from files, packing each entry when that is smaller");
    addFormatOption(*create, createOptions.format,
                    "Format of OUTPUT: " + formatKeyList() +
                        " (default: that of --like ORIGINAL, else vol for vol.cnf, arc for *.arc, else res)");
    create->add_flag("--store", createOptions.storeOnly, "Store every entry as it stands, packing none");
    // The range is checked while parsing, so runCreate never sees a value typed outside 8 to
    // 65535. Without the option the default of CreateOptions stands, which leaves room for the
    // size that --like takes from ORIGINAL.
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
    // Registered before FILE, so the first bare argument is the container to write and the others
    // are its input.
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
    // With "--remove OLD.TXT NEW.TXT=new.txt" only OLD.TXT is removed; the second word goes on to
    // the positional NAME=FILE. Several removals need --remove each time.
    replace->add_option("--remove", replaceOptions.removals, "Remove the entry NAME (once for each NAME)")
        ->allow_extra_args(false);
    replace
        ->add_option("--update", replaceOptions.updates,
                     "Replace the entry named as FILE, in any letter case, or add FILE when there is none "
                     "(once for each FILE)")
        ->allow_extra_args(false);
    replace->add_option("--from-dir", replaceOptions.fromDirectory,
                        "Every file of DIR replaces the entry of its name, in any letter case; through a volume "
                        "index, the files of DIR/RESFILE/ replace entries of that listed file");
    replace->add_option("--into", replaceOptions.into,
                        "Through a volume index: the listed resource file that takes new entries");
    replace->add_option("-o,--output", replaceOptions.output, "Write the new container here instead of over CONTAINER");
    replace->add_flag("--store", replaceOptions.storeOnly, "Store new entries as they stand, packing none");
    // excludes() looks the other option up by name and throws when it is not registered yet, so
    // --store has to be added first. The exclusion works in both directions.
    replace->add_flag("--pack", replaceOptions.pack, "Pack a volume index that is plain (when that is smaller)")
        ->excludes("--store");
    replace->add_flag("-f,--force", replaceOptions.force, "Replace OUTPUT when it exists, or a read-only container");
    replace->add_flag("--backup", replaceOptions.backup, "Keep the old content of each file replaced as NAME~");
    // A function instead of a bound variable, because one option sets two fields: "-S .bak" turns
    // backup on and sets the suffix to .bak, with or without --backup. The function runs during
    // parse() and writes through a reference, so replaceOptions must still exist then.
    replace
        ->add_option_function<std::string>(
            "-S,--suffix",
            [&replaceOptions](const std::string& suffix) {
                replaceOptions.backup = true;
                replaceOptions.backupSuffix = suffix;
            },
            "The backup's suffix instead of ~ (implies --backup)")
        ->type_name("SUFFIX");
    replace->add_flag("-q,--quiet", replaceOptions.quiet, "No line per file written; only messages and the status");
    replace->add_flag("--json", replaceOptions.json, "What was written as one JSON document on standard output");
    addJobsOption(*replace, replaceOptions.jobs, kPackingJobsHelp);
    addProgressOption(*replace, noProgress);
    addFormatOption(*replace, replaceOptions.format);
    replace->add_option("CONTAINER", replaceOptions.container, "The container (or volume index) to repack")
        ->required();
    // Each value is stored whole, as NAME=FILE; nothing here splits it, and wildcards in it are
    // not expanded below.
    replace->add_option("NAME=FILE", replaceOptions.replacements, "Replace the entry NAME with the bytes of FILE");

    DiffOptions diffOptions;
    CLI::App* diff = app.add_subcommand("diff", "Entries added, removed and changed (by content) from A to B");
    diff->add_flag("--json", diffOptions.json, "One JSON document on standard output");
    diff->add_flag("-q,--quiet", diffOptions.quiet, "No table; only messages and the status");
    addSharedOption(*diff, diffOptions.allowShared);
    addSelectionOptions(*diff, diffOptions.names, diffOptions.exclusions);
    addFormatOption(*diff, diffOptions.format,
                    "Read A and B as this format instead of detecting it: " + formatKeyList());
    // A, B and NAME are filled in this order, so the third bare argument and those after it are
    // names, not containers.
    diff->add_option("A", diffOptions.first, "The container (or volume index) compared from; - is standard input")
        ->required();
    diff->add_option("B", diffOptions.second, "The container (or volume index) compared to")->required();
    // Kept apart from diffOptions.names, which -n already fills, and appended to it before
    // runDiff.
    diff->add_option("NAME", diffNamed, "Entry names or shell patterns, compared on both sides, as -n NAME");

    // Every value is given back as typed before it is checked or stored
    // (a transform runs before the option's other validators).
    list->alias("l");
    list->alias("ls");
    test->alias("t");
    extract->alias("x");
    // Every command has to be in this list: the loops below give examples and restore typed values
    // only for the commands in it, and the check for an unknown command looks here too.
    const std::vector<CLI::App*> commands{list, test, extract, cat, create, replace, diff};
    namePlaceholders(commands);
    std::vector<std::string> commandNames;
    for (CLI::App* command : commands) {
        // get_name() gives the full name and not the aliases, so a suggestion for a mistyped
        // command is chosen from names such as "list", not "ls".
        commandNames.push_back(command->get_name());
        command->footer(examplesOf(command->get_name()));
    }
    // This must stay after the last option is registered, as an option added later would store its
    // value in the parser's shape instead of as typed. Each transform() goes in front of the
    // earlier ones, so for --entry-size the text is restored first and wholeNumber sees what the
    // user typed.
    for (CLI::App* command : commands) {
        for (CLI::Option* option : command->get_options()) {
            // A flag takes no value, so there is no text to restore.
            if (option->get_type_size() == 0) continue;  // a flag
            option->transform([](std::string value) { return argumentAsTyped(value); });
        }
    }

    // Holds the arguments without the program name, in a form the parser does not misread;
    // argumentAsTyped() is the way back, needed wherever one of them is shown to the user or
    // stored.
    std::vector<std::string> shielded = argumentsForParser(argc, argv);
    // No arguments at all gets the usage line here, before the parser could answer with its own
    // error about a missing command.
    if (shielded.empty()) {
        tellCommandLineError(report, std::string(kUsageLine) + kHelpHint);
        return report.status();
    }
    if (const std::optional<std::string> moved = optionsMovedAfterCommand(shielded, commands)) {
        tellCommandLineError(report, "restool: options go after the command, as in '" + *moved + "'\n" + kHelpHint);
        return report.status();
    }
    // When there is no command word, as in "restool --version", nothing is checked here and the
    // parser decides.
    if (const std::optional<std::size_t> word = commandWord(shielded)) {
        std::string& typed = shielded[*word];
        if (typed == "help") {
            // "help" is --help; "help COMMAND" is COMMAND --help.
            if (*word + 1 < shielded.size()) {
                // "help list" becomes "list --help". The command is copied out of the next slot
                // before that slot is overwritten, so the two assignments cannot be swapped. "help
                // nonsense" becomes "nonsense --help" and is then refused below as an unknown
                // command.
                typed = shielded[*word + 1];
                shielded[*word + 1] = "--help";
            } else {
                // "help" as the last word asks for the general help, and the check below lets
                // "--help" pass.
                typed = "--help";
            }
        }
        // Checked before parsing, so that the message can name the word and suggest a near match.
        if (typed != "--help" && !namesCommand(commands, typed)) {
            std::string message = "unknown command '" + escapeForDisplay(argumentAsTyped(typed)) + "'";
            // No value means that no name was close enough, and the message then ends without a
            // suggestion.
            if (const std::optional<std::string> meant = meantCommand(argumentAsTyped(typed), commandNames)) {
                message += "; did you mean '" + *meant + "'?";
            }
            tellCommandLineError(report, "restool: " + message + "\n" + kUsageLine + kHelpHint);
            return report.status();
        }
    }
    // These pointers lead into the strings of shielded, so it must not change from here until
    // parse() returns. argv[0] goes first because the parser skips the first element as the
    // program name.
    std::vector<const char*> parserArgv{argv[0]};
    for (const std::string& argument : shielded) parserArgv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(parserArgv.size()), parserArgv.data());
    } catch (const CLI::ParseError& error) {
        // The parser also throws for --help and --version, with exit code 0; only the other codes
        // are errors.
        if (error.get_exit_code() != 0) {
            tellCommandLineError(report, refusal(error, commands, shielded));
            return report.status();
        }
        // --help and --version, with status 0.
        std::ostringstream out;
        // exit() is given string streams so that its text can pass through parserMessage() and
        // writeStandardOutput() instead of going straight to the standard streams.
        std::ostringstream err;
        app.exit(error, out, err);
        writeStandardOutput(parserMessage(out.str()));
        return report.status();
    }
    // Has to come before the command starts, as the setting is not part of any options structure.
    if (noProgress) turnOffProgress();
    // Done after parsing, when the values are back as typed. The single-valued arguments, such as
    // the container of extract or replace and the two sides of diff, are left as they are.
    for (std::vector<std::string>* files : {&listOptions.files, &testOptions.files, &createOptions.files,
                                            &replaceOptions.additions, &replaceOptions.updates})
        expandFileArguments(*files);

    // A command converts to true when it was on the command line. Exactly one was, so the order of
    // these tests does not matter, and extract is what remains after the last of them.
    if (*list) return runList(listOptions);
    if (*test) return runTest(testOptions);
    if (*create) return runCreate(createOptions);
    if (*replace) return runReplace(replaceOptions);
    if (*diff) {
        // The names given with -n come first here, then the positional ones.
        diffOptions.names.insert(diffOptions.names.end(), diffNamed.begin(), diffNamed.end());
        return runDiff(diffOptions);
    }
    if (*cat) {
        catOptions.names.insert(catOptions.names.end(), catNamed.begin(), catNamed.end());
        return runExtract(catOptions);
    }
    // The two options are valid one by one, so the parser lets them through together. Refusing
    // here, before runExtract, means that no entry has been written yet.
    if (extractOptions.json && extractOptions.toStandardOutput) {
        tellCommandLineError(report, "restool: --json: not with --stdout, whose entries' bytes take standard output\n" +
                                std::string(kHelpHint));
        return report.status();
    }
    // An extract without any NAME or -n leaves this list empty, which stands for all entries.
    extractOptions.names.insert(extractOptions.names.end(), extractNamed.begin(), extractNamed.end());
    return runExtract(extractOptions);
}

}  // namespace

// Sets up the process, runs the command and works out the exit status. The streams and the large
// buffers are prepared before run(), as everything it reads, decodes or prints comes after.
int main(int argc, char** argv) {
    platform::startProgram(argc, argv);
    guardStandardStreams();
    takeBrokenPipesAsWriteFailures();
    // Decoded entries of 2 MiB and more: faulted in and read back a large
    // page at a time.
    takeLargeBuffersFrom(platform::takeLargePageBuffer, platform::kLargePageSize);
    // Made outside the try block, so that the handlers and the final status can still use it after
    // an exception.
    Reporter report(printedEvents());  // of what the command itself does not tell
    // Stays 0 when run() throws; the status then comes from report alone.
    int status = 0;
    // What escapes a command ends the run with a message and status 2,
    // never with an abort.
    try {
        status = run(argc, argv, report);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler must come first. Temporary
        // files are removed before anything is told, so they are gone even if telling fails.
        removeTemporaryFileNow();
        report.outOfMemory();
    } catch (const std::exception& error) {
        removeTemporaryFileNow();
        report.uncaught(error.what());
    }
    // Runs after a normal end and after a caught exception alike, and before the status is read,
    // so that output that could not be written still counts in it.
    if (!finishStandardOutput()) tellStandardOutputFailed(report);
    // The higher status wins: if run() returned 1 and report holds 2, the process ends with 2.
    return std::max(status, report.status());
}
