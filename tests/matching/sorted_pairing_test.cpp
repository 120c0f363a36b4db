// The command's forecast of the plug-in's own sorted pairing.
#include "bench/mesh_variants.h"
#include "matching/sorted_pairing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// NaN sorts after every number and equals another NaN, as in the plug-in's
// ordering, so a mesh with broken coordinates still lines up with a
// shuffled copy of itself (with a plain less-than the sort's order, and so
// the forecast, would depend on the face order).
TEST(SortedPairing, NaNCoordinatesOrderAsThePluginOrdersThem) {
    host::Mesh mesh = mesh_variants::lopsided_grid(bench::UvLayout::uv_whole, 800);
    for (std::size_t v = 0; v < mesh.vertices.size(); v += 3)
        mesh.vertices[v][v % 2] = std::nanf("");
    for (unsigned seed : {1u, 2u, 3u}) {
        const matching::PairingReport report =
            matching::check_surface_pairing(mesh, mesh_variants::faces_shuffled(mesh, seed));
        EXPECT_EQ(report.unmatched, 0u) << seed;
        EXPECT_EQ(report.destination_surfaces, mesh.faces.size());
    }
}

TEST(SortedPairing, WarningsNameCountsAndBothObjects) {
    const host::Mesh mesh = mesh_variants::lopsided_grid(bench::UvLayout::uv_whole, 800);
    const matching::PairingReport rotated =
        matching::check_surface_pairing(mesh, mesh_variants::corners_rotated(mesh, 1));
    EXPECT_EQ(rotated.unmatched, mesh.faces.size());
    const std::vector<std::string> warnings = matching::pairing_warnings(rotated, "dst.obj", "src.obj");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "warning: " + std::to_string(mesh.faces.size()) + " of " + std::to_string(mesh.faces.size()) +
                  " surfaces of dst.obj have no geometrically identical partner in src.obj at their sorted "
                  "position; those surfaces will receive the wrong part of the texture");
    EXPECT_TRUE(matching::pairing_warnings(matching::check_surface_pairing(mesh, mesh), "a", "b").empty());
}

} // namespace
