// What the command line's parsing needs beyond the option parser itself:
// number values checked as restool words them, the parser's refusals told
// in restool's words (with the option nearest to an unknown one), options
// typed before the command, and the commands users of other tools reach for.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A number option's value: digits only, at least `least`; above `most` it
// is refused, or taken as `most` when `capAtMost` (a count the program caps
// itself). The validator's message is the whole reason, for refusal().
CLI::Validator wholeNumber(std::uint64_t least, std::uint64_t most, bool capAtMost);

// A message of the parser, which quotes arguments in its own notation:
// given back as typed and escaped for display, line by line.
std::string parserMessage(const std::string& text);

// The parser's message for a refused command line, as restool tells it:
// its prefix, a value's option named as typed, an unknown option with the
// nearest one of its command, and the hint.
std::string refusal(const CLI::ParseError& error, const std::vector<CLI::App*>& commands,
                    const std::vector<std::string>& arguments);

// The first argument that is no option of restool's own is the command.
// Returns its index in `arguments`, or none when there is no such word.
std::optional<std::size_t> commandWord(const std::vector<std::string>& arguments);

// Whether `word` names one of the commands (or an alias of one).
bool namesCommand(const std::vector<CLI::App*>& commands, const std::string& word);

// When options stand before the command (`restool -j 4 test x`), the same
// line with them after it (`restool test -j 4 x`); none when the first
// argument is the command, or no argument names one, or the options before
// it are restool's own (--help, --version).
std::optional<std::string> optionsMovedAfterCommand(const std::vector<std::string>& arguments,
                                                    const std::vector<CLI::App*>& commands);
