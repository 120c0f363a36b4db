/*
 * Checks how polygon outlines are split into triangles, mostly through surfaces built from 2D
 * points and read back with surface_get_triangulations. Each corner carries values made from its
 * index, so the triangle records can be turned back into index triples and checked for faithful
 * copies on the way. Convex and flat outlines must give an exact fan, while concave ones are
 * tested by sampling points over the plane. One test calls host::triangulate_polygon directly with
 * a huge outline, and the last ones cover changed surfaces and surfaces of objects. The fixture
 * resets the host after each test, so no surface may be kept from one test to the next.
 */
#include "host/host.h"
#include "host/polygon_triangulation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Point = std::array<double, 2>;

// Keeps the vertex records in outline order, so a position in vertices is the corner's index. The
// pointers are not freed here.
struct Built {
    HostSurface *surface;
    std::vector<HostVertex *> vertices;
};

// A surface over outline, placed in 3D by place (plane coordinates to space).
template <typename Place>
Built make_surface(const std::vector<Point> &outline, Place place) {
    Built built{new_surface(), {}};
    // Flags and normal are marks that triangle_indices looks for in every triangle. The normal
    // stays +z even when place puts the outline in another plane.
    built.surface->flags = 5;
    built.surface->normal[2] = 1.0f;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        std::array<float, 3> p = place(outline[i]);
        HostVertex *vertex = new_vertex_set(p[0], p[1], p[2]);
        built.vertices.push_back(vertex);
        // Corner 3, for example, gets tx 0.3, ty 0.6 and a normal x of 3. triangle_indices expects
        // this same scheme, so the two must change together.
        SurfaceVertex *corner = surface_add_vertex(built.surface, vertex, 0.1f * i, 0.2f * i);
        corner->normal[0] = static_cast<float>(i);
    }
    return built;
}

std::array<float, 3> in_xy(const Point &p) { return {float(p[0]), float(p[1]), 0.0f}; }

// The corner indices of each triangle, found through the shared vertex records,
// after checking each triangle copies its corners and the surface's fields.
std::vector<std::array<int, 3>> triangle_indices(const Built &built) {
    // Keyed by record and not by position, so corners that lie on the same point still have their
    // own index.
    std::map<const HostVertex *, int> index_of;
    for (std::size_t i = 0; i < built.vertices.size(); ++i)
        index_of[built.vertices[i]] = static_cast<int>(i);
    std::vector<std::array<int, 3>> result;
    for (HostList *node = surface_get_triangulations(built.surface); node; node = node->next) {
        auto *triangle = static_cast<HostSurface *>(node->item);
        EXPECT_EQ(triangle->numvert, 3);
        EXPECT_EQ(list_count(triangle->vertlist), 3);
        EXPECT_EQ(triangle->flags, built.surface->flags);
        EXPECT_EQ(triangle->normal[2], built.surface->normal[2]);
        std::array<int, 3> indices{};
        for (int j = 0; j < 3; ++j) {
            auto *corner = static_cast<SurfaceVertex *>(list_get_item(triangle->vertlist, j));
            auto found = index_of.find(corner->vertex);
            EXPECT_NE(found, index_of.end());
            // An unknown vertex has already failed the check above; index 0 only keeps the end
            // iterator from being read.
            int i = found == index_of.end() ? 0 : found->second;
            EXPECT_FLOAT_EQ(corner->tx, 0.1f * i);
            EXPECT_FLOAT_EQ(corner->ty, 0.2f * i);
            EXPECT_EQ(corner->normal[0], float(i));
            indices[j] = i;
        }
        result.push_back(indices);
    }
    return result;
}

// Twice the signed area of the triangle, positive when a, b, c run counter-clockwise: (0, 0), (4,
// 0), (0, 3) gives 12, and the reverse order -12.
double cross(const Point &a, const Point &b, const Point &c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Counts the edges crossed by a ray from p towards larger x; an odd number means inside. This
// works for either winding and for concave outlines.
bool inside_polygon(const std::vector<Point> &outline, const Point &p) {
    bool inside = false;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const Point &a = outline[i];
        const Point &b = outline[j];
        // Taking one end as strictly above and the other as not counts a corner at the ray's
        // height once. It also skips level edges, which would otherwise divide by zero.
        if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

// Accepts either winding. A point exactly on an edge counts as outside, so two triangles sharing
// an edge would both miss it.
bool inside_triangle(const Point &a, const Point &b, const Point &c, const Point &p) {
    double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

// Every sample point inside the outline lies in exactly one triangle, every
// one outside in none, and each triangle keeps the outline's winding.
void expect_exact_cover(const std::vector<Point> &outline, const std::vector<std::array<int, 3>> &triangles) {
    // An outline of n corners splits into n - 2 triangles. A failure here leaves only this helper;
    // the calling test goes on.
    ASSERT_EQ(triangles.size(), outline.size() - 2);
    // Sums to twice the signed area of the outline. Only its sign matters: the product below is
    // positive when a triangle turns the same way, and a triangle without area fails too.
    double area = 0;
    for (std::size_t i = 0; i < outline.size(); ++i)
        area += cross({0, 0}, outline[i], outline[(i + 1) % outline.size()]);
    for (const auto &t : triangles)
        EXPECT_GT(cross(outline[t[0]], outline[t[1]], outline[t[2]]) * area, 0.0) << "winding";
    for (int i = 0; i < 97; ++i) {
        for (int j = 0; j < 97; ++j) {
            // Samples run from about -0.96 to 10.92 in x, a margin around outlines that lie within
            // 0 to 10. The uneven offsets keep them off the edges, where the strict inside test
            // would count no triangle.
            Point p{-1.0 + 12.0 * (i + 0.318) / 97, -1.0 + 12.0 * (j + 0.571) / 97};
            int covering = 0;
            for (const auto &t : triangles)
                covering += inside_triangle(outline[t[0]], outline[t[1]], outline[t[2]], p);
            ASSERT_EQ(covering, inside_polygon(outline, p) ? 1 : 0) << "at " << p[0] << ", " << p[1];
        }
    }
}

class Triangulation : public ::testing::Test {
protected:
    // Runs after a failed assertion as well, so records of a broken test don't reach the next one.
    void TearDown() override { host::reset(); }
};

TEST_F(Triangulation, FewerThanThreeCornersGiveNothing) {
    // Sizes zero to two can't enclose anything; the result is a null list and not an empty node.
    for (std::size_t n : {0u, 1u, 2u}) {
        std::vector<Point> outline(n, Point{1, 1});
        EXPECT_EQ(surface_get_triangulations(make_surface(outline, in_xy).surface), nullptr) << n;
    }
    EXPECT_EQ(surface_get_triangulations(nullptr), nullptr);
}

TEST_F(Triangulation, TriangleKeepsItsCornersInOrder) {
    // Clockwise as well as counter-clockwise.
    for (const auto &outline :
         {std::vector<Point>{{0, 0}, {4, 0}, {0, 3}}, std::vector<Point>{{0, 0}, {0, 3}, {4, 0}}}) {
        Built built = make_surface(outline, in_xy);
        // Both windings expect 0, 1, 2: the corners are not reordered to face one way.
        EXPECT_EQ(triangle_indices(built), (std::vector<std::array<int, 3>>{{0, 1, 2}}));
    }
}

TEST_F(Triangulation, ConvexAndFlatPolygonsAreFanned) {
    const std::vector<std::vector<Point>> outlines = {
        {{0, 0}, {2, 0}, {2, 2}, {0, 2}},                  // square
        {{0, 0}, {0, 2}, {2, 2}, {2, 0}},                  // clockwise square
        {{0, 0}, {2, 0}, {3, 1}, {2, 3}, {0, 2}, {-1, 1}}, // hexagon
        {{0, 0}, {1, 0}, {2, 0}, {2, 2}},                  // a corner on an edge
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}},          // all on one line
        {{1, 1}, {1, 1}, {1, 1}, {1, 1}},                  // all in one point
    };
    for (const auto &outline : outlines) {
        // Every triangle starts at corner 0, so a square gives 0, 1, 2 and 0, 2, 3. The flat
        // outlines must give the same pattern, although some or all of their triangles have no
        // area.
        std::vector<std::array<int, 3>> fan;
        for (int i = 1; i + 1 < int(outline.size()); ++i)
            fan.push_back({0, i, i + 1});
        EXPECT_EQ(triangle_indices(make_surface(outline, in_xy)), fan);
    }
}

// Shared by the two cover tests. New outlines must stay within 0 to 10 on both axes, or the sample
// grid would miss part of them, and must not cross themselves.
const std::vector<std::pair<std::string, std::vector<Point>>> concave_outlines = {
    {"L", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}},
    {"clockwise L", {{0, 6}, {2, 6}, {2, 2}, {6, 2}, {6, 0}, {0, 0}}},
    {"U", {{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}}},
    {"chevron", {{0, 0}, {5, 3}, {10, 0}, {5, 8}}},
    {"comb", {{0, 0}, {9, 0}, {9, 8}, {8, 8}, {7, 2}, {6, 8}, {5, 2}, {4, 8}, {3, 2}, {2, 8}, {1, 2}, {0, 8}}},
    {"star", {{5, 0}, {6.2, 3.4}, {10, 3.5}, {7, 5.8}, {8, 9.5}, {5, 7.3}, {2, 9.5}, {3, 5.8}, {0, 3.5}, {3.8, 3.4}}},
    {"spiral", {{0, 0}, {8, 0}, {8, 8}, {2, 8}, {2, 4}, {5, 4}, {5, 5}, {3, 5}, {3, 7}, {7, 7}, {7, 1}, {0, 1}}},
};

TEST_F(Triangulation, ConcavePolygonsAreCoveredExactly) {
    for (const auto &[name, outline] : concave_outlines) {
        SCOPED_TRACE(name);
        expect_exact_cover(outline, triangle_indices(make_surface(outline, in_xy)));
    }
}

TEST_F(Triangulation, ConcavePolygonsInOtherPlanesAreCoveredExactly) {
    // Planes whose normal leans on x, on y, and a tilted one.
    auto in_yz = [](const Point &p) { return std::array<float, 3>{3.0f, float(p[0]), float(p[1])}; };
    auto in_zx = [](const Point &p) { return std::array<float, 3>{float(p[1]), -2.0f, float(p[0])}; };
    // Leans the outline's y axis over into y and z, and lifts z a little with x, so no coordinate
    // is constant over the polygon.
    auto tilted = [](const Point &p) {
        return std::array<float, 3>{float(p[0]), float(p[1] * 0.6), float(p[1] * 0.8 + p[0] * 0.1)};
    };
    for (const auto &[name, outline] : concave_outlines) {
        SCOPED_TRACE(name);
        // The result holds only indices, so the cover can be checked on the flat outline, wherever
        // the surface lies in space.
        expect_exact_cover(outline, triangle_indices(make_surface(outline, in_yz)));
        expect_exact_cover(outline, triangle_indices(make_surface(outline, in_zx)));
        expect_exact_cover(outline, triangle_indices(make_surface(outline, tilted)));
    }
}

TEST_F(Triangulation, SelfIntersectingOutlinesStillGiveTrianglesOfTheirCorners) {
    const std::vector<std::vector<Point>> outlines = {
        {{0, 0}, {2, 2}, {2, 0}, {0, 2}},                   // bow tie
        {{5, 0}, {8, 9}, {0, 3.5}, {10, 3.5}, {2, 9}},      // pentagram
        {{0, 0}, {4, 0}, {4, 4}, {1, 4}, {1, -1}, {2, -1}}, // crossing loop
    };
    for (const auto &outline : outlines) {
        // Crossing outlines have no exact cover to compare with, so only the count is checked
        // here, while triangle_indices makes sure that each corner belongs to the surface.
        auto triangles = triangle_indices(make_surface(outline, in_xy));
        EXPECT_EQ(triangles.size(), outline.size() - 2);
    }
}

TEST_F(Triangulation, HugeConcaveOutlinesStillGiveTrianglesOfTheirCorners) {
    // A comb of 60000 corners, far beyond what ear clipping finishes quickly:
    // the rest past the work budget is fanned, still n - 2 valid triangles.
    std::vector<std::array<double, 3>> comb;
    const int teeth = 30000;
    for (int i = 0; i < teeth; ++i) {
        // Teeth alternate in direction, giving (0, 10), (0.5, 1), (1, 1), (1.5, 10), (2, 10) and
        // so on: a wave full of concave corners.
        comb.push_back({double(i), i % 2 ? 1.0 : 10.0, 0.0});
        comb.push_back({i + 0.5, i % 2 ? 10.0 : 1.0, 0.0});
    }
    std::vector<int> triangles;
    host::triangulate_polygon(comb, triangles);
    // Three indices for each of 59998 triangles, 179994 in all.
    ASSERT_EQ(triangles.size(), 3 * (comb.size() - 2));
    std::vector<int> uses(comb.size(), 0);
    for (int index : triangles) {
        // Range checks come first and stop the test, because the index is used to address uses
        // right after.
        ASSERT_GE(index, 0);
        ASSERT_LT(index, int(comb.size()));
        ++uses[index];
    }
    // No corner may be dropped, not even in the part that is fanned.
    for (int count : uses)
        EXPECT_GE(count, 1);
}

TEST_F(Triangulation, RepeatedCallsFollowChangesToTheSurface) {
    Built built = make_surface({{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, in_xy);
    HostList *first = surface_get_triangulations(built.surface);
    // An unchanged surface gives back the same list, not a new one.
    EXPECT_EQ(surface_get_triangulations(built.surface), first);

    // A corner changed in place shows in the next triangulation.
    auto *corner = static_cast<SurfaceVertex *>(list_get_item(built.surface->vertlist, 0));
    // Written straight into the record, with no call that could announce the change, so the next
    // request has to notice it by itself.
    corner->tx = 42.0f;
    // Without this the loop would pass even if no triangle used corner 0.
    bool seen = false;
    for (HostList *node = surface_get_triangulations(built.surface); node; node = node->next) {
        auto *triangle = static_cast<HostSurface *>(node->item);
        for (int j = 0; j < 3; ++j) {
            auto *c = static_cast<SurfaceVertex *>(list_get_item(triangle->vertlist, j));
            if (c->vertex == built.vertices[0]) {
                EXPECT_EQ(c->tx, 42.0f);
                seen = true;
            }
        }
    }
    EXPECT_TRUE(seen);

    // A triangle that gains a corner becomes a quad.
    Built triangle = make_surface({{0, 0}, {2, 0}, {2, 2}}, in_xy);
    EXPECT_EQ(list_count(surface_get_triangulations(triangle.surface)), 1);
    // Added to vertices too, so that triangle_indices can find the new corner as index 3.
    triangle.vertices.push_back(new_vertex_set(0, 2, 0));
    // The values follow make_surface's scheme for corner 3, as triangle_indices compares them.
    surface_add_vertex(triangle.surface, triangle.vertices.back(), 0.3f, 0.6f)->normal[0] = 3.0f;
    EXPECT_EQ(triangle_indices(triangle), (std::vector<std::array<int, 3>>{{0, 1, 2}, {0, 2, 3}}));
}

TEST_F(Triangulation, ObjectSurfacesAreTriangulatedToo) {
    // One face over four vertices, so the surface comes from the host's own object building and
    // not from make_surface.
    HostObject *object = host::add_object(
        {"quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{{{0}, {1}, {2}, {3}}, 0, {0, 0, 1}}}});
    auto *surface = static_cast<HostSurface *>(ac_object_get_surfacelist(object)->item);
    EXPECT_EQ(list_count(surface_get_triangulations(surface)), 2);
    // Triangles made on request must not be counted as records of the plug-in.
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

} // namespace
