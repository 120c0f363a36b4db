// The closest point of one triangle to a point: the step that the surface
// index's point query calls back for, one candidate triangle at a time.
#pragma once

#include <array>

namespace nearest {

using Point = std::array<double, 3>;

struct TrianglePoint {
    Point point;
    // Barycentric weights of corners a, b and c: each in [0, 1], summing to 1,
    // and point = wa a + wb b + wc c.
    std::array<double, 3> weights;
    double squared_distance;
};

// The point of triangle abc (its inside and its edges) nearest to p. A
// degenerate triangle (collinear or coincident corners) is treated as the
// segments between its corners.
TrianglePoint closest_point_on_triangle(const Point &p, const Point &a, const Point &b, const Point &c);

} // namespace nearest
