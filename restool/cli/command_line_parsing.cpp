#include "command_line_parsing.h"

#include <algorithm>
#include <string_view>

#include "command_line_help.h"
#include "display_text.h"
#include "verbatim_arguments.h"

CLI::Validator wholeNumber(std::uint64_t least, std::uint64_t most, bool capAtMost) {
    const std::string reason =
        capAtMost ? "must be a whole number of at least " + std::to_string(least)
                  : "must be a whole number from " + std::to_string(least) + " to " + std::to_string(most);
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

namespace {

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

// The first argument of `command`'s part of the line (from its name on)
// that looks like an option and is none of its options: what the parser
// refused as unexpected. Empty when there is none (an extra positional).
std::string unknownOptionOf(const CLI::App& command, const std::vector<std::string>& arguments) {
    bool inCommand = false;
    for (const std::string& argument : arguments) {
        if (!inCommand) {
            inCommand = command.check_name(argument);
            continue;
        }
        if (argument == "--") break;
        if (argument.size() < 2 || argument[0] != '-') continue;
        const bool isLong = argument.rfind("--", 0) == 0;
        const std::string name = isLong ? argument.substr(2, argument.find('=') - 2) : argument.substr(1, 1);
        bool known = false;
        for (const CLI::Option* option : command.get_options()) {
            const std::vector<std::string>& names = isLong ? option->get_lnames() : option->get_snames();
            known = known || std::find(names.begin(), names.end(), name) != names.end();
        }
        if (!known) return isLong ? argument.substr(0, argument.find('=')) : argument;
    }
    return {};
}

// "unknown option '--jsn'; did you mean '--json'?": the long option of
// `command` nearest to `typed`, when one is near enough.
std::string unknownOptionMessage(const CLI::App& command, const std::string& typed) {
    std::vector<std::string> longNames;
    for (const CLI::Option* option : command.get_options())
        for (const std::string& name : option->get_lnames()) longNames.push_back("--" + name);
    std::string message = "unknown option '" + escapeForDisplay(argumentAsTyped(typed)) + "'";
    // A long option typed with one dash (-json) is one edit from its name.
    const std::string compared = typed.rfind("--", 0) == 0 || typed.size() <= 2 ? typed : "-" + typed;
    if (typed.size() > 2) {
        if (const std::optional<std::string> meant = nearestCommand(compared, longNames))
            message += "; did you mean '" + *meant + "'?";
    }
    return message;
}

}  // namespace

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
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        for (const CLI::App* command : commands) {
            if (!*command) continue;
            const std::string unknown = unknownOptionOf(*command, arguments);
            if (!unknown.empty()) return "restool: " + unknownOptionMessage(*command, unknown) + "\n" + kHelpHint;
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

namespace {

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

}  // namespace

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
