#include "cli/man_page.h"

#include "cli/usage_text.h"

#include <sstream>

namespace cli {
namespace {

std::vector<std::vector<std::string>> blocks_of(const std::string &text) {
    std::vector<std::vector<std::string>> blocks(1);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_not_of(' ') == std::string::npos) {
            if (!blocks.back().empty())
                blocks.emplace_back();
        } else {
            blocks.back().push_back(line);
        }
    }
    if (blocks.back().empty())
        blocks.pop_back();
    return blocks;
}

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Text as roff shows it literally: backslashes and minus signs escaped (a
// plain '-' may be set as a hyphen), and no line may start with a control
// character.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

std::string joined(const std::vector<std::string> &lines, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < lines.size(); ++i)
        text += (text.empty() ? "" : " ") + trimmed(lines[i]);
    return text;
}

void write_synopsis(std::ostream &out, const std::vector<std::string> &block) {
    for (std::size_t i = 0; i < block.size(); ++i) {
        std::string line = trimmed(block[i]);
        if (line.rfind("Usage:", 0) == 0)
            line = trimmed(line.substr(6));
        out << (i ? ".br\n" : "") << escaped(line) << '\n';
    }
}

// "  -o, --output FILE   the file" -> tag "-o, --output FILE", text "the file";
// a line indented deeper than the entries continues the entry before it.
void write_list(std::ostream &out, const std::vector<std::string> &block) {
    std::string title = trimmed(block[0]);
    title.pop_back();
    out << ".SS " << escaped(title) << '\n';
    const std::size_t entry_indent = block.size() > 1 ? block[1].find_first_not_of(' ') : 0;
    for (std::size_t i = 1; i < block.size(); ++i) {
        const std::string &line = block[i];
        if (line.find_first_not_of(' ') > entry_indent) {
            out << escaped(trimmed(line)) << '\n';
            continue;
        }
        const auto gap = line.find("  ", entry_indent);
        const std::string tag = trimmed(line.substr(0, gap));
        out << ".TP\n.B " << escaped(tag) << '\n';
        if (gap != std::string::npos)
            out << escaped(trimmed(line.substr(gap))) << '\n';
    }
}

void write_blocks(std::ostream &out, const std::vector<std::vector<std::string>> &blocks, bool skip_synopsis) {
    for (const std::vector<std::string> &block : blocks) {
        const std::string first = trimmed(block[0]);
        if (first.rfind("Usage:", 0) == 0) {
            if (!skip_synopsis) {
                out << ".PP\n.nf\n";
                write_synopsis(out, block);
                out << ".fi\n";
            }
        } else if (first.back() == ':' && block.size() > 1) {
            write_list(out, block);
        } else {
            out << ".PP\n" << escaped(joined(block, 0)) << '\n';
        }
    }
}

std::string upper(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

std::vector<HelpPage> help_pages() { return {{"", main_usage}, {"bake", bake_usage}, {"batch", batch_usage}}; }

std::string man_page(const std::vector<HelpPage> &pages, const std::string &version) {
    std::ostringstream out;
    out << ".\\\" Written by ovelline_man_page from the help text of the command; do not edit.\n"
        << ".TH OVELLINE 1 \"\" \"ovelline " << escaped(version) << "\" \"User Commands\"\n"
        << ".nh\n.ad l\n"
        << ".SH NAME\novelline \\- bake a painted texture from one UV layout of a mesh onto another\n";
    for (const HelpPage &page : pages) {
        const auto blocks = blocks_of(page.text);
        if (page.command.empty()) {
            out << ".SH SYNOPSIS\n.nf\n";
            for (const auto &block : blocks)
                if (trimmed(block[0]).rfind("Usage:", 0) == 0)
                    write_synopsis(out, block);
            out << ".fi\n.SH DESCRIPTION\n";
            write_blocks(out, blocks, true);
        } else {
            out << ".SH \"" << upper(escaped("ovelline " + page.command)) << "\"\n";
            write_blocks(out, blocks, false);
        }
    }
    out << ".SH \"SEE ALSO\"\nThe README in /usr/share/doc/ovelline/ (or the \\fIshare/doc/ovelline\\fR folder of the\n"
           "installation prefix) and the bundled example beside it.\n";
    return out.str();
}

} // namespace cli
