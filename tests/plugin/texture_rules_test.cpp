// The rules both sides apply to textures and boxes: a corner's repeat and
// offset, the texel a coordinate reads, the output's size and an object's
// centre, at the edges where a wrong rounding or a wrong precision shows.
#include "host/host.h"
#include "plugin/geometry_rules.h"
#include "plugin/texture_rules.h"
#include "raster/texel_fetch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

const float infinity = std::numeric_limits<float>::infinity();
const float nan_value = std::numeric_limits<float>::quiet_NaN();

TEST(TextureRules, RepeatAndOffsetRoundOnceFromDouble) {
    struct Case {
        const char *shows;
        float t, repeat, offset;
        float expected;
    };
    const Case cases[] = {
        {"repeat 2 and offset 0.5 map 0.25 to 1", 0.25f, 2.0f, 0.5f, 1.0f},
        {"a negative coordinate with a negative result", -0.75f, 2.0f, 0.25f, -1.25f},
        {"a negative repeat mirrors", 0.25f, -1.0f, 1.0f, 0.75f},
        {"no transform keeps the coordinate", 0.1f, 1.0f, 0.0f, 0.1f},
        // In float arithmetic the product rounds first and the sum ends one
        // float lower (-4073.9707).
        {"large negative coordinate, rounded once", -1234.567f, 3.3f, 0.1f, -4073.97119140625f},
        {"another, rounded once (2117.0684 in float arithmetic)", 1521.9249267578125f, 1.3902877569198608f,
         1.154893398284912f, 2117.068603515625f},
        // The product lies beyond float's range; only the double holds it.
        {"a product beyond float's range, brought back by the offset", 2e38f, 2.0f, -3e38f, 9.999998666165212e37f},
        {"beyond float's range above is an infinity", 3e38f, 2.0f, 0.0f, infinity},
        {"beyond float's range below is minus infinity", -3e38f, 2.0f, 0.0f, -infinity},
    };
    for (const Case &c : cases)
        EXPECT_EQ(repeat_and_offset(c.t, c.repeat, c.offset), c.expected) << c.shows;
}

TEST(TextureRules, TexelIndexRoundsToNearestAndWrapsOnlyPastTheEnd) {
    struct Case {
        const char *shows;
        float t;
        int size;
        int expected;
    };
    const float just_below_one = std::nextafter(1.0f, 0.0f);
    const float half_texel = 0.5f / 512; // where texel 1 of 512 begins
    const Case cases[] = {
        {"0 reads the first texel", 0.0f, 512, 0},
        {"1 wraps to the first texel", 1.0f, 512, 0},
        {"just below 1 rounds up to the end and wraps", just_below_one, 512, 0},
        {"the last texel's upper half", 0.999f, 512, 511},
        {"texel 1 begins half a texel past 0", half_texel, 512, 1},
        // t * size + 0.5 is 1 - 2^-25: a float sum would round it to 1.
        {"just before texel 1 stays on texel 0", std::nextafter(half_texel, 0.0f), 512, 0},
        {"less than half a texel below 0 rounds to 0", -0.6f / 512, 512, 0},
        {"a texel below 0 stays on texel 0", -1.5f / 512, 512, 0},
        {"far below 0 stays on texel 0, not wrapped", -2.0f, 512, 0},
        {"past the end wraps by the remainder", 2.6f, 512, 307},
        {"a whole number of textures past the end", 1.25f, 4, 1},
        {"a texture one texel wide", 0.7f, 1, 0},
        // 4194304500.5 texels: beyond an int, so texel 0, not its
        // remainder 500.
        {"beyond an int reads texel 0", 4194304.5f, 1000, 0},
        {"beyond an int below reads texel 0", -4194304.5f, 1000, 0},
        {"an infinity reads texel 0", infinity, 64, 0},
        {"no number reads texel 0", nan_value, 64, 0},
    };
    for (const Case &c : cases) {
        const double v = texel_position(c.t, c.size);
        EXPECT_EQ(texel_index_at(v, c.size), c.expected) << c.shows;
        // The span fill's quick paths must give what the rule gives.
        const double size = c.size;
        EXPECT_EQ(texel_index(v, c.size, size, std::fmin(2.0 * size, 2147483648.0)), static_cast<size_t>(c.expected))
            << c.shows << " (span fill)";
    }
}

TEST(TextureRules, OutputSizeIsTheDestinationTexturesOr512) {
    struct Case {
        const char *shows;
        int has_texture, width, height, bytes;
        bool first_source_alpha;
        OutputSize expected;
    };
    const Case cases[] = {
        {"no texture: 512 x 512 x 3", 0, 0, 0, 0, false, {512, 512, 3}},
        {"no texture: whatever the sizes say", 0, 300, 200, 4, false, {512, 512, 3}},
        {"no texture, a source with alpha: 4 bytes", 0, 0, 0, 0, true, {512, 512, 4}},
        {"a texture's size and depth", 1, 300, 200, 3, false, {300, 200, 3}},
        {"a 3-byte texture and a source with alpha: 4 bytes", 1, 300, 200, 3, true, {300, 200, 4}},
        {"a 4-byte texture keeps 4", 1, 64, 32, 4, false, {64, 32, 4}},
        {"a 1-byte texture is not given alpha", 1, 8, 8, 1, true, {8, 8, 1}},
    };
    for (const Case &c : cases) {
        const OutputSize size = output_size(c.has_texture, c.width, c.height, c.bytes);
        EXPECT_EQ(size.width, c.expected.width) << c.shows;
        EXPECT_EQ(size.height, c.expected.height) << c.shows;
        EXPECT_EQ(output_bytes_per_pixel(size.bytes_per_pixel, c.first_source_alpha), c.expected.bytes_per_pixel)
            << c.shows;
    }
    // The host's images go by the same rule.
    const host::Image texture{300, 200, 4, {}};
    EXPECT_EQ(host::plugin_output_size(&texture).width, 300);
    EXPECT_EQ(host::plugin_output_size(&texture).bytes_per_pixel, 4);
    EXPECT_EQ(host::plugin_output_size(std::optional<host::Image>{}).height, 512);
    EXPECT_EQ(host::plugin_output_size(nullptr).bytes_per_pixel, 3);
}

TEST(TextureRules, ObjectCentreIsTheBoxMidpointRoundedOnce) {
    struct Point {
        float x, y, z;
    };
    struct Case {
        const char *shows;
        std::vector<Point> points;
        Point expected;
    };
    const Case cases[] = {
        {"one point is its own centre", {{1.5f, -2.0f, 3.0f}}, {1.5f, -2.0f, 3.0f}},
        {"the midpoint of the extremes, not the mean", {{0, 0, 0}, {1, 1, 1}, {4, 2, -2}}, {2.0f, 1.0f, -0.5f}},
        // In float arithmetic the difference would round first (890.20294).
        {"rounded once from double",
         {{-702.1227416992188f, 0, 0}, {2482.528564453125f, 0, 0}},
         {890.202880859375f, 0, 0}},
        // The extent overflows a float; the double holds it.
        {"extremes of float's range", {{-3e38f, 0, 0}, {3e38f, 0, 0}}, {0.0f, 0, 0}},
        {"a NaN after the first point is passed over", {{1, 1, 1}, {3, 3, 3}, {nan_value, 5, 5}}, {2.0f, 3.0f, 3.0f}},
    };
    for (const Case &c : cases) {
        BoundingBox box = bounding_box_at(c.points[0].x, c.points[0].y, c.points[0].z);
        for (std::size_t i = 1; i < c.points.size(); ++i)
            bounding_box_add(&box, c.points[i].x, c.points[i].y, c.points[i].z);
        float centre[3];
        bounding_box_centre(&box, centre);
        EXPECT_EQ(centre[0], c.expected.x) << c.shows;
        EXPECT_EQ(centre[1], c.expected.y) << c.shows;
        EXPECT_EQ(centre[2], c.expected.z) << c.shows;
    }
    // A NaN that starts the box stays its centre on that axis.
    BoundingBox box = bounding_box_at(nan_value, 0, 0);
    bounding_box_add(&box, 4, 2, 2);
    float centre[3];
    bounding_box_centre(&box, centre);
    EXPECT_TRUE(std::isnan(centre[0]));
    EXPECT_EQ(centre[1], 1.0f);
}

} // namespace
