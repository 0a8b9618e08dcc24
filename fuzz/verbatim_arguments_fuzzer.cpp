// The notation that keeps every argument away from the option parser's
// list syntax ("[a,b]" taken for two values): every byte string must come
// back unchanged, through the notation alone and through a CLI11 parse set
// up as restool sets up its commands (a string option, a repeatable option
// of one value each time, positional values and a positional list, every
// value given back through argumentAsTyped by a transform), in each form an
// argument takes on a command line ("-d VALUE", "--directory=VALUE",
// "--exclude VALUE", after "--"). The notation itself must hold no '[' and
// leave text without its pair byte as it is.
//
// Input: strings separated by NUL bytes (an argument cannot hold one); the
// first byte's low bits choose the forms.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "fuzz_support.h"
#include "verbatim_arguments.h"

namespace {

constexpr std::size_t kMaxArguments = 12;

struct Parsed {
    std::string directory;
    std::vector<std::string> exclusions;
    std::string file;
    std::vector<std::string> names;
};

// restool's extract, as far as its values go.
bool parse(const std::vector<std::string>& typed, Parsed& parsed) {
    CLI::App app{"fuzz"};
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    CLI::App* extract = app.add_subcommand("extract", "");
    extract->add_option("-d,--directory", parsed.directory, "");
    bool force = false;
    extract->add_flag("-f,--force", force, "");
    extract->add_option("--exclude", parsed.exclusions, "")->allow_extra_args(false);
    extract->add_option("FILE", parsed.file, "")->required();
    extract->add_option("NAME", parsed.names, "");
    for (CLI::Option* option : extract->get_options()) {
        if (option->get_type_size() == 0) continue;
        option->transform([](std::string value) { return argumentAsTyped(value); });
    }
    // `typed` is a whole command line: argv[0] is not an argument.
    std::vector<const char*> pointers;
    for (const std::string& argument : typed) pointers.push_back(argument.c_str());
    const std::vector<std::string> shielded = argumentsForParser(static_cast<int>(pointers.size()), pointers.data());
    std::vector<const char*> argv{"restool"};
    for (const std::string& argument : shielded) argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t forms = data[0];
    std::vector<std::string> values;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (values.size() < kMaxArguments) {
        const std::size_t end = rest.find('\0');
        values.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }

    // The notation alone: one argument at a time.
    for (const std::string& value : values) {
        const char* argv[] = {"restool", value.c_str()};
        const std::vector<std::string> shielded = argumentsForParser(2, argv);
        require(shielded.size() == 1 && shielded[0].find('[') == std::string::npos,
                "no argument the parser sees holds a '['");
        require(argumentAsTyped(shielded[0]) == value, "every argument comes back as typed");
        if (value.find('\x01') == std::string::npos)
            require(argumentAsTyped(value) == value, "text without a pair stays as it is");
    }

    // Through the parser: the first value a directory, the next ones
    // patterns to exclude, then FILE and NAMEs after "--".
    if (values.empty() || values[0].empty()) return 0;
    std::vector<std::string> typed{"argv0", "extract"};
    const auto optionValue = [&](const char* shortName, const char* longName, const std::string& value, bool joined) {
        // A value that starts with '-' would be taken for an option unless joined.
        if (joined || value.empty() || value[0] == '-') {
            typed.push_back(std::string(longName) + "=" + value);
        } else {
            typed.push_back(shortName);
            typed.push_back(value);
        }
    };
    optionValue("-d", "--directory", values[0], forms & 1);
    std::size_t next = 1;
    std::vector<std::string> excluded;
    const std::size_t patterns = (forms >> 1) & 3;
    for (; next < values.size() && excluded.size() < patterns; ++next) {
        if (values[next].empty()) continue;  // the parser wants a value after "="
        optionValue("--exclude", "--exclude", values[next], forms & 8);
        excluded.push_back(values[next]);
    }
    if (next >= values.size()) return 0;
    typed.push_back("--");
    for (std::size_t i = next; i < values.size(); ++i) typed.push_back(values[i]);
    Parsed parsed;
    require(parse(typed, parsed), "the parser takes every value as one argument");
    require(parsed.directory == values[0], "an option's value comes back as typed");
    require(parsed.exclusions == excluded, "each value of a repeatable option comes back as typed");
    require(parsed.file == values[next], "a positional value comes back as typed");
    require(
        parsed.names == std::vector<std::string>(values.begin() + static_cast<std::ptrdiff_t>(next) + 1, values.end()),
        "every value of a positional list comes back as typed, one for each argument");
    return 0;
}
