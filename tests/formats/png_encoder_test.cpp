// The PNG encoder: what it writes reads back as the very image, whatever the
// shape (one pixel, one row, rows longer than a band, many bands), with and
// without alpha; and images it cannot write are refused with a reason.
#include "formats/image_file.h"
#include "formats/png_writer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Noise on smooth ramps with runs of white: every filter type wins somewhere.
host::Image test_image(int width, int height, int depth, unsigned seed) {
    host::Image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.pixels.resize(static_cast<std::size_t>(width) * height * depth);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < depth; ++c) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * depth + c;
                const bool white = (x / 37 + y / 23) % 3 == 0;
                image.pixels[at] =
                    white ? 0xFF : static_cast<unsigned char>(x * (c + 1) + y * 3 + (random() % 7 == 0 ? random() : 0));
            }
    return image;
}

struct RoundTrip {
    const char *shape;
    int width, height, depth;
};

class PngEncoderTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(PngEncoderTest, ReadsBackAsTheSameImage) {
    const RoundTrip &c = GetParam();
    const host::Image image = test_image(c.width, c.height, c.depth, 5);
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(formats::encode_png(image, png, error)) << error;
    host::Image back;
    ASSERT_TRUE(formats::decode_image(png.data(), png.size(), back, error)) << error;
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    EXPECT_EQ(back.depth, c.depth);
    EXPECT_TRUE(back.pixels == image.pixels) << c.shape;
    // The bytes are cut into bands by the image alone: a second run gives the same file.
    std::vector<unsigned char> again;
    ASSERT_TRUE(formats::encode_png(image, again, error)) << error;
    EXPECT_TRUE(again == png);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PngEncoderTest,
                         ::testing::Values(RoundTrip{"one pixel", 1, 1, 3}, RoundTrip{"one pixel with alpha", 1, 1, 4},
                                           RoundTrip{"one row", 333, 1, 3}, RoundTrip{"one column", 1, 700, 4},
                                           RoundTrip{"a row longer than a band", 50000, 3, 4},
                                           RoundTrip{"many bands", 640, 900, 3},
                                           RoundTrip{"many bands with alpha", 513, 1031, 4}));

TEST(PngEncoderRefusals, SaysWhatItCannotWrite) {
    struct Case {
        int width, height, depth;
        std::size_t bytes;
        const char *message;
    } cases[] = {
        {2, 2, 1, 4, "a PNG is written from 3 or 4 bytes per pixel, not 1"},
        {0, 4, 3, 0, "an image of 0 x 4 pixels has nothing to write"},
        {2, 2, 3, 11, "the image holds 11 bytes, not 12"},
    };
    for (const Case &c : cases) {
        host::Image image;
        image.width = c.width;
        image.height = c.height;
        image.depth = c.depth;
        image.pixels.assign(c.bytes, 0);
        std::vector<unsigned char> png;
        std::string error;
        EXPECT_FALSE(formats::encode_png(image, png, error));
        EXPECT_EQ(error, c.message);
    }
}

} // namespace
