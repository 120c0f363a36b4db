// The normal-map step's pieces: the change of texture frame on a triangle
// whose layouts differ by a turn or a mirror, and the pairing of faces by
// shape.
#include "finishing/face_partners.h"
#include "finishing/normal_map_frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Uv = std::array<std::array<double, 2>, 3>;
// A triangle out of every axis plane, its two edges from corner 0 at right angles.
const std::array<std::array<double, 3>, 3> slanted{{{0, 0, 0}, {2, 0, 1}, {0, 1, 0}}};

struct FrameCase {
    const char *name;
    Uv from, to;
    std::array<double, 4> expected; // x' = m0 x + m1 y, y' = m2 x + m3 y
};

TEST(FrameChange, TurnsAndMirrorsOfTheLayoutBecomeTurnsAndMirrorsOfTheNormal) {
    const Uv plain{{{0, 0}, {1, 0}, {0, 1}}};
    const std::vector<FrameCase> cases{
        {"same layout", plain, plain, {1, 0, 0, 1}},
        {"same layout moved and scaled", plain, {{{0.5, 0.5}, {0.7, 0.5}, {0.5, 0.7}}}, {1, 0, 0, 1}},
        // The destination's u runs along the source's v: the old tangent is the new bitangent.
        {"a quarter turn", plain, {{{0, 0}, {0, 1}, {-1, 0}}}, {0, -1, 1, 0}},
        {"half a turn", plain, {{{0, 0}, {-1, 0}, {0, -1}}}, {-1, 0, 0, -1}},
        {"mirrored in u", plain, {{{0, 0}, {-1, 0}, {0, 1}}}, {-1, 0, 0, 1}},
        {"mirrored in v", plain, {{{0, 0}, {1, 0}, {0, -1}}}, {1, 0, 0, -1}},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::array<double, 4> m{};
        ASSERT_TRUE(finishing::frame_change(slanted, c.from, c.to, m));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(m[i], c.expected[i], 1e-12) << i;
    }
}

TEST(FrameChange, DegenerateTrianglesHaveNoFrame) {
    const Uv plain{{{0, 0}, {1, 0}, {0, 1}}}, collapsed{{{0, 0}, {1, 1}, {2, 2}}};
    std::array<double, 4> m{};
    EXPECT_FALSE(finishing::frame_change(slanted, plain, collapsed, m));
    EXPECT_FALSE(finishing::frame_change({{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}}, plain, plain, m));
}

host::Mesh mesh_of(const std::vector<std::array<float, 3>> &vertices, const std::vector<std::vector<int>> &faces) {
    host::Mesh mesh;
    mesh.vertices = vertices;
    for (const auto &corners : faces) {
        host::Face face;
        for (int v : corners)
            face.corners.push_back({v, 0, 0, {}});
        mesh.faces.push_back(face);
    }
    return mesh;
}

TEST(FacePartners, FacesPairByShapeWhereverTheMeshLies) {
    const std::vector<std::array<float, 3>> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<std::array<float, 3>> moved;
    for (const auto &v : square)
        moved.push_back({v[0] + 10, v[1] - 3, v[2]});
    moved.push_back({0.5f + 10, 0.5f - 3, 0}); // an unused vertex inside the box moves nothing
    const host::Mesh destination = mesh_of(square, {{0, 1, 2}, {0, 2, 3}, {2, 0, 1}, {0, 1, 9}});
    struct Case {
        const char *name;
        host::Mesh source;
        std::vector<long> expected;
    };
    const std::vector<Case> cases{
        {"moved and the faces in another order", mesh_of(moved, {{0, 2, 3}, {0, 1, 2}}), {1, 0, -1, -1}},
        {"a face starting at another corner is another shape", mesh_of(square, {{2, 0, 1}}), {-1, -1, 0, -1}},
        {"of two equal faces the last", mesh_of(square, {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}}), {1, 2, -1, -1}},
        {"a corner naming a missing vertex pairs nothing", mesh_of(square, {{0, 1, 7}, {0, 2, 3}}), {-1, 1, -1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(finishing::face_partners(destination, c.source), c.expected);
    }
}

TEST(FacePartners, MinusZeroIsTheSameCoordinateAsZero) {
    const host::Mesh destination = mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, -1, 0}}, {{0, 1, 2}});
    const host::Mesh source = mesh_of({{-0.0f, -0.0f, 0}, {1, -0.0f, 0}, {-0.0f, 1, 0}, {-1, -1, 0}}, {{0, 1, 2}});
    EXPECT_EQ(finishing::face_partners(destination, source), std::vector<long>{0});
}

// Two squares side by side in space; the destination lays both out in the
// picture's left and right halves, the second turned a quarter. The source
// has the first square only, laid out as the destination has it turned back.
TEST(CorrectNormalMap, PairedFacesTurnAndTheOthersKeepTheirTexels) {
    host::Mesh destination =
        mesh_of({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}},
                {{0, 1, 2, 3}, {4, 5, 6, 7}});
    const float left[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}};
    const float right[4][2] = {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}};
    for (int k = 0; k < 4; ++k) {
        destination.faces[0].corners[k].tx = left[k][0];
        destination.faces[0].corners[k].ty = left[k][1];
        destination.faces[1].corners[k].tx = right[k][0];
        destination.faces[1].corners[k].ty = right[k][1];
    }
    // The source's u runs along the destination's v on the first square.
    host::Mesh source = mesh_of({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-5, -5, -5}, {5, 5, 5}}, {{0, 1, 2, 3}});
    const float turned[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        source.faces[0].corners[k].tx = turned[k][0];
        source.faces[0].corners[k].ty = turned[k][1];
    }
    // Centred on its own box the source's square is not the destination's:
    // give the destination the same box.
    destination.vertices.push_back({-5, -5, -5});
    destination.vertices.push_back({5, 5, 5});

    // Every texel a normal tilted along the map's +x.
    host::Image image{16, 8, 3, {}};
    for (int i = 0; i < 16 * 8; ++i)
        image.pixels.insert(image.pixels.end(), {218, 128, 218});
    const host::Image baked = image;
    const std::size_t unpaired = finishing::correct_normal_map(image, destination, {{source, {}}}, {}, true);
    EXPECT_EQ(unpaired, 1u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const unsigned char *p = &image.pixels[(y * 16 + x) * 3];
            const unsigned char *q = &baked.pixels[(y * 16 + x) * 3];
            if (x >= 8) {
                EXPECT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]);
            } else {
                // The source's +x is the destination's +y.
                EXPECT_NEAR(p[0], 128, 1);
                EXPECT_NEAR(p[1], 218, 1);
                EXPECT_NEAR(p[2], 218, 1);
            }
        }
}

} // namespace
