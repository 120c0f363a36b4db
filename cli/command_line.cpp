#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace cli {
namespace {

// The value of an option given as "--name=value", "--name value" or "-x value".
class ArgumentCursor {
public:
    explicit ArgumentCursor(const std::vector<std::string> &arguments) : arguments_(arguments) {}

    bool done() const { return index_ >= arguments_.size(); }
    const std::string &next() { return arguments_[index_++]; }

    std::string value_for(const std::string &option, const std::optional<std::string> &inline_value) {
        if (inline_value)
            return *inline_value;
        if (done())
            throw UsageError("option " + option + " needs a value");
        return next();
    }

private:
    const std::vector<std::string> &arguments_;
    std::size_t index_ = 0;
};

ObjectArgument parse_object_argument(const std::string &text) {
    ObjectArgument object;
    object.text = text;
    object.model = text;
    const auto hash = text.rfind('#');
    std::error_code ignored;
    if (hash != std::string::npos && !std::filesystem::exists(text, ignored)) {
        object.model = text.substr(0, hash);
        object.name = text.substr(hash + 1);
        if (object.model.empty())
            throw UsageError("object argument '" + text + "' names no model file");
        if (object.name->empty())
            throw UsageError("object argument '" + text + "' has an empty object name after '#'");
    }
    return object;
}

int parse_dimension(const std::string &digits, const std::string &whole) {
    const bool all_digits =
        !digits.empty() && digits.size() <= 5 &&
        std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    const int value = all_digits ? std::stoi(digits) : 0;
    if (value < 1 || value > 65535)
        throw UsageError("--size '" + whole + "' must be WIDTHxHEIGHT, each from 1 to 65535");
    return value;
}

} // namespace

int parse_padding(const std::string &text) {
    const bool all_digits = !text.empty() && text.size() <= 5 &&
                            std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    const int value = all_digits ? std::stoi(text) : -1;
    if (value < 0 || value > 65535)
        throw UsageError("--padding '" + text + "' must be a number of pixels from 0 to 65535");
    return value;
}

TextureSize parse_texture_size(const std::string &text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        throw UsageError("--size '" + text + "' must be WIDTHxHEIGHT, each from 1 to 65535");
    return {parse_dimension(text.substr(0, x), text), parse_dimension(text.substr(x + 1), text)};
}

int parse_thread_count(const std::string &text) {
    const bool digits = !text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
    const int count = digits ? std::stoi(text) : 0;
    if (count < 1 || count > 64)
        throw UsageError("--threads '" + text + "' must be a number of threads from 1 to 64");
    return count;
}

BakeOptions parse_bake_arguments(const std::vector<std::string> &arguments) {
    BakeOptions options;
    ArgumentCursor cursor(arguments);
    bool options_ended = false;
    bool last_was_object = false;
    bool last_was_texture = false; // --texture IMAGE right after an object
    bool best = false;
    bool pose_given = false;
    std::optional<bool> filter; // --filter as given: bilinear or not
    std::optional<std::string> output;
    std::set<std::string> given; // the options seen, by their long names

    while (!cursor.done()) {
        const std::string argument = cursor.next();
        const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!is_option) {
            options.objects.push_back(parse_object_argument(argument));
            last_was_object = true;
            last_was_texture = false;
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            last_was_object = last_was_texture = false;
            continue;
        }

        std::string option = argument;
        std::optional<std::string> inline_value;
        if (argument.rfind("--", 0) == 0) {
            const auto equals = argument.find('=');
            if (equals != std::string::npos) {
                option = argument.substr(0, equals);
                inline_value = argument.substr(equals + 1);
            }
        }
        const bool follows_object = last_was_object, follows_texture = last_was_texture;
        last_was_object = last_was_texture = false;
        // Every option but the per-object --texture and the list of
        // --normal-map once: a second value would silently win or lose.
        const std::string canonical = option == "-o" ? "--output" : option == "-q" ? "--quiet" : option;
        const bool repeatable = option == "--texture" || option == "--normal-map" || option == "-h" ||
                                option == "--help" || option == "--output" || option == "-o";
        if (!repeatable && !given.insert(canonical).second)
            throw UsageError(option + " is given twice");

        if (option == "-h" || option == "--help") {
            options.help = true;
        } else if (option == "-q" || option == "--quiet") {
            options.quiet = true;
        } else if (option == "-o" || option == "--output") {
            if (output)
                throw UsageError("the output file is given twice");
            output = cursor.value_for(option, inline_value);
            if (output->empty())
                throw UsageError("the output file name is empty");
        } else if (option == "--size") {
            options.size = parse_texture_size(cursor.value_for(option, inline_value));
        } else if (option == "--texture") {
            const std::string image = cursor.value_for(option, inline_value);
            if (follows_texture)
                throw UsageError("--texture is given twice for " + options.objects.back().text);
            if (!follows_object)
                throw UsageError("--texture " + image + " must come right after the object it is for");
            options.objects.back().texture = image;
            last_was_texture = true;
        } else if (option == "--save") {
            options.save = cursor.value_for(option, inline_value);
        } else if (option == "--texel-centers") {
            options.texel_centers = true;
        } else if (option == "--best") {
            best = true;
        } else if (option == "--all-textures") {
            options.all_textures = true;
        } else if (option == "--all-objects") {
            options.all_objects = true;
        } else if (option == "--udim") {
            options.udim = true;
        } else if (option == "--gutter") {
            const std::string gutter = cursor.value_for(option, inline_value);
            if (gutter != "transparent" && gutter != "white")
                throw UsageError("--gutter '" + gutter + "' must be transparent or white");
            options.transparent_gutter = gutter == "transparent";
        } else if (option == "--normal-map") {
            const std::string channel = cursor.value_for(option, inline_value);
            if (std::find(options.normal_maps.begin(), options.normal_maps.end(), channel) != options.normal_maps.end())
                throw UsageError("--normal-map " + channel + " is given twice");
            options.normal_maps.push_back(channel);
        } else if (option == "--padding") {
            options.padding = parse_padding(cursor.value_for(option, inline_value));
        } else if (option == "--filter") {
            const std::string filter_value = cursor.value_for(option, inline_value);
            if (filter_value != "nearest" && filter_value != "bilinear")
                throw UsageError("--filter '" + filter_value + "' must be nearest or bilinear");
            filter = filter_value == "bilinear";
        } else if (option == "--padding-mode") {
            const std::string mode = cursor.value_for(option, inline_value);
            if (mode != "fill" && mode != "adjacent")
                throw UsageError("--padding-mode '" + mode + "' must be fill or adjacent");
            options.padding_adjacent = mode == "adjacent";
        } else if (option == "--threads") {
            options.threads = parse_thread_count(cursor.value_for(option, inline_value));
        } else if (option == "--whole-buffer") {
            options.whole_buffer = true;
        } else if (option == "--pairing") {
            const std::string mode = cursor.value_for(option, inline_value);
            if (mode == "matched")
                options.pairing = PairingMode::matched;
            else if (mode == "sorted")
                options.pairing = PairingMode::sorted;
            else
                throw UsageError("--pairing '" + mode + "' must be matched or sorted");
        } else if (option == "--pose") {
            if (pose_given)
                throw UsageError("--pose is given twice");
            pose_given = true;
            options.pose_text = cursor.value_for(option, inline_value);
            options.pose = parse_pose(options.pose_text);
        } else if (option == "--json" || option == "--report") {
            std::optional<std::string> &target = option == "--json" ? options.json : options.report;
            target = cursor.value_for(option, inline_value);
            if (target->empty())
                throw UsageError(option + " needs a file name");
        } else if (option == "--plugin") {
            options.plugin = cursor.value_for(option, inline_value);
        } else if (parse_unmatched_option(
                       option, [&] { return cursor.value_for(option, inline_value); }, options.unmatched)) {
        } else {
            throw UsageError("unknown option " + option);
        }
        const bool is_flag = option == "-h" || option == "--help" || option == "-q" || option == "--quiet" ||
                             option == "--texel-centers" || option == "--best" || option == "--all-textures" ||
                             option == "--all-objects" || option == "--udim" || option == "--whole-buffer";
        if (inline_value && is_flag)
            throw UsageError("option " + option + " takes no value");
    }

    pipeline::settle_options(options, best, filter);
    if (options.help)
        return options;
    pipeline::check_option_combinations(options);
    if (options.objects.size() < 2)
        throw UsageError("bake needs at least one source and one destination object");
    if (!output)
        throw UsageError("the output file is missing: give it with -o FILE");
    options.output = *output;
    return options;
}

} // namespace cli
