/*
 * Works out the colour expected in the gutter around the islands of a layout by carrying the
 * surface on past each island edge. continued_truth cuts the faces into triangles, pairs their
 * edges by 3D position, and walks the untouched pixels near each edge. Across a seam point_across
 * unfolds the neighbouring face to find the surface point; at a boundary barycentric extrapolates
 * the edge's own triangle. The distances kept per pixel let the nearest edge win whatever the
 * order of the edges.
 */
#include "bench/continued_ground_truth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace bench {
namespace {

using Vec2 = std::array<double, 2>;
using Vec3 = std::array<double, 3>;

// Corner i has its 3D position in p[i] and its layout position, in pixels, in uv[i]. Edge e runs
// from corner e to (e + 1) % 3, with (e + 2) % 3 opposite it.
struct Triangle {
    Vec3 p[3];
    Vec2 uv[3];
};

Vec3 sub3(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot3(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Barycentric weights of q in the 2D triangle (a, b, c), extrapolated outside it.
bool barycentric(const Vec2 &a, const Vec2 &b, const Vec2 &c, const Vec2 &q, double (&w)[3]) {
    // Twice the signed area; its sign cancels in the divisions, so either winding works. With a =
    // (0, 0), b = (4, 0) and c = (0, 4), the point (-1, 1) gets the weights 1, -0.25 and 0.25: the
    // negative one shows that it lies outside, and the sum stays 1.
    const double area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    if (area == 0)
        return false;
    w[1] = ((q[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (q[1] - a[1])) / area;
    w[2] = ((b[0] - a[0]) * (q[1] - a[1]) - (q[0] - a[0]) * (b[1] - a[1])) / area;
    w[0] = 1 - w[1] - w[2];
    return true;
}

// The neighbour g (sharing t's edge e, with its far corner f) turned about the
// edge into t's plane: the 3D point of t's plane, then mapped back onto g by
// the rotation's inverse. Returns the surface point for layout point q.
bool point_across(const Triangle &t, int e, const Triangle &g, int ga, int gb, int gf, const Vec2 &q, Vec3 &out) {
    const Vec3 &a = t.p[e], &b = t.p[(e + 1) % 3], &c = t.p[(e + 2) % 3];
    // t's plane frame: x along the edge, y towards c.
    Vec3 x = sub3(b, a);
    const double length = std::sqrt(dot3(x, x));
    if (!(length > 0))
        return false;
    for (double &v : x)
        v /= length;
    // Taking away c's part along the edge leaves the height vector, whose length is the triangle's
    // height over the edge.
    Vec3 y = sub3(c, a);
    const double yc = dot3(y, x);
    for (int i = 0; i < 3; ++i)
        y[i] -= yc * x[i];
    const double y_length = std::sqrt(dot3(y, y));
    if (!(y_length > 0))
        return false;
    for (double &v : y)
        v /= y_length;
    // g's far corner in g's own frame: along the edge and its height away.
    Vec3 gy = sub3(g.p[gf], g.p[ga]);
    const double g_along = dot3(gy, x);
    for (int i = 0; i < 3; ++i)
        gy[i] -= g_along * x[i];
    const double g_height = std::sqrt(dot3(gy, gy));
    if (!(g_height > 0))
        return false;
    // t's layout as an affine map of its frame, applied to the unfolded far corner (g_along, -g_height).
    const double t_along = dot3(sub3(c, a), x), t_height = y_length;
    // The change in layout per unit along the edge and per unit of height. If a maps to (0, 0), b,
    // 2 units away, to (10, 0), and c, at 1 along and 2 up, to (5, 10), then per_x = (5, 0) and
    // per_y = (0, 5).
    Vec2 per_x, per_y;
    for (int k = 0; k < 2; ++k) {
        per_x[k] = (t.uv[(e + 1) % 3][k] - t.uv[e][k]) / length;
        per_y[k] = (t.uv[(e + 2) % 3][k] - t.uv[e][k] - per_x[k] * t_along) / t_height;
    }
    // The height is subtracted because the unfolded neighbour lies across the edge from c. With
    // the numbers above, a far corner at 1 along and 2 high lands at (5, -10).
    const Vec2 far{t.uv[e][0] + per_x[0] * g_along - per_y[0] * g_height,
                   t.uv[e][1] + per_x[1] * g_along - per_y[1] * g_height};
    double w[3];
    if (!barycentric(t.uv[e], t.uv[(e + 1) % 3], far, q, w))
        return false;
    // Unfolding keeps barycentric weights, so those found in the layout apply to g's own corners
    // in space. They may be negative, in which case the point lies on g's plane beyond the face.
    for (int i = 0; i < 3; ++i)
        out[i] = w[0] * g.p[ga][i] + w[1] * g.p[gb][i] + w[2] * g.p[gf][i];
    return true;
}

} // namespace

ContinuedTruth continued_truth(const host::Mesh &mesh, int size, const std::vector<std::array<double, 3>> &colour,
                               const std::vector<char> &touched, const Paint &paint, double reach) {
    std::vector<Triangle> triangles;
    for (const host::Face &face : mesh.faces)
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            Triangle t;
            const host::Corner *c[3] = {&face.corners[0], &face.corners[k], &face.corners[k + 1]};
            for (int i = 0; i < 3; ++i) {
                const auto &v = mesh.vertices[c[i]->vertex];
                t.p[i] = {v[0], v[1], v[2]};
                t.uv[i] = {c[i]->tx * static_cast<double>(size), c[i]->ty * static_cast<double>(size)};
            }
            triangles.push_back(t);
        }
    std::map<std::pair<Vec3, Vec3>, std::vector<std::pair<int, int>>> edges;
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int e = 0; e < 3; ++e) {
            Vec3 a = triangles[t].p[e], b = triangles[t].p[(e + 1) % 3];
            // Ordering the ends gives both faces the same key whichever way they run along the
            // edge. Keys are positions, not vertex indices, so separate vertices at exactly equal
            // coordinates still join.
            if (b < a)
                std::swap(a, b);
            edges[{a, b}].push_back({static_cast<int>(t), e});
        }

    const std::size_t pixels = static_cast<std::size_t>(size) * size;
    ContinuedTruth truth{colour, std::vector<char>(touched.begin(), touched.end())};
    std::vector<double> best(pixels, std::numeric_limits<double>::infinity());
    for (const auto &[key, sides] : edges) {
        // With three or more faces at an edge there is no single neighbour to unfold.
        if (sides.size() > 2)
            continue;
        for (std::size_t s = 0; s < sides.size(); ++s) {
            const Triangle &t = triangles[sides[s].first];
            const int e = sides[s].second;
            const Vec2 &ua = t.uv[e], &ub = t.uv[(e + 1) % 3], &uc = t.uv[(e + 2) % 3];
            const Triangle *g = nullptr;
            int ga = -1, gb = -1, gf = -1;
            if (sides.size() == 2) {
                g = &triangles[sides[1 - s].first];
                for (int i = 0; i < 3; ++i) {
                    if (g->p[i] == t.p[e])
                        ga = i;
                    else if (g->p[i] == t.p[(e + 1) % 3])
                        gb = i;
                    else
                        gf = i;
                }
                // A neighbour with a repeated corner leaves an index at -1: corners A, A, B fill
                // ga and gb but not gf.
                if (ga < 0 || gb < 0 || gf < 0)
                    continue;
                if (g->uv[ga] == ua && g->uv[gb] == ub)
                    continue; // not a seam: the neighbour continues the island itself
            }
            const Vec2 d{ub[0] - ua[0], ub[1] - ua[1]};
            const double length_squared = d[0] * d[0] + d[1] * d[1];
            if (!(length_squared > 0))
                continue;
            const double c_side = d[0] * (uc[1] - ua[1]) - d[1] * (uc[0] - ua[0]);
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min(ua[0], ub[0]) - reach)));
            const int x1 = std::min(size - 1, static_cast<int>(std::floor(std::max(ua[0], ub[0]) + reach)));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min(ua[1], ub[1]) - reach)));
            const int y1 = std::min(size - 1, static_cast<int>(std::floor(std::max(ua[1], ub[1]) + reach)));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * size + x;
                    if (touched[i])
                        continue;
                    const Vec2 q{x + 0.5, y + 0.5};
                    const double side = d[0] * (q[1] - ua[1]) - d[1] * (q[0] - ua[0]);
                    if (side * c_side >= 0)
                        continue; // on the island's own side
                    // A pixel whose foot on the edge's line falls past either end is left out here
                    // and may still be reached from another edge.
                    const double along = ((q[0] - ua[0]) * d[0] + (q[1] - ua[1]) * d[1]) / length_squared;
                    if (along < 0 || along > 1)
                        continue;
                    const double distance = std::fabs(side) / std::sqrt(length_squared);
                    if (distance > reach || !(distance < best[i]))
                        continue;
                    Vec3 point;
                    if (g) {
                        if (!point_across(t, e, *g, ga, gb, gf, q, point))
                            continue;
                    } else {
                        double w[3];
                        if (!barycentric(t.uv[0], t.uv[1], t.uv[2], q, w))
                            continue;
                        for (int k = 0; k < 3; ++k)
                            point[k] = w[0] * t.p[0][k] + w[1] * t.p[1][k] + w[2] * t.p[2][k];
                    }
                    // Recorded after a point was found, so an edge that fails leaves the pixel
                    // open to a later one.
                    best[i] = distance;
                    truth.colour[i] = paint(point);
                    truth.defined[i] = 1;
                }
        }
    }
    return truth;
}

} // namespace bench
