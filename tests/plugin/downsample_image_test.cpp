// The box-filter reduction of the render buffer, checked against a plain
// rendering of the window rule written here.
#include "host/host.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The window rule as stated, float windows carried by addition, first sample
// always taken, truncated sample positions (kept inside the source).
Bytes reference_downsample(const Bytes &source, int sw, int sh, int sbpp, Bytes destination, int dw, int dh, int dbpp) {
    float sx = float(unsigned(sw)) / float(unsigned(dw));
    float sy = float(unsigned(sh)) / float(unsigned(dh));
    int channels = sbpp < dbpp ? sbpp : dbpp;
    float y = 0.0f;
    for (int i = 0; i < dh; ++i) {
        float y_end = std::min(y + sy, float(sh));
        float x = 0.0f;
        for (int j = 0; j < dw; ++j) {
            float x_end = std::min(x + sx, float(sw));
            uint32_t sums[4] = {0, 0, 0, 0};
            uint32_t count = 0;
            for (float r = y; r == y || r < y_end; r += 1.0f) {
                for (float c = x; c == x || c < x_end; c += 1.0f) {
                    int row = std::min(int(r), sh - 1);
                    int column = std::min(int(c), sw - 1);
                    for (int b = 0; b < sbpp; ++b)
                        sums[b] += source[(size_t(row) * sw + column) * sbpp + b];
                    ++count;
                }
            }
            for (int b = 0; b < channels; ++b)
                destination[(size_t(i) * dw + j) * dbpp + b] = (unsigned char)(sums[b] / count);
            x += sx;
        }
        y += sy;
    }
    return destination;
}

Bytes random_bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (unsigned char &b : bytes)
        b = (unsigned char)(random() & 255);
    return bytes;
}

// Runs the reduction on exactly sized buffers, so a read or write outside
// them shows under the address sanitizer.
Bytes downsample(const Bytes &source, int sw, int sh, int sbpp, Bytes destination, int dw, int dh, int dbpp) {
    downsample_image(source.data(), destination.data(), sw, sh, sbpp, dw, dh, dbpp);
    return destination;
}

std::vector<int> channel(const Bytes &image, int bpp, int index) {
    std::vector<int> values;
    for (size_t p = index; p < image.size(); p += bpp)
        values.push_back(image[p]);
    return values;
}

TEST(DownsampleImage, WorkedExamples) {
    // 4x4, every channel row * 10 + column, halved.
    Bytes grid;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            grid.insert(grid.end(), 3, (unsigned char)(r * 10 + c));
    Bytes halved = downsample(grid, 4, 4, 3, Bytes(2 * 2 * 3, 0), 2, 2, 3);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(channel(halved, 3, b), (std::vector<int>{5, 7, 25, 27}));

    // 0 and 1 average to 0: rounding down, not to nearest.
    Bytes pair = {0, 1, 1, 1, 0, 0};
    EXPECT_EQ(downsample(pair, 2, 1, 3, Bytes(3, 99), 1, 1, 3), (Bytes{0, 0, 0}));

    // A constant image stays constant.
    Bytes constant;
    for (int p = 0; p < 16 * 8; ++p)
        constant.insert(constant.end(), {9, 99, 199, 250});
    Bytes reduced = downsample(constant, 16, 8, 4, Bytes(4 * 2 * 4, 0), 4, 2, 4);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(Bytes(reduced.begin() + p * 4, reduced.begin() + p * 4 + 4), (Bytes{9, 99, 199, 250}));

    // A 2-pixel row enlarged to 4 repeats each pixel.
    Bytes two = {10, 20, 30, 40, 50, 60};
    EXPECT_EQ(downsample(two, 2, 1, 3, Bytes(12, 0), 4, 1, 3), (Bytes{10, 20, 30, 10, 20, 30, 40, 50, 60, 40, 50, 60}));

    // 3 pixels into 2: columns 0 and 1, then 1 and 2 (the middle one shared).
    Bytes three = {0, 0, 0, 10, 10, 10, 31, 31, 31};
    EXPECT_EQ(downsample(three, 3, 1, 3, Bytes(6, 0), 2, 1, 3), (Bytes{5, 5, 5, 20, 20, 20}));
}

TEST(DownsampleImage, ChannelsBothImagesShare) {
    // 3 into 4: the alpha byte keeps whatever it held.
    Bytes source = {10, 20, 30, 12, 22, 32, 12, 22, 32, 10, 20, 30};
    Bytes with_alpha = {0, 0, 0, 255, 0, 0, 0, 77};
    EXPECT_EQ(downsample(source, 2, 2, 3, with_alpha, 2, 1, 4), (Bytes{11, 21, 31, 255, 11, 21, 31, 77}));
    // 4 into 3: the alpha is dropped, nothing written past the pixel.
    Bytes four = {10, 20, 30, 40, 20, 30, 40, 50};
    EXPECT_EQ(downsample(four, 2, 1, 4, Bytes(3, 0), 1, 1, 3), (Bytes{15, 25, 35}));
}

TEST(DownsampleImage, RefusedShapesTouchNothingAndShowNothing) {
    struct Case {
        int sw, sh, sbpp, dw, dh, dbpp;
    } cases[] = {
        {2, 2, 1, 1, 1, 3},
        {2, 2, 2, 1, 1, 3},
        {2, 2, 5, 1, 1, 3},
        {2, 2, 3, 1, 1, 1},
        {2, 2, 3, 1, 1, 2},
        {2, 2, 4, 1, 1, 5},
        {2, 2, 0, 1, 1, 3},
        // empty images: nothing to read or nothing to write
        {0, 2, 3, 1, 1, 3},
        {2, 0, 3, 1, 1, 3},
        {2, 2, 3, 0, 1, 3},
        {2, 2, 3, 1, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "x" << c.sbpp << " -> " << c.dw << "x" << c.dh << "x"
                                        << c.dbpp);
        host::reset();
        Bytes source = random_bytes(2 * 2 * 5, 1);
        Bytes canary(2 * 2 * 5, 0x5A);
        EXPECT_EQ(downsample(source, c.sw, c.sh, c.sbpp, canary, c.dw, c.dh, c.dbpp), canary);
        EXPECT_TRUE(host::events().empty());
    }
}

TEST(DownsampleImage, ProgressStepsOncePerDestinationRow) {
    host::reset();
    Bytes source(2 * 1024 * 3, 1);
    downsample(source, 2, 1024, 3, Bytes(512 * 3, 0), 1, 512, 3);
    std::vector<host::Event> expected = {{host::EventKind::message, "Resampling..."}};
    for (int done = 0; done <= 512; ++done)
        expected.push_back({host::EventKind::progress_tick, "", 512, done});
    expected.push_back({host::EventKind::progress, "", 0});
    EXPECT_EQ(host::events(), expected);
}

struct Shape {
    int sw, sh, sbpp, dw, dh, dbpp;
};

std::string describe(const Shape &s) {
    return std::to_string(s.sw) + "x" + std::to_string(s.sh) + "x" + std::to_string(s.sbpp) + " -> " +
           std::to_string(s.dw) + "x" + std::to_string(s.dh) + "x" + std::to_string(s.dbpp);
}

void expect_rule(const Shape &s, unsigned seed) {
    SCOPED_TRACE(describe(s));
    Bytes source = random_bytes(size_t(s.sw) * s.sh * s.sbpp, seed);
    Bytes destination = random_bytes(size_t(s.dw) * s.dh * s.dbpp, seed + 1);
    EXPECT_EQ(downsample(source, s.sw, s.sh, s.sbpp, destination, s.dw, s.dh, s.dbpp),
              reference_downsample(source, s.sw, s.sh, s.sbpp, destination, s.dw, s.dh, s.dbpp));
}

// Whole-number scales, the ones the bake uses, including unequal x and y
// scales and the copy at scale 1.
TEST(DownsampleImage, WholeScalesGiveTheWindowRulesBytes) {
    const Shape shapes[] = {
        {64, 64, 3, 8, 8, 3},
        {64, 64, 4, 8, 8, 4},
        {40, 32, 3, 10, 8, 4},
        {28, 21, 4, 4, 3, 3},
        {17, 13, 3, 17, 13, 3},
        {30, 40, 4, 6, 5, 4},
        {48, 8, 3, 1, 1, 3},
        {800, 600, 4, 100, 150, 4},
        // rows summed in strips: several strips per row, a last short one
        {4104, 16, 3, 513, 2, 3},
        {3000, 10, 4, 600, 2, 3},
        // power-of-two block widths whose columns are added by halving, with
        // row counts that are not a multiple of four, the largest block that
        // fits 16 bits, and one just past it
        {32, 36, 3, 4, 4, 3},
        {10, 30, 3, 5, 5, 3},
        {64, 64, 4, 4, 4, 4},
        {64, 68, 3, 4, 4, 3},
        // blocks too wide or too tall for a strip, and a sample count
        // beyond the divide by multiply
        {1500, 2, 3, 1, 1, 3},
        {2, 516, 4, 1, 2, 4},
        {256, 256, 3, 1, 1, 3},
        {255, 257, 4, 1, 1, 4},
    };
    unsigned seed = 10;
    for (const Shape &s : shapes)
        expect_rule(s, seed++);
}

// Scales that are not whole numbers, reductions and enlargements: every
// sample stays inside the source (the sanitizer build watches) and the bytes
// follow the rule.
TEST(DownsampleImage, NonWholeScalesStayInsideTheSource) {
    const Shape shapes[] = {
        {3, 3, 3, 2, 2, 3},
        {7, 7, 4, 3, 3, 4},
        {7, 5, 3, 3, 2, 4},
        {10, 1, 4, 3, 1, 3},
        {5, 4, 3, 7, 9, 3},
        {1000, 3, 3, 333, 2, 3},
        {1023, 997, 4, 100, 99, 4},
        {2, 2, 3, 5, 3, 3},
        {1, 1, 4, 6, 4, 4},
        // one scale whole, the other not: a sample at the window's end is
        // not taken
        {10, 4, 3, 3, 2, 3},
        {6, 9, 4, 4, 3, 4},
        // long enlargements: the carried window start drifts past the
        // source's last column or row
        {1, 1, 3, 100000, 1, 3},
        {3, 2, 4, 100000, 1, 4},
        {2, 1, 3, 1, 100000, 3},
    };
    unsigned seed = 100;
    for (const Shape &s : shapes)
        expect_rule(s, seed++);
}

} // namespace
