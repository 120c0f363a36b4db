// The manual page and --help come from one text: every block of each help
// page is in the page, word for word and in order, within its own section.
#include "tests/cli/cli_test_support.h"

#include <algorithm>

namespace cli_test {
namespace {

std::vector<std::string> words_of(const std::string &text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// What a reader sees of the roff source, as words: request lines dropped
// except the text of the ones that show it, escapes undone.
std::vector<std::string> shown_words(const std::string &roff) {
    std::istringstream lines(roff);
    std::string shown;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '.') {
            const bool shows_text =
                line.rfind(".B ", 0) == 0 || line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0;
            if (!shows_text)
                continue;
            line = line.substr(line.find(' ') + 1);
            line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
        }
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                plain += line[i];
                continue;
            }
            const char next = line[++i];
            if (next == '-')
                plain += '-';
            else if (next == 'e')
                plain += '\\';
            else if (next == 'f')
                ++i; // a font change: \fB, \fI, \fR
            // \& shows nothing
        }
        shown += plain + '\n';
    }
    return words_of(shown);
}

// The help text as blocks of words; "Usage:" is the page's SYNOPSIS heading,
// and a list's title ("Options:") its subsection heading without the colon.
std::vector<std::vector<std::string>> help_blocks(const std::string &help) {
    std::vector<std::vector<std::string>> blocks(1);
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> words = words_of(line);
        if (words.empty()) {
            if (!blocks.back().empty())
                blocks.emplace_back();
            continue;
        }
        if (words.front() == "Usage:")
            words.erase(words.begin());
        if (words.size() == 1 && words[0].back() == ':')
            words[0].pop_back();
        blocks.back().insert(blocks.back().end(), words.begin(), words.end());
    }
    if (blocks.back().empty())
        blocks.pop_back();
    return blocks;
}

std::size_t find_sequence(const std::vector<std::string> &text, const std::vector<std::string> &part,
                          std::size_t from) {
    const auto found = std::search(text.begin() + from, text.end(), part.begin(), part.end());
    return found == text.end() ? std::string::npos : found - text.begin();
}

class ManPageTest : public TemporaryFolderTest {};

TEST_F(ManPageTest, EveryBlockOfEveryHelpPageIsInThePageInOrder) {
    const std::vector<std::string> page = shown_words(read_text(OVELLINE_MAN_PAGE));
    ASSERT_GT(page.size(), 100u);
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        const char *section; // where the help page's text begins
    };
    const Case cases[] = {
        {"main help", {"--help"}, "SYNOPSIS"},
        {"bake", {"bake", "--help"}, "OVELLINE BAKE"},
        {"batch", {"batch", "--help"}, "OVELLINE BATCH"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult help = ovelline(c.arguments);
        ASSERT_EQ(help.status, 0) << help.err;
        std::size_t at = find_sequence(page, words_of(c.section), 0);
        ASSERT_NE(at, std::string::npos) << "no section " << c.section;
        for (const std::vector<std::string> &block : help_blocks(help.out)) {
            const std::size_t found = find_sequence(page, block, at);
            std::string text;
            for (const std::string &word : block)
                text += word + ' ';
            ASSERT_NE(found, std::string::npos) << "not in the page after word " << at << ": " << text;
            at = found + block.size();
        }
    }
}

TEST_F(ManPageTest, OptionsAreTaggedParagraphsWithMinusSignsEscaped) {
    const std::string roff = read_text(OVELLINE_MAN_PAGE);
    EXPECT_NE(roff.find(".TP\n.B \\-q, \\-\\-quiet\nshow no progress (messages of a failed bake still show)\n"),
              std::string::npos);
    EXPECT_EQ(roff.find(" --"), std::string::npos) << "an unescaped minus sign would be set as a hyphen";
}

} // namespace
} // namespace cli_test
