// Choosing how a destination lies on its source when no face pairs.
#include "nearest/placement_fit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using nearest::Point;

// A bumpy sheet of cells x cells quads over [-1, 1]^2, two triangles each.
host::Mesh sheet(int cells) {
    host::Mesh mesh;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float x = 2.0f * i / cells - 1, y = 2.0f * j / cells - 1;
            // The bumps matter: on a flat sheet a sideways shift would leave most points on the
            // surface and hardly worsen the fit.
            mesh.vertices.push_back({x, y, 0.2f * std::sin(3 * x) * std::cos(2 * y)});
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // v is the quad's first corner and v + cells + 1 the one a row further; with 17 cells,
            // quad 0 uses vertices 0, 1, 18 and 19.
            const int v = j * (cells + 1) + i;
            mesh.faces.push_back({{{v, 0, 0, {}}, {v + 1, 0, 0, {}}, {v + cells + 2, 0, 0, {}}}});
            mesh.faces.push_back({{{v, 0, 0, {}}, {v + cells + 2, 0, 0, {}}, {v + cells + 1, 0, 0, {}}}});
        }
    return mesh;
}

std::vector<Point> moved_by(const host::Mesh &mesh, const Point &by) {
    std::vector<Point> positions;
    for (const auto &v : mesh.vertices)
        positions.push_back({v[0] + by[0], v[1] + by[1], v[2] + by[2]});
    return positions;
}

// The sheets have 30 and 17 cells, so most vertices do not coincide even in place, and the better
// candidate is merely closer, not exact.
TEST(NearestFit, TheCandidateLyingOnTheSourceWins) {
    const host::Mesh source = sheet(30), destination = sheet(17);
    const std::vector<Point> in_place = moved_by(destination, {0, 0, 0});
    const std::vector<Point> shifted = moved_by(destination, {0.05, -0.03, 0});
    struct Case {
        const char *name;
        std::vector<std::vector<Point>> candidates;
        std::size_t expected;
    };
    // The same pair is tried in both orders so that position in the list cannot explain the win;
    // equal candidates go to the lower index.
    const Case cases[] = {
        {"in place first", {in_place, shifted}, 0},
        {"in place second", {shifted, in_place}, 1},
        {"the same twice: the first", {in_place, in_place}, 0},
        {"one candidate", {shifted}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nearest::nearest_fit(source, c.candidates), c.expected) << c.name;
}

} // namespace
