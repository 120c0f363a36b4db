// Drawing halves and triangles that reach past the target: the same bytes as
// a scan that visits every sample and tests each one, and no harm from
// coordinates that are huge or not numbers.
#include "raster/raster.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace raster_test;

namespace {

// ---------------------------------------------------------------------------
// The scan as plainly as it can be written: every sample of every row is
// visited and tested against the target; every value is a float, worked out
// in double and stored back.

float f(double value) { return static_cast<float>(value); }

// Moves one texel into one pixel. It checks no bounds itself: column and row must already lie
// inside the target, as reference_fill makes sure.
void reference_transfer(const ImageBuffer &source, ImageBuffer &target, float tx, float ty, double column, double row,
                        bool blend) {
    auto index = [](float t, int size) {
        // With size 64, t 0.25 gives 16.5 and so 16; t 1.0 gives 64, which wraps to 0; t -0.25
        // gives -15.5, truncated to -15, and the negative remainder becomes 0. Coordinates
        // therefore repeat above and clamp below.
        double u = std::trunc(static_cast<double>(t) * size + 0.5);
        u = std::fmod(u, size); // the sign of u, as a remainder truncating toward zero
        return u < 0 ? 0 : static_cast<int>(u);
    };
    const int u = index(tx, source.width), v = index(ty, source.height);
    const unsigned char *texel =
        source.pixels + (static_cast<std::size_t>(v) * source.width + u) * source.bytes_per_pixel;
    unsigned char *pixel =
        target.pixels +
        (static_cast<std::size_t>(row) * target.width + static_cast<std::size_t>(column)) * target.bytes_per_pixel;
    const int sb = source.bytes_per_pixel, tb = target.bytes_per_pixel;
    if (!blend) {
        // A copy writes every target byte, the fourth included; channels that the source lacks
        // become 255.
        for (int j = 0; j < tb; ++j)
            pixel[j] = j < sb ? texel[j] : 255;
        return;
    }
    // These weights stand when the source has no fourth byte: the texel then replaces the pixel
    // even in blend mode.
    float alpha = 1.0f, keep = 0.0f;
    if (sb >= 4) {
        // Alpha is rounded to float before keep is taken from it, and both roundings can decide a
        // byte. Alpha 128 gives about 0.502 and 0.498: white over black becomes 128, and a second
        // pass 128 + 63.7, truncated to 191.
        alpha = f(texel[3] * static_cast<double>(0.003921569f));
        keep = f(1.0 - alpha);
    }
    // Blending stops after three bytes, so a fourth target byte keeps its old value, unlike in a
    // copy.
    for (int j = 0; j < std::min(tb, 3); ++j)
        pixel[j] = j < sb ? static_cast<unsigned char>(std::trunc(static_cast<double>(texel[j]) * alpha +
                                                                  static_cast<double>(pixel[j]) * keep))
                          : 255;
}

// Draws a half whose level pair is either b and c or a and b; any other arrangement returns
// without drawing. The corners are taken by value, so the swaps that put the left end of the pair
// first do not reach the caller.
void reference_fill(SurfaceVertex a, SurfaceVertex b, SurfaceVertex c, const ImageBuffer &source, ImageBuffer &target,
                    float m, bool blend) {
    float xa = a.vertex->x, ya = a.vertex->y, xb = b.vertex->x, yb = b.vertex->y, xc = c.vertex->x, yc = c.vertex->y;
    float top, h;
    float lx, ltx, lty, rx, rtx, rty; // edges now
    double lx_end, rx_end;            // where the edges' x ends
    float ltx_end, lty_end, rtx_end, rty_end;
    if (yb == yc && ya != yb) {
        top = f(std::floor(ya) - m);
        const float bottom = f(std::ceil(yb) + m);
        // The bottom already holds one margin and the top the other. For rows 5 to 9 with margin
        // 1, top is 4, bottom 10 and h 6, so rows 4 to 10 are visited.
        h = f(std::fabs(static_cast<double>(bottom) - top));
        if (xc < xb) {
            std::swap(b, c);
            std::swap(xb, xc);
        }
        // The margin widens only the apex end of the edges; the pair's end is just rounded
        // outwards. With the apex at x 10, the pair at 6 and 14 and margin 1, the left edge runs
        // from 9 to 6 and the right one from 11 to 14.
        lx = f(std::floor(xa) - m);
        lx_end = std::floor(xb);
        ltx = a.tx, lty = a.ty, ltx_end = b.tx, lty_end = b.ty;
        rx = f(std::ceil(xa) + m);
        rx_end = std::ceil(xc);
        rtx = a.tx, rty = a.ty, rtx_end = c.tx, rty_end = c.ty;
    } else if (ya == yb && yc != ya) {
        top = f(std::floor(ya) - m);
        const float bottom = f(std::ceil(yc) + m);
        // Here the margin is added once more to the height. Rows 5 to 9 with margin 1 give top 4,
        // bottom 10 and h 7, so the last row is 11 instead of 10. The edge steps are divided by
        // this larger h as well.
        h = f(std::fabs(static_cast<double>(bottom) - top) + m);
        if (xb < xa) {
            std::swap(a, b);
            std::swap(xa, xb);
        }
        lx = f(std::floor(xa));
        lx_end = std::floor(xc) - m;
        ltx = a.tx, lty = a.ty, ltx_end = c.tx, lty_end = c.ty;
        rx = f(std::ceil(xb));
        rx_end = std::ceil(xc) + m;
        rtx = b.tx, rty = b.ty, rtx_end = c.tx, rty_end = c.ty;
    } else {
        return;
    }
    // With a above c and a margin of zero or more, h is at least 1: floor of the upper row and
    // ceil of the lower one are different whole numbers. The rounded reciprocal is multiplied in
    // rather than dividing by h, since the two can differ in the last bit and so change a byte.
    const float r = f(1.0 / h);
    const float dlx = f((lx_end - lx) * r), dltx = f((static_cast<double>(ltx_end) - ltx) * r),
                dlty = f((static_cast<double>(lty_end) - lty) * r);
    const float drx = f((rx_end - rx) * r), drtx = f((static_cast<double>(rtx_end) - rtx) * r),
                drty = f((static_cast<double>(rty_end) - rty) * r);

    float y = top;
    // Both loops test at the end, so the first row and the first sample of each row are visited
    // even when the span has no width.
    do {
        // At an apex without margin rx may equal lx, which makes s infinite and the texture steps
        // infinite or not a number. That does no harm, because the single sample is taken with the
        // left edge's values before any step is added.
        const float s = f(1.0 / (static_cast<double>(rx) - lx));
        const float dtx = f((static_cast<double>(rtx) - ltx) * s);
        const float dty = f((static_cast<double>(rty) - lty) * s);
        float x = lx, tx = ltx, ty = lty;
        do {
            // Truncation goes toward zero, so -1.2 becomes -0.7 and lands on index 0, while -1.5
            // becomes -1 and is skipped. The test is made on doubles, before reference_transfer
            // converts them to unsigned indices.
            const double column = std::trunc(x + 0.5), row = std::trunc(y + 0.5);
            if (column >= 0 && column <= target.width - 1 && row >= 0 && row <= target.height - 1)
                reference_transfer(source, target, tx, ty, column, row, blend);
            tx = f(static_cast<double>(tx) + dtx);
            ty = f(static_cast<double>(ty) + dty);
            x = f(x + 1.0);
        } while (static_cast<double>(x) <= rx);
        // The edges advance by running sums, not by start plus row times step. Each addition
        // rounds to float, and those accumulated errors are part of the expected result.
        lx = f(static_cast<double>(lx) + dlx);
        ltx = f(static_cast<double>(ltx) + dltx);
        lty = f(static_cast<double>(lty) + dlty);
        rx = f(static_cast<double>(rx) + drx);
        rtx = f(static_cast<double>(rtx) + drtx);
        rty = f(static_cast<double>(rty) + drty);
        y = f(y + 1.0);
    } while (static_cast<double>(y) <= static_cast<double>(top) + h);
}

// Sorts the corners by row, then fills either one flat half or the two halves on each side of the
// middle corner's row.
void reference_draw(const std::array<CornerSpec, 3> &specs, const ImageBuffer &source, ImageBuffer &target, float m,
                    bool blend) {
    Corners corners(specs);
    SurfaceVertex c0 = corners.corner[0], c1 = corners.corner[1], c2 = corners.corner[2];
    auto y = [](const SurfaceVertex &c) { return c.vertex->y; };
    // The swaps below would order the rows without this one. It can change which of two corners on
    // one row comes first, and reference_fill depends on that when their x is equal too, since it
    // swaps only on a strictly smaller x.
    if (y(c0) == y(c2))
        std::swap(c1, c2);
    if (y(c2) < y(c0))
        std::swap(c0, c2);
    if (y(c2) < y(c1))
        std::swap(c1, c2);
    if (y(c1) < y(c0))
        std::swap(c0, c1);
    // Corners that all share one row also come this way and draw nothing, because reference_fill
    // accepts neither form.
    if (y(c0) == y(c1) || y(c1) == y(c2)) {
        reference_fill(c0, c1, c2, source, target, m, blend);
        return;
    }
    const float a = f(std::fabs(static_cast<double>(y(c0)) - y(c1)));
    // The divisor is top minus bottom, so r is negative and cancels the sign of v0 - v2 in cut.
    // For corners (0, 0), (10, 5) and (20, 20), a is 5 and r is -0.05, so the new x is -20 * -0.05
    // * 5 + 0 = 5.
    const float r = f(1.0 / (static_cast<double>(y(c0)) - y(c2)));
    auto cut = [&](float v0, float v2) { return f((static_cast<double>(v0) - v2) * r * a + v0); };
    // n keeps only a pointer to nv, so nv has to live until both fills are done.
    HostVertex nv{cut(c0.vertex->x, c2.vertex->x), y(c1), 0.0f};
    SurfaceVertex n{&nv, cut(c0.tx, c2.tx), cut(c0.ty, c2.ty), {0, 0, 0}};
    // With a margin the halves overlap around the cut, and the lower one must come second so that
    // its texels end on top or blend last.
    reference_fill(c0, c1, n, source, target, m, blend);
    reference_fill(n, c1, c2, source, target, m, blend);
}

// ---------------------------------------------------------------------------
// Random cases

struct Scene {
    // The fixed seed makes a failing case number repeatable with the same build. The standard
    // distributions may give other values under another standard library.
    std::mt19937 random{20240611};

    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Whole, quarter and arbitrary positions, so that both the rounding of
    // the corners and the running sums get exercised.
    float coordinate(float low, float high) {
        const float value = uniform(low, high);
        switch (pick(0, 2)) {
        case 0:
            return std::round(value);
        case 1:
            return std::round(value * 4.0f) / 4.0f;
        default:
            return value;
        }
    }
    CornerSpec corner(float low, float high) {
        // Braces evaluate their items from left to right, so the draws are taken from the
        // generator in a fixed order.
        return CornerSpec{coordinate(low, high), coordinate(low, high), uniform(-1.5f, 2.5f), uniform(-1.5f, 2.5f)};
    }
    float margin() {
        // Zero is listed twice, so two cases in seven on average have no margin.
        static const float margins[] = {0.0f, 0.0f, 1.0f, 2.0f, 0.5f, 0.2f, 3.7f};
        return margins[pick(0, 6)];
    }
    void randomise(Image &image) {
        for (unsigned char &byte : image.bytes)
            byte = static_cast<unsigned char>(pick(0, 255));
    }
    // A half in the orientation the set-up hands over: flat bottom below
    // its apex or flat top above it.
    std::array<CornerSpec, 3> half(float low, float high) {
        std::array<CornerSpec, 3> corners = {corner(low, high), corner(low, high), corner(low, high)};
        // Only the first two corners supply rows; the third corner's own y is overwritten below.
        // Equal rows are moved one apart, since a half without height would draw nothing and test
        // nothing.
        float y0 = corners[0].y, y1 = corners[1].y;
        if (y0 == y1)
            y1 += 1.0f;
        if (y1 < y0)
            std::swap(y0, y1);
        if (pick(0, 1) == 0) {
            corners[0].y = y0;
            corners[1].y = corners[2].y = y1;
        } else {
            corners[0].y = corners[1].y = y0;
            corners[2].y = y1;
        }
        return corners;
    }
};

// Draws random cases through the tested code and through the reference and compares all bytes.
// With whole set it tests draw, otherwise fill_half on its own.
void expect_same_as_reference(Scene &scene, float low, float high, int count, bool whole) {
    for (int i = 0; i < count; ++i) {
        Image source(scene.pick(1, 9), scene.pick(1, 9), scene.pick(1, 5));
        scene.randomise(source);
        const int target_bytes = scene.pick(3, 4);
        Image drawn(23, 17, target_bytes), expected(23, 17, target_bytes);
        scene.randomise(drawn);
        // Both targets start from the same random bytes, so a stray write shows up and blending
        // has varied pixels underneath.
        expected.bytes = drawn.bytes;
        const float margin = scene.margin();
        const bool blend = scene.pick(0, 1) == 1;
        std::array<CornerSpec, 3> corners;
        if (whole) {
            corners = {scene.corner(low, high), scene.corner(low, high), scene.corner(low, high)};
            // One triangle in five on average gets its second corner on the row of the first or
            // third (index 0 or 2), which random positions would seldom give.
            if (scene.pick(0, 4) == 0)
                corners[1].y = corners[scene.pick(0, 1) * 2].y; // already cut flat
            draw(corners, source, drawn, margin, blend);
            reference_draw(corners, source.buffer, expected.buffer, margin, blend);
        } else {
            corners = scene.half(low, high);
            fill_half(corners, source, drawn, margin, blend);
            Corners copy(corners);
            reference_fill(copy.corner[0], copy.corner[1], copy.corner[2], source.buffer, expected.buffer, margin,
                           blend);
        }
        // ASSERT ends the loop at the first mismatch, and the message holds the corners and
        // settings of that case.
        ASSERT_EQ(drawn.bytes, expected.bytes)
            << "case " << i << ": corners (" << corners[0].x << ", " << corners[0].y << ") (" << corners[1].x << ", "
            << corners[1].y << ") (" << corners[2].x << ", " << corners[2].y << "), margin " << margin
            << (blend ? ", blend" : ", copy") << ", source " << source.buffer.width << " x " << source.buffer.height
            << " x " << source.buffer.bytes_per_pixel << ", target bytes " << target_bytes;
    }
}

TEST(Clipping, HalvesAcrossTheBordersMatchTheFullScan) {
    Scene scene;
    expect_same_as_reference(scene, -30.0f, 55.0f, 4000, false);
}

TEST(Clipping, TrianglesAcrossTheBordersMatchTheFullScan) {
    Scene scene;
    expect_same_as_reference(scene, -30.0f, 55.0f, 3000, true);
}

TEST(Clipping, LargeTrianglesAroundTheTargetMatchTheFullScan) {
    Scene scene;
    // Only 12 cases, because the reference visits every sample: a box of 2400 by 2400 holds nearly
    // six million positions, while the target has 391 pixels.
    expect_same_as_reference(scene, -1200.0f, 1200.0f, 12, true);
}

// ---------------------------------------------------------------------------
// Coordinates outside what a layout holds

const float not_a_number = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
// Adding 1.0 to 16777216.0f and storing a float gives 16777216.0f again, so the reference's loops
// might not end on such values. The tests that use them therefore check bounds and coverage
// instead of comparing with the reference. 3e9 is beyond a 32-bit int, and twice 3.4e38 is beyond
// a float.
const float special_values[] = {not_a_number, infinity, -infinity, 1e30f,    -1e30f,    16777216.0f, -16777216.0f,
                                3e9f,         -3e9f,    1e7f,      70000.5f, -70000.5f, 3.4e38f,     -3.4e38f};

// 3-byte texels (column, row, 7) from a 4 x 4 source into a target holding
// 99 everywhere: whatever is drawn, every pixel is either untouched or a
// texel of the source.
struct Bounded {
    Image source{4, 4, 3};
    Image target{16, 12, 3, 99};
    Bounded() { fill_with_coordinates(source); }

    bool every_pixel_is_background_or_texel() {
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 16; ++column) {
                const unsigned char *p = target.pixel(column, row);
                const bool background = p[0] == 99 && p[1] == 99 && p[2] == 99;
                // All three bytes must agree, so a half-written pixel fails both tests. Texels
                // hold only 0 to 3 and 7, so none can pass for the background of 99.
                const bool texel = p[0] < 4 && p[1] < 4 && p[2] == 7;
                if (!background && !texel)
                    return false;
            }
        return true;
    }
    bool untouched() {
        for (unsigned char byte : target.bytes)
            if (byte != 99)
                return false;
        return true;
    }
    // The third byte is 7 in every texel and 99 in the background, so it alone tells a painted
    // pixel.
    int painted_count() {
        int count = 0;
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 16; ++column)
                count += target.byte(column, row, 2) == 7;
        return count;
    }
};

TEST(Overflow, NonFinitePositionsDrawNothing) {
    const float non_finite[] = {not_a_number, infinity, -infinity};
    for (float v : non_finite)
        for (int corner = 0; corner < 3; ++corner)
            for (int axis = 0; axis < 2; ++axis) {
                // The first set is a ready half and the second has three different rows, so draw
                // has to cut it. Each loop pass spoils one coordinate of both.
                std::array<CornerSpec, 3> half = {{{8, 2}, {1, 10}, {14, 10}}};
                std::array<CornerSpec, 3> triangle = {{{8, 2}, {1, 10}, {14, 5}}};
                (axis ? half[corner].y : half[corner].x) = v;
                (axis ? triangle[corner].y : triangle[corner].x) = v;
                Bounded image;
                fill_half(half, image.source, image.target, 1.0f, false);
                draw(triangle, image.source, image.target, 1.0f, true);
                EXPECT_TRUE(image.untouched()) << v << " at corner " << corner << " axis " << axis;
            }
    // The pair's shared row itself not a number or infinite.
    for (float v : non_finite) {
        // The loop above spoils one corner at a time, so a pair never shares the bad row. Here it
        // does: infinity equals itself and passes for a level pair, while a value that is not a
        // number does not.
        Bounded image;
        fill_half({{{8, 2}, {1, v}, {14, v}}}, image.source, image.target, 0.0f, false);
        fill_half({{{1, v}, {14, v}, {8, 2}}}, image.source, image.target, 0.0f, false);
        EXPECT_TRUE(image.untouched()) << v;
    }
}

TEST(Overflow, NonFiniteMarginDrawsNothing) {
    for (float margin : {not_a_number, infinity}) {
        Bounded image;
        fill_half({{{8, 2}, {1, 10}, {14, 10}}}, image.source, image.target, margin, false);
        draw({{{8, 2}, {1, 10}, {14, 5}}}, image.source, image.target, margin, false);
        EXPECT_TRUE(image.untouched()) << margin;
    }
}

TEST(Overflow, HugePositionsStayInsideTheImages) {
    for (float v : special_values)
        for (int corner = 0; corner < 3; ++corner)
            for (int axis = 0; axis < 2; ++axis) {
                std::array<CornerSpec, 3> half = {{{8, 2, 0.1f, 0.2f}, {1, 10, 0.9f, 0.4f}, {14, 10, 0.5f, 0.9f}}};
                // Copied before v is written, so that both shapes start from sound corners; row 5
                // then makes this one need a cut.
                std::array<CornerSpec, 3> triangle = half;
                triangle[2].y = 5;
                (axis ? half[corner].y : half[corner].x) = v;
                (axis ? triangle[corner].y : triangle[corner].x) = v;
                Bounded image;
                fill_half(half, image.source, image.target, 1.0f, false);
                draw(triangle, image.source, image.target, 0.0f, false);
                draw(triangle, image.source, image.target, 2.0f, false);
                // Which pixels are covered is left open here; only writes outside the source's
                // texels or mixed bytes would fail.
                EXPECT_TRUE(image.every_pixel_is_background_or_texel())
                    << v << " at corner " << corner << " axis " << axis;
            }
}

TEST(Overflow, HugeMarginStaysInsideTheImages) {
    for (float margin : {1e30f, 3.4e38f, 70000.0f, 16777216.0f}) {
        Bounded image;
        fill_half({{{8, 2}, {1, 10}, {14, 10}}}, image.source, image.target, margin, false);
        fill_half({{{1, 2}, {14, 2}, {8, 10}}}, image.source, image.target, margin, false);
        EXPECT_TRUE(image.every_pixel_is_background_or_texel()) << margin;
    }
}

TEST(Overflow, HalvesFarBeyondTheTargetStillCoverIt) {
    // Far enough that rows and samples outside are not stepped one by one.
    const float reaches[] = {1e5f, 1e7f, 1e12f, 1e30f};
    for (float far : reaches) {
        Bounded image;
        // Row 0 is halfway down, where the span reaches about far / 2 to each side: some 50000 for
        // the smallest reach. All 16 columns of all 12 rows must therefore be painted, 192 pixels.
        fill_half({{{8, -far}, {-far, far}, {far, far}}}, image.source, image.target, 0.0f, false);
        EXPECT_EQ(image.painted_count(), 16 * 12) << far;
        EXPECT_TRUE(image.every_pixel_is_background_or_texel()) << far;

        Bounded flat_top;
        fill_half({{{-far, -far}, {far, -far}, {8, far}}}, flat_top.source, flat_top.target, 0.0f, false);
        EXPECT_EQ(flat_top.painted_count(), 16 * 12) << far;
    }
}

TEST(Overflow, HugeTextureCoordinatesStillDraw) {
    Bounded plain;
    const std::array<CornerSpec, 3> corners = {{{8, 2, 0.1f, 0.2f}, {1, 10, 0.9f, 0.4f}, {14, 10, 0.5f, 0.9f}}};
    fill_half(corners, plain.source, plain.target, 1.0f, false);
    // Coverage depends on positions and margin alone, so this count, taken with the same margin of
    // 1, must hold for every texture coordinate below. The ASSERT keeps the comparison from
    // passing on two empty images.
    const int covered = plain.painted_count();
    ASSERT_GT(covered, 0);
    for (float v : special_values)
        for (int corner = 0; corner < 3; ++corner)
            for (int axis = 0; axis < 2; ++axis) {
                std::array<CornerSpec, 3> half = corners;
                (axis ? half[corner].ty : half[corner].tx) = v;
                Bounded image;
                fill_half(half, image.source, image.target, 1.0f, false);
                EXPECT_EQ(image.painted_count(), covered) << v;
                EXPECT_TRUE(image.every_pixel_is_background_or_texel()) << v;
            }
}

} // namespace
