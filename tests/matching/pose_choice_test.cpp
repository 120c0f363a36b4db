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
                EXPECT_EQ(warnings[0], "warning: dst.obj pairs with src.obj as its mirror image (" + pose.substr(0, 0) +
                                           matching::axes_text(match.placement).substr(1) +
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
        printf("%s: order %g alternatives %g\n", c.name, match.pose.order, match.pose.alternatives_order);
    }
}

} // namespace
