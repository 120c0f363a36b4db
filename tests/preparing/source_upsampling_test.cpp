// The upsampled sources of --filter bilinear: filtered values, the lift that
// makes the plug-in's rounding down round to the nearest, and the factor.
#include "preparing/source_upsampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace preparing {
namespace {

// The mean of every 4 x 4 block of one channel, rounded down as the plug-in's
// reduction rounds it.
std::vector<int> block_means_rounded_down(const host::Image &image, int channel) {
    std::vector<int> means;
    for (int by = 0; by + 4 <= image.height; by += 4)
        for (int bx = 0; bx + 4 <= image.width; bx += 4) {
            int sum = 0;
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x)
                    sum += image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.depth + channel];
            means.push_back(sum / 16);
        }
    return means;
}

TEST(SourceUpsampling, NewTexelsMixTheirFourNeighboursCentreOnCentreAndEdgesStandAlone) {
    const host::Image row{4, 1, 1, {10, 90, 170, 250}};
    const host::Image up = upsampled_bilinear(row, 4, false);
    ASSERT_EQ(up.width, 16);
    ASSERT_EQ(up.height, 4);
    // New texel j stands at (j + 1/2) / 4 - 1/2 of the source's texel indices.
    const std::vector<unsigned char> expected{10, 10, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 250, 250};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::vector<unsigned char>(up.pixels.begin() + 16 * y, up.pixels.begin() + 16 * (y + 1)), expected)
            << "row " << y;
    EXPECT_EQ(upsampled_bilinear(row, 1, true).pixels, row.pixels);
}

TEST(SourceUpsampling, LiftedBlocksRoundDownToTheNearestLevelOfTheFilteredValue) {
    // Two columns 100 and 103, upsampled 8 times: 16 new columns whose
    // 4 x 4 blocks have the filtered means 100, 100.75, 102.25 and 103.
    struct Case {
        const char *name;
        int width, height, depth;
        std::vector<unsigned char> texels;
        int channel;
        bool lifted;
        std::vector<int> means; // of the 4 x 4 blocks of the first block row
    };
    const Case cases[] = {
        {"a flat colour stays itself", 2, 2, 3, std::vector<unsigned char>(12, 77), 1, true, {77, 77, 77, 77}},
        {"unlifted, the means round down", 2, 1, 1, {100, 103}, 0, false, {100, 100, 102, 103}},
        {"lifted, the means round to the nearest", 2, 1, 1, {100, 103}, 0, true, {100, 101, 102, 103}},
        {"alpha is never lifted", 1, 1, 4, {100, 100, 100, 0}, 3, true, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Image source{c.width, c.height, c.depth, c.texels};
        const host::Image up = upsampled_bilinear(source, c.width == 2 ? 8 : 4, c.lifted);
        std::vector<int> means = block_means_rounded_down(up, c.channel);
        means.resize(c.means.size());
        EXPECT_EQ(means, c.means);
    }
}

TEST(SourceUpsampling, TheFactorGivesEachPixelFourNewTexelsASideWithinTheTexelBudgets) {
    const host::Image image{1000, 500, 3, {}}; // half a million texels
    struct Case {
        const char *name;
        double magnification;
        std::size_t small, largest;
        int factor;
    };
    const Case cases[] = {
        {"minified: never below 2", 0.3, 100'000'000, 100'000'000, 2},
        {"one pixel a texel", 1.0, 100'000'000, 100'000'000, 4},
        {"a little magnified", 1.1, 100'000'000, 100'000'000, 8},
        {"much magnified: at most 64", 40, std::size_t{1} << 40, std::size_t{1} << 40, 64},
        {"past 4 only within the small budget", 40, 32'000'000, std::size_t{1} << 40, 8},
        {"4 whatever the small budget", 40, 1, std::size_t{1} << 40, 4},
        {"4 within the largest budget", 1.0, 1, 8'000'000, 4},
        {"halved to 2 just past it", 1.0, 1, 7'999'999, 2},
        {"none when even 2 would pass it", 1.0, 1, 1'999'999, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bilinear_factor(image, c.magnification, c.small, c.largest), c.factor) << c.name;
}

TEST(SourceUpsampling, MagnificationComparesTheLayoutsAreasInPixelsAndTexels) {
    host::Mesh half_square; // a triangle over half the texture
    half_square.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    half_square.faces.push_back({{{0, 0, 0, {}}, {1, 1, 0, {}}, {2, 1, 1, {}}}, 0, {}});
    host::Mesh quarter = half_square; // the same triangle over a quarter of the layout
    for (host::Corner &corner : quarter.faces[0].corners) {
        corner.tx /= 2;
        corner.ty /= 2;
    }
    EXPECT_DOUBLE_EQ(layout_area(half_square), 0.5);
    const host::Image texture{256, 256, 3, {}};
    EXPECT_DOUBLE_EQ(magnification(half_square, texture, half_square, 1024, 1024), 4.0);
    EXPECT_DOUBLE_EQ(magnification(half_square, texture, quarter, 1024, 1024), 2.0);
    EXPECT_DOUBLE_EQ(magnification(host::Mesh{}, texture, quarter, 1024, 1024), 1.0);
}

// A 2 x 1 texture (10, 200) under a square layout: within the texture the
// border repeats the edge texels; a layout past the texture's edge is tiled
// and keeps its texture as it is.
TEST(SourceUpsampling, AnUntiledLayoutGetsABorderOfItsEdgeTexelsAndStillMapsOntoTheSameTexels) {
    const auto square = [](float low, float high) {
        host::Mesh mesh;
        mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        host::Face face;
        const float us[4] = {low, high, high, low}, vs[4] = {low, low, high, high};
        for (int k = 0; k < 4; ++k)
            face.corners.push_back({k, us[k], vs[k], {}});
        mesh.faces.push_back(face);
        return mesh;
    };
    struct Case {
        const char *name;
        host::Mesh layout;
        host::TextureTransform transform;
        bool bordered;
    };
    const Case cases[] = {
        {"the whole texture", square(0, 1), {}, true},
        {"past the edge: tiled", square(-0.25f, 1), {}, false},
        {"inside, but repeated twice", square(0, 1), {2, 2, 0, 0}, false},
        {"inside through an offset", square(0.5f, 1.5f), {1, 1, -0.5f, -0.5f}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host::Image image{2, 1, 1, {10, 200}};
        host::TextureTransform transform = c.transform;
        EXPECT_EQ(add_clamped_border(image, transform, c.layout, 3), c.bordered);
        if (!c.bordered) {
            EXPECT_EQ(image.pixels, (std::vector<unsigned char>{10, 200}));
            EXPECT_EQ(transform.repeat_x, c.transform.repeat_x);
            EXPECT_EQ(transform.offset_x, c.transform.offset_x);
            continue;
        }
        ASSERT_EQ(image.width, 8);
        ASSERT_EQ(image.height, 7);
        for (int y = 0; y < 7; ++y)
            EXPECT_EQ(std::vector<unsigned char>(image.pixels.begin() + 8 * y, image.pixels.begin() + 8 * (y + 1)),
                      (std::vector<unsigned char>{10, 10, 10, 10, 200, 200, 200, 200}))
                << "row " << y;
        // The layout's corners land where the old texture's edges are now.
        const auto u = [&](float tx) { return (tx * transform.repeat_x + transform.offset_x) * image.width; };
        const auto v = [&](float ty) { return (ty * transform.repeat_y + transform.offset_y) * image.height; };
        const float low = c.layout.faces[0].corners[0].tx, high = c.layout.faces[0].corners[2].tx;
        EXPECT_NEAR(u(low), 3, 1e-4);
        EXPECT_NEAR(u(high), 5, 1e-4);
        EXPECT_NEAR(v(low), 3, 1e-4);
        EXPECT_NEAR(v(high), 4, 1e-4);
    }
}

// A 4 x 2 texture, upsampled 4 times with only texel (1, 0) filtered: its
// new texels are upsampled_bilinear's, lifted or not, and every other
// texel's are copies of it, a level higher on half of them when lifted.
TEST(SourceUpsampling, OnlyTheFilteredTexelsAreRebuiltAndTheOthersRepeatAsTheyAre) {
    const host::Image image{4, 2, 1, {0, 40, 200, 120, 60, 60, 60, 255}};
    const std::vector<std::uint8_t> filtered{0, 1, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char *name;
        bool lifted, copies_lifted;
    };
    const Case cases[] = {
        {"neither lifted", false, false},
        {"filtered texels lifted", true, false},
        {"copies lifted", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Image all = upsampled_bilinear(image, 4, c.lifted);
        const host::Image up = upsampled_where(image, 4, filtered, c.lifted, c.copies_lifted);
        ASSERT_EQ(up.width, 16);
        ASSERT_EQ(up.height, 8);
        int lifted = 0, copies = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const int value = up.pixels[y * 16 + x], own = image.pixels[(y / 4) * 4 + x / 4];
                if (filtered[(y / 4) * 4 + x / 4]) {
                    EXPECT_EQ(value, all.pixels[y * 16 + x]) << x << ", " << y;
                    continue;
                }
                ++copies;
                // A lifted 255 stays 255.
                EXPECT_TRUE(value == own || (c.copies_lifted && value == std::min(own + 1, 255))) << x << ", " << y;
                lifted += value != own;
            }
        // Half of every 2 x 2 block of copies, but for the 16 copies of 255.
        EXPECT_EQ(lifted, c.copies_lifted ? (copies - 16) / 2 : 0);
    }
    // The filtered texel's new texels climb from texel 0 towards texel 2.
    const host::Image up = upsampled_where(image, 4, filtered, false, false);
    EXPECT_EQ(up.pixels[4], 25);  // 5/8 of the way from texel 0 to texel 1
    EXPECT_EQ(up.pixels[7], 100); // 3/8 of the way from texel 1 to texel 2
}

// Two quads of a layout on a 64 x 64 texture, the first laid one texel a
// pixel in the destination, the second over twice as many pixels a side.
TEST(SourceUpsampling, OnlyThePartsTheDestinationMagnifiesAndTheTexelsAroundThemAreMarked) {
    const auto square_face = [](int first, float low, float high) {
        host::Face face;
        const float us[4] = {low, high, high, low}, vs[4] = {low, low, high, high};
        for (int k = 0; k < 4; ++k)
            face.corners.push_back({first + k, us[k] / 64, vs[k] / 64, {}});
        return face;
    };
    host::Mesh source, destination;
    source.vertices.resize(8);
    destination.vertices.resize(8);
    source.faces = {square_face(0, 4, 20), square_face(4, 36, 44)};
    destination.faces = {square_face(0, 4, 20), square_face(4, 30, 46)};
    matching::MeshMatch match;
    for (std::uint32_t f = 0; f < 2; ++f) {
        match.faces.parts.push_back({f, f, 4 * f, 4});
        for (std::uint32_t k = 0; k < 4; ++k) {
            match.faces.destination_corners.push_back(k);
            match.faces.source_corners.push_back(k);
        }
    }
    const host::Image image{64, 64, 3, {}};
    const FilteredParts parts = filtered_parts(source, image, {}, destination, 64, 64, &match);
    ASSERT_EQ(parts.polygons.size(), 1u);
    EXPECT_DOUBLE_EQ(parts.magnification, 2.0);
    EXPECT_NEAR(parts.polygons[0][0][0], 36, 1e-4);
    EXPECT_NEAR(parts.polygons[0][2][1], 44, 1e-4);
    // Without the faces' pairing, the layouts as wholes: 320 texels over 512 pixels.
    const FilteredParts whole = filtered_parts(source, image, {}, destination, 64, 64, nullptr);
    EXPECT_EQ(whole.polygons.size(), 2u);
    EXPECT_NEAR(whole.magnification, std::sqrt(512.0 / 320), 1e-9);

    const std::vector<std::uint8_t> marked = texels_near(parts, 64, 64, 1.0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Texels whose centre lies within 1.7 texels of [36, 44] x [36, 44].
            const double dx = std::max({0.0, 36 - (x + 0.5), x + 0.5 - 44}),
                         dy = std::max({0.0, 36 - (y + 0.5), y + 0.5 - 44});
            const bool near = std::hypot(dx, dy) <= 1.7;
            EXPECT_EQ(marked[y * 64 + x] != 0, near) << x << ", " << y;
        }
    // A polygon past the texture's edge marks the texels it wraps onto.
    const FilteredParts past{{{{-2, 10}, {2, 10}, {2, 14}, {-2, 14}}}, 2.0};
    const std::vector<std::uint8_t> wrapped = texels_near(past, 64, 64, 0.0);
    EXPECT_TRUE(wrapped[12 * 64 + 63] && wrapped[12 * 64 + 0] && wrapped[12 * 64 + 1]);
    EXPECT_FALSE(wrapped[12 * 64 + 60] || wrapped[12 * 64 + 4]);
}

// The marks, the upsampling and the border share rows out among threads;
// with polygons that wrap past every edge, any count gives one thread's
// result, and the border made with the upsampling is the one added after.
TEST(SourceUpsampling, AnyThreadCountGivesTheImageOfOneThread) {
    const int width = 45, height = 301;
    FilteredParts parts;
    unsigned seed = 99;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xffff) / 65536.0;
    };
    for (int i = 0; i < 40; ++i) {
        const double x = -20 + 90 * next(), y = -40 + 380 * next();
        parts.polygons.push_back({{x, y}, {x + 8 * next(), y + 2}, {x + 3, y + 12 * next()}});
    }
    host::Image image{width, height, 4, {}};
    for (int i = 0; i < width * height * 4; ++i)
        image.pixels.push_back(static_cast<unsigned char>((i * 37) % 251));
    host::Mesh layout;
    layout.vertices.resize(3);
    host::Face face;
    face.corners = {{0, 0.1f, 0.1f, {}}, {1, 0.9f, 0.2f, {}}, {2, 0.5f, 0.9f, {}}};
    layout.faces = {face};

    const std::vector<std::uint8_t> marks_one = texels_near(parts, width, height, 1.0, 1);
    const host::Image up_one = upsampled_where(image, 4, marks_one, true, true, 1);
    host::Image bordered_one = up_one;
    host::TextureTransform transform_one;
    ASSERT_TRUE(add_clamped_border(bordered_one, transform_one, layout, 5, 1));
    ASSERT_NE(std::count(marks_one.begin(), marks_one.end(), 1), 0);
    ASSERT_NE(std::count(marks_one.begin(), marks_one.end(), 0), 0);
    for (unsigned threads : {2u, 5u, 16u, 0u}) {
        SCOPED_TRACE(threads);
        const std::vector<std::uint8_t> marks = texels_near(parts, width, height, 1.0, threads);
        EXPECT_EQ(marks, marks_one);
        const host::Image up = upsampled_where(image, 4, marks, true, true, threads);
        EXPECT_EQ(up.pixels, up_one.pixels);
        host::Image bordered = up;
        host::TextureTransform transform;
        ASSERT_TRUE(add_clamped_border(bordered, transform, layout, 5, threads));
        EXPECT_EQ(bordered.pixels, bordered_one.pixels);
        // Made with its border at once, the same image.
        const host::Image at_once = upsampled_where(image, 4, marks, true, true, threads, 5);
        EXPECT_EQ(at_once.width * 10000 + at_once.height, bordered_one.width * 10000 + bordered_one.height);
        EXPECT_EQ(at_once.pixels, bordered_one.pixels);
    }
}

} // namespace
} // namespace preparing
