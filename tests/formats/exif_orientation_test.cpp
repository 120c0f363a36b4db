// A JPEG's EXIF orientation is read, so that the command can say it is
// ignored, and never applied: the pixels come back as stored, as the
// modeller and other bakers map a texture.
#include "formats/exif_orientation.h"
#include "formats/image_file.h"
#include "tests/formats/exif_jpeg.h"
#include "tests/formats/scratch_folder.h"
#include "tests/formats/test_images.h"

#include <gtest/gtest.h>

namespace {

// A 4 x 2 picture of distinct colours, as a JPEG of high quality.
std::string plain_jpeg() {
    // Red climbs by 30 and green falls by 20 a pixel, so pixel 7 is (210, 60, 220) and every value
    // fits a byte. No two pixels are alike, so a mirrored or turned picture could not pass for the
    // stored one.
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 8; ++i)
        pixels.insert(pixels.end(), {static_cast<unsigned char>(30 * i), static_cast<unsigned char>(200 - 20 * i),
                                     static_cast<unsigned char>(i % 2 ? 220 : 40)});
    std::string out;
    // stb_image_write hands the JPEG over in pieces, so the callback appends each one to the
    // string behind the context pointer. The lambda captures nothing because it has to convert to
    // a plain function pointer.
    stbi_write_jpg_to_func(
        [](void *context, void *data, int size) {
            static_cast<std::string *>(context)->append(static_cast<const char *>(data),
                                                        static_cast<std::size_t>(size));
        },
        &out, 4, 2, 3, pixels.data(), 95);
    return out;
}

host::Image decoded(const std::string &bytes) {
    host::Image image;
    std::string error;
    // A fatal assertion cannot be used in a function that returns a value, so after a failed
    // decode the test goes on with the image as the decoder left it.
    EXPECT_TRUE(
        formats::decode_image(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), image, error))
        << error;
    return image;
}

TEST(ExifOrientation, EveryTagIsReadAndNoneTurnsThePixels) {
    const std::string plain = plain_jpeg();
    using exif_jpeg::orientation_segment;
    using exif_jpeg::with_segment;
    // Orientation 0 is expected wherever there is no usable tag: no block at all, the value 9
    // outside the range 1 to 8, or a directory at offset 4000 of a TIFF block of 26 bytes.
    const struct {
        const char *name;
        std::string bytes;
        int orientation;
        const char *shown;
    } cases[] = {
        {"no EXIF block", plain, 0, ""},
        {"as stored", with_segment(plain, orientation_segment(1, false)), 1, ""},
        {"mirrored", with_segment(plain, orientation_segment(2, false)), 2, "mirrored left to right"},
        {"upside down", with_segment(plain, orientation_segment(3, false)), 3, "turned upside down"},
        {"mirrored top to bottom", with_segment(plain, orientation_segment(4, false)), 4, "mirrored top to bottom"},
        {"transposed", with_segment(plain, orientation_segment(5, false)), 5, "mirrored across its main diagonal"},
        {"a quarter clockwise", with_segment(plain, orientation_segment(6, false)), 6, "turned a quarter clockwise"},
        {"transversed", with_segment(plain, orientation_segment(7, false)), 7, "mirrored across its other diagonal"},
        {"a quarter anticlockwise", with_segment(plain, orientation_segment(8, false)), 8,
         "turned a quarter anticlockwise"},
        {"big-endian block", with_segment(plain, orientation_segment(6, true)), 6, "turned a quarter clockwise"},
        {"value out of range", with_segment(plain, orientation_segment(9, false)), 0, ""},
        {"directory past the block's end", with_segment(plain, orientation_segment(6, false, 4000)), 0, ""},
    };
    // The reference is the decoded plain JPEG, not the source pixels, because JPEG is lossy. The
    // spliced segment leaves the compressed data as it was, so the decoded bytes must match
    // exactly.
    const host::Image stored = decoded(plain);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto *bytes = reinterpret_cast<const unsigned char *>(c.bytes.data());
        const int orientation = formats::exif_orientation(bytes, c.bytes.size());
        EXPECT_EQ(orientation, c.orientation);
        EXPECT_EQ(formats::describe_exif_orientation(orientation), c.shown);
        const host::Image image = decoded(c.bytes);
        // Applying orientations 5 to 8 would swap the sides to 2 x 4. Orientations 2 to 4 keep the
        // size, so only the pixel comparison would show them.
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.pixels, stored.pixels);
    }
    // Other formats have no EXIF block to read.
    const std::string png = test_images::encode(test_images::Kind::png, 1, 1, 3, {1, 2, 3});
    EXPECT_EQ(formats::exif_orientation(reinterpret_cast<const unsigned char *>(png.data()), png.size()), 0);
}

using ExifOrientationFile = ScratchFolder;

TEST_F(ExifOrientationFile, LoadingSaysOfATurnedPhotographThatItIsMappedAsStored) {
    const std::string turned =
        write("turned.jpg", exif_jpeg::with_segment(plain_jpeg(), exif_jpeg::orientation_segment(6, false)));
    const std::string upright =
        write("upright.jpg", exif_jpeg::with_segment(plain_jpeg(), exif_jpeg::orientation_segment(1, false)));
    host::Image image;
    std::string error, note = "stale";
    ASSERT_TRUE(formats::load_image(turned, image, error, &note)) << error;
    EXPECT_EQ(note, turned +
                        ": its EXIF orientation is ignored: the texture is mapped as its pixels are stored, as "
                        "modellers map it, though photo viewers show it turned a quarter clockwise");
    // The note still holds the first load's message here, so this load has to clear it and not
    // merely leave it alone.
    ASSERT_TRUE(formats::load_image(upright, image, error, &note)) << error;
    EXPECT_EQ(note, "");
}

} // namespace
