// The options several commands share, registered one way for all of them,
// and the placeholders that --help shows for every option's value.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "restool/container.h"

// -j's help for the commands that pack entries (create, replace).
extern const char* const kPackingJobsHelp;

// --format KEY on `command`: once the line is parsed, `format` holds the
// format KEY names (and stays none without the option). The keys are the
// library's (restool::formatKey).
// "res, arc or vol" (or with other separators): the keys as a message
// names them, in the library's order of formats.
std::string formatKeysText(std::string_view between = ", ", std::string_view beforeLast = " or ");

void addFormatOption(CLI::App& command, std::optional<restool::Format>& format,
                     const std::string& help = "Read FILE as this format instead of detecting it: " + formatKeysText());

// -j N, --jobs N: at least 1, taken as the cap when larger; `jobs` starts
// at the default (one per core).
void addJobsOption(CLI::App& command, unsigned& jobs,
                   const char* help = "Threads that decode entries (default: one per core)");

void addSharedOption(CLI::App& command, bool& allowShared);

// A pattern option given once per pattern: each occurrence takes exactly
// one value, so the arguments after it stay FILE and NAME.
void addPatternOption(CLI::App& command, const char* name, std::vector<std::string>& patterns, const char* help);

// The one way every command that reads entries selects them: -n NAME and
// --exclude PATTERN, each once per value.
void addSelectionOptions(CLI::App& command, std::vector<std::string>& names, std::vector<std::string>& exclusions);

void addProgressOption(CLI::App& command, bool& noProgress);

// What each option's value is, in --help: the word its help text uses
// (DIR, FILE, ORIGINAL, N, ...), never the parser's type; positionals show
// their own name alone.
void namePlaceholders(const std::vector<CLI::App*>& commands);
