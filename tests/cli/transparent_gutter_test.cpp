// --gutter transparent, end to end: the colours are those of the padded
// bake, and exactly the pixels that neither the islands nor the padding's
// passes reached have alpha 0.
#include "tests/cli/cli_test_support.h"

namespace cli_test {
namespace {

// OVELLINE_SOURCE_DIR comes from the build, so the examples are found whatever folder the test
// runs in.
const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

// The 8-neighbour dilation of mask by rings.
std::vector<bool> grown(std::vector<bool> mask, int width, int height, int rings) {
    // Each ring reads mask and writes next, so a pixel set in this ring cannot spread further in
    // the same ring. Zero rings give the mask back unchanged.
    for (int r = 0; r < rings; ++r) {
        std::vector<bool> next = mask;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Neighbours outside the image are skipped, so growth stops at the border
                        // and does not wrap to the opposite side.
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < width && ny < height && mask[ny * width + nx])
                            next[y * width + x] = true;
                    }
        mask = next;
    }
    return mask;
}

// Expects four bytes per pixel: it reads bytes 3, 7, 11 and so on, and gives one entry per pixel
// in the image's own order. An alpha other than 0 counts as opaque.
std::vector<bool> opaque_pixels(const host::Image &image) {
    std::vector<bool> mask;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        mask.push_back(image.pixels[i] != 0);
    return mask;
}

class TransparentGutterTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        fs::copy_file(examples / "cube_layout_a.obj", path("a.obj"));
        fs::copy_file(examples / "cube_layout_b.obj", path("b.obj"));
        host::Image painting = load_image(examples / "cube_painted.png");
        write_png(path("rgb.png"), painting);
        host::Image rgba{painting.width, painting.height, 4, {}};
        // Alpha runs from 100 to 249, never 0 or 255. A 0 in the output can then be told from the
        // source's alpha, and so can a 255 filled in for a lost one.
        for (int i = 0; i < painting.width * painting.height; ++i) {
            for (int c = 0; c < 3; ++c)
                rgba.pixels.push_back(painting.pixels[static_cast<std::size_t>(i) * painting.depth + c]);
            rgba.pixels.push_back(static_cast<unsigned char>(100 + i % 150));
        }
        write_png(path("rgba.png"), rgba);
    }
    // Checks the status with EXPECT, since ASSERT cannot be used in a function that returns a
    // value. The output's extension picks the format.
    host::Image bake(const std::string &texture, const std::vector<std::string> &options, const std::string &output) {
        std::vector<std::string> arguments{"bake",  "-q",     "a.obj", "--texture", texture,
                                           "b.obj", "--size", "64x64", "-o",        output};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const CommandResult result = ovelline(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        return load_image(path(output));
    }
};

TEST_F(TransparentGutterTest, OnlyPixelsBeyondIslandsAndPaddingTurnTransparent) {
    struct Case {
        const char *name;
        const char *texture;
        std::vector<std::string> padding;
        const char *output;
    };
    const std::vector<Case> cases{{"no padding (0 passes), PNG", "rgb.png", {}, "out.png"},
                                  {"3 passes, Targa from an RGB bake", "rgb.png", {"--padding", "3"}, "out.tga"},
                                  {"3 passes, RGBA source keeps its alpha", "rgba.png", {"--padding", "3"}, "out.png"}};
    const host::Image unpadded = bake("rgb.png", {"--gutter", "transparent"}, "reach.png");
    const std::vector<bool> islands = opaque_pixels(unpadded);
    // Of the 4096 pixels, more than 500 must lie on each side, or the checks below could pass on
    // an all-opaque or all-transparent mask.
    ASSERT_GT(std::count(islands.begin(), islands.end(), true), 500);
    ASSERT_GT(std::count(islands.begin(), islands.end(), false), 500);
    // The plug-in mixes each pixel with white by the share islands leave
    // unpainted; a transparent pixel was less than an eighth painted, so at
    // least seven eighths white in every byte of the plain bake.
    const host::Image plain = bake("rgb.png", {}, "plain.tga");
    // In whole bytes the bound is 224: 8 * 224 = 1792 reaches 7 * 255 = 1785, while 8 * 223 = 1784
    // does not.
    for (std::size_t i = 0; i < islands.size(); ++i)
        for (int channel = 0; channel < 3; ++channel)
            ASSERT_TRUE(islands[i] || 8 * plain.pixels[3 * i + channel] >= 7 * 255) << i;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.padding;
        // The reference is the same bake without --gutter, written with the same extension so that
        // both go through the same format.
        const host::Image padded =
            bake(c.texture, options.empty() ? std::vector<std::string>{"--padding", "0"} : options,
                 std::string("padded") + fs::path(c.output).extension().string());
        options.insert(options.end(), {"--gutter", "transparent"});
        const host::Image out = bake(c.texture, options, c.output);
        ASSERT_EQ(out.depth, 4);
        // The 3 repeats the pass count in the cases' --padding; a case with another count needs
        // this line changed too.
        const std::vector<bool> reach = grown(islands, 64, 64, c.padding.empty() ? 0 : 3);
        for (std::size_t i = 0; i < reach.size(); ++i) {
            // Colours are compared at transparent pixels as well, so making a pixel transparent
            // must leave its colour as the padded bake has it.
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_EQ(out.pixels[4 * i + channel], padded.pixels[padded.depth * i + channel]) << i;
            // A reference of depth 3 has no alpha, so reached pixels must then be fully opaque.
            const int alpha = padded.depth == 4 ? padded.pixels[4 * i + 3] : 255;
            ASSERT_EQ(out.pixels[4 * i + 3], reach[i] ? alpha : 0) << i;
        }
    }
}

TEST_F(TransparentGutterTest, UnknownGutterIsAUsageError) {
    const CommandResult result = ovelline({"bake", "a.obj", "b.obj", "--gutter", "pink", "-o", "out.png"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--gutter 'pink' must be transparent or white"), std::string::npos) << result.err;
}

} // namespace
} // namespace cli_test
