// The list of `ovelline batch`: one bake a line, written as the arguments of
// `ovelline bake` would be in a shell.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct BatchLine {
    int number = 0; // 1 for the file's first line
    std::string text;
    std::vector<std::string> arguments; // the words after "bake"
    std::string error;                  // why the line cannot be read; empty when it can
};

// Splits the list into words the way a shell would for simple arguments:
// blanks separate words, '...' and "..." quote, a backslash escapes the next
// character (inside "..." only \" and \\). Blank lines and lines starting
// with '#' are skipped; a leading word "bake" is allowed and dropped.
std::vector<BatchLine> parse_batch_list(const std::string &text);

} // namespace cli
