// Which pixels a half covers, which texel each one takes, and how its bytes
// are moved into the target.
#include "raster/raster.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace raster_test;

namespace {

// ---------------------------------------------------------------------------
// Covered pixels

struct CoverageCase {
    std::string name;
    std::array<CornerSpec, 3> corners;
    float margin;
    int first_row, last_row; // every row in between is painted; -1, -1: none
    RowRanges spans;         // the spans checked; other rows only for no gaps
};

class Coverage : public testing::TestWithParam<CoverageCase> {};

TEST_P(Coverage, PaintsExactlyThesePixels) {
    const CoverageCase &c = GetParam();
    Image source(1, 1, 3, 200);
    Image target(24, 16, 3);
    fill_half(c.corners, source, target, c.margin, false);

    const RowRanges ranges = painted_ranges(target);
    std::vector<int> rows, expected_rows;
    for (const auto &[row, span] : ranges) {
        rows.push_back(row);
        EXPECT_NE(span.first, -1) << "gap in row " << row;
    }
    if (c.first_row >= 0)
        for (int row = c.first_row; row <= c.last_row; ++row)
            expected_rows.push_back(row);
    EXPECT_EQ(rows, expected_rows);
    for (const auto &[row, span] : c.spans) {
        auto found = ranges.find(row);
        ASSERT_NE(found, ranges.end()) << "row " << row;
        EXPECT_EQ(found->second, span) << "row " << row;
    }
}

const RowRanges flat_bottom_rows = {{5, {10, 10}}, {6, {9, 11}}, {7, {8, 12}}, {8, {7, 13}}, {9, {6, 14}}};

INSTANTIATE_TEST_SUITE_P(
    Halves, Coverage,
    testing::Values(
        CoverageCase{"FlatBottom", {{{10, 5}, {6, 9}, {14, 9}}}, 0.0f, 5, 9, flat_bottom_rows},
        CoverageCase{"FlatBottomPairReversed", {{{10, 5}, {14, 9}, {6, 9}}}, 0.0f, 5, 9, flat_bottom_rows},
        CoverageCase{
            "FlatBottomMargin1",
            {{{10, 5}, {6, 9}, {14, 9}}},
            1.0f,
            4,
            10,
            {{4, {9, 11}}, {5, {9, 12}}, {6, {8, 12}}, {7, {8, 13}}, {8, {7, 13}}, {9, {7, 14}}, {10, {6, 14}}}},
        CoverageCase{"FlatTop",
                     {{{6, 5}, {14, 5}, {10, 9}}},
                     0.0f,
                     5,
                     9,
                     {{5, {6, 14}}, {6, {7, 13}}, {7, {8, 12}}, {8, {9, 11}}, {9, {10, 10}}}},
        CoverageCase{"FlatTopPairReversed", {{{14, 5}, {6, 5}, {10, 9}}}, 0.0f, 5, 9, {{5, {6, 14}}, {9, {10, 10}}}},
        // The margin counts twice below the apex of this form.
        CoverageCase{"FlatTopMargin1", {{{6, 5}, {14, 5}, {10, 9}}}, 1.0f, 4, 11, {{4, {6, 14}}, {11, {9, 10}}}},
        CoverageCase{"Fractional",
                     {{{10.5f, 5.5f}, {6.25f, 9.5f}, {14.75f, 9.5f}}},
                     0.0f,
                     5,
                     10,
                     {{5, {10, 11}}, {10, {6, 15}}}},
        CoverageCase{"ThreeRows", {{{10, 5}, {6, 9}, {14, 7}}}, 0.0f, -1, -1, {}},
        CoverageCase{"OneRow", {{{10, 5}, {6, 5}, {14, 5}}}, 0.0f, -1, -1, {}},
        CoverageCase{"FirstAndThirdShareARow", {{{10, 5}, {6, 9}, {14, 5}}}, 1.0f, -1, -1, {}},
        CoverageCase{"WhollyBelow", {{{10, 20}, {6, 29}, {14, 29}}}, 1.0f, -1, -1, {}},
        CoverageCase{"WhollyRight", {{{40, 5}, {30, 9}, {50, 9}}}, 1.0f, -1, -1, {}},
        CoverageCase{"WhollyAboveLeft", {{{-20, -30}, {-40, -3}, {-2.6f, -3}}}, 0.0f, -1, -1, {}},
        CoverageCase{
            "PartlyLeftAndAbove", {{{1, -2}, {-3, 2}, {5, 2}}}, 0.0f, 0, 2, {{0, {0, 3}}, {1, {0, 4}}, {2, {0, 5}}}}),
    [](const testing::TestParamInfo<CoverageCase> &info) { return info.param.name; });

TEST(Coverage, WhollyOutsideLeavesEveryByte) {
    Image source(1, 1, 4, 200);
    Image target(16, 16, 4, 33);
    const std::vector<unsigned char> before = target.bytes;
    fill_half({{{30, 2}, {20, 9}, {40, 9}}}, source, target, 2.0f, false);
    fill_half({{{-10, 2}, {-20, 9}, {-2.5f, 9}}}, source, target, 0.0f, true);
    fill_half({{{4, 16.5f}, {2, 16.5f}, {8, 30}}}, source, target, 0.0f, false);
    EXPECT_EQ(target.bytes, before);
}

// Truncation toward zero: a position at -1.2 still falls on index 0, one at
// -1.5 falls on -1. Blending a half-transparent white twice over black gives
// 191, once 128, so the pixel tells how many samples it took.
struct TruncationCase {
    std::string name;
    std::array<CornerSpec, 3> corners;
    float margin;
    std::vector<std::array<int, 3>> pixels; // column, row, first byte
};

class Truncation : public testing::TestWithParam<TruncationCase> {};

TEST_P(Truncation, CountsSamplesPerPixel) {
    const TruncationCase &c = GetParam();
    Image source(1, 1, 4);
    source.bytes = {255, 255, 255, 128};
    Image target(16, 16, 3);
    fill_half(c.corners, source, target, c.margin, true);
    for (const auto &[column, row, value] : c.pixels)
        EXPECT_EQ(target.byte(column, row, 0), value) << "pixel " << column << ", " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Halves, Truncation,
    testing::Values(
        // First row at y 2.8 (row 3): samples at x -1.2 and -0.2, both column 0.
        TruncationCase{"SpanFromMinus1_2", {{{-0.5f, 3}, {-5, 8}, {10, 8}}}, 0.2f, {{0, 3, 191}, {1, 3, 0}}},
        // First row at y 2.5: samples at -1.5 (skipped), -0.5 and 0.5.
        TruncationCase{
            "SpanFromMinus1_5", {{{-0.5f, 3}, {-5, 8}, {10, 8}}}, 0.5f, {{0, 3, 128}, {1, 3, 128}, {2, 3, 0}}},
        // Rows at y -1.2 and -0.2 both fall on row 0.
        TruncationCase{
            "RowsFromMinus1_2", {{{5, -0.5f}, {0, 6}, {10, 6}}}, 0.2f, {{5, 0, 191}, {4, 0, 128}, {6, 0, 0}}},
        // Row y -1.5 is skipped, so row 0 takes the second row alone.
        TruncationCase{"RowsFromMinus1_5",
                       {{{5, -0.5f}, {0, 6}, {10, 6}}},
                       0.5f,
                       {{3, 0, 0}, {4, 0, 128}, {5, 0, 128}, {6, 0, 128}, {7, 0, 0}}}),
    [](const testing::TestParamInfo<TruncationCase> &info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Texel fetch

struct FetchCase {
    float t;
    int index;
};

// Every corner carries the same coordinate, so every sample fetches it.
int fetched_column(float tx) {
    Image source(64, 1, 3);
    fill_with_coordinates(source);
    Image target(8, 8, 3, 99);
    fill_half({{{3, 1, tx, 0}, {1, 4, tx, 0}, {5, 4, tx, 0}}}, source, target, 0.0f, false);
    EXPECT_EQ(target.byte(3, 1, 1), 0) << "tx " << tx << " did not draw";
    return target.byte(3, 1, 0);
}

int fetched_row(float ty) {
    Image source(1, 64, 3);
    fill_with_coordinates(source);
    Image target(8, 8, 3, 99);
    fill_half({{{3, 1, 0, ty}, {1, 4, 0, ty}, {5, 4, 0, ty}}}, source, target, 0.0f, false);
    EXPECT_EQ(target.byte(3, 1, 0), 0) << "ty " << ty << " did not draw";
    return target.byte(3, 1, 1);
}

const float not_a_number = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

const FetchCase fetch_cases[] = {
    {0.25f, 16},
    {1.25f, 16},
    {0.999f, 0},
    {-0.25f, 0},
    {1.0f, 0},
    {0.0f, 0},
    {0.5f, 32},
    {63.5f / 64.0f, 0},
    {63.4f / 64.0f, 63},
    {-0.6f / 64.0f, 0},
    {-3.25f, 0},
    // Large, but the index still fits an int: it wraps.
    {1000000.25f, 16},
    // The index does not fit an int: index 0.
    {1e30f, 0},
    {-1e30f, 0},
    {infinity, 0},
    {-infinity, 0},
    {not_a_number, 0},
};

TEST(TexelFetch, ColumnRepeatsAboveAndClampsBelow) {
    for (const FetchCase &c : fetch_cases)
        EXPECT_EQ(fetched_column(c.t), c.index) << "tx " << c.t;
}

TEST(TexelFetch, RowRepeatsAboveAndClampsBelow) {
    for (const FetchCase &c : fetch_cases)
        EXPECT_EQ(fetched_row(c.t), c.index) << "ty " << c.t;
}

TEST(TexelFetch, OneSampleSpanTakesTheLeftEdgeValues) {
    // Row 1 is the apex row: one sample at x 3, with the apex's coordinates,
    // though the span's step is then worked out from a zero width.
    Image source(64, 64, 3);
    fill_with_coordinates(source);
    Image target(8, 8, 3, 99);
    fill_half({{{3, 1, 0.25f, 0.5f}, {1, 4, 0.75f, 0}, {5, 4, 0.9f, 0.1f}}}, source, target, 0.0f, false);
    EXPECT_EQ(target.byte(3, 1, 0), 16);
    EXPECT_EQ(target.byte(3, 1, 1), 32);
    EXPECT_EQ(target.byte(2, 1, 0), 99);
    EXPECT_EQ(target.byte(4, 1, 0), 99);
}

TEST(TexelFetch, InterpolatesAcrossTheHalf) {
    // Left edge runs from tx 0 to 0, right edge from 0 to 1: on the bottom
    // row (x 0 to 8) the texel column grows by 8 per sample.
    Image source(64, 1, 3);
    fill_with_coordinates(source);
    Image target(9, 9, 3, 99);
    fill_half({{{0, 0, 0, 0}, {0, 8, 0, 0}, {8, 8, 1.0f, 0}}}, source, target, 0.0f, false);
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(target.byte(column, 8, 0), 8 * column) << "column " << column;
    EXPECT_EQ(target.byte(8, 8, 0), 0); // tx 1.0 repeats to column 0
}

// ---------------------------------------------------------------------------
// Byte transfer

struct TransferCase {
    std::string name;
    std::vector<unsigned char> texel;  // its length is the source's bytes per pixel
    std::vector<unsigned char> before; // its length is the target's bytes per pixel
    bool blend;
    int times;
    std::vector<unsigned char> after;
};

class Transfer : public testing::TestWithParam<TransferCase> {};

TEST_P(Transfer, WritesTheseBytes) {
    const TransferCase &c = GetParam();
    Image source(1, 1, static_cast<int>(c.texel.size()));
    source.bytes = c.texel;
    Image target(1, 1, static_cast<int>(c.before.size()));
    target.bytes = c.before;
    // A half whose only sample inside the 1 x 1 target is at (0, 0).
    for (int i = 0; i < c.times; ++i)
        fill_half({{{0, 0}, {-1, 1}, {1, 1}}}, source, target, 0.0f, c.blend);
    EXPECT_EQ(target.bytes, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Transfer,
    testing::Values(
        TransferCase{"Copy1Into3", {77}, {1, 2, 3}, false, 1, {77, 255, 255}},
        TransferCase{"Copy2Into4", {77, 88}, {1, 2, 3, 4}, false, 1, {77, 88, 255, 255}},
        TransferCase{"Copy3Into3", {10, 20, 30}, {1, 2, 3}, false, 1, {10, 20, 30}},
        TransferCase{"Copy3Into4", {10, 20, 30}, {1, 2, 3, 4}, false, 1, {10, 20, 30, 255}},
        TransferCase{"Copy4Into3", {10, 20, 30, 40}, {1, 2, 3}, false, 1, {10, 20, 30}},
        TransferCase{"Copy4Into4", {10, 20, 30, 40}, {1, 2, 3, 4}, false, 1, {10, 20, 30, 40}},
        TransferCase{"Copy5Into4", {10, 20, 30, 40, 50}, {1, 2, 3, 4}, false, 1, {10, 20, 30, 40}},
        TransferCase{"BlendAlpha0", {10, 20, 30, 0}, {50, 60, 70, 80}, true, 1, {50, 60, 70, 80}},
        TransferCase{"BlendAlpha255", {10, 20, 30, 255}, {50, 60, 70, 80}, true, 1, {10, 20, 30, 80}},
        TransferCase{"BlendAlpha255Into3", {10, 20, 30, 255}, {50, 60, 70}, true, 1, {10, 20, 30}},
        TransferCase{"Blend3Replaces", {10, 20, 30}, {50, 60, 70, 80}, true, 1, {10, 20, 30, 80}},
        TransferCase{"Blend1Into4", {77}, {50, 60, 70, 80}, true, 1, {77, 255, 255, 80}},
        TransferCase{"BlendAlpha128Once", {255, 255, 255, 128}, {0, 0, 0, 9}, true, 1, {128, 128, 128, 9}},
        TransferCase{"BlendAlpha128Twice", {255, 255, 255, 128}, {0, 0, 0, 9}, true, 2, {191, 191, 191, 9}},
        TransferCase{"BlendAlpha128ThreeTimes", {255, 255, 255, 128}, {0, 0, 0, 9}, true, 3, {223, 223, 223, 9}},
        TransferCase{"BlendAlpha128ThreeTimesInto3", {255, 255, 255, 128}, {0, 0, 0}, true, 3, {223, 223, 223}},
        TransferCase{"BlendMixes", {200, 100, 0, 64}, {0, 100, 200, 1}, true, 1, {50, 100, 149, 1}}),
    [](const testing::TestParamInfo<TransferCase> &info) { return info.param.name; });

// Every alpha, texel byte and pixel byte: the blend gives the rule's bytes,
// weights and sum worked out in double per texel as written.
TEST(TransferBlend, EveryAlphaTexelAndPixelByte) {
    Image target(256, 1, 3);
    Image source(1, 1, 4);
    // A flat-top half whose first row is the target's row: one sample in
    // each pixel.
    const std::array<CornerSpec, 3> covers_row = {{{0, 0}, {255, 0}, {128, 10}}};
    int wrong = 0;
    for (int a = 0; a < 256 && wrong == 0; ++a) {
        const float alpha = static_cast<float>(a * static_cast<double>(0.003921569f));
        const float keep = static_cast<float>(1.0 - static_cast<double>(alpha));
        for (int t = 0; t < 256; ++t) {
            source.bytes = {static_cast<unsigned char>(t), static_cast<unsigned char>(t),
                            static_cast<unsigned char>(255 - t), static_cast<unsigned char>(a)};
            for (int p = 0; p < 256; ++p)
                for (int j = 0; j < 3; ++j)
                    target.pixel(p, 0)[j] = static_cast<unsigned char>(p);
            fill_half(covers_row, source, target, 0.0f, true);
            for (int p = 0; p < 256; ++p)
                for (int j = 0; j < 3; ++j) {
                    const int texel = source.bytes[j];
                    const int expected =
                        static_cast<int>(texel * static_cast<double>(alpha) + p * static_cast<double>(keep));
                    if (target.byte(p, 0, j) != expected && ++wrong <= 5)
                        ADD_FAILURE() << "alpha " << a << " texel " << texel << " pixel " << p << ": "
                                      << target.byte(p, 0, j) << ", not " << expected;
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Images with nothing to draw from or into

TEST(EmptyImages, DrawNothing) {
    Image target(8, 8, 3, 5);
    const std::vector<unsigned char> before = target.bytes;
    const std::array<CornerSpec, 3> half = {{{4, 0}, {0, 7}, {7, 7}}};
    Image no_width(0, 4, 3), no_height(4, 0, 3);
    fill_half(half, no_width, target, 1.0f, false);
    fill_half(half, no_height, target, 1.0f, true);
    Image source(2, 2, 3, 200);
    source.buffer.pixels = nullptr;
    fill_half(half, source, target, 1.0f, false);
    EXPECT_EQ(target.bytes, before);

    Image real_source(2, 2, 3, 200);
    Image no_pixels(8, 8, 3);
    no_pixels.buffer.pixels = nullptr;
    fill_half(half, real_source, no_pixels, 0.0f, false);
    Image empty_target(0, 0, 3);
    fill_half(half, real_source, empty_target, 0.0f, false);
}

} // namespace
