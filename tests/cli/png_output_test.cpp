// `-o FILE.png`, end to end: the PNG holds the pixels of the plug-in's Targa
// file for the same bake, and a conversion that fails leaves no file behind.
#include "tests/cli/cli_test_support.h"

#include <algorithm>

namespace cli_test {
namespace {

// Inputs come from the source tree and are copied or rewritten into the temporary folder, so no
// bake here writes beside the examples.
const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

// Sorted because a directory_iterator gives entries in no set order, while the tests compare with
// a fixed list. Folders and hidden files are listed too, so a leftover of whatever name makes the
// comparison fail.
std::vector<std::string> folder_entries(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The example's painting, with an alpha channel that varies across it when asked.
void write_example_texture(const fs::path &path, bool with_alpha) {
    host::Image painting = load_image(examples / "cube_painted.png");
    if (with_alpha) {
        host::Image rgba{painting.width, painting.height, 4, {}};
        for (int i = 0; i < painting.width * painting.height; ++i) {
            // The index steps by the painting's own depth, so a picture with three or four
            // channels gives the right colours; a fourth one is dropped here.
            for (int c = 0; c < 3; ++c)
                rgba.pixels.push_back(painting.pixels[static_cast<std::size_t>(i) * painting.depth + c]);
            // Alpha runs from 40 to 255 and fits a byte: pixel 0 gives 40, pixel 30 gives 40 + 210
            // = 250, pixel 31 wraps to 40 + 217 % 216 = 41.
            rgba.pixels.push_back(static_cast<unsigned char>(40 + (i * 7) % 216));
        }
        painting = rgba;
    }
    write_png(path, painting);
}

class PngOutputTest : public TemporaryFolderTest {};

// The depth is the number of channels expected in both outputs, the Targa file and the PNG.
struct PngCase {
    const char *name;
    bool source_alpha;
    std::vector<std::string> options;
    int depth;
};

TEST_F(PngOutputTest, PngHoldsThePixelsOfTheTargaBake) {
    const std::vector<PngCase> cases{
        {"rgb", false, {}, 3},
        {"rgba source gives rgba output", true, {}, 4},
        {"padded", false, {"--padding", "4"}, 3},
        {"padded rgba", true, {"--best"}, 4},
    };
    fs::copy_file(examples / "cube_layout_a.obj", path("a.obj"));
    fs::copy_file(examples / "cube_layout_b.obj", path("b.obj"));
    for (const PngCase &c : cases) {
        SCOPED_TRACE(c.name);
        write_example_texture(path("painted.png"), c.source_alpha);
        // Width and height differ, so output with the two swapped would be noticed.
        std::vector<std::string> common{"bake", "-q", "a.obj", "--texture", "painted.png", "b.obj", "--size", "96x64"};
        common.insert(common.end(), c.options.begin(), c.options.end());
        // Both runs start from the same arguments and differ in the output name alone.
        std::vector<std::string> targa = common, png = common;
        targa.insert(targa.end(), {"-o", "out.tga"});
        // The upper-case ending also checks that the format is chosen whatever the case of the
        // extension.
        png.insert(png.end(), {"-o", "out.PNG"});
        const CommandResult targa_run = ovelline(targa);
        ASSERT_EQ(targa_run.status, 0) << targa_run.err;
        const CommandResult png_run = ovelline(png);
        ASSERT_EQ(png_run.status, 0) << png_run.err;

        // These are the eight signature bytes that begin a PNG, so Targa data under a PNG name
        // fails here.
        EXPECT_EQ(read_text(path("out.PNG")).substr(0, 8), "\x89PNG\r\n\x1a\n");
        const host::Image expected = load_image(path("out.tga"));
        const host::Image written = load_image(path("out.PNG"));
        EXPECT_EQ(written.width, 96);
        EXPECT_EQ(written.height, 64);
        // Checked apart from the pixels, as two files that had both lost their alpha would still
        // be equal.
        EXPECT_EQ(expected.depth, c.depth);
        EXPECT_EQ(written.depth, c.depth);
        EXPECT_TRUE(written.pixels == expected.pixels);
        // The inputs and the two outputs are all that may remain; an intermediate file would show
        // up here.
        EXPECT_EQ(folder_entries(folder),
                  (std::vector<std::string>{"a.obj", "b.obj", "out.PNG", "out.tga", "painted.png"}));
        // Both outputs go, so the next case cannot read this one's files.
        fs::remove(path("out.PNG"));
        fs::remove(path("out.tga"));
    }
}

TEST_F(PngOutputTest, PngReplacesAnOlderOutputKeepingItsPermissions) {
    fs::copy_file(examples / "cube_layout_a.obj", path("a.obj"));
    fs::copy_file(examples / "cube_layout_b.obj", path("b.obj"));
    write_example_texture(path("painted.png"), false);
    write_text(path("out.png"), "an older output");
    // Mode 0640 differs from the 0644 a new file gets under the common umask of 022, so a file
    // merely created afresh would be told apart there.
    fs::permissions(path("out.png"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const CommandResult result =
        ovelline({"bake", "-q", "a.obj", "--texture", "painted.png", "b.obj", "--size", "32x32", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(load_image(path("out.png")).width, 32);
    EXPECT_EQ(fs::status(path("out.png")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PngOutputTest, AFailedConversionLeavesNoFileBehind) {
    fs::copy_file(examples / "cube_layout_a.obj", path("a.obj"));
    fs::copy_file(examples / "cube_layout_b.obj", path("b.obj"));
    write_example_texture(path("painted.png"), false);
    // No file can be written in the place of a folder, so the conversion
    // fails after the plug-in has written its file.
    fs::create_directory(path("out.png"));
    const CommandResult result =
        ovelline({"bake", "-q", "a.obj", "--texture", "painted.png", "b.obj", "--size", "32x32", "-o", "out.png"});
    EXPECT_EQ(result.status, 1);
    // The last words are the system's own text for the error, as POSIX systems word it.
    EXPECT_NE(result.err.find("out.png: cannot write: Is a directory"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_directory(path("out.png")));
    // Nothing may have been moved into the folder instead of over it.
    EXPECT_TRUE(fs::is_empty(path("out.png")));
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"a.obj", "b.obj", "out.png", "painted.png"}));
}

} // namespace
} // namespace cli_test
