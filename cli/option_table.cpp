/*
 * Holds the option table and turns a command's arguments into handler calls. walk_arguments splits
 * each argument, finds its entry through find_option, reads the value by the entry's kind with
 * read_option_value, and passes it to the visitor's handler. Bad input ends the walk with a
 * UsageError, by which time the handlers of earlier arguments have already run. The table is
 * shared and constant, and the walk tells options apart by the addresses of its entries.
 */
#include "cli/option_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace cli {
namespace {

constexpr unsigned bake = bake_command, batch = batch_command, about = about_command;
// Used as the upper bound of a real option that has no limit; real_number still refuses infinity
// itself.
constexpr double unbounded = std::numeric_limits<double>::infinity();

// These four builders fill OptionEntry in its field order, so a change to that struct must be
// carried into each of them.
OptionEntry flag(const char *name, const char *short_name, unsigned commands, const char *twice = nullptr) {
    return {name, short_name, commands, ValueKind::none, nullptr, 0, 0, twice};
}
OptionEntry text(const char *name, const char *short_name, unsigned commands, const char *twice = nullptr) {
    return {name, short_name, commands, ValueKind::text, nullptr, 0, 0, twice};
}
OptionEntry words(const char *name, unsigned commands, const char *choices) {
    return {name, nullptr, commands, ValueKind::word, choices, 0, 0, nullptr};
}
// Passes nullptr for twice, so an option built here can be given only once.
OptionEntry number(const char *name, const char *short_name, unsigned commands, ValueKind kind, const char *what,
                   double low, double high) {
    return {name, short_name, commands, kind, what, low, high, nullptr};
}

// The cast drops the fraction: to_string on the double itself would give "65535.000000" in a
// message.
std::string whole_text(double value) { return std::to_string(static_cast<long>(value)); }

[[noreturn]] void refuse(const OptionEntry &entry, const std::string &value, const std::string &form) {
    throw UsageError(std::string(entry.name) + " '" + value + "' must be " + form);
}

// The words of a word option: "a|b" as {"a", "b"}.
std::vector<std::string> choices_of(const OptionEntry &entry) {
    // Starts with one empty word, so that characters always have a last word to go to and each '|'
    // opens the next.
    std::vector<std::string> choices(1);
    for (const char *c = entry.what; *c; ++c) {
        if (*c == '|')
            choices.emplace_back();
        else
            choices.back() += *c;
    }
    return choices;
}

// Two or three whole numbers from low to high, separated by `separators`.
template <std::size_t count>
std::optional<std::array<long, count>> whole_numbers(const std::string &text, const char *separators, long low,
                                                     long high) {
    std::array<long, count> numbers{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The last number takes all the remaining text, so a surplus separator ends up inside it
        // and is refused: "1x2x3" read as a size gives "1" and "2x3".
        const std::size_t end = i + 1 < count ? text.find_first_of(separators, start) : text.size();
        if (end == std::string::npos)
            return std::nullopt;
        const std::optional<long> number = whole_number(text.substr(start, end - start), low, high);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
        // Steps over the separator. With "12x" start becomes 3, the text's length, where substr
        // still gives an empty string, which whole_number refuses.
        start = end + 1;
    }
    return numbers;
}

void handle(const ArgumentVisitor &visitor, const OptionEntry &entry, const std::string &written,
            const OptionValue &value) {
    // Handlers are keyed by the long name, so "-o" reaches the handler of "--output". A missing
    // one is a mistake in the command rather than in its arguments, hence logic_error and not
    // UsageError.
    const auto handler = visitor.options.find(entry.name);
    if (handler == visitor.options.end())
        throw std::logic_error(std::string("the command has no handler for ") + entry.name);
    // The value has been read by now, so a refused value throws before this hook or the handler
    // runs.
    if (visitor.before_option)
        visitor.before_option();
    handler->second(value, written);
}

} // namespace

const std::vector<OptionEntry> &option_table() {
    using Kind = ValueKind;
    // Static, so the entries keep their addresses for the whole run; find_option returns pointers
    // to them and walk_arguments compares those pointers.
    static const std::vector<OptionEntry> table = {
        text("--output", "-o", bake, "the output file is given twice"),
        number("--size", nullptr, bake, Kind::size, "WIDTHxHEIGHT", 1, 65535),
        text("--texture", nullptr, bake, ""),
        text("--save", nullptr, bake),
        flag("--texel-centers", nullptr, bake),
        number("--padding", nullptr, bake, Kind::whole, "a number of pixels", 0, 65535),
        words("--padding-mode", bake, "fill|adjacent"),
        flag("--best", nullptr, bake),
        words("--filter", bake, "nearest|bilinear"),
        text("--json", nullptr, bake),
        text("--report", nullptr, bake),
        flag("--all-textures", nullptr, bake),
        words("--gutter", bake, "transparent|white"),
        flag("--all-objects", nullptr, bake),
        flag("--udim", nullptr, bake),
        text("--normal-map", nullptr, bake, ""),
        number("--threads", nullptr, bake, Kind::whole, "a number of threads", 1, 64),
        flag("--whole-buffer", nullptr, bake),
        words("--pairing", bake, "matched|sorted"),
        number("--pose", nullptr, bake, Kind::pose, nullptr, 0, 0),
        words("--unmatched", bake, "nearest|leave"),
        number("--unmatched-samples", nullptr, bake, Kind::whole, "a whole number", 1, 64),
        number("--max-distance", nullptr, bake, Kind::real, "a distance of 0 or more, in the source's units", 0,
               unbounded),
        number("--miss-color", nullptr, bake, Kind::colour, "R,G,B", 0, 255),
        number("--jobs", "-j", batch, Kind::whole, "a number", 1, 9999),
        text("--plugin", nullptr, bake | batch | about),
        flag("--quiet", "-q", bake | batch),
        flag("--help", "-h", bake | batch, ""),
    };
    return table;
}

// An option that belongs only to another command is not found either: "--jobs" is unknown to bake.
const OptionEntry *find_option(unsigned command, const std::string &written) {
    for (const OptionEntry &entry : option_table())
        if ((entry.commands & command) && (written == entry.name || (entry.short_name && written == entry.short_name)))
            return &entry;
    return nullptr;
}

std::optional<long> whole_number(const std::string &text, long low, long high) {
    if (text.empty())
        return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Leading zeros are harmless: "007" reads as 7. With high 65535, "65536" passes 6553 and
        // is refused at its last digit.
        value = value * 10 + (c - '0');
        if (value > high) // also keeps the sum from overflowing
            return std::nullopt;
    }
    if (value < low)
        return std::nullopt;
    return value;
}

std::optional<double> real_number(const std::string &text, double low, double high) {
    // strtod skips leading blanks by itself, so they have to be refused beforehand.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "1.5m". isfinite is needed because strtod reads
    // "inf", and turns "1e999" into infinity, which an unbounded high would let through.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || !(value >= low && value <= high))
        return std::nullopt;
    return value;
}

OptionValue read_option_value(const OptionEntry &entry, const std::string &text) {
    OptionValue value;
    value.text = text;
    // Only the whole kinds' bounds are finite.
    const auto low = [&entry] { return static_cast<long>(entry.low); };
    // A lambda, so that the cast happens only in the cases that use it: converting the infinite
    // bound of --max-distance to long would be undefined.
    const auto high = [&entry] { return static_cast<long>(entry.high); };
    const auto range = [&entry] { return " from " + whole_text(entry.low) + " to " + whole_text(entry.high); };
    switch (entry.kind) {
    case ValueKind::none:
    case ValueKind::text:
        break;
    case ValueKind::word: {
        const std::vector<std::string> choices = choices_of(entry);
        // The refusal names the first two choices, so a word option needs at least two, and a
        // third would be accepted but missing from the message.
        if (std::find(choices.begin(), choices.end(), text) == choices.end())
            refuse(entry, text, choices[0] + " or " + choices[1]);
        break;
    }
    case ValueKind::whole:
        if (const std::optional<long> number = whole_number(text, low(), high()))
            value.number = static_cast<double>(*number);
        else
            refuse(entry, text, entry.what + range());
        break;
    case ValueKind::real:
        if (const std::optional<double> number = real_number(text, entry.low, entry.high))
            value.number = *number;
        else
            refuse(entry, text, entry.what);
        break;
    case ValueKind::size:
        // A refusal of "0x5" for --size reads "--size '0x5' must be WIDTHxHEIGHT, each from 1 to
        // 65535". The brackets around the added text make it a std::string first, as two C strings
        // cannot be added.
        if (const auto numbers = whole_numbers<2>(text, "xX", low(), high()))
            value.size = {static_cast<int>((*numbers)[0]), static_cast<int>((*numbers)[1])};
        else
            refuse(entry, text, entry.what + (", each" + range()));
        break;
    case ValueKind::colour:
        if (const auto numbers = whole_numbers<3>(text, ",", low(), high()))
            for (std::size_t i = 0; i < 3; ++i)
                value.colour[i] = static_cast<unsigned char>((*numbers)[i]);
        else
            refuse(entry, text, entry.what + (", each" + range()));
        break;
    case ValueKind::pose:
        // The entry's bounds play no part here; the zeros in the table are only fillers.
        value.pose = parse_pose(text);
        break;
    }
    return value;
}

void walk_arguments(unsigned command, const std::vector<std::string> &arguments, const ArgumentVisitor &visitor) {
    std::vector<const OptionEntry *> given;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // An empty argument counts as an operand too, and the size check comes before argument[0]
        // is looked at.
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            visitor.operand(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        std::string written = argument;
        std::optional<std::string> inline_value;
        // Only the first '=' splits, so "--save=a=b.obj" has the value "a=b.obj". Short names are
        // not split: "-o=x" is looked up whole and not found.
        const std::size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            written = argument.substr(0, equals);
            inline_value = argument.substr(equals + 1);
        }
        const OptionEntry *entry = find_option(command, written);
        if (!entry) {
            if (!visitor.unknown_is_operand)
                throw UsageError("unknown option " + written);
            // The argument is passed on whole, with any "=VALUE" part. A value in the next
            // argument is not skipped but walked as an argument of its own.
            visitor.operand(argument);
            continue;
        }
        // A second value would silently win or lose, so each option comes
        // once, unless the command has a rule of its own for it.
        if (!entry->twice || *entry->twice) {
            // Entries are compared, not spellings, so "-j 2 --jobs 3" is refused as "--jobs is
            // given twice".
            if (std::find(given.begin(), given.end(), entry) != given.end())
                throw UsageError(entry->twice ? std::string(entry->twice) : written + " is given twice");
            given.push_back(entry);
        }
        if (entry->kind == ValueKind::none) {
            if (inline_value)
                throw UsageError("option " + written + " takes no value");
            handle(visitor, *entry, written, OptionValue{});
            continue;
        }
        // An inline value may be empty ("--json="), which counts as given; only an option at the
        // very end without '=' lacks one.
        if (!inline_value && i + 1 >= arguments.size())
            throw UsageError("option " + written + " needs a value");
        // Stepping i consumes the next argument, whatever it looks like: after "--output", even
        // "--quiet" or "--" is taken as the value.
        handle(visitor, *entry, written, read_option_value(*entry, inline_value ? *inline_value : arguments[++i]));
    }
}

} // namespace cli
