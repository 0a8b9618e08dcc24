/*
 * Encodes the arguments before the parse and decodes values after it, one byte at a time. Both
 * directions rely on the same two constants.
 */
#include "verbatim_arguments.h"

namespace {

constexpr char kPairStart = '\x01';
constexpr char kStandsForBracket = 'o';

}  // namespace

std::vector<std::string> argumentsForParser(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string shielded;
        for (const char* at = argv[i]; *at != '\0'; ++at) {
            if (*at == '[') {
                shielded += kPairStart;
                shielded += kStandsForBracket;
            } else if (*at == kPairStart) {
                shielded += kPairStart;
                shielded += kPairStart;
            } else {
                shielded += *at;
            }
        }
        arguments.push_back(std::move(shielded));
    }
    return arguments;
}

std::string argumentAsTyped(const std::string& parsed) {
    std::string typed;
    typed.reserve(parsed.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        // A 0x01 at the very end has no partner and stands for itself. Stepping over the second
        // byte matters: 0x01 0x01 'o' gives 0x01 and then a plain 'o', not a bracket.
        if (parsed[i] == kPairStart && i + 1 < parsed.size()) {
            ++i;
            typed += parsed[i] == kStandsForBracket ? '[' : parsed[i];
        } else {
            typed += parsed[i];
        }
    }
    return typed;
}
