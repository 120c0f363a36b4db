// The bundled example: its files are what the generator makes, and baking it
// gives the checked-in Targa file byte for byte.
#include "tests/cli/cli_test_support.h"

namespace cli_test {
namespace {

const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

class ExampleTest : public TemporaryFolderTest {};

TEST_F(ExampleTest, GeneratorMakesTheCheckedInFiles) {
    const CommandResult result = run_program(OVELLINE_GENERATOR, {folder.string()}, folder);
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char *name : {"cube_layout_a.obj", "cube_layout_a.mtl", "cube_layout_a.ac", "cube_layout_b.obj",
                             "cube_layout_b.mtl", "cube_layout_b.ac", "cube_painted.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(path(name)));
        EXPECT_TRUE(read_text(path(name)) == read_text(examples / name));
    }
}

// The banded bake (the default, or on the threads asked for) and the
// single-buffer bake write the same file.
TEST_F(ExampleTest, BakeMatchesTheExpectedTargaFile) {
    const std::string expected = read_text(examples / "cube_layout_b_baked.tga");
    ASSERT_EQ(expected.size(), 18u + 512u * 512u * 3u);
    const std::vector<std::vector<std::string>> ways = {{}, {"--whole-buffer"}, {"--threads", "1"}, {"--threads", "3"}};
    for (const char *extension : {".obj", ".ac"})
        for (const std::vector<std::string> &way : ways) {
            SCOPED_TRACE(extension + (way.empty() ? std::string(" default") : " " + way[0]));
            const std::string source = (examples / "cube_layout_a").string() + extension;
            const std::string destination = (examples / "cube_layout_b").string() + extension;
            std::vector<std::string> arguments = {"bake", source, destination, "-o", "baked.tga"};
            arguments.insert(arguments.end(), way.begin(), way.end());
            const CommandResult result = ovelline(arguments);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
            EXPECT_TRUE(read_text(path("baked.tga")) == expected);
        }
}

// Larger outputs of the example through both bakes: the bands cut the
// render buffer many times over, and the files stay the same. With
// --padding, the banded bake draws the coverage in its own run and the
// single buffer bakes again in black: the same padded file.
TEST_F(ExampleTest, BandedAndWholeBufferBakesAgreeAtLargerSizes) {
    const std::string source = (examples / "cube_layout_a.obj").string();
    const std::string destination = (examples / "cube_layout_b.obj").string();
    const std::string again = "baking again in black for --padding";
    const std::vector<std::vector<std::string>> extras = {{}, {"--padding", "4"}, {"--best"}};
    for (const char *size : {"1500x700", "2048x333"})
        for (const std::vector<std::string> &extra : extras) {
            SCOPED_TRACE(size + (extra.empty() ? std::string() : " " + extra[0]));
            std::vector<std::string> arguments = {"bake", source, destination, "--size", size};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            std::vector<std::string> whole_arguments = arguments;
            whole_arguments.insert(whole_arguments.end(), {"-o", "whole.tga", "--whole-buffer"});
            const CommandResult whole = ovelline(whole_arguments);
            ASSERT_EQ(whole.status, 0) << whole.err;
            arguments.insert(arguments.end(), {"-o", "banded.tga"});
            const CommandResult banded = ovelline(arguments);
            ASSERT_EQ(banded.status, 0) << banded.err;
            EXPECT_TRUE(read_text(path("whole.tga")) == read_text(path("banded.tga")));
            EXPECT_EQ(whole.err.find(again) != std::string::npos, !extra.empty()) << whole.err;
            EXPECT_EQ(banded.err.find(again), std::string::npos) << banded.err;
        }
}

} // namespace
} // namespace cli_test
