// The options of `ovelline bake`, `batch` and `about` in one table: their
// names, whether they take a value, the commands that accept them and how a
// value is read; and the one walk over a command's arguments that refuses
// unknown options, missing values and options given twice.
#pragma once

#include "cli/command_line.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The commands, as a set of bits: an option lists those that accept it.
enum CommandBit : unsigned { bake_command = 1, batch_command = 2, about_command = 4 };

// How an option's value is read. A refused value says "NAME 'VALUE' must
// be ...", the accepted range included (--pose names the part that is wrong).
enum class ValueKind {
    none,   // a flag: --name=VALUE is refused
    text,   // any text, kept as written
    word,   // one of the words of `what`, "a|b" ("must be a or b")
    whole,  // a whole number from low to high ("must be WHAT from LOW to HIGH")
    real,   // a finite number from low to high ("must be WHAT")
    size,   // WIDTHxHEIGHT, each a whole number from low to high
    colour, // R,G,B, each a whole number from low to high
    pose,   // parse_pose's form
};

struct OptionEntry {
    const char *name;       // "--padding"
    const char *short_name; // "-o", or nullptr
    unsigned commands;      // CommandBit set
    ValueKind kind;
    const char *what; // the words of `word`; the form named in a refusal otherwise
    double low, high;
    // How a second time is met: nullptr says "NAME is given twice"; "" lets
    // the option come again (the command applies its own rule).
    const char *twice;
};

// Every option of every command, each once.
const std::vector<OptionEntry> &option_table();

// The option of a command spelt `written` ("-o", "--output"), or nullptr.
const OptionEntry *find_option(unsigned command, const std::string &written);

// A value read by its option's kind: the text as written always; whole and
// real also in `number`, size in `size`, colour in `colour`, pose in `pose`.
struct OptionValue {
    std::string text;
    double number = 0;
    TextureSize size;
    std::array<unsigned char, 3> colour{};
    matching::PoseRequest pose;
};

// Reads `text` as the value of `entry`. Throws UsageError.
OptionValue read_option_value(const OptionEntry &entry, const std::string &text);

// A whole number of digits only (no sign, no blanks) from low to high, or
// nothing.
std::optional<long> whole_number(const std::string &text, long low, long high);
// A finite decimal number from low to high, read in full, or nothing.
std::optional<double> real_number(const std::string &text, double low, double high);

// Walks a command's arguments in order: "--name=VALUE", "--name VALUE" and
// "-x VALUE" to the handler of the option's long name with the value read,
// anything else (and everything after "--") to `operand`. An argument of
// one character ("-") is an operand. Throws UsageError for an unknown option
// (or hands it to `operand` when unknown_is_operand), a missing value, a
// value given to a flag and an option given twice (by any of its names).
using OptionHandler = std::function<void(const OptionValue &value, const std::string &written)>;
struct ArgumentVisitor {
    std::map<std::string, OptionHandler> options; // one for every option of the command
    std::function<void(const std::string &argument)> operand;
    std::function<void()> before_option; // when set, called before each option's handler
    bool unknown_is_operand = false;
};
void walk_arguments(unsigned command, const std::vector<std::string> &arguments, const ArgumentVisitor &visitor);

} // namespace cli
