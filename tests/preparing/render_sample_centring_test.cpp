// The destination's corners as --texel-centers hands them to the plug-in:
// half a render sample back and on a whole sample, as the plug-in itself
// will compute the sample from the stored float.
#include "plugin/geometry_rules.h"
#include "plugin/render_scale.h"
#include "preparing/render_sample_centring.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace preparing {
namespace {

host::Mesh one_triangle(float u0, float v0, float u1, float v1, float u2, float v2) {
    host::Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.faces.push_back({{{0, u0, v0, {}}, {1, u1, v1, {}}, {2, u2, v2, {}}}, 0, {}});
    return mesh;
}

TEST(RenderSampleCentring, CornersGoHalfASampleBackOntoTheNearestWholeSample) {
    // 4 x 1 output: 8 samples a pixel, a render buffer of 32 x 8.
    struct Case {
        const char *name;
        float u, v;                // a corner, in texture coordinates
        double sample_u, sample_v; // where the plug-in will place it, in samples
    };
    const Case cases[] = {
        {"on whole samples: kept", 0.5f, 0.25f, 16, 2},
        {"half a sample on: moved back onto the sample", 16.5f / 32, 2.5f / 8, 16, 2},
        {"a little past a sample: back to it", 16.2f / 32, 2.9f / 8, 16, 2},
        {"below zero", -1.5f / 32, -0.25f / 8, -2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Mesh moved = centred_on_render_samples(one_triangle(c.u, c.v, 0, 0, 1, 1), 4, 1);
        const host::Corner &corner = moved.faces[0].corners[0];
        EXPECT_EQ(narrow_to_float(32.0 * corner.tx), c.sample_u);
        EXPECT_EQ(narrow_to_float(8.0 * corner.ty), c.sample_v);
    }
}

// Where the render size is a power of two every whole sample has a float
// that lands on it exactly; otherwise the nearest float may miss it by a
// float step of the product, never more.
TEST(RenderSampleCentring, EveryCornerLandsOnAWholeSampleAsThePlugInComputesIt) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-0.5f, 1.5f);
    for (int size : {512, 1024, 4096, 500, 1000, 3000, 4097}) {
        SCOPED_TRACE(size);
        const bool power_of_two = (size & (size - 1)) == 0;
        const int render = supersample_factor(size) * size;
        host::Mesh mesh = one_triangle(0, 0, 0, 0, 0, 0);
        mesh.faces[0].corners.clear();
        for (int k = 0; k < 3000; ++k)
            mesh.faces[0].corners.push_back({0, coordinate(random), coordinate(random), {}});
        const host::Mesh moved = centred_on_render_samples(mesh, size, size);
        for (std::size_t k = 0; k < mesh.faces[0].corners.size(); ++k) {
            const float before = mesh.faces[0].corners[k].tx, after = moved.faces[0].corners[k].tx;
            const float sample = narrow_to_float(static_cast<double>(render) * after);
            const float whole = static_cast<float>(std::floor(static_cast<double>(render) * before));
            if (power_of_two)
                ASSERT_EQ(sample, whole) << "tx " << before;
            else
                ASSERT_LE(std::fabs(sample - whole), std::nextafter(std::fabs(whole), HUGE_VALF) - std::fabs(whole))
                    << "tx " << before;
        }
    }
}

// A source triangle whose layout is the destination's scaled by two and
// shifted: each source corner follows its partner's rounding by twice the
// move, in the source's own coordinates, so that the corner carries the
// source at the centre of the whole sample it now stands on.
TEST(RenderSampleCentring, SourceCornersFollowTheirPartnersOntoTheCentresOfTheirWholeSamples) {
    // 4 x 1 output: a render buffer of 32 x 8 samples.
    const host::Mesh destination = one_triangle(3.3f / 32, 1.8f / 8, 20.6f / 32, 2.1f / 8, 9.0f / 32, 6.5f / 8);
    const auto source_of = [](double u, double v) { return std::array<double, 2>{2 * u + 0.1, 2 * v + 0.2}; };
    host::Mesh source = destination;
    for (host::Corner &corner : source.faces[0].corners) {
        const std::array<double, 2> at = source_of(corner.tx, corner.ty);
        corner.tx = static_cast<float>(at[0]);
        corner.ty = static_cast<float>(at[1]);
    }
    struct Case {
        const char *name;
        std::vector<std::uint32_t> destination_corners, source_corners;
        // Per source corner: the destination corner whose sample it follows, or -1: left as it was.
        std::vector<int> follows;
    };
    const Case cases[] = {
        {"corners in the same order", {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {"paired from another first corner", {1, 2, 0}, {1, 2, 0}, {0, 1, 2}},
        {"a face not wholly paired is left as it is", {0, 1}, {0, 1}, {-1, -1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Mesh moved =
            following_centred_destination(source, destination, {{0, 0, c.destination_corners, c.source_corners}}, 4, 1);
        for (int k = 0; k < 3; ++k) {
            const host::Corner &before = source.faces[0].corners[k], &after = moved.faces[0].corners[k];
            if (c.follows[k] < 0) {
                EXPECT_EQ(after.tx, before.tx);
                EXPECT_EQ(after.ty, before.ty);
                continue;
            }
            const host::Corner &partner = destination.faces[0].corners[c.follows[k]];
            const double sample_u = (std::floor(partner.tx * 32.0) + 0.5) / 32,
                         sample_v = (std::floor(partner.ty * 8.0) + 0.5) / 8;
            const std::array<double, 2> expected = source_of(sample_u, sample_v);
            EXPECT_NEAR(after.tx, expected[0], 1e-6) << "corner " << k;
            EXPECT_NEAR(after.ty, expected[1], 1e-6) << "corner " << k;
        }
    }
}

// A large layout shares out over the cores: every corner as one thread
// gives it, also where two pairs name one source face (the later pair then
// fits the earlier one's result, so the order counts).
TEST(RenderSampleCentring, AnyThreadCountGivesOneThreadsCorners) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    host::Mesh destination, source;
    std::vector<FacePartners> partners;
    for (std::uint32_t f = 0; f < 30000; ++f) {
        const float u = unit(random), v = unit(random), w = 0.01f * unit(random) + 0.001f;
        destination.faces.push_back(one_triangle(u, v, u + w, v, u, v + w).faces[0]);
        source.faces.push_back(one_triangle(v, u, v + 2 * w, u + w, v - w, u + 3 * w).faces[0]);
        partners.push_back({f, f, {0, 1, 2}, {2, 0, 1}});
    }
    destination.vertices = source.vertices = one_triangle(0, 0, 0, 0, 0, 0).vertices;
    std::vector<FacePartners> sharing = partners;
    // Pair 10000 starts the second of three ranges, right after the pair
    // that rewrites face 9999.
    sharing[10000].source_face = 9999;
    for (const std::vector<FacePartners> *pairs : {&partners, &sharing}) {
        const host::Mesh one = following_centred_destination(source, destination, *pairs, 1024, 512, 1);
        const host::Mesh centred_one = centred_on_render_samples(destination, 1024, 512, 1);
        for (unsigned threads : {3u, 0u}) {
            SCOPED_TRACE(threads);
            const host::Mesh many = following_centred_destination(source, destination, *pairs, 1024, 512, threads);
            const host::Mesh centred_many = centred_on_render_samples(destination, 1024, 512, threads);
            std::size_t differ = 0;
            for (std::size_t f = 0; f < source.faces.size(); ++f)
                for (int k = 0; k < 3; ++k) {
                    differ += one.faces[f].corners[k].tx != many.faces[f].corners[k].tx ||
                              one.faces[f].corners[k].ty != many.faces[f].corners[k].ty;
                    differ += centred_one.faces[f].corners[k].tx != centred_many.faces[f].corners[k].tx ||
                              centred_one.faces[f].corners[k].ty != centred_many.faces[f].corners[k].ty;
                }
            EXPECT_EQ(differ, 0u);
        }
        // The fit moved the corners.
        EXPECT_NE(one.faces[100].corners[0].tx, source.faces[100].corners[0].tx);
    }
}

} // namespace
} // namespace preparing
