// Triangles: ordering the corners, the cut at the middle corner, and the two
// halves it hands to the fill.
#include "raster/raster.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace raster_test;

namespace {

// Texels (column, row, 7) on a 64 x 64 source, so a pixel tells which
// texel it took.
struct Canvas {
    Image source{64, 64, 3};
    Image target{32, 32, 3};
    Canvas() { fill_with_coordinates(source); }
};

TEST(Cut, NewCornerLiesOnTheLongEdgeAtTheMiddleRow) {
    const std::array<CornerSpec, 3> triangle = {{{0, 0, 0.0f}, {10, 5, 0.5f}, {20, 20, 1.0f}}};
    Canvas drawn;
    draw(triangle, drawn.source, drawn.target, 0.0f, false);

    // The lower half starts on row 5 at the new corner (5, 5) with tx 0.25.
    EXPECT_EQ(drawn.target.byte(5, 5, 0), 16);
    EXPECT_EQ(drawn.target.byte(5, 5, 2), 7);
    EXPECT_EQ(drawn.target.byte(4, 5, 2), 0); // left of the long edge

    // Exactly the upper half, then the lower half, in that order; with a
    // margin the halves overlap on rows 4 to 6 and the order shows.
    for (float margin : {0.0f, 1.0f}) {
        Canvas again, halves, reversed;
        draw(triangle, again.source, again.target, margin, false);
        const std::array<CornerSpec, 3> upper = {{{0, 0, 0.0f}, {10, 5, 0.5f}, {5, 5, 0.25f}}};
        const std::array<CornerSpec, 3> lower = {{{5, 5, 0.25f}, {10, 5, 0.5f}, {20, 20, 1.0f}}};
        fill_half(upper, halves.source, halves.target, margin, false);
        fill_half(lower, halves.source, halves.target, margin, false);
        EXPECT_EQ(again.target.bytes, halves.target.bytes) << "margin " << margin;
        fill_half(lower, reversed.source, reversed.target, margin, false);
        fill_half(upper, reversed.source, reversed.target, margin, false);
        if (margin > 0.0f) {
            EXPECT_NE(again.target.bytes, reversed.target.bytes) << "upper half goes first";
        }
    }
}

// Blending half-transparent white over black: 128 where a pixel took one
// sample, 191 where it took two.
std::vector<int> blended_values(const std::array<CornerSpec, 3> &triangle) {
    Image source(1, 1, 4);
    source.bytes = {255, 255, 255, 128};
    Image target(32, 32, 3);
    draw(triangle, source, target, 0.0f, true);
    std::vector<int> values;
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 32; ++column)
            if (int v = target.byte(column, row, 0);
                v != 0 && std::find(values.begin(), values.end(), v) == values.end()) {
                values.push_back(v);
            }
    std::sort(values.begin(), values.end());
    return values;
}

TEST(Cut, FlatTrianglesAreDrawnAsOneHalf) {
    const std::array<CornerSpec, 3> flat[] = {
        {{{0, 0}, {10, 0}, {5, 10}}},  // flat top
        {{{5, 0}, {0, 10}, {10, 10}}}, // flat bottom
        {{{5, 10}, {10, 10}, {5, 0}}},
        {{{5, 10}, {0, 0}, {10, 0}}},
    };
    for (const auto &triangle : flat)
        EXPECT_EQ(blended_values(triangle), std::vector<int>{128});

    // A cut triangle takes both halves on the rows around the middle corner.
    EXPECT_EQ(blended_values({{{0, 0}, {10, 5}, {20, 20}}}), (std::vector<int>{128, 191}));
}

TEST(Cut, FlatTriangleEqualsItsHalf) {
    struct Case {
        std::array<CornerSpec, 3> triangle, half;
    };
    const Case cases[] = {
        {{{{0, 0, 0.1f}, {10, 0, 0.2f}, {5, 10, 0.3f}}}, {{{0, 0, 0.1f}, {10, 0, 0.2f}, {5, 10, 0.3f}}}},
        {{{{5, 10, 0.3f}, {0, 0, 0.1f}, {10, 0, 0.2f}}}, {{{0, 0, 0.1f}, {10, 0, 0.2f}, {5, 10, 0.3f}}}},
        {{{{5, 0, 0.1f}, {0, 10, 0.2f}, {10, 10, 0.3f}}}, {{{5, 0, 0.1f}, {0, 10, 0.2f}, {10, 10, 0.3f}}}},
        {{{{0, 10, 0.2f}, {5, 0, 0.1f}, {10, 10, 0.3f}}}, {{{5, 0, 0.1f}, {0, 10, 0.2f}, {10, 10, 0.3f}}}},
    };
    for (const Case &c : cases) {
        Canvas drawn, expected;
        draw(c.triangle, drawn.source, drawn.target, 1.0f, false);
        fill_half(c.half, expected.source, expected.target, 1.0f, false);
        EXPECT_EQ(drawn.target.bytes, expected.target.bytes);
    }
}

TEST(Order, EveryCornerOrderDrawsTheSame) {
    const std::array<CornerSpec, 3> triangles[] = {
        {{{0, 0, 0.0f, 0.0f}, {10, 5, 0.5f, 0.3f}, {20, 20, 1.0f, 0.9f}}},
        {{{3.3f, 1.7f, 0.1f, 0.8f}, {27.6f, 12.2f, 0.9f, 0.5f}, {9.1f, 29.4f, 0.4f, 0.05f}}},
        {{{0, 0, 0.0f, 0.0f}, {10, 0, 0.5f, 0.3f}, {5, 10, 1.0f, 0.9f}}},
        {{{5, 0, 0.0f, 0.0f}, {0, 10, 0.5f, 0.3f}, {10, 10, 1.0f, 0.9f}}},
        {{{-6.5f, 4, 0.2f, 0.2f}, {40, 18.5f, 0.7f, 0.3f}, {12, 40, 0.6f, 0.9f}}},
    };
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto &triangle : triangles)
        for (float margin : {0.0f, 1.0f}) {
            Canvas first;
            draw(triangle, first.source, first.target, margin, false);
            ASSERT_NE(first.target.bytes, Canvas().target.bytes);
            for (const auto &order : orders) {
                Canvas other;
                draw({triangle[order[0]], triangle[order[1]], triangle[order[2]]}, other.source, other.target, margin,
                     false);
                EXPECT_EQ(other.target.bytes, first.target.bytes)
                    << "order " << order[0] << order[1] << order[2] << ", margin " << margin;
            }
        }
}

TEST(Order, CornersOnOneRowDrawNothing) {
    const std::array<CornerSpec, 3> rows[] = {
        {{{0, 5}, {10, 5}, {20, 5}}},
        {{{20, 5.5f}, {0, 5.5f}, {10, 5.5f}}},
        {{{3, 7}, {3, 7}, {3, 7}}},
    };
    for (const auto &triangle : rows)
        for (float margin : {0.0f, 2.0f}) {
            Canvas drawn;
            draw(triangle, drawn.source, drawn.target, margin, false);
            EXPECT_EQ(drawn.target.bytes, Canvas().target.bytes);
        }
}

TEST(Order, GivenOrderDecidesBetweenTwoCornersAtOnePlace) {
    // Two corners at (5, 0) with different texture coordinates: which one
    // becomes the left end of the pair follows the order they are given in.
    Canvas first, second;
    draw({{{5, 0, 0.25f}, {5, 0, 0.75f}, {5, 10, 0.5f}}}, first.source, first.target, 0.0f, false);
    draw({{{5, 0, 0.75f}, {5, 0, 0.25f}, {5, 10, 0.5f}}}, second.source, second.target, 0.0f, false);
    // Row 0 holds one sample, at the left end.
    EXPECT_EQ(first.target.byte(5, 0, 0), 16);
    EXPECT_EQ(second.target.byte(5, 0, 0), 48);
}

} // namespace
