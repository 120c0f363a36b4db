// Closest points over a whole triangle soup through Embree's hierarchy,
// against a scan of every triangle.
#include "nearest/surface_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using nearest::Point;
using nearest::Triangle;

// Corner positions, and triangles as index triples into them. SurfaceIndex takes the two lists in
// this order, so a hit's triangle number can be looked up here again.
struct Soup {
    std::vector<Point> vertices;
    std::vector<Triangle> triangles;
};

// The standard fixes mt19937's output for a given seed, and braced lists evaluate left to right,
// so the same seed and count give the same soup on each run.
Soup random_soup(unsigned seed, int count) {
    std::mt19937 engine(seed);
    auto unit = [&engine] { return engine() / double(engine.max()); };
    Soup soup;
    for (int t = 0; t < count; ++t) {
        const Point centre{unit() * 10, unit() * 10, unit() * 10};
        // Each corner lies within half a unit of the centre per axis, so triangles stay small
        // against the box of side 10 and many of them overlap or nearly touch.
        for (int k = 0; k < 3; ++k)
            soup.vertices.push_back({centre[0] + unit() - 0.5, centre[1] + unit() - 0.5, centre[2] + unit() - 0.5});
        // Triangle t owns vertices 3t to 3t + 2, so no two triangles share a corner; t = 4 gives
        // 12, 13, 14.
        const auto first = static_cast<std::uint32_t>(3 * t);
        soup.triangles.push_back({first, first + 1, first + 2});
    }
    return soup;
}

// Compares squared distances and takes a single root at the end. An empty soup would give the root
// of the starting value, not an infinity.
double scan_distance(const Soup &soup, const Point &p) {
    double best = 1e300;
    for (const Triangle &t : soup.triangles)
        best = std::min(
            best, nearest::closest_point_on_triangle(p, soup.vertices[t[0]], soup.vertices[t[1]], soup.vertices[t[2]])
                      .squared_distance);
    return std::sqrt(best);
}

TEST(SurfaceIndex, ClosestPointOfASoupMatchesAScanOfEveryTriangle) {
    const Soup soup = random_soup(3, 2000);
    const nearest::SurfaceIndex index(soup.vertices, soup.triangles);
    std::mt19937 engine(4);
    // Coordinates run from -1 to 11 while the soup reaches from -0.5 to 10.5, so some query points
    // lie outside it.
    auto coordinate = [&engine] { return engine() / double(engine.max()) * 12 - 1; };
    for (int round = 0; round < 500; ++round) {
        const Point p{coordinate(), coordinate(), coordinate()};
        const double expected = scan_distance(soup, p);
        // The limit of 100 is far above any distance possible here: the query cube's diagonal is
        // 12 times the root of 3, about 20.8. A missing hit is therefore an error.
        const std::optional<nearest::SurfaceHit> hit = index.closest(p, 100);
        ASSERT_TRUE(hit) << "round " << round;
        EXPECT_DOUBLE_EQ(hit->distance, expected) << "round " << round;
        const Triangle &t = soup.triangles[hit->triangle];
        const nearest::TrianglePoint on =
            nearest::closest_point_on_triangle(p, soup.vertices[t[0]], soup.vertices[t[1]], soup.vertices[t[2]]);
        EXPECT_DOUBLE_EQ(std::sqrt(on.squared_distance), expected) << "the hit names the triangle it lies on";
    }
}

TEST(SurfaceIndex, DistanceLimit) {
    // One triangle in the plane z = 0; points straight above its inside.
    const nearest::SurfaceIndex index({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // The query stands over (0.25, 0.25), which is inside the triangle because 0.25 + 0.25 < 1, so
    // the expected distance is the height itself.
    struct Case {
        const char *name;
        double height, limit;
        bool hit;
    };
    const Case cases[] = {
        {"well within the limit", 0.5, 1.0, true},
        {"exactly at the limit", 0.5, 0.5, true},
        {"just beyond the limit", 0.5, 0.4999999, false},
        {"limit zero, point on the surface", 0.0, 0.0, true},
        {"limit zero, point off the surface", 0.001, 0.0, false},
        {"no limit at all", 1e6, INFINITY, true},
    };
    for (const Case &c : cases) {
        const std::optional<nearest::SurfaceHit> hit = index.closest({0.25, 0.25, c.height}, c.limit);
        EXPECT_EQ(hit.has_value(), c.hit) << c.name;
        // Both must hold: an empty hit cannot be dereferenced, and an unwanted one has already
        // been reported above.
        if (hit && c.hit) {
            EXPECT_DOUBLE_EQ(hit->distance, c.height) << c.name;
        }
    }
}

TEST(SurfaceIndex, TrianglesAtTheSameDistanceGiveTheFirstOne) {
    // The same triangle three times: the answer is the first, whatever order
    // the hierarchy visits them in.
    const nearest::SurfaceIndex index({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}});
    // With y = 0.2 the first three points stand over the inside, while x = 2.0 is nearest to the
    // corner (1, 0, 0), so ties on a corner are covered as well.
    for (double x : {0.1, 0.3, 0.6, 2.0})
        EXPECT_EQ(index.closest({x, 0.2, 0.3}, 10)->triangle, 0u) << x;
}

TEST(SurfaceIndex, EmptySurfaceFindsNothing) {
    const nearest::SurfaceIndex index({}, {});
    EXPECT_FALSE(index.closest({0, 0, 0}, INFINITY));
}

TEST(SurfaceIndex, CornerNamingNoVertexIsRefused) {
    // With one vertex the index 1 is the smallest that is out of range.
    EXPECT_THROW(nearest::SurfaceIndex({{0, 0, 0}}, {{0, 0, 1}}), std::out_of_range);
}

} // namespace
