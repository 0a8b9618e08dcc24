/*
 * Registers the options that several commands have in common and names their placeholders for the
 * help. Each add function binds its option to a variable the caller passes by reference, so that
 * variable must outlive the parse. A command registers its options first; namePlaceholders then
 * walks the options already there, so one added after it would keep its own type name.
 */
#include "shared_options.h"

#include <limits>
#include <utility>

#include "command_line_parsing.h"
#include "restool/container.h"
#include "restool/program.h"

const char* const kPackingJobsHelp =
    "Threads that pack entries (default: one per core); the container is the same for any number";

namespace {

// --format's choices, the library's keys in its order of formats.
CLI::Validator formatChoices() {
    std::vector<std::string> keys;
    for (const restool::Format format : restool::knownFormats()) keys.emplace_back(restool::formatKey(format));
    // The empty description keeps the parser from adding its own list of the keys to the option's
    // type in --help, where the placeholder already shows them.
    return CLI::IsMember(keys).description("");
}

}  // namespace

std::string formatKeysText(std::string_view between, std::string_view beforeLast) {
    const std::vector<restool::Format> formats = restool::knownFormats();
    std::string list;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // With three formats, i = 1 puts `between` before the second key (2 is not 3) and i = 2
        // puts `beforeLast` before the third; with two formats only `beforeLast` is used.
        if (i > 0) list += i + 1 == formats.size() ? beforeLast : between;
        list += restool::formatKey(formats[i]);
    }
    return list;
}

// The check runs before the callback, so formatFromKey is given only keys from the library's own
// list.
void addFormatOption(CLI::App& command, std::optional<restool::Format>& format, const std::string& help) {
    command
        .add_option_function<std::string>(
            "--format", [&format](const std::string& key) { format = restool::formatFromKey(key); }, help)
        ->check(formatChoices());
}

void addJobsOption(CLI::App& command, unsigned& jobs, const char* help) {
    jobs = restool::defaultJobCount();
    // A transform rather than a check, since capping a number rewrites its text, and the rewritten
    // text is what gets converted to unsigned.
    command.add_option("-j,--jobs", jobs, help)->transform(wholeNumber(1, std::numeric_limits<unsigned>::max(), true));
}

void addSharedOption(CLI::App& command, bool& allowShared) {
    command.add_flag("--allow-shared", allowShared,
                     "Decode entries that share stored data even when the container declares more than "
                     "its size could give without sharing");
}

// Without allow_extra_args(false) a vector option goes on taking values: in "-n '*.TXT' game.res"
// it would swallow the file as a second pattern.
void addPatternOption(CLI::App& command, const char* name, std::vector<std::string>& patterns, const char* help) {
    command.add_option(name, patterns, help)->allow_extra_args(false)->type_name("PATTERN");
}

void addSelectionOptions(CLI::App& command, std::vector<std::string>& names, std::vector<std::string>& exclusions) {
    addPatternOption(command, "-n,--name", names,
                     "Only the entries this name or shell pattern matches, in any letter case (repeatable)");
    addPatternOption(command, "--exclude", exclusions,
                     "Leave out the entries this name or shell pattern matches, in any letter case (repeatable)");
}

void namePlaceholders(const std::vector<CLI::App*>& commands) {
    // Kept in a local string because the table below holds only a pointer to its characters.
    const std::string formats = formatKeysText("|", "|");
    const std::pair<const char*, const char*> placeholders[] = {
        {"--directory", "DIR"}, {"--from-dir", "DIR"}, {"--like", "ORIGINAL"}, {"--output", "OUTPUT"},
        {"--into", "FILE"},     {"--add", "FILE"},     {"--update", "FILE"},   {"--remove", "NAME"},
        {"--jobs", "N"},        {"--name", "NAME"},    {"--entry-size", "N"},  {"--format", formats.c_str()},
    };
    for (CLI::App* command : commands) {
        for (CLI::Option* option : command->get_options()) {
            if (option->get_type_size() == 0) continue;  // a flag
            if (option->get_lnames().empty() && option->get_snames().empty()) {
                option->type_name("");
                continue;
            }
            for (const auto& [name, placeholder] : placeholders) {
                // check_lname wants the name without its dashes, hence the + 2. An option that
                // matches no row keeps its type name, as --exclude keeps PATTERN, while --name
                // goes from PATTERN to NAME.
                if (option->check_lname(name + 2)) option->type_name(placeholder);
            }
        }
    }
}

void addProgressOption(CLI::App& command, bool& noProgress) {
    command.add_flag("--no-progress", noProgress, "No progress line on a terminal");
}
