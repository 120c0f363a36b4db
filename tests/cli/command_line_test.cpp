// The arguments of `ovelline bake`.
#include "cli/batch_command.h"
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

// Passes argument lists to parse_bake_arguments and parse_batch_arguments, and single values to
// parse_texture_size and parse_pose, then checks the fields that come back or the text of the
// UsageError thrown. Refusals are kept in tables: each row is parsed inside a try block, where a
// normal return is recorded as a failure and a UsageError has its message compared with the row.
// Accepted lists are checked field by field, including what stays unset when an option is left
// out. The tests share no state, so they can run in any order.
TEST(BakeArguments, ObjectsKeepTheirOrderNamesAndTextures) {
    // Options stand before, between and after the objects, in both the "--size 256x128" and the
    // "--save=saved.ac" form, so the object order has to survive everything mixed in with it.
    const BakeOptions options =
        parse_bake_arguments({"-q", "a.obj", "--texture", "a.png", "scene.ac#Wing", "--output", "out.tga", "b.gltf",
                              "--size", "256x128", "--save=saved.ac", "--plugin", "lib/Ovelline.p"});
    // An ASSERT, because the lines below index up to objects[2] and would read past the end of a
    // shorter list.
    ASSERT_EQ(options.objects.size(), 3u);
    EXPECT_EQ(options.objects[0].model, "a.obj");
    // Without a '#' the name is unset, which differs from an empty name: "a.ac#" is refused as a
    // usage error.
    EXPECT_FALSE(options.objects[0].name);
    EXPECT_EQ(options.objects[0].texture, "a.png");
    // The argument is kept whole in text and also split at the '#': "scene.ac#Wing" gives model
    // "scene.ac" and name "Wing".
    EXPECT_EQ(options.objects[1].text, "scene.ac#Wing");
    EXPECT_EQ(options.objects[1].model, "scene.ac");
    EXPECT_EQ(options.objects[1].name, "Wing");
    // --texture belongs to the object before it, so a.png went to a.obj and nothing carries over
    // to the next object.
    EXPECT_FALSE(options.objects[1].texture);
    EXPECT_EQ(options.objects[2].model, "b.gltf");
    EXPECT_EQ(options.output, "out.tga");
    // The size is optional and is dereferenced below, so the test must stop here if it is unset.
    ASSERT_TRUE(options.size);
    EXPECT_EQ(options.size->width, 256);
    EXPECT_EQ(options.size->height, 128);
    EXPECT_EQ(options.save, "saved.ac");
    EXPECT_EQ(options.plugin, "lib/Ovelline.p");
    EXPECT_TRUE(options.quiet);
}

TEST(BakeArguments, OutputIsKeptExactlyAsWritten) {
    // The word after -o is taken as the value whatever it looks like: "-dash.tga" is not read as
    // an option, "../x/../out.TGA" is not shortened, and its capitals stay.
    for (const char *output : {"./out.tga", "../x/../out.TGA", "with space.tga", "-dash.tga"}) {
        const BakeOptions options = parse_bake_arguments({"a.obj", "b.obj", "-o", output});
        EXPECT_EQ(options.output, output);
    }
    // The joined form works too, and an output option between two objects does not break up the
    // object list.
    EXPECT_EQ(parse_bake_arguments({"a.obj", "--output=o.tga", "b.obj"}).output, "o.tga");
}

TEST(BakeArguments, DoubleDashEndsOptions) {
    // The names after "--" begin with dashes on purpose: from there on each argument is an object,
    // even one that looks like an option.
    const BakeOptions options = parse_bake_arguments({"-o", "out.tga", "--", "-a.obj", "--b.obj"});
    ASSERT_EQ(options.objects.size(), 2u);
    EXPECT_EQ(options.objects[0].model, "-a.obj");
    EXPECT_EQ(options.objects[1].model, "--b.obj");
}

TEST(BakeArguments, HelpNeedsNothingElse) {
    // Help lifts the demands for two objects and an output file; without it, both of these lists
    // would be too short to accept.
    EXPECT_TRUE(parse_bake_arguments({"--help"}).help);
    EXPECT_TRUE(parse_bake_arguments({"a.obj", "-h"}).help);
}

TEST(BakeArguments, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        // Only a part of the expected text, looked for inside the full message, so rows that share
        // a wording can shorten it to the piece that differs.
        const char *message;
    };
    // Several rows sit on a boundary. "0x10" is width 0 by height 10, not a hexadecimal number,
    // and 65536 is one past the largest side. A second --texture directly after the first is a
    // repeat for a.obj, but with -q in between it is reported as out of place, since any option
    // after the object ends its claim to a texture.
    const Case cases[] = {
        {{"a.obj", "-o", "out.tga"}, "bake needs at least one source and one destination object"},
        {{"a.obj", "b.obj"}, "the output file is missing: give it with -o FILE"},
        {{"a.obj", "b.obj", "-o"}, "option -o needs a value"},
        {{"a.obj", "b.obj", "-o", "x.tga", "-o", "y.tga"}, "the output file is given twice"},
        {{"a.obj", "b.obj", "-o", ""}, "the output file name is empty"},
        {{"--texture", "t.png", "a.obj", "b.obj", "-o", "x.tga"},
         "--texture t.png must come right after the object it is for"},
        {{"a.obj", "-q", "--texture", "t.png", "b.obj", "-o", "x.tga"}, "--texture t.png must come right after"},
        {{"a.obj", "--texture", "t.png", "--texture", "u.png", "b.obj", "-o", "x.tga"},
         "--texture is given twice for a.obj"},
        {{"a.obj", "--texture", "t.png", "-q", "--texture", "u.png", "b.obj", "-o", "x.tga"},
         "--texture u.png must come right after"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--size", "0x10"}, "--size '0x10' must be WIDTHxHEIGHT"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--size", "65536x10"}, "--size '65536x10'"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--size", "10x"}, "--size '10x'"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--size", "-5x10"}, "--size '-5x10'"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--size", "10"}, "--size '10'"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--frobnicate"}, "unknown option --frobnicate"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--quiet=yes"}, "option --quiet takes no value"},
        {{"#Wing", "b.obj", "-o", "x.tga"}, "object argument '#Wing' names no model file"},
        {{"a.ac#", "b.obj", "-o", "x.tga"}, "object argument 'a.ac#' has an empty object name"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--gutter", "clear"}, "--gutter 'clear' must be transparent or white"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--all-textures=yes"}, "option --all-textures takes no value"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--normal-map"}, "option --normal-map needs a value"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--threads", "0"}, "--threads '0' must be a number of threads from 1 to 64"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--threads", "65"}, "--threads '65'"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--threads", "all"}, "--threads 'all'"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--threads", "2", "--whole-buffer"},
         "--threads and --whole-buffer exclude each other"},
        {{"a.obj", "b.obj", "-o", "x.tga", "--whole-buffer=1"}, "option --whole-buffer takes no value"},
    };
    for (const Case &c : cases) {
        try {
            parse_bake_arguments(c.arguments);
            // Reached only if the parser returned normally. ADD_FAILURE does not end the test, so
            // the remaining rows still run; the message is printed because no trace names the row
            // here.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const UsageError &error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// Each option given twice is refused, whether the two values agree or not
// (--gutter and --pairing once took the last): only --texture, once per
// object, and --normal-map, once per channel, come more than once.
TEST(BakeArguments, EveryOptionGivenTwiceIsRefused) {
    struct Case {
        // Both parts are appended in turn to a command line that is already complete. An empty
        // second part means that first alone repeats something in that line, as --output=y.tga
        // does with its -o x.tga.
        std::vector<std::string> first, second;
        const char *message;
    };
    // The message names the option as spelled the second time: "-q" then "--quiet" reports
    // --quiet, and the reverse reports -q. Both spellings therefore count as one option. For
    // --normal-map the repeat is counted by channel, so the message includes "bump".
    const Case cases[] = {
        {{"--gutter", "white"}, {"--gutter", "transparent"}, "--gutter is given twice"},
        {{"--gutter=transparent"}, {"--gutter", "transparent"}, "--gutter is given twice"},
        {{"--pairing", "sorted"}, {"--pairing", "matched"}, "--pairing is given twice"},
        {{"--padding-mode", "fill"}, {"--padding-mode", "adjacent"}, "--padding-mode is given twice"},
        {{"--size", "8x8"}, {"--size=16x16"}, "--size is given twice"},
        {{"--save", "a.ac"}, {"--save", "b.ac"}, "--save is given twice"},
        {{"--padding", "2"}, {"--padding", "2"}, "--padding is given twice"},
        {{"--filter", "nearest"}, {"--filter", "bilinear"}, "--filter is given twice"},
        {{"--threads", "2"}, {"--threads", "3"}, "--threads is given twice"},
        {{"--json", "a.json"}, {"--json", "b.json"}, "--json is given twice"},
        {{"--report", "a.png"}, {"--report", "b.png"}, "--report is given twice"},
        {{"--plugin", "a.p"}, {"--plugin", "b.p"}, "--plugin is given twice"},
        {{"--unmatched", "leave"}, {"--unmatched", "nearest"}, "--unmatched is given twice"},
        {{"--unmatched-samples", "2"}, {"--unmatched-samples", "3"}, "--unmatched-samples is given twice"},
        {{"--max-distance", "1"}, {"--max-distance", "2"}, "--max-distance is given twice"},
        {{"--miss-color", "1,2,3"}, {"--miss-color", "1,2,3"}, "--miss-color is given twice"},
        {{"--normal-map", "bump"}, {"--normal-map", "bump"}, "--normal-map bump is given twice"},
        {{"-q"}, {"--quiet"}, "--quiet is given twice"},
        {{"--quiet"}, {"-q"}, "-q is given twice"},
        {{"--texel-centers"}, {"--texel-centers"}, "--texel-centers is given twice"},
        {{"--best"}, {"--best"}, "--best is given twice"},
        {{"--all-textures"}, {"--all-textures"}, "--all-textures is given twice"},
        {{"--all-objects"}, {"--all-objects"}, "--all-objects is given twice"},
        {{"--udim"}, {"--udim"}, "--udim is given twice"},
        {{"--whole-buffer"}, {"--whole-buffer"}, "--whole-buffer is given twice"},
        {{"--output=y.tga"}, {}, "the output file is given twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = {"a.obj", "b.obj", "-o", "x.tga"};
        arguments.insert(arguments.end(), c.first.begin(), c.first.end());
        arguments.insert(arguments.end(), c.second.begin(), c.second.end());
        try {
            parse_bake_arguments(arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError &error) {
            // Whole messages are compared here, so added or missing words fail the row.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // Once each, they are taken.
        std::vector<std::string> once = {"a.obj", "b.obj", "-o", "x.tga"};
        // Accepting the second part alone shows that the refusal came from the repetition and not
        // from a bad value. With an empty second part there would be nothing to try beyond the
        // base line.
        if (!c.second.empty()) {
            once.insert(once.end(), c.second.begin(), c.second.end());
            EXPECT_NO_THROW(parse_bake_arguments(once));
        }
    }
    // Different channels, and a texture for each object, are no repeats.
    const BakeOptions options = parse_bake_arguments({"a.obj", "--texture", "a.png", "b.obj", "--texture", "b.png",
                                                      "-o", "x.tga", "--normal-map", "bump", "--normal-map", "normal"});
    // Each texture went to its own object, so the second --texture neither replaced the first nor
    // counted as a repeat.
    EXPECT_EQ(options.objects[1].texture, "b.png");
    EXPECT_EQ(options.normal_maps.size(), 2u);
}

TEST(BatchArguments, EveryOptionGivenTwiceIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        const char *message;
    };
    // As in bake, short and long spellings are one option and the later spelling is named: "--jobs
    // 2 -j 3" reports -j. The list file may stand before, between or after the options.
    const Case cases[] = {
        {{"--jobs", "2", "-j", "3", "list.txt"}, "-j is given twice"},
        {{"-j", "2", "list.txt", "--jobs=2"}, "--jobs is given twice"},
        {{"--plugin", "a.p", "--plugin", "b.p", "list.txt"}, "--plugin is given twice"},
        {{"-q", "list.txt", "--quiet"}, "--quiet is given twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parse_batch_arguments(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError &error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // Each option once is accepted, so the refusals above are due to the repeats.
    const BatchOptions options = parse_batch_arguments({"-q", "-j", "2", "--plugin", "a.p", "list.txt"});
    EXPECT_EQ(options.jobs, 2);
    EXPECT_EQ(options.plugin, "a.p");
}

TEST(BakeArguments, MaterialAndModelOptions) {
    const BakeOptions plain = parse_bake_arguments({"a.obj", "b.obj", "-o", "x.png"});
    EXPECT_FALSE(plain.all_textures || plain.all_objects || plain.udim || plain.transparent_gutter);
    EXPECT_TRUE(plain.normal_maps.empty());
    // Unset is not the same as 0: a transparent gutter or "--padding=0" gives a padding that is
    // present and 0.
    EXPECT_FALSE(plain.padding.has_value());

    const BakeOptions all = parse_bake_arguments({"--all-textures", "--all-objects", "--udim", "a.obj", "b.obj", "-o",
                                                  "x.png", "--normal-map", "bump", "--normal-map=normal"});
    EXPECT_TRUE(all.all_textures && all.all_objects && all.udim);
    // Channels are kept in the order given, whether written as two words or joined with '='.
    EXPECT_EQ(all.normal_maps, (std::vector<std::string>{"bump", "normal"}));

    // A transparent gutter is measured by the coverage bake of --padding.
    EXPECT_EQ(parse_bake_arguments({"a.obj", "b.obj", "-o", "x.png", "--gutter", "transparent"}).padding, 0);
    // An explicit padding wins over the 0 that a transparent gutter brings when nothing else sets
    // one.
    EXPECT_EQ(parse_bake_arguments({"a.obj", "b.obj", "-o", "x.png", "--gutter=transparent", "--padding", "5"}).padding,
              5);
    // The 16 passes of --best also win over that 0, although --gutter comes first on the line.
    EXPECT_EQ(parse_bake_arguments({"a.obj", "b.obj", "-o", "x.png", "--gutter", "transparent", "--best"}).padding, 16);
    const BakeOptions white = parse_bake_arguments({"a.obj", "b.obj", "-o", "x.png", "--gutter", "white"});
    EXPECT_FALSE(white.transparent_gutter);
    // Naming white gives the same result as leaving --gutter out: no padding is switched on.
    EXPECT_FALSE(white.padding.has_value());
}

TEST(BakeArguments, ThreadsOrWholeBuffer) {
    const BakeOptions plain = parse_bake_arguments({"a.obj", "b.obj", "-o", "x.tga"});
    // Left out, the thread count is unset instead of holding a default number.
    EXPECT_FALSE(plain.threads);
    EXPECT_FALSE(plain.whole_buffer);
    // 64 and 1 are the two ends of the accepted range; 0 and 65 are refused in the usage error
    // table.
    EXPECT_EQ(parse_bake_arguments({"a.obj", "b.obj", "-o", "x.tga", "--threads=64"}).threads, 64);
    EXPECT_EQ(parse_bake_arguments({"a.obj", "b.obj", "-o", "x.tga", "--threads", "1"}).threads, 1);
    // The closest-surface queries run on as many.
    EXPECT_EQ(plain.unmatched.threads, 0u);
    // One --threads value fills two fields, so a change to how it is parsed must keep
    // unmatched.threads in step with threads.
    EXPECT_EQ(parse_bake_arguments({"a.obj", "b.obj", "-o", "x.tga", "--threads", "3"}).unmatched.threads, 3u);
    // Accepted on its own; together with --threads it is a usage error.
    EXPECT_TRUE(parse_bake_arguments({"a.obj", "b.obj", "-o", "x.tga", "--whole-buffer"}).whole_buffer);
}

TEST(TextureSize, AcceptsBothLetterCasesAndTheFullRange) {
    EXPECT_EQ(parse_texture_size("1x1").width, 1);
    // 65535 is the largest side accepted, and the unequal sides would show width and height being
    // swapped.
    EXPECT_EQ(parse_texture_size("65535X7").width, 65535);
    EXPECT_EQ(parse_texture_size("65535X7").height, 7);
}

// What each accepted --pose value asks the matcher for.
TEST(Pose, TurnsSignsAndScales) {
    using Mode = matching::PoseRequest::Mode;
    const struct {
        const char *text;
        // The first three rows have the same axes, signs and scale, so only the mode tells "auto",
        // "as-loaded" and a written out "x,y,z" apart.
        Mode mode;
        // Both arrays go by place in the text, with x, y, z as 0, 1, 2. For "-z,+x,-y" the axes
        // are {2, 0, 1} and the signs {-1, 1, -1}: the first -1 belongs to z because z is written
        // first.
        std::array<int, 3> axis, sign;
        double scale; // 0: none given
    } cases[] = {
        {"auto", Mode::automatic, {0, 1, 2}, {1, 1, 1}, 0},
        {"as-loaded", Mode::as_loaded, {0, 1, 2}, {1, 1, 1}, 0},
        {"x,y,z", Mode::given, {0, 1, 2}, {1, 1, 1}, 0},
        {"x,z,-y", Mode::given, {0, 2, 1}, {1, 1, -1}, 0},
        {"-z,+x,-y", Mode::given, {2, 0, 1}, {-1, 1, -1}, 0},
        {"-x, y, z*0.01", Mode::given, {0, 1, 2}, {-1, 1, 1}, 0.01},
        {"y,x,z*2.54", Mode::given, {1, 0, 2}, {1, 1, 1}, 2.54},
        {"z,y,x*1e9", Mode::given, {2, 1, 0}, {1, 1, 1}, 1e9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const matching::PoseRequest pose = parse_pose(c.text);
        EXPECT_EQ(pose.mode, c.mode);
        EXPECT_EQ(pose.axis, c.axis);
        EXPECT_EQ(pose.sign, c.sign);
        // An unset scale becomes 0 to match the table. The comparison is exact, so "0.01" must
        // parse to the very same double as the literal.
        EXPECT_EQ(pose.scale.value_or(0.0), c.scale);
    }
    EXPECT_EQ(parse_bake_arguments({"a.obj", "b.obj", "-o", "x.tga"}).pose_text, "auto");
    const BakeOptions given = parse_bake_arguments({"a.obj", "b.obj", "-o", "x.tga", "--pose=x,z,-y*0.01"});
    // The text is kept as written, scale included, next to the parsed pose.
    EXPECT_EQ(given.pose_text, "x,z,-y*0.01");
    EXPECT_EQ(given.pose.scale.value_or(0.0), 0.01);
}

} // namespace
} // namespace cli
