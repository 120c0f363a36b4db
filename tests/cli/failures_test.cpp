// How `ovelline` ends when a bake cannot be done: exit status, message, and
// nothing written that should not be.
#include "cli/output_memory.h"
#include "tests/cli/strip_scene.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace cli_test {
namespace {

class FailureTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        write_png(path("source.png"), source_texture());
        write_obj(path("source.obj"), source_strip(), "source.png");
        write_obj(path("destination.obj"), destination_strip());
    }
};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST_F(FailureTest, EachFailureEndsWithItsStatusAndMessage) {
    // A grey-and-alpha destination texture, a source without texture, a
    // malformed model and an unreadable image.
    host::Image grey_alpha{4, 4, 2, std::vector<unsigned char>(32, 200)};
    write_png(path("grey_alpha.png"), grey_alpha);
    write_obj(path("grey_destination.obj"), destination_strip(), "grey_alpha.png");
    write_obj(path("untextured.obj"), source_strip());
    std::string lost_library = read_text(path("untextured.obj"));
    lost_library.replace(lost_library.find("untextured.mtl"), 14, "lost.mtl");
    write_text(path("lost_library.obj"), lost_library);
    write_text(path("broken.ac"), "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\nname \"x\"\nnumvert 2\n0 0 zero\n1 1 1\n");
    write_text(path("not_an_image.png"), "this is no image");

    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"missing model", {"bake", "nowhere.obj", "destination.obj", "-o", "out.tga"}, 2, "nowhere.obj"},
        {"malformed model names its line", {"bake", "broken.ac", "destination.obj", "-o", "out.tga"}, 2, "broken.ac:7:"},
        {"unreadable texture", {"bake", "source.obj", "--texture", "not_an_image.png", "destination.obj", "-o", "out.tga"},
         2, "not_an_image.png"},
        {"missing texture", {"bake", "source.obj", "--texture", "absent.png", "destination.obj", "-o", "out.tga"}, 2,
         "absent.png"},
        {"destination of 2 bytes per pixel", {"bake", "source.obj", "grey_destination.obj", "-o", "out.tga"}, 1,
         "Color mode not supported.\n"},
        {"source without texture", {"bake", "untextured.obj", "destination.obj", "-o", "out.tga"}, 1,
         "Examining geometry...\nThe object specified does not have a texture applied.\n"},
        {"source without texture names the file and the way out",
         {"bake", "untextured.obj", "destination.obj", "-o", "out.tga"}, 1,
         "ovelline: untextured.obj: the object 'untextured' has no texture: its material 'surface' names no map_Kd "
         "image; give it one with --texture IMAGE after untextured.obj\n"},
        {"source whose material library is missing", {"bake", "lost_library.obj#lost_library", "destination.obj", "-o", "out.tga"}, 1,
         "ovelline: lost_library.obj: the object 'lost_library' has no texture: its material library cannot be read "
         "(lost.mtl: cannot open: No such file or directory); give it one with --texture IMAGE after "
         "lost_library.obj#lost_library\n"},
        {"output folder does not exist", {"bake", "source.obj", "destination.obj", "-o", "no/such/out.tga"}, 1,
         "Could not write to file no/such/out.tga.\n"},
        {"quiet still shows why", {"bake", "-q", "untextured.obj", "destination.obj", "-o", "out.tga"}, 1,
         "The object specified does not have a texture applied.\n"},
        {"one object", {"bake", "source.obj", "-o", "out.tga"}, 2, "at least one source and one destination"},
        {"no output", {"bake", "source.obj", "destination.obj"}, 2, "the output file is missing"},
        {"unknown option", {"bake", "--colour", "source.obj", "destination.obj", "-o", "out.tga"}, 2,
         "unknown option --colour"},
        {"bad size", {"bake", "--size", "12by4", "source.obj", "destination.obj", "-o", "out.tga"}, 2, "--size '12by4'"},
        {"output is the source texture", {"bake", "source.obj", "destination.obj", "-o", "./source.png"}, 2,
         "the output file ./source.png is an input file"},
        {"output is the replaced texture of the destination",
         {"bake", "source.obj", "grey_destination.obj", "--size", "8x8", "-o", "grey_alpha.png"}, 2,
         "the output file grey_alpha.png is an input file"},
        {"output is a model", {"bake", "source.obj", "destination.obj", "-o", "destination.obj"}, 2,
         "the output file destination.obj is an input file"},
        {"saved model is an input", {"bake", "source.obj", "destination.obj", "-o", "out.tga", "--save", "source.obj"},
         2, "the saved model source.obj is an input file"},
        {"saved model of an unknown type", {"bake", "source.obj", "destination.obj", "-o", "out.tga", "--save", "x.fbx"},
         2, "must be an .ac or .obj file"},
        {"unknown command", {"render"}, 2, "unknown command 'render'"},
    };
    const std::string source_before = read_text(path("source.png"));
    const std::string destination_before = read_text(path("destination.obj"));
    const std::string grey_before = read_text(path("grey_alpha.png"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = ovelline(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_FALSE(fs::exists(path("out.tga")));
        fs::remove(path("out.tga"));
    }
    EXPECT_EQ(read_text(path("source.png")), source_before);
    EXPECT_EQ(read_text(path("destination.obj")), destination_before);
    EXPECT_EQ(read_text(path("grey_alpha.png")), grey_before);
}

// Sizes beyond the memory the machine has (or the limit the environment
// sets) end before anything of that size is allocated, naming the size and
// the memory.
TEST_F(FailureTest, OutputSizesBeyondMemoryAreRefusedBeforeAllocating) {
    write_png(path("large.png"), host::Image{512, 512, 3, std::vector<unsigned char>(512 * 512 * 3, 90)});
    write_obj(path("large_destination.obj"), destination_strip(), "large.png");
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        const char *limit; // OVELLINE_MEMORY_LIMIT, or null
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"largest size on this machine", {"--size", "65535x65535"}, nullptr, 1,
         "ovelline: --size of 65535 x 65535 needs about 60.0 GiB of memory to bake, more than the "},
        {"size beyond the limit", {"--size", "2048x2048"}, "50000000", 1,
         "ovelline: --size of 2048 x 2048 needs about 60 MiB of memory to bake, more than the 48 MiB this machine "
         "has\n"},
        {"padding needs more", {"--size", "1024x1024", "--padding", "4"}, "20000000", 1,
         "ovelline: --size of 1024 x 1024 needs about 23 MiB of memory to bake"},
        {"destination's texture beyond the limit", {}, "2000000", 1,
         "ovelline: the destination's texture of 512 x 512 needs about 3 MiB of memory to bake, more than the 2 MiB"},
        {"size within the limit", {"--size", "16x16"}, "50000000", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.limit && cli::memory_available() >= (std::uint64_t(64) << 30)) {
            std::cout << "skipped '" << c.name << "': this machine has 64 GiB or more\n";
            continue;
        }
        if (c.limit)
            setenv("OVELLINE_MEMORY_LIMIT", c.limit, 1);
        std::vector<std::string> arguments = {"bake", "-q"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"source.obj", "large_destination.obj", "-o", "out.tga"});
        const CommandResult result = ovelline(arguments);
        unsetenv("OVELLINE_MEMORY_LIMIT");
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_EQ(fs::exists(path("out.tga")), c.status == 0);
        fs::remove(path("out.tga"));
    }
}

TEST_F(FailureTest, TheModuleFileIsThePlugInThatRuns) {
    const CommandResult missing =
        ovelline({"bake", "--plugin", "gone/Ovelline.p", "source.obj", "destination.obj", "-o", "out.tga"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.err, "gone/Ovelline.p")) << missing.err;

    fs::copy_file(OVELLINE_MODULE_PATH, path("Copy.p"));
    const CommandResult copy = ovelline({"bake", "--plugin", "Copy.p", "source.obj", "destination.obj", "-o", "out.tga"});
    EXPECT_EQ(copy.status, 0) << copy.err;
    expect_quarters(load_image(path("out.tga")), strip_expected);

    // A different module runs its own command: nothing of the real plug-in
    // answers in its place.
    const CommandResult stand_in = ovelline(
        {"bake", "--plugin", OVELLINE_TEST_PLUGIN_PATH, "source.obj", "destination.obj", "-o", "stand_in.tga"});
    EXPECT_EQ(stand_in.status, 1);
    EXPECT_EQ(stand_in.err, "stand-in plug-in ran\novelline: no texture was baked\n");
    const CommandResult about = ovelline({"about", "--plugin", OVELLINE_TEST_PLUGIN_PATH});
    EXPECT_EQ(about.status, 0);
    EXPECT_EQ(about.out, "stand-in plug-in\n");

    // Nor does the executable carry the entry points itself.
    auto defines_entry_point = [](const std::string &file) {
        std::string listing;
        FILE *pipe = popen(("nm --defined-only " + file + " 2>/dev/null; nm -D --defined-only " + file +
                            " 2>/dev/null").c_str(), "r");
        char buffer[4096];
        for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            listing.append(buffer, n);
        if (pipe)
            pclose(pipe);
        return contains(listing, " AC3DPluginInit\n");
    };
    EXPECT_TRUE(defines_entry_point(OVELLINE_MODULE_PATH));
    EXPECT_FALSE(defines_entry_point(OVELLINE_EXECUTABLE));
}

TEST_F(FailureTest, HelpVersionAndAbout) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out_start;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: ovelline bake [options] SOURCE... DESTINATION\n"},
        {{"bake", "--help"}, "Usage: ovelline bake [options] SOURCE... DESTINATION\n\nEach object is MODEL"},
        {{"--version"}, "ovelline 0."},
        {{"about"}, "Ovelline Layout bakes the texture"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const CommandResult result = ovelline(c.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.substr(0, c.out_start.size()), c.out_start);
    }
    EXPECT_EQ(ovelline({}).status, 2);
}

} // namespace
} // namespace cli_test
