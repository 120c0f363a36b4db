// Where the destination's faces lie in the output image: their triangles in
// pixel units, and the S x S samples of each pixel that fall inside them.
#pragma once

#include "host/host.h"
#include "nearest/closest_point.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nearest {

struct DestinationTriangle {
    // Corners in output pixels: (tx x width, ty x height); row 0 of the
    // image is ty = 0, as the plug-in places it, so nothing is flipped.
    std::array<std::array<double, 2>, 3> pixel;
    std::array<Point, 3> position; // corners in the source's frame
    std::uint32_t face;
};

// The triangles of the faces whose entry in faces is nonzero (polygons cut as
// the host cuts them), with corner positions from positions (one per vertex
// of mesh, already carried into the source's frame). Triangles without area
// in the layout are left out: no sample can fall inside them.
std::vector<DestinationTriangle> destination_triangles(const host::Mesh &mesh, const std::vector<Point> &positions,
                                                       const std::vector<std::uint8_t> &faces, int width, int height);

// Calls visit(x, y, weights, inside) for every sample of the rows row_begin
// to row_end - 1 of an image width pixels wide that lies inside triangle t or
// within margin pixels of it (beyond each edge's line, as the plug-in grows
// its triangles), with samples_per_side^2 samples per pixel at ((x + (i +
// 1/2) / S), (y + (j + 1/2) / S)). weights are the sample's barycentric
// weights of the corners, negative ones included for a sample in the margin
// (inside false). A sample on an edge shared by two triangles lies inside
// exactly one of them.
template <typename Visit>
void for_each_sample(const DestinationTriangle &t, int samples_per_side, int width, int row_begin, int row_end,
                     double margin, Visit visit);

// ---- implementation of the template

namespace detail {

// The edge function of one edge, worked out with its two corners in one
// fixed order whichever way round a triangle names them, so that the two
// triangles of a shared edge get exactly opposite values.
struct Edge {
    double a0, a1, dx, dy;
    bool swapped;
    Edge(const std::array<double, 2> &p, const std::array<double, 2> &q) : swapped(q < p) {
        const std::array<double, 2> &a = swapped ? q : p, &b = swapped ? p : q;
        a0 = a[0], a1 = a[1], dx = b[0] - a[0], dy = b[1] - a[1];
    }
    double value(double sx, double sy) const {
        const double value = dx * (sy - a1) - dy * (sx - a0);
        return swapped ? -value : value;
    }
};

} // namespace detail

template <typename Visit>
void for_each_sample(const DestinationTriangle &t, int samples_per_side, int width, int row_begin, int row_end,
                     double margin, Visit visit) {
    const auto &p = t.pixel;
    const double area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
    if (!(area != 0) || !std::isfinite(area))
        return;
    const double orientation = area > 0 ? 1.0 : -1.0;
    const double s = samples_per_side;
    // Sample k of the row or column axis lies at (k + 1/2) / S pixels.
    auto first_sample = [s](double low) { return static_cast<long>(std::ceil(low * s - 0.5)); };
    auto last_sample = [s](double high) { return static_cast<long>(std::floor(high * s - 0.5)); };
    const double corner_low_x = std::min({p[0][0], p[1][0], p[2][0]}),
                 corner_high_x = std::max({p[0][0], p[1][0], p[2][0]});
    const double corner_low_y = std::min({p[0][1], p[1][1], p[2][1]}),
                 corner_high_y = std::max({p[0][1], p[1][1], p[2][1]});
    const double low_x = corner_low_x - margin, high_x = corner_high_x + margin;
    const double low_y = corner_low_y - margin, high_y = corner_high_y + margin;
    // Edge k lies opposite corner k; its function divided by its length is
    // the distance from its line.
    const detail::Edge edges[3] = {{p[1], p[2]}, {p[2], p[0]}, {p[0], p[1]}};
    std::array<double, 3> reach;
    for (int k = 0; k < 3; ++k)
        reach[k] = -margin * std::sqrt(edges[k].dx * edges[k].dx + edges[k].dy * edges[k].dy);
    // Bounds clamped to just around the image before they become whole
    // numbers: a corner may lie anywhere a float reaches.
    const double right = width + 1.0, top = row_begin - 1.0, bottom = row_end + 1.0;
    const long column_begin = std::max(0L, first_sample(std::clamp(low_x, -1.0, right)));
    const long column_end =
        std::min(static_cast<long>(width) * samples_per_side - 1, last_sample(std::clamp(high_x, -1.0, right)));
    const long sample_row_begin =
        std::max(static_cast<long>(row_begin) * samples_per_side, first_sample(std::clamp(low_y, top, bottom)));
    const long sample_row_end =
        std::min(static_cast<long>(row_end) * samples_per_side - 1, last_sample(std::clamp(high_y, top, bottom)));
    if (!(margin >= 0) || margin > 16)
        return;
    for (long sy = sample_row_begin; sy <= sample_row_end; ++sy) {
        const double y = (sy + 0.5) / s;
        for (long sx = column_begin; sx <= column_end; ++sx) {
            const double x = (sx + 0.5) / s;
            std::array<double, 3> weights;
            bool inside = true, near = true;
            for (int k = 0; k < 3 && near; ++k) {
                // Edge opposite corner k, oriented so that inside is positive.
                const double e = orientation * edges[k].value(x, y);
                // On the edge itself: the triangle whose orientation agrees
                // with the fixed order of the edge's corners takes the sample.
                inside = inside && (e > 0 || (e == 0 && (orientation > 0) != edges[k].swapped));
                near = e >= reach[k];
                weights[k] = e;
            }
            // Where rounding loses the sample against huge corners, the
            // corners' box still says what is inside, whatever the margin.
            inside = inside && x >= corner_low_x && x <= corner_high_x && y >= corner_low_y && y <= corner_high_y;
            if (!near || (!inside && margin <= 0))
                continue;
            const double total = weights[0] + weights[1] + weights[2];
            if (!(total > 0))
                continue;
            for (double &w : weights)
                w /= total;
            visit(static_cast<int>(sx / samples_per_side), static_cast<int>(sy / samples_per_side), weights, inside);
        }
    }
}

} // namespace nearest
