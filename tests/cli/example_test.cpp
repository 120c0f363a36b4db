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

TEST_F(ExampleTest, BakeMatchesTheExpectedTargaFile) {
    const std::string expected = read_text(examples / "cube_layout_b_baked.tga");
    ASSERT_EQ(expected.size(), 18u + 512u * 512u * 3u);
    for (const char *extension : {".obj", ".ac"}) {
        SCOPED_TRACE(extension);
        const std::string source = (examples / "cube_layout_a").string() + extension;
        const std::string destination = (examples / "cube_layout_b").string() + extension;
        const CommandResult result = ovelline({"bake", source, destination, "-o", "baked.tga"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
        EXPECT_TRUE(read_text(path("baked.tga")) == expected);
    }
}

} // namespace
} // namespace cli_test
