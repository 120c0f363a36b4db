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

// A source corner at no position anywhere in its face, or every source
// vertex non-finite: the faces keep their other corners' positions, and
// nothing is read or written past the position tables.
TEST(FaceMatching, NonFiniteSourceCornersAnywhereInAFaceKeepTheOthersPositions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    host::Mesh destination;
    destination.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    destination.faces = {triangle(0, 1, 2), triangle(0, 2, 3)};
    const struct {
        const char *name;
        std::vector<std::array<float, 3>> vertices;
        std::vector<host::Face> faces;
        std::size_t paired;
    } cases[] = {
        {"the non-finite corner first",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {nan, 0.5f, 0}},
         {triangle(4, 0, 1), triangle(0, 1, 3), triangle(1, 2, 3)},
         2},
        {"every vertex non-finite", {{nan, 0, 0}, {0, nan, 0}, {0, 0, nan}}, {triangle(0, 1, 2), triangle(2, 1, 0)}, 0},
    };
    for (const auto &c : cases) {
        host::Mesh source;
        source.vertices = c.vertices;
        source.faces = c.faces;
        EXPECT_EQ(matching::match_meshes(destination, source).faces.paired_faces, c.paired) << c.name;
    }
}

} // namespace

namespace {

bool same_matches(const matching::FaceMatches &a, const matching::FaceMatches &b) {
    auto same_parts = [](const matching::MatchedPart &x, const matching::MatchedPart &y) {
        return x.destination_face == y.destination_face && x.source_face == y.source_face && x.first == y.first &&
               x.corners == y.corners;
    };
    return std::equal(a.parts.begin(), a.parts.end(), b.parts.begin(), b.parts.end(), same_parts) &&
           a.destination_corners == b.destination_corners && a.source_corners == b.source_corners &&
           a.source_corner_faces == b.source_corner_faces && a.paired == b.paired &&
           a.paired_faces == b.paired_faces && a.all_in_source_order == b.all_in_source_order;
}

// Copies of the first faces at the end, so that each copy's first partner
// is one an earlier face took, in another thread's range.
host::Mesh with_copies_of_the_first(host::Mesh mesh, std::size_t copies) {
    for (std::size_t f = 0; f < copies; ++f)
        mesh.faces.push_back(mesh.faces[f]);
    return mesh;
}

// The whole faces are looked for on several threads and taken in file order
// on one: the matches must be those of one thread, with copies of faces
// across the threads' ranges, with every face whole (laid out at once) and
// with faces left for the fallbacks.
TEST(FaceMatching, AnyThreadCountGivesTheMatchesOfOneThread) {
    const host::Mesh grid = mesh_variants::lopsided_grid(bench::UvLayout::uv_islands, 40000);
    const host::Mesh destination = with_copies_of_the_first(grid, 3000);
    const struct {
        const char *name;
        host::Mesh source;
        bool all_paired; // the first two each whole
    } cases[] = {
        {"every face whole, shuffled, corners turned",
         mesh_variants::corners_rotated(mesh_variants::faces_shuffled(with_copies_of_the_first(grid, 3000), 7), 1),
         true},
        {"more copies in the source", with_copies_of_the_first(mesh_variants::winding_reversed(grid), 5000), true},
        {"fewer copies in the source", with_copies_of_the_first(grid, 1000), false},
        {"quads holding the triangles", mesh_variants::cells_as_quads(grid), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const matching::PositionIndex one_thread_index(c.source, 1);
        matching::Placement plain;
        plain.destination_centre = host::mesh_centre(destination);
        plain.source_centre = host::mesh_centre(c.source);
        const matching::SourceFaces one_thread_faces(c.source, one_thread_index, 1);
        const matching::FaceMatches one = matching::match_faces(
            destination, one_thread_index.find_all(destination, plain, nullptr, 1), one_thread_faces, 1);
        ASSERT_GT(one.paired_faces, grid.faces.size() / 2);
        EXPECT_EQ(one.paired_faces == destination.faces.size(), c.all_paired);
        for (unsigned threads : {2u, 3u, 7u, 0u}) {
            const matching::PositionIndex index(c.source, threads);
            const matching::SourceFaces faces(c.source, index, threads);
            std::size_t either_way = 0;
            const matching::FaceMatches many = matching::match_faces(
                destination, index.find_all(destination, plain, &either_way, threads), faces, threads);
            EXPECT_TRUE(same_matches(one, many)) << threads << " threads";
            EXPECT_EQ(either_way, 0u);
        }
    }
}

} // namespace
