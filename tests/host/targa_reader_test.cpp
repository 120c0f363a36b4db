/*
 * Tests host::decode_targa and host::read_targa on Targa files put together byte by byte in
 * memory. The expected pixels come from the same formula that fills the files, so a test can
 * compare each decoded byte without any picture on disk. Good files cover colour and grey in both
 * row orders. Bad ones are mostly small changes to a good file, and must give an error while
 * leaving the output image alone. The last test goes through a real temporary file.
 */
#include "host/targa_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Two-byte sizes are stored low byte first, so a width of 0x0102 becomes 0x02, 0x01. Bytes not set
// from an argument stay zero, which means no identification and no colour map.
Bytes header(int type, int width, int height, int bits, int descriptor) {
    return {0,
            0,
            static_cast<unsigned char>(type),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            static_cast<unsigned char>(width & 0xff),
            static_cast<unsigned char>(width >> 8),
            static_cast<unsigned char>(height & 0xff),
            static_cast<unsigned char>(height >> 8),
            static_cast<unsigned char>(bits),
            static_cast<unsigned char>(descriptor)};
}

// A picture 2 wide and 3 high with one marked row at its top; pixel (x, y)
// from the bottom has the bytes (10y + x, 100 + y, 200 + x, 50) in RGBA order
// except in the marked row, which is all 255.
unsigned char channel(int x, int y, int c, int height) {
    // In the 3-high picture this is y = 2. Below it, pixel (1, 1) gives 11, 101, 201, 50, so
    // swapped channels, rows or columns change the result.
    if (y == height - 1)
        return 255;
    const unsigned char rgba[4] = {static_cast<unsigned char>(10 * y + x), static_cast<unsigned char>(100 + y),
                                   static_cast<unsigned char>(200 + x), 50};
    return rgba[c];
}

Bytes targa_file(int type, int depth, bool top_origin) {
    const int width = 2, height = 3;
    // Bit 0x20 says that the top row comes first, and the low bits give the number of alpha bits:
    // a top-origin file with four channels gets 0x28.
    Bytes file = header(type, width, height, depth * 8, (top_origin ? 0x20 : 0) | (depth == 4 ? 8 : 0));
    for (int stored = 0; stored < height; ++stored) {
        // With a top origin the first stored row is y = 2, the marked one; otherwise it is y = 0.
        // Both orders must decode to the same pixels.
        int y = top_origin ? height - 1 - stored : stored;
        for (int x = 0; x < width; ++x) {
            if (depth == 1) {
                file.push_back(channel(x, y, 0, height));
                continue;
            }
            // Stored as BGR(A).
            file.push_back(channel(x, y, 2, height));
            file.push_back(channel(x, y, 1, height));
            file.push_back(channel(x, y, 0, height));
            if (depth == 4)
                file.push_back(channel(x, y, 3, height));
        }
    }
    return file;
}

TEST(TargaReader, DecodesBothTypesAndOriginsWithRowZeroAtTheBottom) {
    const struct { int type, depth; } kinds[] = {{2, 3}, {2, 4}, {3, 1}};
    for (const auto &kind : kinds) {
        for (bool top_origin : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(kind.type) + " depth " + std::to_string(kind.depth) +
                         (top_origin ? " top" : " bottom"));
            Bytes file = targa_file(kind.type, kind.depth, top_origin);
            host::Image image;
            std::string error;
            ASSERT_TRUE(host::decode_targa(file.data(), file.size(), image, error)) << error;
            EXPECT_EQ(image.width, 2);
            EXPECT_EQ(image.height, 3);
            EXPECT_EQ(image.depth, kind.depth);
            // Stops the test here if the size is wrong, since the loops below index pixels without
            // a check.
            ASSERT_EQ(image.pixels.size(), 2u * 3u * kind.depth);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 2; ++x)
                    for (int c = 0; c < kind.depth; ++c)
                        EXPECT_EQ(image.pixels[(y * 2 + x) * kind.depth + c], channel(x, y, c, 3))
                            << "pixel " << x << "," << y << " channel " << c;
        }
    }
}

TEST(TargaReader, SkipsIdentificationAndColourMap) {
    Bytes file = header(2, 1, 1, 24, 0);
    file[0] = 3;  // identification bytes
    file[1] = 1;  // a colour map ...
    file[5] = 2;  // ... of two entries
    file[7] = 24; // of three bytes each
    // Three identification bytes and six map bytes come before the pixel, which starts at offset
    // 27. It is stored as blue 30, green 20, red 10.
    file.insert(file.end(), {'a', 'b', 'c', 1, 2, 3, 4, 5, 6, 30, 20, 10});
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::decode_targa(file.data(), file.size(), image, error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<unsigned char>{10, 20, 30}));
}

TEST(TargaReader, RejectsWhatItCannotRead) {
    Bytes good = targa_file(2, 3, false);
    Bytes truncated(good.begin(), good.end() - 1);
    // 65535 x 65535 pixels of four bytes are about 17 billion bytes, more than 32 bits can count,
    // yet the file ends after its header.
    Bytes huge = header(2, 0xffff, 0xffff, 32, 0);
    Bytes compressed = good;
    compressed[2] = 10;
    Bytes mapped = good;
    mapped[2] = 1;
    Bytes sixteen_bit = header(2, 1, 1, 16, 0);
    // The pixel bytes are all there, so the rejection must come from the depth and not from a
    // short file.
    sixteen_bit.insert(sixteen_bit.end(), {0, 0});
    Bytes grey_24 = header(3, 1, 1, 24, 0);
    grey_24.insert(grey_24.end(), {0, 0, 0});
    Bytes empty_width = header(2, 0, 1, 24, 0);
    Bytes interleaved = good;
    interleaved[17] = 0x40;
    const struct {
        const char *name;
        Bytes bytes;
    } cases[] = {{"header only in part", Bytes(good.begin(), good.begin() + 17)},
                 {"one pixel byte short", truncated},
                 {"size beyond the file", huge},
                 {"run-length compressed", compressed},
                 {"colour-mapped", mapped},
                 {"16-bit true colour", sixteen_bit},
                 {"24-bit grey", grey_24},
                 {"no pixels", empty_width},
                 {"interleaved", interleaved}};
    for (const auto &c : cases) {
        host::Image image;
        // A marker no case has as its width, so a decoder that writes the size before it fails is
        // noticed.
        image.width = 7;
        std::string error;
        EXPECT_FALSE(host::decode_targa(c.bytes.data(), c.bytes.size(), image, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(image.width, 7) << c.name << ": output untouched on failure";
    }
}

TEST(TargaReader, ReadsFilesAndNamesTheFileInErrors) {
    // The process number keeps test runs going on at the same time from writing to the same file.
    std::string path = ::testing::TempDir() + "targa_reader_test_" + std::to_string(getpid()) + ".tga";
    Bytes file = targa_file(2, 4, true);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the file is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::read_targa(path, image, error)) << error;
    EXPECT_EQ(image.depth, 4);
    EXPECT_EQ(image.pixels[(2 * 2 + 1) * 4], 255); // the marked top row

    // Opening again empties the file; 20 bytes are the header and only two of the 24 pixel bytes.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), 20);
    EXPECT_FALSE(host::read_targa(path, image, error));
    // rfind from position 0 can match only at the start, so the message must begin with the path.
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;

    std::string missing = ::testing::TempDir() + "no_such_file.tga";
    EXPECT_FALSE(host::read_targa(missing, image, error));
    EXPECT_EQ(error.rfind(missing, 0), 0u) << error;
}

} // namespace
