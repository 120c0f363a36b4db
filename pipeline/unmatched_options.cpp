/*
 * Reads the options for unpaired faces one at a time: parse_unmatched_option matches the name,
 * fetches the text through value, checks it and stores it in UnmatchedOptions. For a name it does
 * not know it returns false without calling value, so the caller can still try the option
 * elsewhere. Bad text and repeated options both throw UsageError, bad text first.
 */
#include "pipeline/unmatched_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace pipeline {
namespace {

// Five digits at most keep std::stoi within int; signs and spaces are refused. value is written
// even when the range test fails: 300 against 0 to 255 stores 300 and returns false.
bool whole_number(const std::string &text, int low, int high, int &value) {
    const bool digits = !text.empty() && text.size() <= 5 &&
                        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!digits)
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

template <typename T>
void store_once(std::optional<T> &field, const std::string &option, T value) {
    if (field)
        throw UsageError(option + " is given twice");
    field = value;
}

double parse_distance(const std::string &text) {
    char *end = nullptr;
    // strtod would skip leading white space, so such text, like empty text, never reaches it and
    // leaves end null. "12mm" stops end at the m, and "inf" fails the finite test.
    const double value =
        text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ? NAN : std::strtod(text.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(value) || value < 0)
        throw UsageError("--max-distance '" + text + "' must be a distance of 0 or more, in the source's units");
    return value;
}

std::array<unsigned char, 3> parse_colour(const std::string &text) {
    std::array<unsigned char, 3> colour{};
    std::size_t start = 0;
    for (int channel = 0; channel < 3; ++channel) {
        // The last channel takes all the remaining text, so "1,2,3,4" fails on "3,4" instead of
        // losing its tail.
        const std::size_t comma = channel < 2 ? text.find(',', start) : text.size();
        int value = 0;
        if (comma == std::string::npos || !whole_number(text.substr(start, comma - start), 0, 255, value))
            throw UsageError("--miss-color '" + text + "' must be R,G,B, each from 0 to 255");
        colour[channel] = static_cast<unsigned char>(value);
        start = comma + 1;
    }
    return colour;
}

} // namespace

bool parse_unmatched_option(const std::string &option, const std::function<std::string()> &value,
                            UnmatchedOptions &options) {
    if (option == "--unmatched") {
        const std::string mode = value();
        if (mode != "nearest" && mode != "leave")
            throw UsageError("--unmatched '" + mode + "' must be nearest or leave");
        store_once(options.mode, option, mode == "nearest" ? UnmatchedMode::nearest : UnmatchedMode::leave);
    } else if (option == "--unmatched-samples") {
        const std::string text = value();
        int samples = 0;
        if (!whole_number(text, 1, 64, samples))
            throw UsageError("--unmatched-samples '" + text + "' must be a whole number from 1 to 64");
        store_once(options.samples, option, samples);
    } else if (option == "--max-distance") {
        store_once(options.max_distance, option, parse_distance(value()));
    } else if (option == "--miss-color") {
        store_once(options.miss_colour, option, parse_colour(value()));
    } else {
        return false;
    }
    return true;
}

} // namespace pipeline
