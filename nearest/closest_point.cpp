#include "nearest/closest_point.h"

#include <algorithm>

namespace nearest {
namespace {

Point minus(const Point &u, const Point &v) { return {u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }
double dot(const Point &u, const Point &v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

TrianglePoint weighted(const Point &p, const Point &a, const Point &b, const Point &c, double wa, double wb,
                       double wc) {
    TrianglePoint result;
    result.weights = {wa, wb, wc};
    for (int i = 0; i < 3; ++i)
        result.point[i] = wa * a[i] + wb * b[i] + wc * c[i];
    const Point d = minus(p, result.point);
    result.squared_distance = dot(d, d);
    return result;
}

// Closest point of segment from -> to, as the weight of to.
double segment_weight(const Point &p, const Point &from, const Point &to) {
    const Point edge = minus(to, from);
    const double length = dot(edge, edge);
    return length > 0 ? std::clamp(dot(minus(p, from), edge) / length, 0.0, 1.0) : 0.0;
}

// For a triangle without area, whose face region has no meaning: the best of
// its three edges.
TrianglePoint closest_on_edges(const Point &p, const Point &a, const Point &b, const Point &c) {
    const double t_ab = segment_weight(p, a, b), t_bc = segment_weight(p, b, c), t_ca = segment_weight(p, c, a);
    TrianglePoint best = weighted(p, a, b, c, 1 - t_ab, t_ab, 0);
    for (const TrianglePoint &candidate :
         {weighted(p, a, b, c, 0, 1 - t_bc, t_bc), weighted(p, a, b, c, t_ca, 0, 1 - t_ca)})
        if (candidate.squared_distance < best.squared_distance)
            best = candidate;
    return best;
}

} // namespace

// Voronoi regions of the corners, then of the edges, then the face (as in
// Ericson, Real-Time Collision Detection, 5.1.5); each test reuses the dot
// products of the ones before.
TrianglePoint closest_point_on_triangle(const Point &p, const Point &a, const Point &b, const Point &c) {
    const Point ab = minus(b, a), ac = minus(c, a), ap = minus(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return weighted(p, a, b, c, 1, 0, 0);

    const Point bp = minus(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return weighted(p, a, b, c, 0, 1, 0);

    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0 && d1 - d3 > 0) {
        const double v = d1 / (d1 - d3);
        return weighted(p, a, b, c, 1 - v, v, 0);
    }

    const Point cp = minus(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return weighted(p, a, b, c, 0, 0, 1);

    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0 && d2 - d6 > 0) {
        const double w = d2 / (d2 - d6);
        return weighted(p, a, b, c, 1 - w, 0, w);
    }

    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0 && (d4 - d3) + (d5 - d6) > 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return weighted(p, a, b, c, 0, 1 - w, w);
    }

    const double sum = va + vb + vc;
    if (!(sum > 0))
        return closest_on_edges(p, a, b, c);
    const double v = vb / sum, w = vc / sum;
    if (v < 0 || w < 0 || v + w > 1) // only through rounding on a nearly flat triangle
        return closest_on_edges(p, a, b, c);
    return weighted(p, a, b, c, 1 - v - w, v, w);
}

} // namespace nearest
