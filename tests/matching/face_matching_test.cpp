// Face matching on what makes it hard: many copies of one face, and
// polygons that the two meshes cut into triangles along other diagonals.
#include "bench/mesh_variants.h"
#include "matching/mesh_match.h"
#include "matching/plugin_meshes.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Copies of one triangle pair in file order, each source copy once: the
// destination's face k takes the source's face k while there is one. Before
// the matcher kept its place among used copies this took minutes at 1 M
// copies (quadratic); bench/duplicate_faces_bench measures the large case.
TEST(FaceMatching, IdenticalTrianglesPairInFileOrder) {
    const struct {
        const char *name;
        std::size_t destination, source;
    } cases[] = {
        {"as many copies on both sides", 20000, 20000},
        {"the destination holds twice as many", 40000, 20000},
        {"the source holds twice as many", 20000, 40000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Mesh destination = mesh_variants::identical_triangles(c.destination, 0.0f);
        const host::Mesh source = mesh_variants::identical_triangles(c.source, 0.5f);
        const matching::MeshMatch match = matching::match_meshes(destination, source);
        const std::size_t expected = std::min(c.destination, c.source);
        ASSERT_EQ(match.faces.paired_faces, expected);
        ASSERT_EQ(match.faces.parts.size(), expected);
        std::size_t in_order = 0;
        for (std::size_t p = 0; p < match.faces.parts.size(); ++p)
            in_order += match.faces.parts[p].destination_face == p && match.faces.parts[p].source_face == p;
        EXPECT_EQ(in_order, expected);
        for (std::size_t f = 0; f < destination.faces.size(); ++f)
            if (match.faces.paired[f] != (f < expected))
                ADD_FAILURE() << "face " << f << (f < expected ? " unpaired" : " paired");

        // What the plug-in is handed: each part carries its own copy's
        // texture coordinates.
        const matching::PluginMeshes meshes = matching::plugin_meshes(destination, {&source}, {match});
        ASSERT_EQ(meshes.sources[0].faces.size(), expected);
        std::size_t carried = 0;
        for (std::size_t p = 0; p < expected; ++p)
            carried += meshes.sources[0].faces[p].corners[0].tx == source.faces[p].corners[0].tx &&
                       meshes.destination.faces[p].corners[0].tx == destination.faces[p].corners[0].tx;
        EXPECT_EQ(carried, expected);
    }
}

} // namespace

namespace {

host::Face triangle(int a, int b, int c) {
    host::Face face;
    for (int v : {a, b, c})
        face.corners.push_back({v, 0.1f * static_cast<float>(v), 0.05f * static_cast<float>(v), {0, 0, 1}});
    face.normal = {0, 0, 1};
    return face;
}

// A quad cut along one diagonal in the destination and the other in the
// source, beside a source triangle whose third corner is NaN: the polygon
// is still found, and the search does not follow the corner that has no
// position (it read far past its table, found by the matcher fuzzer).
TEST(FaceMatching, APolygonBesideANonFiniteSourceCornerPairs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    host::Mesh destination, source;
    destination.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    destination.faces = {triangle(0, 1, 2), triangle(0, 2, 3)};
    source.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {nan, 0.5f, 0}};
    source.faces = {triangle(0, 1, 4), triangle(0, 1, 3), triangle(1, 2, 3)};
    const matching::MeshMatch match = matching::match_meshes(destination, source);
    EXPECT_EQ(match.faces.paired_faces, 2u);
}

} // namespace
