/*
 * Builds a closed, head-shaped mesh by walking the six faces of a cube, turning each grid point
 * into a unit direction and pushing it out to a radius shaped by smooth bumps. The vertices of a
 * cube face are laid down before its triangles, because the winding test reads their positions.
 * Texture coordinates belong to corners, so the layout changes neither positions nor triangles.
 * The seed steers only where the charts land in the islands atlas.
 */
#include "bench/head_model.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace bench {
namespace {

using Vec = std::array<double, 3>;

Vec unit(const Vec &v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Gaussian falloff over the straight-line distance between two points of the unit sphere, so d
// must have length 1. It is 1 at the centre and about 0.37 where the squared distance equals
// width.
double bump(const Vec &d, const Vec &centre, double width) {
    const Vec c = unit(centre);
    const double dx = d[0] - c[0], dy = d[1] - c[1], dz = d[2] - c[2];
    return std::exp(-(dx * dx + dy * dy + dz * dz) / width);
}

// Cube face f at (a, b) in [-1, 1]^2, as a direction.
Vec cube_direction(int f, double a, double b) {
    // a and b trade places between faces so that the a axis crossed with the b axis points out of
    // the cube on each of them.
    switch (f) {
    case 0:
        return unit({1, a, b});
    case 1:
        return unit({-1, b, a});
    case 2:
        return unit({b, 1, a});
    case 3:
        return unit({a, -1, b});
    case 4:
        return unit({a, b, 1});
    default:
        return unit({b, a, -1});
    }
}

// Where one chart lies in the islands atlas: its tile and one of the eight
// turns and mirrorings.
struct ChartPlace {
    int tile_x, tile_y, orientation;
};

// Share of a tile left empty on each side, so a chart spans the middle 0.84.
constexpr double gutter = 0.08;

std::array<float, 2> in_tile(double u, double v, int tile_x, int tile_y, int tiles_x, int tiles_y) {
    const double span = 1 - 2 * gutter;
    return {static_cast<float>((tile_x + gutter + u * span) / tiles_x),
            static_cast<float>((tile_y + gutter + v * span) / tiles_y)};
}

std::array<float, 2> in_chart(const ChartPlace &place, int tiles, double u, double v) {
    // Bit 2 mirrors first, then the low two bits count quarter turns. Orientation 5 takes (0.25,
    // 0) to (0.75, 0) and then to (1, 0.75).
    if (place.orientation & 4)
        u = 1 - u;
    for (int turn = 0; turn < (place.orientation & 3); ++turn) {
        const double t = u;
        u = 1 - v;
        v = t;
    }
    return in_tile(u, v, place.tile_x, place.tile_y, tiles, tiles);
}

// Whether the face winds counter-clockwise seen from outside (the head is
// star-shaped about the origin), as renderers take a face's front.
bool outward(const host::Mesh &mesh, const host::Face &face) {
    const auto &a = mesh.vertices[face.corners[0].vertex], &b = mesh.vertices[face.corners[1].vertex],
               &c = mesh.vertices[face.corners[2].vertex];
    const Vec e{double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const Vec g{double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    // The normal is compared with the sum of the corners, which points from the origin towards the
    // triangle's middle. A triangle without area gives 0 and counts as not outward.
    const Vec n{e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0]};
    return n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]) > 0;
}

} // namespace

Vec head_point(const Vec &d) {
    // The dents take off at most 0.14, so r stays positive and the surface star-shaped, as outward
    // needs. Towards the nose r is about 1.22, which puts z near 0.88 * 1.22 = 1.07.
    double r = 1.0;
    r += 0.22 * bump(d, {0, 0.05, 1}, 0.015);   // nose
    r += 0.10 * bump(d, {1, 0.1, -0.05}, 0.02); // ears
    r += 0.10 * bump(d, {-1, 0.1, -0.05}, 0.02);
    r -= 0.07 * bump(d, {0.35, 0.3, 0.85}, 0.015); // eye sockets
    r -= 0.07 * bump(d, {-0.35, 0.3, 0.85}, 0.015);
    r += 0.06 * bump(d, {0, -0.65, 0.75}, 0.05); // chin
    r += 0.08 * bump(d, {0, 0.6, -0.8}, 0.3);    // back of the skull
    return {0.78 * r * d[0], 1.0 * r * d[1], 0.88 * r * d[2]};
}

host::Mesh head_mesh(int cells, HeadLayout layout, int rows_per_cell, int charts_per_side, unsigned seed) {
    host::Mesh mesh;
    mesh.name = layout == HeadLayout::atlas ? "head_atlas" : "head_islands";
    // Rounds down, so the rows coincide with those of the full mesh only if cells is a multiple of
    // rows_per_cell. At least one row is needed, since rows is a divisor below.
    const int rows = cells / rows_per_cell;
    const int charts = 6 * charts_per_side * charts_per_side;
    // Smallest square that holds the charts: 6 per side gives 216 charts and 15 x 15 tiles, 9 of
    // them empty.
    const int tiles = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(charts))));
    std::vector<int> tile_of(tiles * tiles);
    for (int i = 0; i < tiles * tiles; ++i)
        tile_of[i] = i;
    std::mt19937 random(seed);
    for (int i = tiles * tiles - 1; i > 0; --i)
        std::swap(tile_of[i], tile_of[random() % (i + 1)]);
    std::vector<ChartPlace> places(charts);
    for (int c = 0; c < charts; ++c)
        places[c] = {tile_of[c] % tiles, tile_of[c] / tiles, static_cast<int>(random() % 8)};

    for (int f = 0; f < 6; ++f) {
        // Each cube face has its own vertices, so those along the cube's edges exist once per
        // adjoining face.
        const int first = static_cast<int>(mesh.vertices.size());
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= cells; ++i) {
                const Vec p = head_point(cube_direction(f, 2.0 * i / cells - 1, 2.0 * j / rows - 1));
                mesh.vertices.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cells; ++i) {
                // The chart holds the cell's centre; corners are placed relative to it.
                const double centre_u = (i + 0.5) / cells, centre_v = (j + 0.5) / rows;
                // If cells is not a multiple of charts_per_side, a corner can lie up to half a
                // cell outside its chart. With 10 cells and 6 charts, cell 1 has its centre at
                // 0.9, in chart 0, and its right corner at 1.2.
                const int ci = std::min(charts_per_side - 1, static_cast<int>(centre_u * charts_per_side));
                const int cj = std::min(charts_per_side - 1, static_cast<int>(centre_v * charts_per_side));
                const ChartPlace &place = places[(f * charts_per_side + cj) * charts_per_side + ci];
                auto corner = [&](int di, int dj) {
                    const double u = double(i + di) / cells, v = double(j + dj) / rows;
                    const std::array<float, 2> uv =
                        layout == HeadLayout::atlas
                            ? in_tile(u, v, f % 3, f / 3, 3, 2)
                            : in_chart(place, tiles, u * charts_per_side - ci, v * charts_per_side - cj);
                    return host::Corner{first + (j + dj) * (cells + 1) + i + di, uv[0], uv[1], {}};
                };
                for (const std::array<host::Corner, 3> &t :
                     {std::array<host::Corner, 3>{corner(0, 0), corner(1, 0), corner(1, 1)},
                      std::array<host::Corner, 3>{corner(0, 0), corner(1, 1), corner(0, 1)}}) {
                    host::Face face{{t[0], t[1], t[2]}};
                    if (!outward(mesh, face))
                        std::swap(face.corners[1], face.corners[2]);
                    mesh.faces.push_back(std::move(face));
                }
            }
    }
    return mesh;
}

} // namespace bench
