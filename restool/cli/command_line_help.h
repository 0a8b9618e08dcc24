// What the command line tells a person who errs or asks: the usage line,
// the hint that follows every refused command line, the command nearest
// to a mistyped one, and the examples at the end of each command's --help.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line each, ending in a newline.
extern const char* const kUsageLine;
extern const char* const kHelpHint;

// The name in `commands` nearest to `typed` when it is near enough to be
// what was meant: at most two edits (a letter added, dropped, changed, or
// two neighbours swapped), letter case aside, and fewer edits than `typed`
// has letters. The first of the nearest on a tie.
std::optional<std::string> nearestCommand(std::string_view typed, const std::vector<std::string>& commands);

// What `typed` most likely meant: the command (with its option) that does
// what a word of other tools asks for ("rm": "replace --remove", "info":
// "list"), in any letter case, else the nearest command as above.
std::optional<std::string> meantCommand(std::string_view typed, const std::vector<std::string>& commands);

// "EXAMPLES" and the common tasks of `command`, for the end of its --help.
std::string examplesOf(std::string_view command);
