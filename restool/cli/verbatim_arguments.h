// Keeping the command line away from the option parser's own list syntax.
// The parser takes any value written "[...]" for a list: it drops the
// brackets and splits the rest at commas, so the pattern "[AB]" would reach
// the program as "AB" and the file "[a,b]" as two files. Every argument is
// therefore handed to the parser with each '[' written another way, and
// every value it gives back is turned into the exact bytes typed.
//
// The notation: the byte 0x01 starts a pair, "\x01\x01" stands for 0x01 and
// "\x01o" for '['; every other byte stands for itself. No argument the
// parser sees holds a '[' then, and no two arguments come out the same.
#pragma once

#include <string>
#include <vector>

// argv[1] to argv[argc - 1], each in the notation above.
std::vector<std::string> argumentsForParser(int argc, const char* const* argv);

// The bytes that `parsed` stands for; text that holds no pair comes out as
// it went in, so a parser's message that quotes an argument can be given
// back this way as well.
std::string argumentAsTyped(const std::string& parsed);
