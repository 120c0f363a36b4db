// The pose of symmetric meshes: a turn and a mirror pair the same vertices,
// and the files' order tells them apart, or the choice is said to be
// ambiguous; and --pose's forced poses.
#include "bench/mesh_variants.h"
#include "matching/match_report.h"
#include "matching/mesh_match.h"
#include "matching/pose_choice.h"

#include <gtest/gtest.h>

namespace {

using mesh_variants::AxisTurn;

std::string taken(const matching::MeshMatch &match) { return matching::pose_argument(match.placement); }

// Every proper turn of a mirror-symmetric sheet is found as that turn, by the
// files' order, never as the mirror that pairs as many vertices; every
// mirror of it is found as that mirror, and said.
TEST(PoseChoice, AMirrorSymmetricSheetUnderEveryTurnAndMirror) {
    const host::Mesh destination = mesh_variants::mirror_symmetric_sheet(16, true);
    for (const bool mirrors : {false, true})
        for (const AxisTurn &turn : mesh_variants::axis_turns(mirrors)) {
            const std::string pose = mesh_variants::turn_text(turn);
            SCOPED_TRACE(pose);
            const host::Mesh source = mesh_variants::turned(mesh_variants::mirror_symmetric_sheet(16, false), turn);
            const matching::MeshMatch match = matching::match_meshes(destination, source);
            EXPECT_EQ(match.faces.paired_faces, destination.faces.size());
            EXPECT_EQ(taken(match), pose == "x,y,z" ? "as-loaded" : pose);
            EXPECT_EQ(match.pose.by, matching::PoseChoice::By::order);
            ASSERT_EQ(match.pose.alternatives.size(), 1u);
            EXPECT_NE(matching::is_mirror(match.pose.alternatives[0]), mirrors);
            EXPECT_EQ(match.equally_good, 0u);
            const std::vector<std::string> warnings = matching::pose_warnings(match, "dst.obj", "src.obj");
            if (mirrors) {
                ASSERT_EQ(warnings.size(), 1u);
                EXPECT_EQ(warnings[0], "warning: dst.obj pairs with src.obj as its mirror image " +
                                           matching::axes_text(match.placement) +
                                           ", which alone keeps the files' order: the texture is baked mirrored");
            } else {
                EXPECT_TRUE(warnings.empty()) << warnings[0];
            }
        }
}

// A cube fits itself under all 48 turns and mirrors. Exported turned, it
// pairs every face as loaded too; the files' order finds the turn. With its
// vertices and faces shuffled nothing can: the meshes as loaded are taken,
// and said to be ambiguous.
TEST(PoseChoice, AFullySymmetricCubeTurned) {
    const AxisTurn turn{{0, 2, 1}, {1, 1, -1}};
    const struct {
        const char *name;
        unsigned destination_shuffle, source_shuffle;
        const char *taken;
        matching::PoseChoice::By by;
        std::size_t alternatives;
    } cases[] = {
        {"order kept", 0, 0, "x,z,-y", matching::PoseChoice::By::order, 47},
        {"both shuffled alike", 7, 7, "x,z,-y", matching::PoseChoice::By::order, 47},
        {"the destination's order shuffled", 7, 0, "as-loaded", matching::PoseChoice::By::fixed_order, 47},
        {"both shuffled differently", 7, 9, "as-loaded", matching::PoseChoice::By::fixed_order, 47},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Mesh destination = mesh_variants::painted_cube(3, true, c.destination_shuffle);
        const host::Mesh source = mesh_variants::turned(mesh_variants::painted_cube(3, false, c.source_shuffle), turn);
        const matching::MeshMatch match = matching::match_meshes(destination, source);
        EXPECT_EQ(match.faces.paired_faces, destination.faces.size());
        EXPECT_EQ(taken(match), c.taken);
        EXPECT_EQ(match.pose.by, c.by);
        EXPECT_EQ(match.pose.alternatives.size(), c.alternatives);
    }
}

// Cut along other diagonals, the sheet's triangles pair under neither pose
// one to one, yet its vertices score the true turn as high as the mirror,
// and the order takes the turn. Cut along one diagonal and the other, the
// mirror even pairs every triangle (the mirror image of one diagonal is the
// other), while the true turn pairs none: the faces must not decide. Under
// the turn taken, every cell then pairs as the quad both cuts make.
TEST(PoseChoice, ADifferentlyTriangulatedSheetIsTurnedNotMirrored) {
    using mesh_variants::Diagonals;
    const struct {
        const char *name;
        Diagonals destination, source;
        std::size_t paired;
    } cases[] = {
        {"symmetric against one diagonal", Diagonals::symmetric, Diagonals::rising, 512},
        {"one diagonal against the other", Diagonals::falling, Diagonals::rising, 512},
    };
    const AxisTurn turn{{2, 0, 1}, {-1, 1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Mesh destination = mesh_variants::mirror_symmetric_sheet(16, true, c.destination);
        const host::Mesh source =
            mesh_variants::turned(mesh_variants::mirror_symmetric_sheet(16, false, c.source), turn);
        const matching::MeshMatch match = matching::match_meshes(destination, source);
        EXPECT_EQ(taken(match), "-z,x,-y");
        EXPECT_EQ(match.pose.by, matching::PoseChoice::By::order);
        EXPECT_EQ(match.faces.paired_faces, c.paired);
        ASSERT_EQ(match.pose.alternatives.size(), 1u);
        EXPECT_TRUE(matching::is_mirror(match.pose.alternatives[0]));
    }
}

// --pose: the pose given is scored alone, and kept even where another would
// pair more; as loaded means unturned and unscaled.
TEST(PoseChoice, AGivenPoseIsTheOnlyCandidate) {
    const host::Mesh destination = mesh_variants::mirror_symmetric_sheet(8, true);
    const host::Mesh sheet = mesh_variants::mirror_symmetric_sheet(8, false);
    const host::Mesh turned = mesh_variants::with_positions(
        mesh_variants::turned(sheet, {{0, 2, 1}, {1, 1, -1}}), [](const mesh_variants::Position &p) {
            return mesh_variants::Position{p[0] * 100, p[1] * 100, p[2] * 100};
        });
    using Mode = matching::PoseRequest::Mode;
    const struct {
        const char *name;
        const host::Mesh &source;
        matching::PoseRequest request;
        const char *taken;
        std::size_t paired;
    } cases[] = {
        {"the turn", turned, {Mode::given, {0, 2, 1}, {1, 1, -1}, {}}, "x,z,-y*100", 128},
        {"the turn and scale", turned, {Mode::given, {0, 2, 1}, {1, 1, -1}, 100.0}, "x,z,-y*100", 128},
        {"the mirror that pairs as well", turned, {Mode::given, {0, 2, 1}, {-1, 1, -1}, {}}, "-x,z,-y*100", 128},
        {"a wrong scale", turned, {Mode::given, {0, 2, 1}, {1, 1, -1}, 10.0}, "x,z,-y*10", 0},
        {"a wrong turn", turned, {Mode::given, {0, 1, 2}, {1, 1, 1}, 100.0}, "x,y,z*100", 0},
        {"as loaded, turned", turned, {Mode::as_loaded, {}, {}, {}}, "as-loaded", 0},
        {"as loaded", sheet, {Mode::as_loaded, {}, {}, {}}, "as-loaded", 128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const matching::MeshMatch match = matching::match_meshes(destination, c.source, c.request);
        EXPECT_EQ(taken(match), c.taken);
        EXPECT_EQ(match.faces.paired_faces, c.paired);
        EXPECT_EQ(match.pose.by, matching::PoseChoice::By::request);
        EXPECT_TRUE(match.pose.alternatives.empty());
    }
}

// Kendall's concordance, on which the order measure rests.
TEST(PoseChoice, ConcordanceCountsPairsInOrder) {
    const std::uint32_t none = matching::no_position;
    const struct {
        std::vector<std::uint32_t> values;
        double expected;
    } cases[] = {
        {{}, 0.0},
        {{5}, 0.0},
        {{1, 2, 3, 4}, 1.0},
        {{4, 3, 2, 1}, 0.0},
        {{2, 1, 3, 4}, 5.0 / 6.0},
        {{1, 1, 2}, 1.0}, // equal values count neither way
        {{3, 3, 3}, 0.0},
        {{1, none, 2, none}, 1.0}, // positions not reached are left out
        {{3, 4, 1, 2}, 2.0 / 6.0}, // two runs in reverse order
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(matching::concordance(c.values), c.expected) << ::testing::PrintToString(c.values);
}

} // namespace
