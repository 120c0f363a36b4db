/*
 * Turns the words after "bake" or "about" into plain option structs. Each parser fills an
 * ArgumentVisitor with handlers that write straight into its local options, then lets
 * walk_arguments drive them against the command's option table. The bake handlers share a few
 * flags that remember what the previous argument was, which is how a --texture finds its object.
 * Checks that need the whole line, such as option combinations, the number of objects and the
 * output file, run after the walk.
 */
#include "cli/command_line.h"

#include "cli/option_table.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace cli {
namespace {

// Splits at the last '#', so "a#b.obj#Body" gives the model "a#b.obj" and the name "Body". Without
// a '#', or when the whole text is an existing file, the name stays unset, which differs from an
// empty name: that one is refused.
ObjectArgument parse_object_argument(const std::string &text) {
    ObjectArgument object;
    object.text = text;
    object.model = text;
    const auto hash = text.rfind('#');
    // The error_code overload keeps a failed lookup from throwing; such a path counts as not
    // existing and is split.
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

} // namespace

// Reads the text through the table's own --size entry, so both ways of giving a size follow the
// same rules.
TextureSize parse_texture_size(const std::string &text) {
    return read_option_value(*find_option(bake_command, "--size"), text).size;
}

BakeOptions parse_bake_arguments(const std::vector<std::string> &arguments) {
    BakeOptions options;
    // The last_ flags describe the argument just handled, the follows_ flags what came before the
    // current option. before_option shifts one into the other, so it has to run ahead of the
    // option's handler.
    bool last_was_object = false, follows_object = false;
    bool last_was_texture = false, follows_texture = false; // --texture IMAGE right after an object
    // best and filter are kept apart until the whole line has been read, so settle_options sees
    // both whatever order they were given in.
    bool best = false;
    std::optional<bool> filter; // --filter as given: bilinear or not
    std::optional<std::string> output;
    // These helpers build handlers that hold a reference to the field itself, not to the helper's
    // parameter, so they stay valid after the helper returns. They must not outlive options.
    const auto set = [](bool &field) { return [&field](const OptionValue &, const std::string &) { field = true; }; };
    const auto text = [](std::optional<std::string> &field) {
        return [&field](const OptionValue &value, const std::string &) { field = value.text; };
    };
    // Unlike text, refuses an empty value, and names the option as the user wrote it.
    const auto file = [](std::optional<std::string> &field) {
        return [&field](const OptionValue &value, const std::string &written) {
            if (value.text.empty())
                throw UsageError(written + " needs a file name");
            field = value.text;
        };
    };
    const auto whole = [](std::optional<int> &field) {
        return [&field](const OptionValue &value, const std::string &) { field = static_cast<int>(value.number); };
    };
    using Value = const OptionValue &;
    using Written = const std::string &;

    ArgumentVisitor visitor;
    visitor.options = {
        {"--help", set(options.help)},
        {"--quiet", set(options.quiet)},
        {"--output",
         [&](Value value, Written) {
             if (value.text.empty())
                 throw UsageError("the output file name is empty");
             output = value.text;
         }},
        {"--size", [&](Value value, Written) { options.size = value.size; }},
        {"--texture",
         [&](Value value, Written) {
             // In "A --texture x --texture y" the second --texture sees follows_texture and is
             // refused. This test comes first because follows_object is already false there, and
             // the other message would mislead. Either flag being true means an object exists, so
             // back() is valid.
             if (follows_texture)
                 throw UsageError("--texture is given twice for " + options.objects.back().text);
             if (!follows_object)
                 throw UsageError("--texture " + value.text + " must come right after the object it is for");
             options.objects.back().texture = value.text;
             last_was_texture = true;
         }},
        {"--save", text(options.save)},
        {"--texel-centers", set(options.texel_centers)},
        {"--best", set(best)},
        {"--all-textures", set(options.all_textures)},
        {"--all-objects", set(options.all_objects)},
        {"--udim", set(options.udim)},
        {"--gutter", [&](Value value, Written) { options.transparent_gutter = value.text == "transparent"; }},
        {"--normal-map",
         [&](Value value, Written) {
             std::vector<std::string> &channels = options.normal_maps;
             // Different channels add up in the order given; only a repeat of the same one is an
             // error.
             if (std::find(channels.begin(), channels.end(), value.text) != channels.end())
                 throw UsageError("--normal-map " + value.text + " is given twice");
             channels.push_back(value.text);
         }},
        {"--padding", whole(options.padding)},
        {"--filter", [&](Value value, Written) { filter = value.text == "bilinear"; }},
        {"--padding-mode", [&](Value value, Written) { options.padding_adjacent = value.text == "adjacent"; }},
        {"--threads", whole(options.threads)},
        {"--whole-buffer", set(options.whole_buffer)},
        {"--pairing",
         [&](Value value, Written) {
             options.pairing = value.text == "sorted" ? PairingMode::sorted : PairingMode::matched;
         }},
        {"--pose",
         [&](Value value, Written) {
             options.pose_text = value.text;
             options.pose = value.pose;
         }},
        {"--json", file(options.json)},
        {"--report", file(options.report)},
        {"--plugin", text(options.plugin)},
        {"--unmatched",
         [&](Value value, Written) {
             options.unmatched.mode = value.text == "leave" ? UnmatchedMode::leave : UnmatchedMode::nearest;
         }},
        {"--unmatched-samples", whole(options.unmatched.samples)},
        {"--max-distance", [&](Value value, Written) { options.unmatched.max_distance = value.number; }},
        {"--miss-color", [&](Value value, Written) { options.unmatched.miss_colour = value.colour; }},
    };
    // Clearing both flags here means that any option between an object and its --texture breaks
    // the link: "A --quiet --texture x" is refused.
    visitor.before_option = [&] {
        follows_object = last_was_object;
        follows_texture = last_was_texture;
        last_was_object = last_was_texture = false;
    };
    visitor.operand = [&](const std::string &argument) {
        options.objects.push_back(parse_object_argument(argument));
        last_was_object = true;
        last_was_texture = false;
    };
    walk_arguments(bake_command, arguments, visitor);

    pipeline::settle_options(options, best, filter);
    // Help returns before the checks below, so "bake --help" works without objects or an output
    // file.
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

AboutOptions parse_about_arguments(const std::vector<std::string> &arguments) {
    AboutOptions options;
    ArgumentVisitor visitor;
    visitor.options["--plugin"] = [&](const OptionValue &value, const std::string &) { options.plugin = value.text; };
    visitor.operand = [](const std::string &argument) { throw UsageError("unexpected argument " + argument); };
    visitor.unknown_is_operand = true;
    // The walk's messages and the operand handler's both pass through here, which gives them the
    // same "about: " prefix.
    try {
        walk_arguments(about_command, arguments, visitor);
    } catch (const UsageError &error) {
        throw UsageError(std::string("about: ") + error.what());
    }
    return options;
}

} // namespace cli
