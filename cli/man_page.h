// The manual page ovelline(1), written from the very text that --help prints,
// so that the two cannot drift apart.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct HelpPage {
    std::string command; // "" for the main help, else the subcommand ("bake")
    const char *text;    // what `ovelline [COMMAND] --help` prints
};

// The page in roff (man macros). Blocks of the help text are separated by
// blank lines: a block whose first line starts "Usage:" is a synopsis, a block
// whose first line ends with ':' is a titled list of "  TAG  text" entries
// (continued by deeper-indented lines), anything else a paragraph.
std::string man_page(const std::vector<HelpPage> &pages, const std::string &version);

// The help pages of every command, main help first.
std::vector<HelpPage> help_pages();

} // namespace cli
