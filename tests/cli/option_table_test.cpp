// The options of `ovelline bake`, `batch` and `about`: every option the help
// names is one of the command's options and takes a value where the help
// shows one; each is read into its own field, says a bad value, a missing
// value and a repeat the way the others do.
#include "cli/batch_command.h"
#include "cli/command_line.h"
#include "cli/option_table.h"
#include "cli/usage_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace cli {
namespace {

// Holds the parsed result of whichever command a test runs and, with the code below it, checks the
// option parser from several sides. Argument lists are built by arguments_with and parsed through
// parse, or through refusal where an error message is wanted. The rows of option_cases drive the
// first test, which then walks option_table() to find options without a row. Two further tests
// read names out of the help texts and the bash completion script and compare them with the same
// table. The last two feed number formats and operands to the parsers. Only the member of the
// command that was parsed is filled; the other two keep their defaults.
struct Parsed {
    BakeOptions bake;
    BatchOptions batch;
    AboutOptions about;
};

// The arguments of a command with `inserted` where a user would write an
// option (after the first object of a bake, where --texture belongs;
// before a batch's list) and `trailing` at the end. A bake gets -o x.tga
// unless the options name the output themselves.
std::vector<std::string> arguments_with(unsigned command, const std::vector<std::string> &inserted,
                                        const std::vector<std::string> &trailing = {}) {
    // For a bake, {"--texture", "t.png"} as `inserted` gives a.obj --texture t.png b.obj -o x.tga,
    // so the texture belongs to a.obj.
    std::vector<std::string> arguments;
    if (command == bake_command)
        arguments.push_back("a.obj");
    arguments.insert(arguments.end(), inserted.begin(), inserted.end());
    if (command == bake_command) {
        arguments.push_back("b.obj");
        bool names_output = false;
        // Both lists are searched because an output option may also come last, as in the
        // missing-value check. The prefix test takes --output=o.tga as well as --output; a second
        // output added beside either would give the "given twice" message instead of the one under
        // test.
        for (const auto *list : {&inserted, &trailing})
            for (const std::string &argument : *list)
                names_output = names_output || argument == "-o" || argument.rfind("--output", 0) == 0;
        // The default output goes in before `trailing`, so a trailing option really is the last
        // word and finds nothing after it to take as its value.
        if (!names_output)
            arguments.insert(arguments.end(), {"-o", "x.tga"});
    }
    if (command == batch_command)
        arguments.push_back("list.txt");
    arguments.insert(arguments.end(), trailing.begin(), trailing.end());
    return arguments;
}

// Lets a UsageError pass to the caller; refusal turns it into text, while a test calling this
// directly fails on it. A command that is neither bake nor batch is parsed as about.
Parsed parse(unsigned command, const std::vector<std::string> &arguments) {
    Parsed parsed;
    if (command == bake_command)
        parsed.bake = parse_bake_arguments(arguments);
    else if (command == batch_command)
        parsed.batch = parse_batch_arguments(arguments);
    else
        parsed.about = parse_about_arguments(arguments);
    return parsed;
}

// The message of the UsageError the arguments give, or "accepted".
std::string refusal(unsigned command, const std::vector<std::string> &arguments) {
    // Only UsageError is caught. Another exception leaves the function and fails the test, so it
    // can't pass for an ordinary refusal.
    try {
        parse(command, arguments);
        return "accepted";
    } catch (const UsageError &error) {
        return error.what();
    }
}

// Gives an empty optional its own word, so that an option left out differs from one set to 0 or to
// an empty string.
template <typename T>
std::string text_of(const std::optional<T> &value) {
    if (!value)
        return "unset";
    // A stream prints reals with six significant digits and switches to exponents for very large
    // or small ones: 1000 becomes "1000", 1e9 becomes "1e+09". The expected texts in the tables
    // rely on this form.
    std::ostringstream text;
    text << *value;
    return text.str();
}

// One row per spelling of an option, so -o and --output are tried separately. A null pointer
// switches a check off, whereas an empty string is a real value to be tried.
struct OptionCase {
    unsigned command;
    const char *option;                               // as written
    const char *value;                                // nullptr for a flag
    // Takes the whole Parsed, so rows of different commands fit in one table; the row's `command`
    // must match the member that the function reads.
    std::function<std::string(const Parsed &)> field; // what the option sets, as text
    // Must differ from the field's text when the option is left out, since the test checks that
    // too.
    const char *expected;                             // the field with the option given
    const char *bad_value;                            // nullptr: every value is taken
    // Compared as a whole, without the prefix that the test adds to its generated messages. The
    // name in it can differ from the one written: -j 10000 is reported under --jobs, though its
    // repeat is reported under -j.
    const char *bad_message;
    const char *twice_message; // nullptr: it may come again
};

// Builds the table on the first call and returns the same one afterwards. The helpers here are
// locals, so the functions kept in the rows must hold copies of them and not references.
const std::vector<OptionCase> &option_cases() {
    const auto flag = [](bool value) { return std::string(value ? "on" : "off"); };
    // Turns a reader of BakeOptions into one of Parsed. The inner function copies `field`, because
    // the parameter is gone by the time a row is used.
    const auto bake = [](std::function<std::string(const BakeOptions &)> field) {
        return [field](const Parsed &parsed) { return field(parsed.bake); };
    };
    const auto batch = [](std::function<std::string(const BatchOptions &)> field) {
        return [field](const Parsed &parsed) { return field(parsed.batch); };
    };
    // These readers are named because more than one row uses them: two spellings of an option must
    // arrive in the same field.
    const auto output = bake([](const BakeOptions &o) { return o.output; });
    const auto quiet = bake([flag](const BakeOptions &o) { return flag(o.quiet); });
    const auto help = bake([flag](const BakeOptions &o) { return flag(o.help); });
    const auto jobs = batch([](const BatchOptions &o) { return text_of(o.jobs); });
    const unsigned B = bake_command, T = batch_command;
    // Options that touch several fields join them into one text: --best expects "on 16 on" for
    // texel centres, padding and bilinear filter, and --gutter transparent expects a padding of 0
    // beside its flag. For --pose x,z,-y*2 the text is the pose as written, then sign and axis
    // number per output axis, +0 for x, +2 for z and -1 for -y, then the scale 2. The --texture
    // row reads objects[0], which is the a.obj placed before the option.
    static const std::vector<OptionCase> cases = {
        {B, "--output", "o.tga", output, "o.tga", "", "the output file name is empty",
         "the output file is given twice"},
        {B, "-o", "o.tga", output, "o.tga", "", "the output file name is empty", "the output file is given twice"},
        {B, "--size", "256x128", bake([](const BakeOptions &o) {
             return o.size ? std::to_string(o.size->width) + "x" + std::to_string(o.size->height) : "unset";
         }),
         "256x128", "0x10", "--size '0x10' must be WIDTHxHEIGHT, each from 1 to 65535", "--size is given twice"},
        {B, "--texture", "t.png", bake([](const BakeOptions &o) { return text_of(o.objects[0].texture); }), "t.png",
         nullptr, nullptr, "--texture is given twice for a.obj"},
        {B, "--save", "s.ac", bake([](const BakeOptions &o) { return text_of(o.save); }), "s.ac", nullptr, nullptr,
         "--save is given twice"},
        {B, "--texel-centers", nullptr, bake([flag](const BakeOptions &o) { return flag(o.texel_centers); }), "on",
         nullptr, nullptr, "--texel-centers is given twice"},
        {B, "--padding", "7", bake([](const BakeOptions &o) { return text_of(o.padding); }), "7", "65536",
         "--padding '65536' must be a number of pixels from 0 to 65535", "--padding is given twice"},
        {B, "--padding-mode", "adjacent", bake([flag](const BakeOptions &o) { return flag(o.padding_adjacent); }), "on",
         "ring", "--padding-mode 'ring' must be fill or adjacent", "--padding-mode is given twice"},
        {B, "--best", nullptr, bake([flag](const BakeOptions &o) {
             return flag(o.texel_centers) + " " + text_of(o.padding) + " " + flag(o.filter_bilinear);
         }),
         "on 16 on", nullptr, nullptr, "--best is given twice"},
        {B, "--filter", "bilinear", bake([flag](const BakeOptions &o) { return flag(o.filter_bilinear); }), "on",
         "cubic", "--filter 'cubic' must be nearest or bilinear", "--filter is given twice"},
        {B, "--json", "s.json", bake([](const BakeOptions &o) { return text_of(o.json); }), "s.json", "",
         "--json needs a file name", "--json is given twice"},
        {B, "--report", "r.png", bake([](const BakeOptions &o) { return text_of(o.report); }), "r.png", "",
         "--report needs a file name", "--report is given twice"},
        {B, "--all-textures", nullptr, bake([flag](const BakeOptions &o) { return flag(o.all_textures); }), "on",
         nullptr, nullptr, "--all-textures is given twice"},
        {B, "--gutter", "transparent",
         bake([flag](const BakeOptions &o) { return flag(o.transparent_gutter) + " " + text_of(o.padding); }), "on 0",
         "clear", "--gutter 'clear' must be transparent or white", "--gutter is given twice"},
        {B, "--all-objects", nullptr, bake([flag](const BakeOptions &o) { return flag(o.all_objects); }), "on", nullptr,
         nullptr, "--all-objects is given twice"},
        {B, "--udim", nullptr, bake([flag](const BakeOptions &o) { return flag(o.udim); }), "on", nullptr, nullptr,
         "--udim is given twice"},
        {B, "--normal-map", "bump", bake([](const BakeOptions &o) {
             std::string channels;
             for (const std::string &channel : o.normal_maps)
                 channels += channel + ";";
             return channels;
         }),
         "bump;", nullptr, nullptr, "--normal-map bump is given twice"},
        {B, "--threads", "3",
         bake([](const BakeOptions &o) { return text_of(o.threads) + " " + std::to_string(o.unmatched.threads); }),
         "3 3", "65", "--threads '65' must be a number of threads from 1 to 64", "--threads is given twice"},
        {B, "--whole-buffer", nullptr, bake([flag](const BakeOptions &o) { return flag(o.whole_buffer); }), "on",
         nullptr, nullptr, "--whole-buffer is given twice"},
        {B, "--pairing", "sorted", bake([](const BakeOptions &o) {
             return std::string(o.pairing == PairingMode::sorted ? "sorted" : "matched");
         }),
         "sorted", "any", "--pairing 'any' must be matched or sorted", "--pairing is given twice"},
        {B, "--pose", "x,z,-y*2", bake([](const BakeOptions &o) {
             std::string text = o.pose_text + " ";
             for (int i = 0; i < 3; ++i)
                 text += (o.pose.sign[i] < 0 ? "-" : "+") + std::to_string(o.pose.axis[i]);
             return text + " " + text_of(o.pose.scale);
         }),
         "x,z,-y*2 +0+2-1 2", "x,x,z",
         "--pose 'x,x,z' must be auto, as-loaded or a turn such as x,z,-y (each of x, y and z once, a minus sign "
         "where an axis is reversed), optionally with *SCALE",
         "--pose is given twice"},
        {B, "--unmatched", "leave", bake([](const BakeOptions &o) {
             return std::string(o.unmatched.chosen_mode() == UnmatchedMode::leave ? "leave" : "nearest");
         }),
         "leave", "paint", "--unmatched 'paint' must be nearest or leave", "--unmatched is given twice"},
        {B, "--unmatched-samples", "8", bake([](const BakeOptions &o) { return text_of(o.unmatched.samples); }), "8",
         "65", "--unmatched-samples '65' must be a whole number from 1 to 64", "--unmatched-samples is given twice"},
        {B, "--max-distance", "0.25", bake([](const BakeOptions &o) { return text_of(o.unmatched.max_distance); }),
         "0.25", "-1", "--max-distance '-1' must be a distance of 0 or more, in the source's units",
         "--max-distance is given twice"},
        {B, "--miss-color", "255,0,7", bake([](const BakeOptions &o) {
             if (!o.unmatched.miss_colour)
                 return std::string("unset");
             const auto &c = *o.unmatched.miss_colour;
             return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
         }),
         "255,0,7", "1,2,256", "--miss-color '1,2,256' must be R,G,B, each from 0 to 255",
         "--miss-color is given twice"},
        {B, "--plugin", "p.p", bake([](const BakeOptions &o) { return text_of(o.plugin); }), "p.p", nullptr, nullptr,
         "--plugin is given twice"},
        {B, "--quiet", nullptr, quiet, "on", nullptr, nullptr, "--quiet is given twice"},
        {B, "-q", nullptr, quiet, "on", nullptr, nullptr, "-q is given twice"},
        {B, "--help", nullptr, help, "on", nullptr, nullptr, nullptr},
        {B, "-h", nullptr, help, "on", nullptr, nullptr, nullptr},

        {T, "--jobs", "3", jobs, "3", "0", "--jobs '0' must be a number from 1 to 9999", "--jobs is given twice"},
        {T, "-j", "9999", jobs, "9999", "10000", "--jobs '10000' must be a number from 1 to 9999", "-j is given twice"},
        {T, "--plugin", "p.p", batch([](const BatchOptions &o) { return text_of(o.plugin); }), "p.p", nullptr, nullptr,
         "--plugin is given twice"},
        {T, "--quiet", nullptr, batch([flag](const BatchOptions &o) { return flag(o.quiet); }), "on", nullptr, nullptr,
         "--quiet is given twice"},
        {T, "-q", nullptr, batch([flag](const BatchOptions &o) { return flag(o.quiet); }), "on", nullptr, nullptr,
         "-q is given twice"},
        {T, "--help", nullptr, batch([flag](const BatchOptions &o) { return flag(o.help); }), "on", nullptr, nullptr,
         nullptr},
        {T, "-h", nullptr, batch([flag](const BatchOptions &o) { return flag(o.help); }), "on", nullptr, nullptr,
         nullptr},

        {about_command, "--plugin", "p.p", [](const Parsed &parsed) { return text_of(parsed.about.plugin); }, "p.p",
         nullptr, nullptr, "about: --plugin is given twice"},
    };
    return cases;
}

// The result is more than a label for failures: the completion test looks up the script's section
// by this name, so it has to match the script's spelling.
const char *command_name(unsigned command) {
    return command == bake_command ? "bake" : command == batch_command ? "batch" : "about";
}

// Each option of the table: a value (as --name VALUE and --name=VALUE) goes
// into its own field and nowhere else the case looks; a bad value, a
// missing value, a value given to a flag and a second time are refused with
// their messages. Every option of every command has its case.
TEST(OptionTable, EachOptionIsReadIntoItsFieldAndRefusesBadValuesAndRepeats) {
    // The command is part of the key because one table entry can serve several commands; a bake
    // case for --plugin must not count for batch. Entries are compared by address, so find_option
    // has to return the same pointer for the same option each time.
    std::set<std::pair<unsigned, const OptionEntry *>> covered;
    for (const OptionCase &c : option_cases()) {
        SCOPED_TRACE(std::string(command_name(c.command)) + " " + c.option);
        const OptionEntry *entry = find_option(c.command, c.option);
        // Ends the whole test, not just this row, because a name the table doesn't know leaves
        // nothing to record as covered.
        ASSERT_NE(entry, nullptr);
        covered.insert({c.command, entry});
        // The messages generated below need this prefix for about; the messages written out in the
        // rows already contain it.
        const std::string prefix = c.command == about_command ? "about: " : "";
        std::vector<std::string> once{c.option};
        if (c.value)
            once.push_back(c.value);

        // Parsing without the option first proves that the expected text comes from the option. If
        // a default already matched, the second check would pass even for an option that is
        // ignored. For --output the two texts are x.tga and o.tga.
        const Parsed without = parse(c.command, arguments_with(c.command, {}));
        const Parsed with = parse(c.command, arguments_with(c.command, once));
        EXPECT_NE(c.field(without), c.expected);
        EXPECT_EQ(c.field(with), c.expected);

        // The form with "=" is tried for names that start with two dashes only; -o and -j are
        // tried with their value as a separate word.
        const bool long_name = std::string(c.option).rfind("--", 0) == 0;
        if (c.value && long_name) {
            const std::string joined = std::string(c.option) + "=" + c.value;
            EXPECT_EQ(c.field(parse(c.command, arguments_with(c.command, {joined}))), c.expected);
        }
        // The option stands at the very end, since in the middle the next word, such as b.obj,
        // could be read as its value.
        if (c.value) {
            EXPECT_EQ(refusal(c.command, arguments_with(c.command, {}, {c.option})),
                      prefix + "option " + c.option + " needs a value");
        } else if (long_name) {
            EXPECT_EQ(refusal(c.command, arguments_with(c.command, {std::string(c.option) + "=1"})),
                      prefix + "option " + c.option + " takes no value");
        }
        // Tests the pointer and not the text, so the empty file names in the rows for --output,
        // --json and --report are tried too.
        if (c.bad_value) {
            EXPECT_EQ(refusal(c.command, arguments_with(c.command, {c.option, c.bad_value})), c.bad_message);
        }

        // Repeats the option with the same value, --size 256x128 --size 256x128 for instance, so a
        // repeat is refused even where the two agree. Rows without a message, the help flags,
        // expect the parse to go through.
        std::vector<std::string> twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        EXPECT_EQ(refusal(c.command, arguments_with(c.command, twice)), c.twice_message ? c.twice_message : "accepted");
    }
    // The loop above goes from cases to the table; this one goes from the table to the cases, so
    // an option added to the table without a row fails here. `commands` is a set of bits, and an
    // entry shared by two commands is checked once for each.
    for (const unsigned command : {bake_command, batch_command, about_command})
        for (const OptionEntry &entry : option_table())
            if (entry.commands & command) {
                EXPECT_TRUE(covered.count({command, find_option(command, entry.name)}))
                    << command_name(command) << " " << entry.name << " has no case";
                // A null short name means the option has only its long one.
                if (entry.short_name) {
                    EXPECT_TRUE(covered.count({command, find_option(command, entry.short_name)}));
                }
            }
}

// An option as the help shows it: its names, and whether a value follows.
using HelpOptions = std::map<std::string, bool>;

// The option lines of a command's help ("  -o, --output FILE   the file"):
// names up to the first two blanks, a word that is no name being the value.
HelpOptions help_options(const std::string &usage) {
    HelpOptions options;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        // Option lines are told by two blanks and a dash; a description continued further to the
        // right doesn't match and is passed over.
        if (line.rfind("  -", 0) != 0)
            continue;
        // Cuts out the part between the indent and the next two blanks: "  -o, --output FILE   the
        // file" leaves "-o, --output FILE". On a line without a description the search finds
        // nothing and the length becomes huge, which substr cuts down to the rest of the line.
        std::istringstream words(line.substr(2, line.find("  ", 2) - 2));
        std::vector<std::string> names;
        bool value = false;
        for (std::string word; words >> word;) {
            // Words read with >> are never empty, so the first character exists. In the example
            // "-o," loses its comma, --output is kept as it is, and FILE marks the line as taking
            // a value.
            if (word[0] != '-')
                value = true;
            else
                names.push_back(word.back() == ',' ? word.substr(0, word.size() - 1) : word);
        }
        // Entered after the whole line is read, because the value word comes behind the names and
        // applies to both spellings.
        for (const std::string &name : names)
            options[name] = value;
    }
    return options;
}

// The [--name VALUE] groups of the general help's line for a command.
HelpOptions synopsis_options(const std::string &usage, const std::string &command) {
    HelpOptions options;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        // The blank after the command's name keeps a longer word that starts the same from
        // matching.
        if (line.find("ovelline " + command + " ") == std::string::npos)
            continue;
        // Visits the bracketed groups from left to right, starting each search one past the last
        // opening bracket.
        for (std::size_t open = line.find('['); open != std::string::npos; open = line.find('[', open + 1)) {
            std::istringstream words(line.substr(open + 1, line.find(']', open) - open - 1));
            std::string name, value;
            words >> name;
            // A second word in the group means a value: [--jobs N] gives --jobs with true. Groups
            // that don't start with a dash are operands, and -h is left out by name.
            if (name.rfind("-", 0) == 0 && name != "-h")
                options[name] = static_cast<bool>(words >> value);
        }
    }
    return options;
}

// Puts the table into the same form as the two help readers, with a short name as an entry of its
// own, so that a plain map comparison shows a missing name as well as a wrong value mark.
HelpOptions table_options(unsigned command) {
    HelpOptions options;
    for (const OptionEntry &entry : option_table()) {
        if (!(entry.commands & command))
            continue;
        options[entry.name] = entry.kind != ValueKind::none;
        if (entry.short_name)
            options[entry.short_name] = entry.kind != ValueKind::none;
    }
    return options;
}

// What the help of each command names is what the command takes: no option
// left out of the help, none the help names that the command refuses, and
// a value exactly where the help shows one.
TEST(OptionTable, TheHelpNamesEveryOptionOfItsCommandAndNoOther) {
    const struct {
        unsigned command;
        HelpOptions help;
    } cases[] = {
        {bake_command, help_options(bake_usage)},
        {batch_command, help_options(batch_usage)},
        {about_command, synopsis_options(main_usage, "about")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(command_name(c.command));
        // Two empty maps would compare equal, so this floor makes sure that the help was really
        // read before the comparison counts. about needs one option, the others four names.
        EXPECT_GE(c.help.size(), c.command == about_command ? 1u : 4u);
        EXPECT_EQ(c.help, table_options(c.command));
    }
    // The general help's batch line shows an option batch takes.
    EXPECT_EQ(synopsis_options(main_usage, "batch"), (HelpOptions{{"--jobs", true}}));
}

// The bash completion's part for a command ("    bake)" to the next
// command's): the options it offers, and those after which it completes a
// value rather than a file or another option.
struct Completion {
    // The two sets come from different places in the script: `offered` from words starting with
    // two dashes, `completes_value` from the labels of the case on $prev, which hold short names
    // too.
    std::set<std::string> offered, completes_value;
};
Completion completion_of(const std::string &script, const std::string &command) {
    Completion completion;
    // The line breaks and exact indent in the search tie it to the command's own label and not to
    // the same word elsewhere in the script.
    const std::size_t start = script.find("\n    " + command + ")\n");
    // An unknown command yields two empty sets, which then differ from the names in the table.
    if (start == std::string::npos)
        return completion;
    // The section ends at a ";;" indented by eight blanks; those of the nested case sit deeper and
    // don't cut it short. The script's indentation is therefore part of what this reader needs.
    std::istringstream lines(script.substr(start + 1, script.find("\n        ;;", start) - start));
    bool in_prev_case = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("case $prev in") != std::string::npos)
            in_prev_case = true;
        else if (line == "        esac")
            in_prev_case = false;
        else if (in_prev_case && line.find(')') != std::string::npos) {
            // A label such as "-j | --jobs)" is split at blanks into -j, the bar and --jobs, and
            // the bar is dropped. The names need blanks around the bar to be told apart.
            std::istringstream names(line.substr(0, line.find(')')));
            for (std::string name; names >> name;)
                if (name != "|")
                    completion.completes_value.insert(name);
            // A label says what is completed after an option, not that the option is offered, so
            // its names must not reach the search below.
            continue;
        }
        // A name runs to the next blank or quote, or to the end of the line if neither follows:
        // '--jobs --quiet' gives --jobs and --quiet.
        for (std::size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at + 2)) {
            const std::size_t end = line.find_first_of(" '", at);
            if (end > at + 2) // not compgen's "-- $cur"
                completion.offered.insert(line.substr(at, end - at));
        }
    }
    return completion;
}

// Tab completion offers every long option of each command and no other, and
// completes a value (or nothing) after each option that takes one.
TEST(OptionTable, TheCompletionOffersEveryOptionOfItsCommand) {
    std::ifstream file(std::string(OVELLINE_SOURCE_DIR) + "/cli/ovelline-completion.bash");
    const std::string script{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that can't be opened also reads as empty, so this stops with a clear cause before the
    // comparisons.
    ASSERT_FALSE(script.empty());
    for (const unsigned command : {bake_command, batch_command, about_command}) {
        SCOPED_TRACE(command_name(command));
        // Only long names are expected among the offers, but a value may follow either spelling,
        // so the second set takes the short names as well.
        std::set<std::string> long_names, value_names;
        for (const OptionEntry &entry : option_table()) {
            if (!(entry.commands & command))
                continue;
            long_names.insert(entry.name);
            if (entry.kind != ValueKind::none) {
                value_names.insert(entry.name);
                if (entry.short_name)
                    value_names.insert(entry.short_name);
            }
        }
        const Completion completion = completion_of(script, command_name(command));
        EXPECT_EQ(completion.offered, long_names);
        EXPECT_EQ(completion.completes_value, value_names);
    }
}

// Whole numbers are digits only; reals are read in full and finite; sizes
// and colours are whole numbers with their separators; whatever the option.
TEST(OptionTable, NumbersAreReadAlikeInEveryOption) {
    const auto padding = [](const BakeOptions &o) { return text_of(o.padding); };
    const auto distance = [](const BakeOptions &o) { return text_of(o.unmatched.max_distance); };
    const auto size = [](const BakeOptions &o) {
        return o.size ? std::to_string(o.size->width) + "x" + std::to_string(o.size->height) : "unset";
    };
    // The last of the three numbers is enough here, since it shows that the parse reached the end
    // of the colour.
    const auto colour = [](const BakeOptions &o) {
        return o.unmatched.miss_colour ? std::to_string((*o.unmatched.miss_colour)[2]) : "unset";
    };
    const auto scale = [](const BakeOptions &o) { return text_of(o.pose.scale); };
    // The oversized numbers are chosen so that wrapping round would give an acceptable value:
    // 18446744073709551623 would become 7 in 64 bits, and 4294967297 would become 1 in 32. They
    // are refused only if overflow is noticed while reading. 1e999 does the same for reals, being
    // beyond what a double holds.
    const struct {
        const char *option, *value;
        std::function<std::string(const BakeOptions &)> field;
        const char *expected; // nullptr: refused
    } cases[] = {
        {"--padding", "0", padding, "0"},
        {"--padding", "65535", padding, "65535"},
        {"--padding", "007", padding, "7"},
        {"--padding", "+7", padding, nullptr},
        {"--padding", " 7", padding, nullptr},
        {"--padding", "7 ", padding, nullptr},
        {"--padding", "7.0", padding, nullptr},
        {"--padding", "1e3", padding, nullptr},
        {"--padding", "", padding, nullptr},
        {"--padding", "18446744073709551623", padding, nullptr}, // 7 past 2^64
        {"--max-distance", "1e3", distance, "1000"},
        {"--max-distance", "0", distance, "0"},
        {"--max-distance", "inf", distance, nullptr},
        {"--max-distance", "nan", distance, nullptr},
        {"--max-distance", "1e999", distance, nullptr},
        {"--max-distance", "1,5", distance, nullptr},
        {"--max-distance", " 1", distance, nullptr},
        {"--max-distance", "1 ", distance, nullptr},
        {"--max-distance", "", distance, nullptr},
        {"--size", "65535X7", size, "65535x7"},
        {"--size", "10x10x10", size, nullptr},
        {"--size", "x10", size, nullptr},
        {"--size", "4294967297x1", size, nullptr}, // 2^32 + 1
        {"--miss-color", "0,0,0", colour, "0"},
        {"--miss-color", "1,2", colour, nullptr},
        {"--miss-color", "1,2,3,4", colour, nullptr},
        {"--miss-color", "1,,3", colour, nullptr},
        {"--miss-color", "1,2,-3", colour, nullptr},
        {"--pose", "x,y,z*1e-9", scale, "1e-09"},
        {"--pose", "x,y,z*1e9", scale, "1e+09"},
        {"--pose", "x,y,z*1e9x", scale, nullptr},
        {"--pose", "x,y,z* 2", scale, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.option) + " '" + c.value + "'");
        // The value is passed as a word of its own, so blanks around it and an empty text reach
        // the parser unchanged.
        const std::vector<std::string> arguments{"a.obj", "b.obj", "-o", "x.tga", c.option, c.value};
        if (c.expected) {
            EXPECT_EQ(c.field(parse_bake_arguments(arguments)), c.expected);
        } else {
            const std::string message = refusal(bake_command, arguments);
            // Only the start of the message is compared, --padding '+7' for example, since the
            // full wording is checked by the table of cases. A value wrongly accepted gives
            // "accepted" and fails here too.
            EXPECT_EQ(message.rfind(std::string(c.option) + " '" + c.value + "'", 0), 0u) << message;
        }
    }
}

// What batch and about make of the arguments that are no option.
TEST(OptionTable, OperandsOfBatchAndAbout) {
    // A lone --help is accepted although batch otherwise insists on a list, and about accepts
    // having no arguments. The --plugins row shows that a longer name isn't taken for --plugin.
    const struct {
        unsigned command;
        std::vector<std::string> arguments;
        const char *message;
    } cases[] = {
        {batch_command, {"a.txt", "b.txt"}, "batch takes one list, not also b.txt"},
        {batch_command, {"-q"}, "batch needs a LIST file"},
        {batch_command, {"--size", "8x8", "a.txt"}, "unknown option --size"},
        {batch_command, {"--help"}, "accepted"},
        {about_command, {"x"}, "about: unexpected argument x"},
        {about_command, {"-h"}, "about: unexpected argument -h"},
        {about_command, {"--plugin=a.p", "--quiet"}, "about: unexpected argument --quiet"},
        {about_command, {"--plugins=a.p"}, "about: unexpected argument --plugins=a.p"},
        {about_command, {}, "accepted"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(refusal(c.command, c.arguments), c.message);
    }
    // A single dash counts as the list's name and not as an option, and after "--" even -q does.
    EXPECT_EQ(parse_batch_arguments({"-"}).list, "-");
    EXPECT_EQ(parse_batch_arguments({"--", "-q"}).list, "-q");
    // No option leaves the field unset, while "--plugin=" sets it to an empty text; an unset
    // optional would not equal "".
    EXPECT_FALSE(parse_about_arguments({}).plugin);
    EXPECT_EQ(parse_about_arguments({"--plugin="}).plugin, "");
}

} // namespace
} // namespace cli
