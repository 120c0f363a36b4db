// Every layout of TGA and BMP that the decoder takes, written by hand from
// one 3 x 2 picture: each reads back the right way up, row 0 at the bottom
// and column 0 at the left.
#include "formats/image_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<unsigned char, 3>;

// The picture as seen: picture[row from the top][column from the left].
const Rgb picture[2][3] = {{{200, 10, 10}, {10, 200, 10}, {10, 10, 200}},
                           {{250, 250, 0}, {0, 250, 250}, {250, 0, 250}}};
// Must equal the extents of picture. A width of 3 makes 8-bit and 24-bit BMP rows 3 and 9 bytes
// long, neither a multiple of 4, so those rows need padding.
constexpr int width = 3, height = 2;

// Low byte first, as both formats store numbers: 0x0102 becomes 02 01. Bits above the low 16 are
// dropped.
void put16(std::string &out, int value) {
    out += static_cast<char>(value & 255);
    out += static_cast<char>((value >> 8) & 255);
}

// Low half first, so the whole value is little-endian. A negative value comes out in two's
// complement: -2 gives FE FF FF FF, which bitmap() needs for a negative height.
void put32(std::string &out, long value) {
    put16(out, static_cast<int>(value & 0xFFFF));
    put16(out, static_cast<int>((value >> 16) & 0xFFFF));
}

// Distinct for every colour of the picture.
unsigned char grey_of(const Rgb &c) { return static_cast<unsigned char>((c[0] + 2 * c[1] + 3 * c[2]) / 6); }

enum class TgaKind { true_colour, true_colour_alpha, grey, colour_mapped };

// A Targa of the picture in the given row and column order; run_length packs
// every row into one run-length packet of raw pixels.
std::string targa(TgaKind kind, bool top_first, bool right_first, bool run_length) {
    const bool mapped = kind == TgaKind::colour_mapped;
    const int bits = kind == TgaKind::true_colour ? 24 : kind == TgaKind::true_colour_alpha ? 32 : 8;
    std::string out;
    // Length of the image ID: with 0, the colour map or the pixels follow the 18-byte header
    // directly.
    out += '\0';
    out += static_cast<char>(mapped ? 1 : 0);
    // Targa type codes: 1 colour-mapped, 2 true colour, 3 grey. Adding 8 gives the run-length
    // form, so run-length true colour is type 10.
    const int type = mapped ? 1 : kind == TgaKind::grey ? 3 : 2;
    out += static_cast<char>(type + (run_length ? 8 : 0));
    put16(out, 0);
    put16(out, mapped ? width * height : 0);
    out += static_cast<char>(mapped ? 24 : 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out += static_cast<char>(bits);
    // Bit 0x20 says the top row comes first, 0x10 that rows run right to left, and the low four
    // bits count the alpha bits: 32 bits with both orders set gives 0x38. The flags must agree
    // with the loops that write the pixels.
    out += static_cast<char>((top_first ? 0x20 : 0) | (right_first ? 0x10 : 0) | (bits == 32 ? 8 : 0));
    if (mapped) // entry k is the picture's pixel k, top row first
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                for (int channel : {2, 1, 0})
                    out += static_cast<char>(picture[row][column][channel]);
    for (int r = 0; r < height; ++r) {
        // r counts rows as stored, row counts them from the top: with the bottom row first, r = 0
        // writes row 1.
        const int row = top_first ? r : height - 1 - r;
        // A packet header with its high bit clear announces raw pixels; the low seven bits hold
        // their number less one, so 2 for three pixels of whatever size.
        if (run_length)
            out += static_cast<char>(width - 1);
        for (int c = 0; c < width; ++c) {
            const int column = right_first ? width - 1 - c : c;
            const Rgb &colour = picture[row][column];
            // The index follows the order in which the colour map was filled, not the stored
            // order: row 1, column 2 is entry 5.
            if (mapped)
                out += static_cast<char>(row * width + column);
            else if (kind == TgaKind::grey)
                out += static_cast<char>(grey_of(colour));
            else {
                for (int channel : {2, 1, 0})
                    out += static_cast<char>(colour[channel]);
                if (bits == 32)
                    out += static_cast<char>(255);
            }
        }
    }
    return out;
}

// A BMP of the picture, 24 or 32 bits or 8 through a palette, with rows
// bottom first (the usual) or top first (a negative height).
std::string bitmap(int bits, bool top_first) {
    // Rows are rounded up to a multiple of 4 bytes: at 24 bits 9 becomes 12, at 8 bits 3 becomes
    // 4, and at 32 bits 12 stays.
    const int row_bytes = (width * bits / 8 + 3) / 4 * 4;
    const int palette = bits == 8 ? 256 * 4 : 0;
    // Where the pixels begin: file header, info header, then palette. That is 54 without a palette
    // and 54 + 1024 = 1078 with one.
    const int header = 14 + 40 + palette;
    std::string out = "BM";
    put32(out, header + row_bytes * height);
    put32(out, 0);
    put32(out, header);
    put32(out, 40);
    put32(out, width);
    put32(out, top_first ? -height : height);
    put16(out, 1);
    put16(out, bits);
    put32(out, 0);
    put32(out, row_bytes * height);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, bits == 8 ? 256 : 0);
    put32(out, 0);
    if (bits == 8)
        for (int k = 0; k < 256; ++k) {
            // Entry 4 is row 1, column 1. Entries from 6 up are black, a colour the picture lacks,
            // so an index misread as one of them fails the comparison.
            const Rgb colour = k < width * height ? picture[k / width][k % width] : Rgb{0, 0, 0};
            for (int channel : {2, 1, 0})
                out += static_cast<char>(colour[channel]);
            out += '\0';
        }
    for (int r = 0; r < height; ++r) {
        const int row = top_first ? r : height - 1 - r;
        std::string line;
        for (int column = 0; column < width; ++column) {
            if (bits == 8) {
                line += static_cast<char>(row * width + column);
                continue;
            }
            for (int channel : {2, 1, 0})
                line += static_cast<char>(picture[row][column][channel]);
            if (bits == 32)
                line += static_cast<char>(255);
        }
        // Without the padding the second row of an 8-bit or 24-bit file would start too early.
        line.resize(static_cast<std::size_t>(row_bytes), '\0');
        out += line;
    }
    return out;
}

TEST(ImageOrientation, EveryLayoutReadsTheRightWayUp) {
    struct Case {
        std::string what;
        std::string file;
        bool grey;
    };
    std::vector<Case> cases;
    const struct {
        const char *name;
        TgaKind kind;
    } kinds[] = {{"24-bit", TgaKind::true_colour},
                 {"32-bit", TgaKind::true_colour_alpha},
                 {"grey", TgaKind::grey},
                 {"colour-mapped", TgaKind::colour_mapped}};
    // Four kinds in two row orders, two column orders and two packings make 32 Targa files; the
    // BMP loop adds 6.
    for (const auto &kind : kinds)
        for (bool top_first : {false, true})
            for (bool right_first : {false, true})
                for (bool run_length : {false, true})
                    cases.push_back({std::string("TGA ") + kind.name +
                                         (top_first ? ", top row first" : ", bottom row first") +
                                         (right_first ? ", right to left" : ", left to right") +
                                         (run_length ? ", run-length" : ", raw"),
                                     targa(kind.kind, top_first, right_first, run_length), kind.kind == TgaKind::grey});
    for (int bits : {8, 24, 32})
        for (bool top_first : {false, true})
            cases.push_back(
                {"BMP " + std::to_string(bits) + "-bit" + (top_first ? ", top row first" : ", bottom row first"),
                 bitmap(bits, top_first), false});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::Image image;
        std::string error;
        // A failed decode ends the whole test, because the pixel reads further down need an image
        // of the right size.
        ASSERT_TRUE(
            formats::decode_image(reinterpret_cast<const unsigned char *>(c.file.data()), c.file.size(), image, error))
            << error;
        ASSERT_EQ(width, image.width);
        ASSERT_EQ(height, image.height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The image counts y from the bottom, picture from the top: y = 0 is compared with
                // picture[1].
                const Rgb &expected = picture[height - 1 - y][x];
                // depth is the step from pixel to pixel: at depth 3, x = 2 and y = 1 start at byte
                // (3 + 2) * 3 = 15.
                const unsigned char *got = &image.pixels[(static_cast<std::size_t>(y) * width + x) * image.depth];
                // Grey files are judged by their first channel, the others by their first three;
                // an alpha channel is not compared.
                if (c.grey)
                    EXPECT_EQ(grey_of(expected), got[0]) << "x " << x << " y " << y;
                else
                    EXPECT_EQ(expected, (Rgb{got[0], got[1], got[2]})) << "x " << x << " y " << y;
            }
    }
}

} // namespace
