// `extract` (x): entries written as files; `cat`: their bytes on standard
// output (extract --stdout).
#include <memory>
#include <string>
#include <vector>

#include "command_line_help.h"
#include "command_registration.h"
#include "commands.h"
#include "printed_events.h"
#include "shared_options.h"

namespace {

// Shared by extract and cat, whose NAME arguments select entries in the same way.
const char* const kNameHelp = "Entry names or shell patterns (* ? [...]), matched in any letter case, as -n NAME";

// The options, with the -n NAMEs kept apart from the NAMEs after FILE
// until the run (both select alike).
struct ExtractLine {
    ExtractOptions options;
    // Takes the -n values, while the NAMEs after FILE go straight into options.names. DiffLine
    // does it the other way round.
    std::vector<std::string> named;

    // Joins both lists before the work starts: `extract f.res a -n b` selects with a, b. It
    // changes `options`, so it is meant for one call per parse.
    int run() {
        options.names.insert(options.names.end(), named.begin(), named.end());
        return runExtract(options);
    }
};

}  // namespace

// All bindings below point into `*line`, which the returned runner shares; the parse must happen
// while that runner exists.
RegisteredCommand addExtractCommand(CLI::App& app, RunSwitches& switches) {
    const auto line = std::make_shared<ExtractLine>();
    ExtractOptions& options = line->options;
    CLI::App* extract = app.add_subcommand("extract", "Write entries as files (all, or those named)");
    extract->add_option("-d,--directory", options.directory,
                        "Directory to write into, created if missing (default: the current one)");
    extract->add_flag("-f,--force", options.force, "Overwrite existing files");
    extract->add_flag("--stdout", options.toStandardOutput,
                      "Write the entries' bytes to standard output instead of files");
    extract->add_flag("-q,--quiet", options.quiet, "No line per file written");
    extract->add_flag("--flat", options.flat,
                      "A volume index: every listed file's entries in DIR itself, not in a folder of the file's "
                      "name; refused when two listed files hold one name");
    extract->add_flag("--json", options.json,
                      "What was written, and what not, as one JSON document (not with --stdout)");
    extract->add_flag("--keep-damaged", options.keepDamaged,
                      "Write what decodes of a damaged entry too, as unpackres does; the status is still 1");
    addJobsOption(*extract, options.jobs);
    addSharedOption(*extract, options.allowShared);
    addProgressOption(*extract, switches.noProgress);
    // Given `named` and not options.names, because the NAME positional below is bound to
    // options.names and the parser replaces a bound vector's content when it assigns one.
    addSelectionOptions(*extract, line->named, options.exclusions);
    addFormatOption(*extract, options.format);
    // Must be added before NAME: positionals fill in order, so the first word is the container and
    // whatever follows selects entries. With no NAME and no -n, both lists stay empty.
    extract->add_option("FILE", options.file, "Container; - is standard input")->required();
    extract->add_option("NAME", options.names, kNameHelp);
    // An alias also counts in check_name, so namesCommand recognises `x` when options stand before
    // the command.
    extract->alias("x");
    return {extract, [line] {
                // Checked before run(), so a refused combination ends with status 2 and no entry
                // is read or written. The two flags each parse without complaint on their own,
                // which is why the test waits for both values.
                if (line->options.json && line->options.toStandardOutput) {
                    tellCommandLineError(
                        "restool: --json: not with --stdout, whose entries' bytes take standard "
                        "output\n" +
                        std::string(kHelpHint));
                    return 2;
                }
                return line->run();
            }};
}

// Uses the same ExtractLine and run() as extract, with fewer options: those not offered here, such
// as --force or --flat, keep the defaults of ExtractOptions.
RegisteredCommand addCatCommand(CLI::App& app) {
    const auto line = std::make_shared<ExtractLine>();
    ExtractOptions& options = line->options;
    // Set before any parse, and no option of cat is bound to it, so it holds for the run. Cat has
    // no --json either, so its runner needs no check like extract's.
    options.toStandardOutput = true;
    CLI::App* cat = app.add_subcommand("cat",
                                       "Write entries' bytes to standard output, one after another "
                                       "(extract --stdout)");
    addJobsOption(*cat, options.jobs);
    addSharedOption(*cat, options.allowShared);
    cat->add_flag("--keep-damaged", options.keepDamaged, "Write what decodes of a damaged entry too");
    addSelectionOptions(*cat, line->named, options.exclusions);
    addFormatOption(*cat, options.format);
    cat->add_option("FILE", options.file, "Container; - is standard input")->required();
    cat->add_option("NAME", options.names, kNameHelp);
    return {cat, [line] { return line->run(); }};
}
