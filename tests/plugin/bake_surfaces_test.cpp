// Pairing sorted surfaces into bake surfaces in render buffer pixel space.
#include "correspondence/correspondence.h"
#include "host/host.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Tests how build_bake_surfaces turns a destination and a source surface list into one list:
// corner positions come from the destination's texture coordinates scaled to pixels, and texture
// coordinates come from the source surface at the same list position. Meshes made by
// faces_with_uvs go into the fake host as objects, and the fixture's build passes their surface
// lists on. read_list then copies the returned list into plain structs that the tests can index.
// The fixture holds the raw list in result_ until TearDown, which frees it and then checks that no
// plug-in records are left. Floats are compared exactly.
struct BakeCorner {
    float x, y, z, tx, ty;
    std::array<float, 3> normal;
};

struct BakeSurface {
    unsigned short flags;
    std::array<float, 3> normal;
    std::vector<BakeCorner> corners;
};

// Walks the list in link order, so index 0 of the result is the list's head. Everything is copied
// by value, including the position reached through each corner's vertex pointer, so the result
// stays usable after the list is freed.
std::vector<BakeSurface> read_list(HostList *list) {
    std::vector<BakeSurface> result;
    for (HostList *node = list; node; node = node->next) {
        auto *surface = static_cast<HostSurface *>(node->item);
        BakeSurface s{surface->flags, {surface->normal[0], surface->normal[1], surface->normal[2]}, {}};
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one. The stored count must agree with the corners actually linked.
        EXPECT_EQ(surface->numvert, list_count(surface->vertlist));
        for (HostList *c = surface->vertlist; c; c = c->next) {
            auto *corner = static_cast<SurfaceVertex *>(c->item);
            s.corners.push_back({corner->vertex->x,
                                 corner->vertex->y,
                                 corner->vertex->z,
                                 corner->tx,
                                 corner->ty,
                                 {corner->normal[0], corner->normal[1], corner->normal[2]}});
        }
        result.push_back(s);
    }
    return result;
}

// One face per entry of uvs, each a triangle over shared dummy positions;
// face k gets flags k + 1 so that the bake surfaces can be told apart.
host::Mesh faces_with_uvs(const std::vector<std::vector<std::array<float, 2>>> &uvs) {
    host::Mesh mesh;
    // Corner i uses position i % 4, so a quad takes all four positions and a triangle the first
    // three.
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (size_t k = 0; k < uvs.size(); ++k) {
        host::Face face;
        face.flags = static_cast<std::uint16_t>(k + 1);
        // The x component carries the face index. In the corner normals below it is 10 * k + i, so
        // corner 1 of face 2 has 21, which names both face and corner while a face has fewer than
        // ten corners.
        face.normal = {static_cast<float>(k), 0.5f, -1.0f};
        for (size_t i = 0; i < uvs[k].size(); ++i)
            face.corners.push_back(
                {static_cast<int>(i % 4), uvs[k][i][0], uvs[k][i][1], {static_cast<float>(10 * k + i), 2.0f, 3.0f}});
        mesh.faces.push_back(face);
    }
    return mesh;
}

class BakeSurfaces : public ::testing::Test {
protected:
    void SetUp() override { host::reset(); }
    void TearDown() override {
        // The free has to come before the count, otherwise the list under test would itself be
        // counted as live records. The host is reset last, once the count has been read.
        ac_surfacelist_free(&result_);
        EXPECT_EQ(host::live_plugin_records(), 0u);
        host::reset();
    }

    std::vector<BakeSurface> build(const host::Mesh &destination, const host::Mesh &source, int width, int height,
                                   float rx = 1, float ry = 1, float ox = 0, float oy = 0) {
        HostObject *d = host::add_object(destination);
        HostObject *s = host::add_object(source);
        // Overwrites result_ without freeing it, so a test may call build again only if the
        // earlier list was null; a real list would be lost and fail the count in TearDown.
        result_ = build_bake_surfaces(ac_object_get_surfacelist(d), ac_object_get_surfacelist(s), width, height, rx, ry,
                                      ox, oy);
        return read_list(result_);
    }

    HostList *result_ = nullptr;
};

TEST_F(BakeSurfaces, CornersLieAtTheDestinationLayoutInPixels) {
    auto bake = build(faces_with_uvs({{{0.5f, 0.25f}, {1.0f, 0.0f}, {0.0f, 1.0f}}}),
                      faces_with_uvs({{{0.125f, 0.375f}, {0.625f, 0.875f}, {0.75f, 0.5f}}}), 1024, 1024);
    ASSERT_EQ(bake.size(), 1u);
    const BakeSurface &s = bake[0];
    EXPECT_EQ(s.flags, 1);
    EXPECT_EQ(s.normal, (std::array<float, 3>{0.0f, 0.5f, -1.0f}));
    ASSERT_EQ(s.corners.size(), 3u);
    const BakeCorner &c = s.corners[0];
    // 0.5 * 1024 = 512 across and 0.25 * 1024 = 256 down, with neither axis flipped.
    EXPECT_EQ(c.x, 512.0f);
    EXPECT_EQ(c.y, 256.0f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(c.tx, 0.125f);
    EXPECT_EQ(c.ty, 0.375f);
    EXPECT_EQ(c.normal, (std::array<float, 3>{0.0f, 2.0f, 3.0f}));
    EXPECT_EQ(s.corners[1].x, 1024.0f);
    EXPECT_EQ(s.corners[1].tx, 0.625f);
    EXPECT_EQ(s.corners[1].normal[0], 1.0f);
    EXPECT_EQ(s.corners[2].y, 1024.0f);
    EXPECT_EQ(s.corners[2].ty, 0.5f);
}

TEST_F(BakeSurfaces, WidthAndHeightScaleTheirOwnAxis) {
    auto bake = build(faces_with_uvs({{{0.5f, 0.25f}, {0.75f, 1.0f}, {0.0f, 0.5f}}}),
                      faces_with_uvs({{{0, 0}, {0, 0}, {0, 0}}}), 2048, 512);
    // 0.5 * 2048 = 1024 and 0.25 * 512 = 128. Swapped dimensions would give 256 and 512 instead.
    EXPECT_EQ(bake[0].corners[0].x, 1024.0f);
    EXPECT_EQ(bake[0].corners[0].y, 128.0f);
    EXPECT_EQ(bake[0].corners[1].x, 1536.0f);
    EXPECT_EQ(bake[0].corners[1].y, 512.0f);
}

TEST_F(BakeSurfaces, SourceRepeatAndOffsetApplyPerAxis) {
    // tx 0.25 with repeat 2 and offset 0.5 gives 1.0; ty 0.5 with repeat 3
    // and offset -0.25 gives 1.25.
    auto bake = build(faces_with_uvs({{{0, 0}, {1, 0}, {0, 1}}}), faces_with_uvs({{{0.25f, 0.5f}, {0, 0}, {1, 1}}}), 64,
                      64, 2.0f, 3.0f, 0.5f, -0.25f);
    EXPECT_EQ(bake[0].corners[0].tx, 1.0f);
    EXPECT_EQ(bake[0].corners[0].ty, 1.25f);
    // A source coordinate of 0 leaves the offset alone, here 0.5 and -0.25.
    EXPECT_EQ(bake[0].corners[1].tx, 0.5f);
    EXPECT_EQ(bake[0].corners[1].ty, -0.25f);
    // 1 * 2 + 0.5 = 2.5 and 1 * 3 - 0.25 = 2.75: results outside 0 to 1 are kept, not wrapped.
    EXPECT_EQ(bake[0].corners[2].tx, 2.5f);
    EXPECT_EQ(bake[0].corners[2].ty, 2.75f);
}

TEST_F(BakeSurfaces, TransformWorkedOutInDoublePrecision) {
    // For this tx, float arithmetic would round the product before the sum
    // and land one float lower.
    const float tx = 8 / 97.0f, repeat = 3.0f, offset = 0.7f;
    const float expected = static_cast<float>(static_cast<double>(tx) * repeat + offset);
    // Makes sure the chosen numbers really separate the two ways of rounding; if they agreed, the
    // checks below would pass for either.
    ASSERT_NE(expected, tx * repeat + offset);
    auto bake = build(faces_with_uvs({{{0, 0}, {1, 0}, {0, 1}}}), faces_with_uvs({{{tx, tx}, {0, 0}, {1, 1}}}), 64, 64,
                      repeat, repeat, offset, offset);
    EXPECT_EQ(bake[0].corners[0].tx, expected);
    EXPECT_EQ(bake[0].corners[0].ty, expected);
}

TEST_F(BakeSurfaces, ListReadsInReverseDestinationOrderPairedByPosition) {
    auto bake =
        build(faces_with_uvs({{{0.25f, 0}, {0, 0}, {0, 0}}, {{0.5f, 0}, {0, 0}, {0, 0}}, {{0.75f, 0}, {0, 0}, {0, 0}}}),
              faces_with_uvs({{{0.1f, 0}, {0, 0}, {0, 0}}, {{0.2f, 0}, {0, 0}, {0, 0}}, {{0.3f, 0}, {0, 0}, {0, 0}}}),
              100, 100);
    ASSERT_EQ(bake.size(), 3u);
    // The last destination face comes first, yet its x of 0.75 * 100 = 75 still goes with the
    // third source face's 0.3. Pairing therefore follows the input order, and only the output is
    // reversed.
    EXPECT_EQ(bake[0].flags, 3);
    EXPECT_EQ(bake[1].flags, 2);
    EXPECT_EQ(bake[2].flags, 1);
    EXPECT_EQ(bake[0].corners[0].x, 75.0f);
    EXPECT_EQ(bake[0].corners[0].tx, 0.3f);
    EXPECT_EQ(bake[1].corners[0].tx, 0.2f);
    EXPECT_EQ(bake[2].corners[0].x, 25.0f);
    EXPECT_EQ(bake[2].corners[0].tx, 0.1f);
}

TEST_F(BakeSurfaces, MissingPartnersAndPartnerCornersGiveZero) {
    // Destination: a quad, a triangle, a triangle. Source: a triangle, then a
    // list that runs out. Its triangle partners the quad's first three corners.
    auto bake = build(faces_with_uvs({{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
                                      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
                                      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}}),
                      faces_with_uvs({{{0.25f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.75f}}}), 8, 8, 1, 1, 0.125f, 0.125f);
    ASSERT_EQ(bake.size(), 3u);
    // The quad is the first destination face, so it is read last.
    const BakeSurface &quad = bake[2];
    ASSERT_EQ(quad.corners.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        // 0.25 + 0.125 = 0.375, and for ty 0.75 + 0.125 = 0.875.
        EXPECT_EQ(quad.corners[i].tx, 0.375f);
        EXPECT_EQ(quad.corners[i].ty, 0.875f);
    }
    // Without a partner corner no transform applies: exactly (0, 0).
    EXPECT_EQ(quad.corners[3].tx, 0.0f);
    EXPECT_EQ(quad.corners[3].ty, 0.0f);
    // The two triangles have no source surface at all, but are still placed from their own layout,
    // at 0.5 * 8 = 4.
    for (int k = 0; k < 2; ++k)
        for (const BakeCorner &c : bake[k].corners) {
            EXPECT_EQ(c.tx, 0.0f);
            EXPECT_EQ(c.ty, 0.0f);
            EXPECT_EQ(c.x, 4.0f);
        }
}

TEST_F(BakeSurfaces, EmptyListsAndSurfacesWithoutCorners) {
    EXPECT_TRUE(build(host::Mesh{}, faces_with_uvs({{{0, 0}, {1, 0}, {0, 1}}}), 64, 64).empty());
    // No destination surfaces means a null list even though the source has one, which also lets
    // build run again below.
    EXPECT_EQ(result_, nullptr);

    auto from_empty_source =
        build(faces_with_uvs({{{0.5f, 0.5f}, {1, 0}, {0, 1}}, {}}), host::Mesh{}, 64, 64, 2, 2, 0.5f, 0.5f);
    ASSERT_EQ(from_empty_source.size(), 2u);
    // The face without corners keeps its place as a surface with an empty corner list, and being
    // second in the destination it is read first.
    EXPECT_EQ(from_empty_source[0].flags, 2);
    EXPECT_TRUE(from_empty_source[0].corners.empty());
    ASSERT_EQ(from_empty_source[1].corners.size(), 3u);
    for (const BakeCorner &c : from_empty_source[1].corners) {
        EXPECT_EQ(c.tx, 0.0f);
        EXPECT_EQ(c.ty, 0.0f);
    }
    EXPECT_EQ(from_empty_source[1].corners[0].x, 32.0f);
}

// Adds the objects itself instead of calling build, because it needs their handles to read the
// meshes back afterwards.
TEST_F(BakeSurfaces, LeavesBothInputListsAsTheyWere) {
    host::Mesh destination = faces_with_uvs({{{0.5f, 0.25f}, {1, 0}, {0, 1}}});
    host::Mesh source = faces_with_uvs({{{0.125f, 0.375f}, {0, 0}, {1, 1}}});
    HostObject *d = host::add_object(destination);
    HostObject *s = host::add_object(source);
    // Size, repeat and offset all change the values, so writing in place would show: the
    // destination's 0.5 would become 128 and the source's 0.125 would become 1.25.
    result_ = build_bake_surfaces(ac_object_get_surfacelist(d), ac_object_get_surfacelist(s), 256, 256, 2, 2, 1, 1);
    host::Mesh d_after = host::object_mesh(d);
    host::Mesh s_after = host::object_mesh(s);
    EXPECT_EQ(d_after.vertices, destination.vertices);
    EXPECT_EQ(s_after.vertices, source.vertices);
    ASSERT_EQ(d_after.faces.size(), 1u);
    EXPECT_EQ(d_after.faces[0].corners[0].tx, 0.5f);
    EXPECT_EQ(s_after.faces[0].corners[0].tx, 0.125f);
}

} // namespace
