/*
 * Rewrites .mtl text line by line so that each numeric option of a texture line carries its full
 * count of values, and copies the remaining lines through. A line whose first word is a texture
 * keyword goes to a small word scanner, which copies options, fills in missing numbers from a
 * table and then takes the rest of the line as the file name. Nothing is kept between calls.
 */
#include "formats/mtl_texture_options.h"

#include "formats/number_text.h"

#include <string_view>
#include <vector>

namespace formats {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Any word starting with map_ counts, whatever follows, and case matters: Map_Kd is left alone.
bool is_texture_keyword(std::string_view word) {
    return word.rfind("map_", 0) == 0 || word == "bump" || word == "disp" || word == "decal" || word == "refl" ||
           word == "norm";
}

// How many numbers an option takes at most, and the values it falls back to.
struct NumberOption {
    // The defaults are text because they are pasted into the line as they stand; only the first
    // `most` entries are read, so the nullptr of -mm is not reached.
    const char *name;
    std::size_t most;
    const char *defaults[3];
};
const NumberOption number_options[] = {
    {"-o", 3, {"0", "0", "0"}},
    {"-s", 3, {"1", "1", "1"}},
    {"-t", 3, {"0", "0", "0"}},
    {"-mm", 2, {"0", "1", nullptr}},
};

// Expects a line that starts at its keyword. For example "map_Kd -s 2 tex.png" takes 2 as the
// first number, finds that tex.png is none, adds 1 and 1 without consuming it, and gives "map_Kd
// -s 2 1 1 tex.png".
std::string rewritten_texture_line(std::string_view line) {
    std::size_t at = 0;
    auto next_word = [&]() -> std::string_view {
        while (at < line.size() && is_blank(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !is_blank(line[at]))
            ++at;
        return line.substr(start, at - start);
    };
    // Looks at the next word and puts the position back, so that a word which proves to be the
    // file name is still there for the end of the line.
    auto peek_word = [&]() {
        const std::size_t saved = at;
        const std::string_view word = next_word();
        at = saved;
        return word;
    };
    std::string out(next_word());
    for (;;) {
        const std::string_view word = peek_word();
        if (word.empty() || word.front() != '-')
            break;
        next_word();
        out += ' ';
        out += word;
        const NumberOption *numbers = nullptr;
        for (const NumberOption &option : number_options)
            if (word == option.name)
                numbers = &option;
        if (!numbers) {
            // Options of one word (-blendu on, -bm 2, -type sphere, ...).
            const std::string_view value = next_word();
            out += ' ';
            out += value;
            continue;
        }
        for (std::size_t k = 0; k < numbers->most; ++k) {
            float ignored = 0.0f;
            const std::string_view value = peek_word();
            out += ' ';
            if (!value.empty() && parse_float(value, ignored)) {
                next_word();
                out += value;
            } else {
                out += numbers->defaults[k];
            }
        }
    }
    while (at < line.size() && is_blank(line[at]))
        ++at;
    // The name is the whole remainder, not one word, so blanks inside a file name survive.
    std::string_view name = line.substr(at);
    while (!name.empty() && (is_blank(name.back()) || name.back() == '\r'))
        name.remove_suffix(1);
    if (!name.empty()) {
        out += ' ';
        out += name;
    }
    return out;
}

} // namespace

std::string with_full_texture_options(const std::string &text) {
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string_view line = std::string_view(text).substr(pos, end - pos);
        std::size_t start = 0;
        while (start < line.size() && is_blank(line[start]))
            ++start;
        std::size_t word_end = start;
        while (word_end < line.size() && !is_blank(line[word_end]))
            ++word_end;
        const std::string_view keyword = line.substr(start, word_end - start);
        if (is_texture_keyword(keyword))
            out += rewritten_texture_line(line.substr(start));
        else
            out += line;
        // A last line without a line break gets none added.
        if (!last)
            out += '\n';
        pos = end + 1;
    }
    return out;
}

} // namespace formats
