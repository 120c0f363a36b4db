// The one-pass PNG decoder gives stb_image's pixels (rows turned bottom first)
// for every PNG it takes, and leaves every other PNG, and every damaged one,
// to stb_image.
#include "formats/png_reader.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Big-endian, the byte order of PNG lengths, sizes and checksums. The braces make a string of
// exactly four chars, zero bytes included: 45455 becomes 00 00 B1 8F.
std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The length counts the data alone, while the CRC covers the type and the data. With empty data,
// as for IEND, the length is 0 and the CRC is that of the four type letters.
std::string chunk(const std::string &type, const std::string &data) {
    const std::string body = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// Picks the neighbour nearest to a + b - c. Ties go to a, then b, and the order must stay as it
// is, since a decoder resolves them the same way: for a = 3, b = 0, c = 1 the distances are 1, 2
// and 1, and the result is 3.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Rows filtered with filter (5: each row its own, in turn), as an encoder does.
std::string filtered(const std::vector<unsigned char> &pixels, int width, int height, int channels, int filter) {
    const std::size_t row = std::size_t(width) * channels;
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // With filter 5 an image of five rows uses filters 0 to 4 once each; one of fewer rows
        // misses the later ones.
        const int f = filter == 5 ? y % 5 : filter;
        raw += char(f);
        // Both rows come from the unfiltered pixels, because a decoder predicts from the bytes it
        // has already restored.
        const unsigned char *cur = pixels.data() + y * row, *up = y ? cur - row : nullptr;
        for (std::size_t i = 0; i < row; ++i) {
            // a is the same channel one pixel to the left, so the step is channels bytes and not
            // one. Neighbours outside the image count as 0.
            const int a = i >= std::size_t(channels) ? cur[i - channels] : 0, b = up ? up[i] : 0,
                      c = up && i >= std::size_t(channels) ? up[i - channels] : 0;
            // The average is taken in int, so the sum does not wrap: 200 and 100 give 150.
            const int predicted = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, c);
            // Kept modulo 256: a byte of 5 predicted as 250 is stored as 11, and 250 + 11 wraps
            // back to 5.
            raw += char(cur[i] - predicted);
        }
    }
    return raw;
}

std::string deflated(const std::string &raw) {
    // An upper bound on the compressed length. compress2 replaces it with the real length, and the
    // resize then cuts off the unused tail, which would otherwise land in the IDAT data.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(&out[0]), &size, reinterpret_cast<const Bytef *>(raw.data()),
              static_cast<uLong>(raw.size()), 6);
    out.resize(size);
    return out;
}

// A recipe for a test file, turned into bytes by encoded. channels is really the bytes per pixel,
// and a colour of -1 means that the colour type follows from it. The helpers below take a Png by
// value and return the changed copy, so they nest in the table of cases.
struct Png {
    int width = 5, height = 4, channels = 3, filter = 5;
    int depth = 8, colour = -1, interlace = 0;
    std::string before_data;                      // chunks between IHDR and the IDATs
    int idat_pieces = 1;                          // the stream cut over this many IDATs
    std::string (*damage)(std::string) = nullptr; // applied to the zlib stream
};

Png plain(int width, int height, int channels, int filter) {
    Png png;
    png.width = width;
    png.height = height;
    png.channels = channels;
    png.filter = filter;
    return png;
}

Png with_chunks(Png png, const std::string &chunks, int idat_pieces = 1) {
    png.before_data = chunks;
    png.idat_pieces = idat_pieces;
    return png;
}

// Changes the header fields alone; the pixel bytes still follow width and channels. The 16-bit RGB
// case therefore asks for 6 channels, two bytes for each of three.
Png with_format(Png png, int depth, int colour, int interlace) {
    png.depth = depth;
    png.colour = colour;
    png.interlace = interlace;
    return png;
}

Png damaged(Png png, std::string (*damage)(std::string)) {
    png.damage = damage;
    return png;
}

// Depends on nothing but the recipe, so encoded and the final check of the test can each call it
// and get the same pixels.
std::vector<unsigned char> pixels_of(const Png &png) {
    std::vector<unsigned char> pixels(std::size_t(png.width) * png.height * png.channels);
    unsigned seed = static_cast<unsigned>(png.width * 131 + png.channels * 7 + png.filter);
    for (unsigned char &p : pixels) {
        seed = seed * 1103515245u + 12345u;
        p = static_cast<unsigned char>(seed >> 16);
    }
    return pixels;
}

std::string encoded(const Png &png) {
    // An explicit colour wins. Otherwise 1 to 4 channels give the PNG types 0, 4, 2 and 6: grey,
    // grey with alpha, RGB, RGBA.
    const int colour = png.colour >= 0     ? png.colour
                       : png.channels == 1 ? 0
                       : png.channels == 2 ? 4
                       : png.channels == 3 ? 2
                                           : 6;
    std::string header = be32(png.width) + be32(png.height);
    header += char(png.depth);
    header += char(colour);
    header += std::string(2, '\0');
    header += char(png.interlace);
    std::string stream = deflated(filtered(pixels_of(png), png.width, png.height, png.channels, png.filter));
    // Applied before the stream is cut into chunks, so the chunk checksums are right and the fault
    // lies in the zlib stream alone.
    if (png.damage)
        stream = png.damage(stream);
    std::string file = "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + png.before_data;
    // The added 1 rounds up, so no more than idat_pieces chunks result, and keeps the step above 0
    // for a very short stream. 100 bytes over 7 pieces gives steps of 15 and a last chunk of 10.
    const std::size_t piece = stream.size() / png.idat_pieces + 1;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        file += chunk("IDAT", stream.substr(at, piece));
    return file + chunk("IEND", "");
}

// stb_image's pixels, rows bottom first; false where it refuses the file.
bool by_stb(const std::string &file, host::Image &image) {
    int w = 0, h = 0, n = 0;
    // The final 0 asks for the channels the file has, with no conversion, and n receives their
    // number.
    unsigned char *p = stbi_load_from_memory(reinterpret_cast<const unsigned char *>(file.data()),
                                             static_cast<int>(file.size()), &w, &h, &n, 0);
    if (!p)
        return false;
    image.width = w;
    image.height = h;
    image.depth = n;
    const std::size_t row = std::size_t(w) * n;
    image.pixels.resize(row * h);
    for (int y = 0; y < h; ++y)
        std::copy(p + y * row, p + (y + 1) * row, image.pixels.begin() + (h - 1 - y) * row);
    stbi_image_free(p);
    return true;
}

TEST(PngReader, TakesPlainPngsWithStbImagesPixelsAndLeavesTheRestToIt) {
    const struct {
        const char *what;
        Png png;
        bool taken;
    } cases[] = {
        {"grey, every filter", plain(7, 5, 1, 5), true},
        {"grey and alpha, every filter", plain(7, 5, 2, 5), true},
        {"RGB, every filter", plain(7, 5, 3, 5), true},
        {"RGBA, every filter", plain(7, 5, 4, 5), true},
        {"RGB, Sub throughout", plain(9, 4, 3, 1), true},
        {"RGB, Up throughout", plain(9, 4, 3, 2), true},
        {"RGBA, Average throughout", plain(9, 4, 4, 3), true},
        {"RGB, Paeth throughout", plain(9, 6, 3, 4), true},
        {"grey and alpha, Paeth throughout", plain(9, 6, 2, 4), true},
        {"one pixel wide, Paeth", plain(1, 6, 3, 4), true},
        {"rows over several blocks", plain(700, 300, 3, 5), true},
        {"the stream over many IDAT chunks, ancillary chunks before them",
         with_chunks(plain(33, 20, 4, 5), chunk("tEXt", std::string("Title\0x", 7)) + chunk("gAMA", be32(45455)), 7),
         true},
        {"a wrong checksum after the stream",
         damaged(plain(6, 3, 3, 5),
                 [](std::string s) {
                     // The stream ends with its Adler-32 checksum, so the compressed pixels stay
                     // intact. The mask is not zero, so the byte is sure to change.
                     s.back() = char(s.back() ^ 0x5A);
                     return s;
                 }),
         true},
        {"a palette chunk in a grey image", with_chunks(plain(6, 3, 1, 0), chunk("PLTE", std::string(6, '\x10'))),
         false},
        {"transparency", with_chunks(plain(6, 3, 3, 0), chunk("tRNS", std::string(6, '\0'))), false},
        {"an unknown critical chunk", with_chunks(plain(6, 3, 3, 0), chunk("ZZZZ", "x")), false},
        {"16 bits a channel", with_format(plain(3, 3, 6, 0), 16, 2, 0), false},
        {"interlaced", with_format(plain(6, 6, 3, 0), 8, -1, 1), false},
        {"a filter byte of 5",
         damaged(plain(6, 3, 3, 0),
                 [](std::string) {
                     // Three rows of a filter byte and 6 * 3 = 18 pixel bytes, 57 in all. Index 19
                     // is the filter byte of the second row, and the PNG filters end at 4. The two
                     // cases after this one use the same row of 19 bytes, with 43 and 76 bytes in
                     // all.
                     std::string raw(3 * (1 + 18), '\0');
                     raw[19] = 5;
                     return deflated(raw);
                 }),
         false},
        {"the stream short of the last row",
         damaged(plain(6, 3, 3, 0), [](std::string) { return deflated(std::string(2 * 19 + 5, '\0')); }), false},
        {"more rows in the stream than the image has",
         damaged(plain(6, 3, 3, 0), [](std::string) { return deflated(std::string(4 * 19, '\0')); }), false},
        {"the stream cut off", damaged(plain(40, 30, 3, 5), [](std::string s) { return s.substr(0, s.size() / 2); }),
         false},
        {"a preset dictionary in the zlib header",
         damaged(plain(6, 3, 3, 0),
                 [](std::string s) {
                     // Bit 5 of the second header byte announces a preset dictionary.
                     s[1] = char(s[1] | 32);
                     // The two header bytes, read as one big-endian number, must be divisible by
                     // 31. Without this step the header check would fail first and the dictionary
                     // flag would go untested. For example 78 9C becomes 78 BC, which leaves 1,
                     // and so 78 BB.
                     s[1] = char(s[1] -
                                 ((static_cast<unsigned char>(s[0]) * 256 + static_cast<unsigned char>(s[1])) % 31));
                     return s;
                 }),
         false},
    };
    for (const auto &c : cases) {
        const std::string file = encoded(c.png);
        host::Image plain;
        plain.width = -7; // untouched where the file is left to stb_image
        const bool taken =
            formats::decode_plain_png(reinterpret_cast<const unsigned char *>(file.data()), file.size(), plain);
        EXPECT_EQ(c.taken, taken) << c.what;
        host::Image expected;
        const bool stb_reads = by_stb(file, expected);
        if (taken) {
            // A file the decoder takes must be one stb_image reads as well; otherwise there are no
            // pixels to compare with.
            ASSERT_TRUE(stb_reads) << c.what;
            EXPECT_EQ(expected.width, plain.width) << c.what;
            EXPECT_EQ(expected.height, plain.height) << c.what;
            EXPECT_EQ(expected.depth, plain.depth) << c.what;
            EXPECT_EQ(expected.pixels, plain.pixels) << c.what;
            // A second check that does not rely on stb_image. It holds for 8-bit files whose
            // colour type follows from the channels, where the source bytes are the pixels
            // themselves.
            if (c.png.depth == 8 && c.png.colour < 0) {
                // And the pixels the file was made from, bottom row first.
                const std::vector<unsigned char> source = pixels_of(c.png);
                const std::size_t row = std::size_t(c.png.width) * c.png.channels;
                for (int y = 0; y < c.png.height; ++y)
                    EXPECT_TRUE(std::equal(source.begin() + y * row, source.begin() + (y + 1) * row,
                                           plain.pixels.begin() + (c.png.height - 1 - y) * row))
                        << c.what << ", row " << y;
            }
        } else {
            // A decoder that declines must not have written the width, even when it found the
            // fault late in the stream.
            EXPECT_EQ(-7, plain.width) << c.what;
        }
    }
}

} // namespace
