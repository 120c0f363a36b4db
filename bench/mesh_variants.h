// What exporters do to a mesh, applied to generated meshes: turned corner
// lists, reversed winding, quads merged or split, axes turned, mirrored or
// scaled, the mesh turned by any angle, faces shuffled, vertices moved.
#pragma once

#include "bench/mesh_generators.h"
#include "host/host.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <utility>

namespace mesh_variants {

using Position = std::array<float, 3>;

// The project's bumpy grid with a tilt and a twist, so that no turn or mirror
// maps it onto itself.
inline host::Mesh lopsided_grid(bench::UvLayout layout, long triangles = 1800) {
    host::Mesh mesh = bench::make_mesh(bench::mesh_spec(bench::MeshShape::grid, triangles), layout, 5);
    for (auto &v : mesh.vertices)
        v[2] += 0.07f * v[0] * v[0] * v[0] + 0.05f * v[1] + 0.03f * v[0] * v[1];
    return mesh;
}

inline host::Mesh with_positions(host::Mesh mesh, const std::function<Position(const Position &)> &move) {
    for (auto &v : mesh.vertices)
        v = move(v);
    return mesh;
}

// A turn (or mirror) as a 3 x 3 matrix by rows.
using Turn = std::array<std::array<double, 3>, 3>;

// The turn by degrees about axis (of any length).
inline Turn turn_about(std::array<double, 3> axis, double degrees) {
    const double l = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double &a : axis)
        a /= l;
    const double t = degrees * 3.14159265358979323846 / 180.0, c = std::cos(t), s = std::sin(t), k = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    return {{{c + x * x * k, x * y * k - z * s, x * z * k + y * s},
             {y * x * k + z * s, c + y * y * k, y * z * k - x * s},
             {z * x * k - y * s, z * y * k + x * s, c + z * z * k}}};
}

// A turn drawn from a fixed seed, evenly over all turns.
inline Turn random_turn(unsigned seed) {
    std::mt19937 engine(seed);
    std::normal_distribution<double> normal;
    double w = normal(engine), x = normal(engine), y = normal(engine), z = normal(engine);
    const double l = std::sqrt(w * w + x * x + y * y + z * z);
    w /= l, x /= l, y /= l, z /= l;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// The turn after mirroring x.
inline Turn mirrored_x(Turn m) {
    for (auto &row : m)
        row[0] = -row[0];
    return m;
}

// Every vertex turned by m, scaled and moved, in floats; with decimals > 0
// written out with that many decimals, as exporters do.
inline host::Mesh turned(host::Mesh mesh, const Turn &m, double scale = 1.0, std::array<double, 3> move = {},
                         int decimals = 0) {
    for (auto &p : mesh.vertices) {
        Position q;
        for (int i = 0; i < 3; ++i) {
            double v = scale * (m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2]) + move[i];
            if (decimals > 0)
                v = std::round(v * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
            q[i] = static_cast<float>(v);
        }
        p = q;
    }
    return mesh;
}

inline host::Mesh corners_rotated(host::Mesh mesh, int by) {
    for (host::Face &face : mesh.faces)
        std::rotate(face.corners.begin(), face.corners.begin() + by % face.corners.size(), face.corners.end());
    return mesh;
}

inline host::Mesh winding_reversed(host::Mesh mesh) {
    for (host::Face &face : mesh.faces)
        std::reverse(face.corners.begin(), face.corners.end());
    return mesh;
}

inline host::Mesh faces_shuffled(host::Mesh mesh, unsigned seed) {
    std::mt19937 engine(seed);
    for (std::size_t i = mesh.faces.size(); i > 1; --i)
        std::swap(mesh.faces[i - 1], mesh.faces[engine() % i]);
    return mesh;
}

// The generator's cells are the triangles (q0, q1, q2) and (q0, q2, q3):
// each pair becomes the quad (q0, q1, q2, q3), in the first one's place.
inline host::Mesh cells_as_quads(const host::Mesh &mesh) {
    std::map<std::pair<int, int>, std::size_t> second_halves;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto &c = mesh.faces[f].corners;
        second_halves[{c[0].vertex, c[1].vertex}] = f;
    }
    std::vector<std::size_t> partner_of(mesh.faces.size(), mesh.faces.size());
    std::vector<bool> is_second_half(mesh.faces.size(), false);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto &c = mesh.faces[f].corners;
        const auto partner = second_halves.find({c[0].vertex, c[2].vertex});
        if (partner != second_halves.end() && partner->second != f) {
            partner_of[f] = partner->second;
            is_second_half[partner->second] = true;
        }
    }
    host::Mesh quads = mesh;
    quads.faces.clear();
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (is_second_half[f])
            continue;
        host::Face face = mesh.faces[f];
        if (partner_of[f] < mesh.faces.size())
            face.corners.push_back(mesh.faces[partner_of[f]].corners[2]);
        quads.faces.push_back(face);
    }
    return quads;
}

// Moves every k-th vertex that lies inside the grid (not on its border) by a
// fifth of a cell in x and y, keeping the bounding box. Returns the moved
// vertices' numbers.
inline std::vector<int> move_inner_vertices(host::Mesh &mesh, int every) {
    float low = mesh.vertices[0][0], high = low;
    for (const auto &v : mesh.vertices) {
        low = std::min({low, v[0], v[1]});
        high = std::max({high, v[0], v[1]});
    }
    const float cell = (high - low) / (std::sqrt(static_cast<float>(mesh.vertices.size())) - 1.0f);
    std::vector<int> moved;
    for (std::size_t i = 0; i < mesh.vertices.size(); i += every) {
        auto &v = mesh.vertices[i];
        if (v[0] <= low || v[0] >= high || v[1] <= low || v[1] >= high)
            continue;
        v[0] += 0.2f * cell;
        v[1] -= 0.2f * cell;
        moved.push_back(static_cast<int>(i));
    }
    return moved;
}

// Pulls the first vertex of greatest x out by a tenth of the mesh's width
// along x, widening its bounding box (an edit past the old extent). Returns
// the vertex's number.
inline int pull_out_extreme_vertex(host::Mesh &mesh) {
    std::size_t extreme = 0;
    float low = mesh.vertices[0][0];
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        low = std::min(low, mesh.vertices[i][0]);
        if (mesh.vertices[i][0] > mesh.vertices[extreme][0])
            extreme = i;
    }
    mesh.vertices[extreme][0] += 0.1f * (mesh.vertices[extreme][0] - low);
    return static_cast<int>(extreme);
}

// The mesh without the faces that have a corner in the lowest fraction of its
// width along x (or beyond the fraction above), and without the vertices
// only those faces used: a part cut off, so the bounding box shrinks.
inline host::Mesh end_cut_off(const host::Mesh &mesh, float fraction, float above = 1.0f) {
    float low = mesh.vertices[0][0], high = low;
    for (const auto &v : mesh.vertices) {
        low = std::min(low, v[0]);
        high = std::max(high, v[0]);
    }
    const float cut = low + fraction * (high - low), top = low + above * (high - low);
    host::Mesh kept = mesh;
    kept.faces.clear();
    kept.vertices.clear();
    std::vector<int> renumbered(mesh.vertices.size(), -1);
    for (const host::Face &face : mesh.faces) {
        bool in_cut = false;
        for (const host::Corner &corner : face.corners)
            in_cut = in_cut || mesh.vertices[static_cast<std::size_t>(corner.vertex)][0] < cut ||
                     (above < 1.0f && mesh.vertices[static_cast<std::size_t>(corner.vertex)][0] > top);
        if (in_cut)
            continue;
        host::Face copy = face;
        for (host::Corner &corner : copy.corners) {
            int &number = renumbered[static_cast<std::size_t>(corner.vertex)];
            if (number < 0) {
                number = static_cast<int>(kept.vertices.size());
                kept.vertices.push_back(mesh.vertices[static_cast<std::size_t>(corner.vertex)]);
            }
            corner.vertex = number;
        }
        kept.faces.push_back(copy);
    }
    return kept;
}

// Every change at once, with a move: turned (-y, z, -x), scaled by 2.54,
// corner lists rotated by 2, winding reversed, faces shuffled.
inline host::Mesh all_at_once(const host::Mesh &mesh) {
    return faces_shuffled(winding_reversed(corners_rotated(
                              with_positions(mesh,
                                             [](const Position &p) {
                                                 return Position{-p[1] * 2.54f + 3, p[2] * 2.54f - 1, -p[0] * 2.54f};
                                             }),
                              2)),
                          4);
}

// A bumpy octagon as one face, in two layouts, and its fan of triangles.
inline host::Mesh octagon(bool as_fan, float uv_turn) {
    host::Mesh mesh;
    mesh.name = "octagon";
    host::Face face;
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265358979 / 4.0;
        const float x = static_cast<float>(std::cos(a)), y = static_cast<float>(std::sin(a));
        mesh.vertices.push_back({x, y, 0.0f});
        const double b = a + uv_turn;
        face.corners.push_back(
            {k, static_cast<float>(0.5 + 0.45 * std::cos(b)), static_cast<float>(0.5 + 0.45 * std::sin(b)), {0, 0, 0}});
    }
    if (!as_fan) {
        mesh.faces.push_back(face);
        return mesh;
    }
    for (int k = 1; k + 1 < 8; ++k) {
        host::Face triangle;
        triangle.corners = {face.corners[0], face.corners[k], face.corners[k + 1]};
        mesh.faces.push_back(triangle);
    }
    return mesh;
}

} // namespace mesh_variants
