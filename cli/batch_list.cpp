/*
 * Turns the text of a batch list into entries, one for each line that is neither blank nor a
 * comment. Each line is split by a small scanner that walks it once, building up a word until an
 * unquoted blank ends it. A line with an open quote is still returned, carrying its error, so the
 * caller can report it by number.
 */
#include "cli/batch_list.h"

#include <sstream>

namespace cli {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// False with error when a quote is left open.
bool split_words(const std::string &line, std::vector<std::string> &words, std::string &error) {
    std::string word;
    // Kept apart from word being empty, so that a pair of quotes with nothing inside still yields
    // an empty argument.
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (is_blank(c)) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        // A backslash at the very end of the line has nothing to escape and falls through as an
        // ordinary character.
        if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (c == '\'' || c == '"') {
            const std::size_t close = line.find(c, i + 1);
            if (c == '"') {
                std::size_t j = i + 1;
                for (; j < line.size() && line[j] != '"'; ++j) {
                    // Before any other character the backslash stays, so "a\b" in double quotes
                    // keeps all three characters.
                    if (line[j] == '\\' && j + 1 < line.size() && (line[j + 1] == '"' || line[j + 1] == '\\'))
                        ++j;
                    word += line[j];
                }
                if (j >= line.size()) {
                    error = "the quote \" is not closed";
                    return false;
                }
                // Stops on the closing quote, which the loop's own step then passes. The word
                // stays open, so a"b c"d becomes the single word ab cd.
                i = j;
            } else {
                if (close == std::string::npos) {
                    error = "the quote ' is not closed";
                    return false;
                }
                word += line.substr(i + 1, close - i - 1);
                i = close;
            }
        } else {
            word += c;
        }
    }
    if (in_word)
        words.push_back(word);
    return true;
}

} // namespace

std::vector<BatchLine> parse_batch_list(const std::string &text) {
    std::vector<BatchLine> lines;
    std::istringstream stream(text);
    int number = 0;
    for (std::string line; std::getline(stream, line);) {
        // Skipped lines are counted too, so the number matches what an editor shows.
        ++number;
        const auto first = line.find_first_not_of(" \t\r");
        // A '#' further along the line is an ordinary character.
        if (first == std::string::npos || line[first] == '#')
            continue;
        BatchLine entry;
        entry.number = number;
        entry.text = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        // On an error the words may be incomplete, so they are left as they are and the entry's
        // error marks the line.
        if (split_words(line, entry.arguments, entry.error) && !entry.arguments.empty() &&
            entry.arguments.front() == "bake")
            entry.arguments.erase(entry.arguments.begin());
        lines.push_back(entry);
    }
    return lines;
}

} // namespace cli
