// The matcher on a destination turned by other than quarter turns: the
// turn it finds, how it says it, and that every face pairs as it pairs on
// the unturned mesh.
#include "bench/mesh_variants.h"
#include "matching/match_report.h"
#include "matching/mesh_match.h"
#include "matching/rotation_fit.h"
#include "matching/tolerance_positions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using bench::UvLayout;
using matching::Matrix3;
using mesh_variants::Position;

using mesh_variants::mirrored_x;
using mesh_variants::random_turn;
using mesh_variants::turned;

Matrix3 turn(std::array<double, 3> axis, double degrees) { return mesh_variants::turn_about(axis, degrees); }

const host::Mesh &source_grid() {
    static const host::Mesh mesh = mesh_variants::lopsided_grid(UvLayout::uv_whole);
    return mesh;
}

const host::Mesh &destination_grid() {
    static const host::Mesh mesh = mesh_variants::lopsided_grid(UvLayout::uv_islands);
    return mesh;
}

// Which source face and corners each destination face took: equal for two
// matches means the plug-in is handed the same bake.
std::vector<std::uint32_t> pairing(const matching::FaceMatches &faces) {
    std::vector<std::uint32_t> out;
    for (const matching::MatchedPart &part : faces.parts) {
        out.push_back(part.destination_face);
        out.push_back(part.source_face);
        for (std::uint32_t k = 0; k < part.corners; ++k) {
            out.push_back(faces.destination_corners[part.first + k]);
            out.push_back(faces.source_corners[part.first + k]);
        }
    }
    return out;
}

double largest_difference(const Matrix3 &a, const Matrix3 &b) {
    double most = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            most = std::max(most, std::fabs(a[i][j] - b[i][j]));
    return most;
}

TEST(RotationFit, AnyTurnAndScalePairsEveryFaceAsUnturned) {
    const host::Mesh &destination = destination_grid();
    const std::vector<std::uint32_t> unturned = pairing(matching::match_meshes(destination, source_grid()).faces);
    const Matrix3 random = random_turn(7);
    const struct {
        const char *name;
        Matrix3 rotation;
        double scale;
        std::array<double, 3> move;
        int decimals;
        const char *says; // the pairing line after "with source"
    } cases[] = {
        {"30 degrees about z", turn({0, 0, 1}, 30), 1.0, {}, 0, " after turning it 30 degrees about (0, 0, 1)"},
        {"30 degrees about z, moved, six decimals",
         turn({0, 0, 1}, 30),
         1.0,
         {4, -2, 0.5},
         6,
         " after turning it 30 degrees about (0, 0, 1)"},
        {"150 degrees about a slanted axis",
         turn({1, 2, 2}, 150),
         1.0,
         {},
         0,
         " after turning it 150 degrees about (0.333, 0.667, 0.667)"},
        {"random turn, scaled by 2.54", random, 2.54, {10, 20, -5}, 0, nullptr},
        {"random turn, scaled by 0.01, six decimals", random, 0.01, {}, 6, nullptr},
        {"scaled by 1.7, no unit ratio",
         turn({0, 1, 0}, 45),
         1.7,
         {},
         0,
         " after turning it 45 degrees about (0, 1, 0) and scaling it by 1.7"},
        {"30 degrees about z, mirrored",
         mirrored_x(turn({0, 0, 1}, 30)),
         1.0,
         {},
         0,
         " after mirroring it across the plane normal to (0.966, 0.259, 0)"},
        {"random turn mirrored, scaled by 2.54", mirrored_x(random), 2.54, {}, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Mesh source = turned(source_grid(), c.rotation, c.scale, c.move, c.decimals);
        const matching::MeshMatch match = matching::match_meshes(destination, source);
        ASSERT_TRUE(match.placement.rotation.has_value());
        EXPECT_LT(largest_difference(*match.placement.rotation, c.rotation), 1e-4);
        EXPECT_NEAR(match.placement.scale, c.scale, 1e-6 * c.scale);
        EXPECT_EQ(match.faces.paired_faces, destination.faces.size());
        EXPECT_EQ(match.equally_good, 0u);
        EXPECT_FALSE(match.plain_pairing_complete);
        EXPECT_TRUE(pairing(match.faces) == unturned);
        const std::string line =
            matching::match_summary(match, destination.faces.size(), "destination", "source", true);
        if (c.says) {
            EXPECT_EQ(line, "paired all " + std::to_string(destination.faces.size()) +
                                " faces of destination with source" + c.says)
                << line;
        }
        const bool mirror = line.find("mirroring it") != std::string::npos;
        EXPECT_EQ(mirror, std::string(c.name).find("mirrored") != std::string::npos) << line;
    }
}

// Edited versions, turned: the faces they share pair, the others do not.
// Moved vertices leave their faces; a part cut off moves the centroid and
// the axes, which the triangles' shapes see past; a vertex pulled out
// leaves its faces.
TEST(RotationFit, TurnedEditsPairTheFacesTheyShare) {
    const host::Mesh &destination = destination_grid();
    host::Mesh moved = source_grid();
    const std::size_t moved_vertices = mesh_variants::move_inner_vertices(moved, 7).size();
    host::Mesh pulled = source_grid();
    mesh_variants::pull_out_extreme_vertex(pulled);
    const host::Mesh cut = mesh_variants::end_cut_off(source_grid(), 0.3f);
    const struct {
        const char *name;
        host::Mesh source;
        std::size_t paired;
        const char *says;
    } cases[] = {
        // An inner vertex of the grid has six faces.
        {"inner vertices moved, turned and scaled", turned(moved, turn({1, 2, 3}, 40), 2.54),
         destination.faces.size() - 6 * moved_vertices,
         " after turning it 40 degrees about (0.267, 0.535, 0.802) and scaling it by 2.54"},
        {"a part cut off, turned", turned(cut, turn({1, 2, 3}, 40)), cut.faces.size(),
         " after turning it 40 degrees about (0.267, 0.535, 0.802)"},
        {"a vertex pulled out, turned", turned(pulled, turn({0, 0, 1}, 30)), destination.faces.size() - 1,
         " after turning it 30 degrees about (0, 0, 1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const matching::MeshMatch match = matching::match_meshes(destination, c.source);
        EXPECT_EQ(match.faces.paired_faces, c.paired);
        const std::size_t left = destination.faces.size() - c.paired;
        EXPECT_EQ(
            matching::match_summary(match, destination.faces.size(), "destination", "source", false),
            "paired " + std::to_string(c.paired) + " of " + std::to_string(destination.faces.size()) +
                " faces of destination with source" + c.says + "; " + std::to_string(left) +
                (left == 1 ? " face has no partner and stays unpainted" : " faces have no partner and stay unpainted"));
    }
}

// A turn said as an axis and an angle, a mirror as the plane it mirrors
// across (and what it turns besides).
TEST(RotationFit, TurnsAreSaidAsAnAxisAndAnAngle) {
    const Matrix3 mirror_z{{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    const Matrix3 through_centre{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    const auto times = [](const Matrix3 &a, const Matrix3 &b) {
        Matrix3 c{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    c[i][j] += a[i][k] * b[k][j];
        return c;
    };
    const struct {
        const char *name;
        Matrix3 rotation;
        const char *says;
    } cases[] = {
        {"a quarter turn about x", turn({1, 0, 0}, 90), "turning it 90 degrees about (1, 0, 0)"},
        {"a turn the other way about an axis is said about the opposite axis", turn({0, 0, 1}, -30),
         "turning it 30 degrees about (0, 0, -1)"},
        {"a half turn about a diagonal", turn({1, 1, 0}, 180), "turning it 180 degrees about (0.707, 0.707, 0)"},
        {"almost a half turn", turn({1, 2, 2}, 179.5), "turning it 179.5 degrees about (0.333, 0.667, 0.667)"},
        {"a mirror across a plane", mirror_z, "mirroring it across the plane normal to (0, 0, 1)"},
        {"a turned mirror", mirrored_x(turn({0, 0, 1}, 30)),
         "mirroring it across the plane normal to (0.966, 0.259, 0)"},
        {"a mirror and a quarter turn about its normal", times(mirror_z, turn({0, 0, 1}, 90)),
         "mirroring it across the plane normal to (0, 0, 1) and turning it 90 degrees about that axis"},
        {"through the centre", through_centre, "mirroring it through its centre"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matching::turning_text(c.rotation), c.says);
        matching::Placement placement;
        placement.rotation = c.rotation;
        placement.scale = 0.01;
        EXPECT_EQ(matching::placement_text(placement), std::string("after ") + c.says + " and scaling it by 0.01");
    }
}

// A mesh with a mirror symmetry, turned: the turn and the mirror lay every
// vertex on a partner. Where the mirror pairs every face too (triangles
// inside quads), the turn is taken (the same pairing as unturned) and the
// mirror counted as equally good; where the mirror cuts the cells the other
// way, it pairs no face and is no alternative. A mesh with the cube's
// symmetries (all spreads alike) pairs too, by a turn. Near misses (another
// surface, turned) pair nothing.
TEST(RotationFit, SymmetricMeshesTakeATurnAndSayTheOthers) {
    const auto mirror_only = [](UvLayout layout) {
        host::Mesh mesh = bench::make_mesh(bench::mesh_spec(bench::MeshShape::grid, 1800), layout, 5);
        for (auto &v : mesh.vertices)
            v[2] += 0.05f * v[0] * v[0] + 0.03f * v[0]; // mirrored across y = 0 only
        return mesh;
    };
    const host::Mesh symmetric = mirror_only(UvLayout::uv_islands);
    const host::Mesh symmetric_quads = mesh_variants::cells_as_quads(mirror_only(UvLayout::uv_whole));
    const host::Mesh sphere_whole =
        bench::make_mesh(bench::mesh_spec(bench::MeshShape::sphere, 1200), UvLayout::uv_whole, 3);
    const host::Mesh sphere_islands =
        bench::make_mesh(bench::mesh_spec(bench::MeshShape::sphere, 1200), UvLayout::uv_islands, 3);
    const host::Mesh plain_grid =
        bench::make_mesh(bench::mesh_spec(bench::MeshShape::grid, 1800), UvLayout::uv_whole, 5);
    const host::Mesh none;
    const struct {
        const char *name;
        const host::Mesh &destination;
        host::Mesh source;
        bool paired;                // every face, else none
        const host::Mesh &unturned; // the source whose pairing the turned one gives; none: any
        std::size_t least_others;   // equally good turns or mirrors at least
        std::size_t most_others;
    } cases[] = {
        {"mirror-symmetric quads, turned", symmetric, turned(symmetric_quads, turn({1, 2, 3}, 30)), true,
         symmetric_quads, 1, 1},
        {"mirror-symmetric quads, turned and scaled by 2.54", symmetric, turned(symmetric_quads, random_turn(11), 2.54),
         true, symmetric_quads, 1, 1},
        {"mirror-symmetric triangles, turned: the mirror cuts cells the other way", symmetric,
         turned(mirror_only(UvLayout::uv_whole), turn({1, 2, 3}, 30)), true, mirror_only(UvLayout::uv_whole), 0, 0},
        {"cube-sphere, turned", sphere_islands, turned(sphere_whole, turn({1, 2, 3}, 30)), true, none, 1, 100},
        {"another bumpy grid, turned", destination_grid(), turned(plain_grid, turn({0, 0, 1}, 30)), false, none, 0, 0},
        {"a sphere against a grid, turned", destination_grid(), turned(sphere_whole, random_turn(3), 2.54), false, none,
         0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const matching::MeshMatch match = matching::match_meshes(c.destination, c.source);
        if (!c.paired) {
            EXPECT_EQ(match.faces.paired_faces, 0u);
            continue;
        }
        EXPECT_EQ(match.faces.paired_faces, c.destination.faces.size());
        EXPECT_TRUE(match.placement.rotation.has_value());
        const std::string line =
            matching::match_summary(match, c.destination.faces.size(), "destination", "source", true);
        EXPECT_EQ(line.find("mirroring"), std::string::npos) << line;
        EXPECT_GE(match.equally_good, c.least_others) << line;
        EXPECT_LE(match.equally_good, c.most_others) << line;
        // The others are said as a warning, even with --quiet; a turn taken
        // is never said as a mirror.
        std::string warnings;
        for (const std::string &warning : matching::pose_warnings(match, "destination", "source"))
            warnings += warning + "\n";
        EXPECT_EQ(warnings.find(" other turns or mirrors pair as many of its vertices; check the bake") !=
                      std::string::npos,
                  c.least_others > 0)
            << warnings;
        EXPECT_EQ(warnings.find("mirror image"), std::string::npos) << warnings;
        if (!c.unturned.vertices.empty()) {
            EXPECT_TRUE(pairing(match.faces) == pairing(matching::match_meshes(c.destination, c.unturned).faces));
        }
    }
}

// The grid's nearest vertex within a radius: across cell borders, the
// nearest of several, the first in file order of equals, nothing beyond the
// radius, and vertices that cannot be placed in cells left out.
TEST(RotationFit, NearestVertexWithinARadius) {
    host::Mesh source;
    const float huge = 3e38f, nan = std::nanf("");
    source.vertices = {
        {0.0f, 0.0f, 0.0f},    // 0: the centre (the box's, with vertex 6 below)
        {0.999f, 0.5f, 0.0f},  // 1: just below a cell border at 1
        {1.0f, 0.0f, 0.0f},    // 2: a copy of 3's point, kept once
        {1.0f, 0.0f, 0.0f},    // 3
        {2.0f, 2.0f, 2.0f},    // 4: equally near (2, 2, 2.5) as 5
        {2.0f, 2.0f, 3.0f},    // 5
        {-2.0f, -2.0f, -2.0f}, // 6
        {nan, 0.0f, 0.0f},     // 7: left out
    };
    source.faces.push_back({{{0, 0, 0, {}}, {1, 0, 0, {}}, {4, 0, 0, {}}}, 0, {}});
    const matching::PositionIndex positions(source);
    const std::array<float, 3> centre = matching::mesh_centre(source);
    const matching::VertexGrid grid(source, positions, centre, 1.0);
    const auto at = [&](double x, double y, double z) {
        return std::array<double, 3>{x - centre[0], y - centre[1], z - centre[2]};
    };
    const struct {
        const char *name;
        std::array<double, 3> point;
        double radius;
        std::uint32_t vertex;
    } cases[] = {
        {"the point itself", at(0, 0, 0), 0.01, 0},
        {"within the radius", at(0.005, 0, 0), 0.01, 0},
        {"beyond the radius", at(0.02, 0, 0), 0.01, matching::no_vertex},
        {"across a cell border", at(1.002, 0.5, 0), 0.01, 1},
        {"across the other way", at(0.9998, 0, 0), 0.01, 2},
        {"a point's copies: the first", at(1, 0, 0), 0.01, 2},
        {"equals: the first in file order", at(2, 2, 2.5), 0.5, 4},
        {"a radius above half a cell counts as half", at(0.45, 0.3, 0), 5.0, matching::no_vertex},
        {"far out", at(huge, 0, 0), 0.5, matching::no_vertex},
        {"not a number", at(nan, 0, 0), 0.5, matching::no_vertex},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid.nearest(c.point, c.radius), c.vertex);
    }
}

} // namespace
