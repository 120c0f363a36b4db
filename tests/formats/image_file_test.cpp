/*
 * Writes small pictures to a scratch folder, loads them with formats::load_image and checks size,
 * depth, row order and error texts. Source pixels are listed top row first while the loaded image
 * holds the bottom row first, so the expected values are flipped by rows. Refused files must leave
 * the image without pixels and give an error that starts with the path.
 */
#include "formats/image_file.h"
#include "scratch_folder.h"
#include "test_images.h"

using test_images::Kind;
using ImageFile = ScratchFolder;

namespace {

// 3 x 4 pixels, top row first: a white marker across the top row, every other
// pixel coloured after its position.
std::vector<unsigned char> marked_picture(int depth) {
    // Below the marker the largest value is 10 * 3 + 2 + 100 = 132, so no other pixel can be taken
    // for the 255 of the top row, and no two rows are equal.
    const int width = 3, height = 4;
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < depth; ++c)
                pixels.push_back(y == 0 ? 255 : static_cast<unsigned char>(10 * y + x + 100 * (c == 0)));
    return pixels;
}

} // namespace

TEST_F(ImageFile, RowsComeBottomFirstWithTheFilesDepth) {
    struct Case {
        Kind kind;
        const char *name;
        int depth;
    } cases[] = {{Kind::png, "grey.png", 1}, {Kind::png, "grey_alpha.png", 2}, {Kind::png, "rgb.PNG", 3},
                 {Kind::png, "rgba.png", 4}, {Kind::tga, "rgb.tga", 3},        {Kind::tga, "rgba.tga", 4},
                 {Kind::bmp, "rgb.bmp", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> top_first = marked_picture(c.depth);
        const std::string file = write(c.name, test_images::encode(c.kind, 3, 4, c.depth, top_first));
        host::Image image;
        std::string error;
        ASSERT_TRUE(formats::load_image(file, image, error)) << error;
        EXPECT_EQ(3, image.width);
        EXPECT_EQ(4, image.height);
        EXPECT_EQ(c.depth, image.depth);
        // At depth 3 a row is 9 bytes and the image 36, so the marker is expected in bytes 27 to
        // 35, with no padding between rows.
        const std::size_t row = static_cast<std::size_t>(3 * c.depth);
        ASSERT_EQ(4 * row, image.pixels.size());
        // The marker in the picture's top row is the host image's last row.
        EXPECT_EQ(std::vector<unsigned char>(row, 255),
                  std::vector<unsigned char>(image.pixels.begin() + 3 * row, image.pixels.end()));
        for (int y = 0; y < 4; ++y)
            EXPECT_TRUE(std::equal(top_first.begin() + y * row, top_first.begin() + (y + 1) * row,
                                   image.pixels.begin() + (3 - y) * row))
                << "picture row " << y;
    }
}

TEST_F(ImageFile, SixteenBitChannelsAreReducedToEightBits) {
    // Top row 0x1234 0xABCD 0xFFFF, bottom row 0x0000 0x00FF 0x8000.
    const std::string file =
        write("deep.png", test_images::png16(1, 2, {0x1234, 0xABCD, 0xFFFF, 0x0000, 0x00FF, 0x8000}));
    host::Image image;
    std::string error;
    ASSERT_TRUE(formats::load_image(file, image, error)) << error;
    EXPECT_EQ(1, image.width);
    EXPECT_EQ(2, image.height);
    EXPECT_EQ(3, image.depth);
    // The high byte of each channel is kept without rounding: 0xABCD becomes 0xAB and 0x00FF
    // becomes 0x00. The bottom row comes first.
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0x00, 0x80, 0x12, 0xAB, 0xFF}), image.pixels);
}

TEST_F(ImageFile, BadFilesAreRefusedNamingTheFile) {
    // Both headers contain zero bytes, so their length of 18 is passed explicitly; otherwise the
    // strings would end at the first one. Sizes are stored low byte first: 40 9c is 0x9C40, or
    // 40000.
    const std::string png = test_images::encode(Kind::png, 3, 4, 3, marked_picture(3));
    // An 18-byte Targa header of an uncompressed 24-bit image 0 pixels wide and high.
    const std::string empty_tga("\0\0\2\0\0\0\0\0\0\0\0\0\0\0\0\0\x18\0", 18);
    // The same header claiming 40000 x 40000 pixels, with no pixels behind it.
    const std::string huge_tga("\0\0\2\0\0\0\0\0\0\0\0\0\x40\x9c\x40\x9c\x18\0", 18);
    // Cutting 20 bytes removes the PNG's 12-byte end chunk and reaches into the data before it.
    // The huge Targa also lacks its pixels, but the expected message is the one about its size.
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"truncated.png", png.substr(0, png.size() - 20), "cannot decode the image"},
        {"empty.tga", empty_tga, "image has no pixels (0 x 0)"},
        {"huge.tga", huge_tga, "image of 40000 x 40000 pixels is too large"},
        {"empty.png", "", "empty file"},
        {"text.png", "this is not a picture at all\n", "not a PNG, JPEG, TGA or BMP image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.name, c.bytes);
        host::Image image;
        std::string error;
        EXPECT_FALSE(formats::load_image(file, image, error));
        EXPECT_EQ(0u, error.rfind(file + ": " + c.message, 0)) << error;
        EXPECT_TRUE(image.pixels.empty());
    }
    // These two paths need no file contents, so they stand outside the table, and here the whole
    // message is compared, not just its start.
    host::Image image;
    std::string error;
    EXPECT_FALSE(formats::load_image(path("missing.png"), image, error));
    EXPECT_EQ(path("missing.png") + ": cannot open: No such file or directory", error);
    EXPECT_FALSE(formats::load_image(folder_.string(), image, error));
    EXPECT_EQ(folder_.string() + ": is a folder, not a file", error);
}
