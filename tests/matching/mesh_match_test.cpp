// The matcher on what exporters do to a mesh: which faces pair, under which
// placement, and what the plug-in is handed.
#include "bench/mesh_variants.h"
#include "matching/match_report.h"
#include "matching/mesh_match.h"
#include "matching/plugin_meshes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using bench::UvLayout;
using mesh_variants::Position;

// The lopsided grid in its whole-chart layout, as the source.
const host::Mesh &source_grid() {
    static const host::Mesh mesh = mesh_variants::lopsided_grid(UvLayout::uv_whole);
    return mesh;
}

const host::Mesh &destination_grid() {
    static const host::Mesh mesh = mesh_variants::lopsided_grid(UvLayout::uv_islands);
    return mesh;
}

host::Mesh moved(const host::Mesh &mesh, std::function<Position(const Position &)> move) {
    return mesh_variants::with_positions(mesh, std::move(move));
}

TEST(MeshMatch, ExportersChangesPairEveryFace) {
    const host::Mesh &destination = destination_grid();
    const struct {
        const char *name;
        host::Mesh source;
        const char *axes;
        double scale;
        int plain; // 1 the plug-in's own pairing is right, 0 not, -1 either
    } cases[] = {
        {"unchanged", source_grid(), "(x, y, z)", 1.0, true},
        {"faces shuffled", mesh_variants::faces_shuffled(source_grid(), 3), "(x, y, z)", 1.0, true},
        // Moving adds float noise, so a coordinate near a half step can
        // snap apart from its partner in the plug-in.
        {"moved as a whole",
         moved(source_grid(),
               [](const Position &p) {
                   return Position{p[0] + 3, p[1] - 2, p[2] + 7};
               }),
         "(x, y, z)", 1.0, -1},
        {"corner lists rotated", mesh_variants::corners_rotated(source_grid(), 1), "(x, y, z)", 1.0, false},
        {"winding reversed", mesh_variants::winding_reversed(source_grid()), "(x, y, z)", 1.0, false},
        {"cells as quads", mesh_variants::cells_as_quads(source_grid()), "(x, y, z)", 1.0, false},
        {"Z-up",
         moved(source_grid(),
               [](const Position &p) {
                   return Position{p[0], -p[2], p[1]};
               }),
         "(x, -z, y)", 1.0, false},
        {"x mirrored",
         moved(source_grid(),
               [](const Position &p) {
                   return Position{-p[0], p[1], p[2]};
               }),
         "(-x, y, z)", 1.0, false},
        {"scaled by 100",
         moved(source_grid(),
               [](const Position &p) {
                   return Position{p[0] * 100, p[1] * 100, p[2] * 100};
               }),
         "(x, y, z)", 100.0, false},
        {"scaled by 2.54",
         moved(source_grid(),
               [](const Position &p) {
                   return Position{p[0] * 2.54f, p[1] * 2.54f, p[2] * 2.54f};
               }),
         "(x, y, z)", 2.54, false},
        // As exporters write them: six decimals, so coordinates near a half
        // step of the grid may round either way.
        {"scaled by 2.54, six decimals",
         moved(source_grid(),
               [](const Position &p) {
                   const auto text = [](float v) { return static_cast<float>(std::round(v * 2.54 * 1e6) / 1e6); };
                   return Position{text(p[0]), text(p[1]), text(p[2])};
               }),
         "(x, y, z)", 2.54, false},
        // Six decimals of a mesh scaled down hold little more than the grid
        // does: most coordinates are a rounding away from their partners.
        {"scaled by 0.01, six decimals",
         moved(source_grid(),
               [](const Position &p) {
                   const auto text = [](float v) { return static_cast<float>(std::round(v * 0.01 * 1e6) / 1e6); };
                   return Position{text(p[0]), text(p[1]), text(p[2])};
               }),
         "(x, y, z)", 0.01, false},
        {"all at once",
         mesh_variants::faces_shuffled(
             mesh_variants::winding_reversed(mesh_variants::corners_rotated(
                 moved(source_grid(),
                       [](const Position &p) {
                           return Position{-p[1] * 0.3048f + 10, p[2] * 0.3048f - 4, -p[0] * 0.3048f + 1};
                       }),
                 2)),
             9),
         "(-y, z, -x)", 0.3048, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const matching::MeshMatch match = matching::match_meshes(destination, c.source);
        EXPECT_EQ(match.faces.paired_faces, destination.faces.size());
        EXPECT_EQ(matching::axes_text(match.placement), c.axes);
        EXPECT_DOUBLE_EQ(match.placement.scale, c.scale);
        if (c.plain >= 0) {
            EXPECT_EQ(match.plain_pairing_complete, c.plain == 1);
        }
        EXPECT_EQ(match.equally_good, 0u);
    }
}

TEST(MeshMatch, TrianglesPairWithTheQuadsThatHoldThemAndBack) {
    const host::Mesh quads = mesh_variants::cells_as_quads(source_grid());
    const host::Mesh destination_quads = mesh_variants::cells_as_quads(destination_grid());
    ASSERT_EQ(quads.faces.size() * 2, source_grid().faces.size());

    const matching::MeshMatch triangles_on_quads = matching::match_meshes(destination_grid(), quads);
    EXPECT_EQ(triangles_on_quads.faces.paired_faces, destination_grid().faces.size());
    EXPECT_EQ(triangles_on_quads.faces.parts.size(), destination_grid().faces.size());

    const matching::MeshMatch quads_on_triangles = matching::match_meshes(destination_quads, source_grid());
    EXPECT_EQ(quads_on_triangles.faces.paired_faces, destination_quads.faces.size());
    // Each quad is handed over as the two source triangles that cover it.
    EXPECT_EQ(quads_on_triangles.faces.parts.size(), source_grid().faces.size());

    const matching::MeshMatch octagon =
        matching::match_meshes(mesh_variants::octagon(false, 0.3f), mesh_variants::octagon(true, 0.0f));
    EXPECT_EQ(octagon.faces.paired_faces, 1u);
    EXPECT_EQ(octagon.faces.parts.size(), 6u);
    const matching::MeshMatch fan =
        matching::match_meshes(mesh_variants::octagon(true, 0.3f), mesh_variants::octagon(false, 0.0f));
    EXPECT_EQ(fan.faces.paired_faces, 6u);
}

// Faces that touch a moved vertex have no partner; all others keep theirs.
TEST(MeshMatch, MovedVerticesLeaveExactlyTheirFacesUnpaired) {
    host::Mesh source = source_grid();
    const std::vector<int> moved_vertices = mesh_variants::move_inner_vertices(source, 20);
    ASSERT_GT(moved_vertices.size(), 10u);
    std::size_t touching = 0;
    const host::Mesh &destination = destination_grid();
    for (const host::Face &face : destination.faces) {
        bool touches = false;
        for (const host::Corner &corner : face.corners)
            touches = touches ||
                      std::find(moved_vertices.begin(), moved_vertices.end(), corner.vertex) != moved_vertices.end();
        touching += touches;
    }
    const matching::MeshMatch match = matching::match_meshes(destination, source);
    EXPECT_EQ(match.faces.paired_faces, destination.faces.size() - touching);
    EXPECT_EQ(matching::axes_text(match.placement), "(x, y, z)");
    for (std::size_t f = 0; f < destination.faces.size(); ++f) {
        bool touches = false;
        for (const host::Corner &corner : destination.faces[f].corners)
            touches = touches ||
                      std::find(moved_vertices.begin(), moved_vertices.end(), corner.vertex) != moved_vertices.end();
        EXPECT_EQ(match.faces.paired[f], touches ? 0 : 1) << "face " << f;
    }
}

// A bounding box changed by an edit moves its centre, and centring both
// meshes on their boxes then leaves every position off its partner: the
// faces' own edges line them up again, under any turn.
TEST(MeshMatch, ChangedBoundingBoxesAreLinedUpByTheFaces) {
    const host::Mesh &destination = destination_grid();
    host::Mesh pulled = source_grid();
    const int pulled_vertex = mesh_variants::pull_out_extreme_vertex(pulled);
    std::size_t touching = 0;
    for (const host::Face &face : destination.faces)
        for (const host::Corner &corner : face.corners)
            if (corner.vertex == pulled_vertex) {
                ++touching;
                break;
            }
    ASSERT_GT(touching, 0u);
    const auto z_up = [](const Position &p) { return Position{p[0], -p[2], p[1]}; };
    const host::Mesh cut = mesh_variants::end_cut_off(destination, 0.3f);
    // Moved as a whole too, the meshes no longer line up as they lie: the
    // boxes' ends must. Cut unevenly at both ends along x and moved, neither
    // end nor centre lines up, and only the edges' votes find the shift.
    const auto away = [](const Position &p) { return Position{p[0] + 3, p[1] - 2, p[2] + 7}; };
    const host::Mesh cut_and_moved = moved(cut, away);
    const host::Mesh both_ends_and_moved = moved(mesh_variants::end_cut_off(destination, 0.3f, 0.9f), away);
    const struct {
        const char *name;
        host::Mesh destination, source;
        std::size_t paired;
        const char *placement;
    } cases[] = {
        {"source's extreme vertex pulled out", destination, pulled, destination.faces.size() - touching,
         "after lining up their faces, as their bounding boxes differ"},
        {"pulled out, the destination moved", moved(destination, away), pulled, destination.faces.size() - touching,
         "after lining up their faces, as their bounding boxes differ"},
        {"destination with an end cut off", cut, source_grid(), cut.faces.size(),
         "after lining up their faces, as their bounding boxes differ"},
        {"an end cut off and moved", cut_and_moved, source_grid(), cut.faces.size(),
         "after lining up their faces, as their bounding boxes differ"},
        {"cut at both ends and moved", both_ends_and_moved, source_grid(), both_ends_and_moved.faces.size(),
         "after lining up their faces, as their bounding boxes differ"},
        {"pulled out and Z-up", destination, moved(pulled, z_up), destination.faces.size() - touching,
         "after turning it (x, -z, y) and lining up their faces, as their bounding boxes differ"},
        {"cut off, Z-up and scaled by 100", cut,
         moved(source_grid(),
               [](const Position &p) {
                   return Position{100 * p[0], -100 * p[2], 100 * p[1]};
               }),
         cut.faces.size(),
         "after turning it (x, -z, y), scaling it by 100 and lining up their faces, as their bounding boxes differ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const matching::MeshMatch match = matching::match_meshes(c.destination, c.source);
        EXPECT_EQ(match.faces.paired_faces, c.paired);
        EXPECT_EQ(matching::placement_text(match.placement), c.placement);
        EXPECT_EQ(match.plain_pairing_complete, false);
        EXPECT_EQ(match.equally_good, 0u);
    }
}

// A flat regular grid fits its own part at every whole cell: the meshes as
// they lie are taken, and the report says that other shifts fit as well.
TEST(MeshMatch, ARegularGridsPartIsTakenWhereItLiesAndTheAmbiguitySaid) {
    const auto flat_grid = [](int first_column) {
        host::Mesh mesh;
        const int columns = 32, rows = 32, width = columns - first_column + 1;
        for (int j = 0; j <= rows; ++j)
            for (int i = first_column; i <= columns; ++i)
                mesh.vertices.push_back({0.1f * i, 0.1f * j, 0.0f});
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i + first_column < columns; ++i) {
                const int a = j * width + i, b = a + 1, c = a + width + 1, d = a + width;
                mesh.faces.push_back({{{a, 0, 0, {}}, {b, 0, 0, {}}, {c, 0, 0, {}}}, 0, {0, 0, 1}});
                mesh.faces.push_back({{{a, 0, 0, {}}, {c, 0, 0, {}}, {d, 0, 0, {}}}, 0, {0, 0, 1}});
            }
        return mesh;
    };
    const host::Mesh source = flat_grid(0), part = flat_grid(3);
    const matching::MeshMatch match = matching::match_meshes(part, source);
    EXPECT_EQ(match.faces.paired_faces, part.faces.size());
    for (const std::size_t v : {std::size_t{0}, part.vertices.size() - 1}) {
        const auto at = match.placement.to_source(part.vertices[v]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(at[i], part.vertices[v][i], 1e-5) << "vertex " << v << " axis " << i;
    }
    EXPECT_GT(match.equally_good, 0u);
    const std::vector<std::string> warnings = matching::pose_warnings(match, "part.obj", "grid.obj");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "warning: the pose of part.obj on grid.obj is ambiguous: " + std::to_string(match.equally_good) +
                  " other turns, mirrors or shifts pair as many faces; the first found was taken");
}

// A sliver face out to a stray vertex widens the box. Near, the boxes' ends
// line the meshes up; absurdly far (beyond what the grid can count in steps)
// the search leaves its edges be, and nothing pairs.
TEST(MeshMatch, AStrayVertexWidensTheBoxNearOrFar) {
    const struct {
        const char *name;
        float x;
        std::size_t paired;
    } cases[] = {
        {"a thousand units away", 1000.0f, destination_grid().faces.size()}, // all but the sliver
        {"far beyond the grid", 3e33f, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host::Mesh destination = destination_grid();
        destination.vertices.push_back({c.x, 0.0f, 0.0f});
        host::Face sliver = destination.faces.front();
        sliver.corners[2].vertex = static_cast<int>(destination.vertices.size() - 1);
        destination.faces.push_back(sliver);
        const matching::MeshMatch match = matching::match_meshes(destination, source_grid());
        EXPECT_EQ(match.faces.paired_faces, c.paired);
    }
}

TEST(MeshMatch, UnrelatedMeshesPairNothing) {
    const host::Mesh sphere = bench::make_mesh(bench::mesh_spec(bench::MeshShape::sphere, 1800), UvLayout::uv_whole, 2);
    EXPECT_EQ(matching::match_meshes(destination_grid(), sphere).faces.paired_faces, 0u);
    EXPECT_EQ(matching::match_meshes(sphere, source_grid()).faces.paired_faces, 0u);
}

// The plain grid's vertices map onto themselves under three other turns and
// mirrors (half round, and mirrored through its centre), so four poses pair
// a turned copy's vertices equally well: the turn under which its vertices
// and faces keep their order is taken, every time, and nothing is ambiguous.
TEST(MeshMatch, SymmetricMeshTakesThePoseThatKeepsTheFilesOrder) {
    const host::Mesh plain = bench::make_mesh(bench::mesh_spec(bench::MeshShape::grid, 1800), UvLayout::uv_islands, 5);
    const host::Mesh turned = moved(
        bench::make_mesh(bench::mesh_spec(bench::MeshShape::grid, 1800), UvLayout::uv_whole, 5), [](const Position &p) {
            return Position{p[0], -p[2], p[1]};
        });
    const matching::MeshMatch first = matching::match_meshes(plain, turned);
    const matching::MeshMatch again = matching::match_meshes(plain, turned);
    EXPECT_EQ(first.faces.paired_faces, plain.faces.size());
    EXPECT_EQ(first.equally_good, 0u);
    EXPECT_EQ(first.pose.by, matching::PoseChoice::By::order);
    EXPECT_EQ(first.pose.alternatives.size(), 3u);
    EXPECT_EQ(matching::axes_text(first.placement), "(x, -z, y)");
    EXPECT_EQ(matching::axes_text(first.placement), matching::axes_text(again.placement));
    EXPECT_EQ(first.faces.source_corners, again.faces.source_corners);
    EXPECT_EQ(matching::match_summary(first, plain.faces.size(), "dst.obj", "src.obj"),
              "paired all " + std::to_string(plain.faces.size()) +
                  " faces of dst.obj with src.obj after turning it (x, -z, y)");
    EXPECT_TRUE(matching::pose_warnings(first, "dst.obj", "src.obj").empty());
}

TEST(MeshMatch, ScalesNearACommonUnitRatioSnapToIt) {
    const struct {
        double value, expected;
    } cases[] = {
        {1.004, 1.0},     {100.6, 100.0},     {0.010049, 0.01},  {2.56, 2.54}, {1 / 2.53, 1 / 2.54},
        {0.3049, 0.3048}, {3.28, 1 / 0.3048}, {0.02541, 0.0254}, {1.7, 1.7},   {1.03, 1.03},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(matching::snapped_unit_ratio(c.value), c.expected, 1e-12 * c.expected) << c.value;
}

TEST(MeshMatch, SummarySaysWhatWasLeft) {
    matching::MeshMatch match;
    match.placement.axis = {0, 2, 1};
    match.placement.sign = {1, 1, -1};
    match.placement.scale = 0.01;
    match.faces.paired_faces = 3712;
    EXPECT_EQ(matching::match_summary(match, 3732, "dst.obj", "src.obj"),
              "paired 3712 of 3732 faces of dst.obj with src.obj after turning it (x, z, -y) and scaling it by 0.01; "
              "20 faces have no partner and stay unpainted");
    match.placement = {};
    match.faces.paired_faces = 11;
    EXPECT_EQ(matching::match_summary(match, 12, "a.ac", "b.ac"),
              "paired 11 of 12 faces of a.ac with b.ac; 1 face has no partner and stays unpainted");
    match.placement.sign = {-1, 1, 1};
    match.faces.paired_faces = 12;
    EXPECT_EQ(matching::match_summary(match, 12, "a.ac", "b.ac"),
              "paired all 12 faces of a.ac with b.ac after mirroring it (-x, y, z)");
}

// The plug-in gets the destination's positions in both copies, the source's
// texture coordinates at the paired corners, and only the paired faces.
TEST(MeshMatch, PluginMeshesCarryTheSourcesCoordinatesAtThePairedCorners) {
    host::Mesh source = mesh_variants::corners_rotated(source_grid(), 1);
    const std::vector<int> moved_vertices = mesh_variants::move_inner_vertices(source, 40);
    const host::Mesh &destination = destination_grid();
    const matching::MeshMatch match = matching::match_meshes(destination, source);
    const matching::PluginMeshes meshes = matching::plugin_meshes(destination, {&source}, {match});
    ASSERT_EQ(meshes.sources.size(), 1u);
    EXPECT_EQ(meshes.handed_faces, match.faces.paired_faces);
    EXPECT_EQ(meshes.destination.faces.size(), match.faces.paired_faces);
    EXPECT_EQ(meshes.sources[0].vertices, meshes.destination.vertices);
    // The unrotated source's corner k is the destination's corner k of the
    // same cell: compare through the untouched original.
    const host::Mesh &original = source_grid();
    std::map<std::array<int, 3>, const host::Face *> original_faces;
    for (const host::Face &face : original.faces)
        original_faces[{face.corners[0].vertex, face.corners[1].vertex, face.corners[2].vertex}] = &face;
    std::size_t checked = 0;
    for (std::size_t p = 0; p < meshes.destination.faces.size(); ++p) {
        const host::Face &d = meshes.destination.faces[p], &s = meshes.sources[0].faces[p];
        ASSERT_EQ(d.corners.size(), 3u);
        EXPECT_EQ(d.normal, s.normal);
        const auto found = original_faces.find({d.corners[0].vertex, d.corners[1].vertex, d.corners[2].vertex});
        ASSERT_NE(found, original_faces.end());
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.corners[k].vertex, d.corners[k].vertex);
            EXPECT_EQ(s.corners[k].tx, found->second->corners[k].tx);
            EXPECT_EQ(s.corners[k].ty, found->second->corners[k].ty);
        }
        ++checked;
    }
    EXPECT_GT(checked, destination.faces.size() / 2);
}

} // namespace
