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
#include <string>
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

// count copies of one triangle, each on three vertices of its own, their
// texture coordinates telling them apart (face k at u = k / count): the
// worst case of duplicates for a matcher.
inline host::Mesh identical_triangles(std::size_t count, float v_offset) {
    host::Mesh mesh;
    mesh.name = "copies";
    mesh.vertices.reserve(3 * count);
    mesh.faces.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const int first = static_cast<int>(mesh.vertices.size());
        mesh.vertices.push_back({0.0f, 0.0f, 0.0f});
        mesh.vertices.push_back({1.0f, 0.0f, 0.25f});
        mesh.vertices.push_back({0.0f, 1.0f, 0.5f});
        const float u = static_cast<float>(k) / static_cast<float>(count);
        host::Face face;
        for (int k3 = 0; k3 < 3; ++k3)
            face.corners.push_back({first + k3, u, v_offset + 0.25f * static_cast<float>(k3), {0, 0, 0}});
        mesh.faces.push_back(std::move(face));
    }
    return mesh;
}

// The normal of a face's first three corners (zero for a degenerate one).
inline std::array<float, 3> first_corners_normal(const host::Mesh &mesh, const host::Face &face) {
    const auto &a = mesh.vertices[face.corners[0].vertex], &b = mesh.vertices[face.corners[1].vertex],
               &c = mesh.vertices[face.corners[2].vertex];
    const std::array<float, 3> e{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, f{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const std::array<float, 3> n{e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return length > 0 ? std::array<float, 3>{n[0] / length, n[1] / length, n[2] / length} : n;
}

// A bumpy sheet over [-1, 1]^2 of cells x cells (cells even), mirror-
// symmetric across x = 0 only, triangulated symmetrically too (the diagonals
// of the x < 0 half mirror those of the other), as a mirror modifier leaves
// a model: a mirror pairs every face as well as the true turn. Vertices row
// after row, x fastest. uv_turned: the layout turned a quarter, so that the
// same texture bakes into other places. diagonals other than symmetric cut
// every cell alike (from its corner (i, j) or from (i + 1, j)), as another
// exporter's triangulation may: the positions stay symmetric, the faces not.
enum class Diagonals { symmetric, rising, falling };
inline host::Mesh mirror_symmetric_sheet(int cells, bool uv_turned, Diagonals diagonals = Diagonals::symmetric) {
    host::Mesh mesh;
    mesh.name = "sheet";
    // (2i - n) / n: i and n - i give exactly opposite coordinates.
    const auto at = [cells](int i) { return static_cast<float>(2 * i - cells) / static_cast<float>(cells); };
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float x = at(i), y = at(j);
            mesh.vertices.push_back({x, y, 0.3f * x * x + 0.2f * y * y * y + 0.1f * y + 0.15f * x * x * y});
        }
    const auto corner = [&](int i, int j) {
        const float u = 0.05f + 0.9f * static_cast<float>(i) / static_cast<float>(cells),
                    v = 0.05f + 0.9f * static_cast<float>(j) / static_cast<float>(cells);
        return host::Corner{j * (cells + 1) + i, uv_turned ? 1.0f - v : u, uv_turned ? u : v, {}};
    };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const host::Corner a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            const bool rising = diagonals == Diagonals::symmetric ? 2 * i < cells : diagonals == Diagonals::rising;
            if (rising) {
                mesh.faces.push_back({{a, b, c}, 0, {}});
                mesh.faces.push_back({{a, c, d}, 0, {}});
            } else {
                mesh.faces.push_back({{a, b, d}, 0, {}});
                mesh.faces.push_back({{b, c, d}, 0, {}});
            }
        }
    for (host::Face &face : mesh.faces)
        face.normal = first_corners_normal(mesh, face);
    return mesh;
}

// A cube over [-1, 1]^3, each side cells x cells quads with vertices of its
// own (as a layout's seams split them), laid out in a 3 x 2 atlas, so that a
// painted texture paints each side differently: every one of the 48 turns
// and mirrors pairs every face. uv_turned: each side's chart turned a
// quarter. With shuffle_seed, the vertices are numbered and the faces listed
// in a shuffled order.
inline host::Mesh painted_cube(int cells, bool uv_turned, unsigned shuffle_seed = 0) {
    host::Mesh mesh;
    mesh.name = "cube";
    const auto at = [cells](int i) { return static_cast<float>(2 * i - cells) / static_cast<float>(cells); };
    for (int side = 0; side < 6; ++side) {
        const int a = side / 2, b = (a + 1) % 3, c = (a + 2) % 3;
        const float s = side % 2 ? -1.0f : 1.0f;
        const int first = static_cast<int>(mesh.vertices.size());
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i) {
                Position p{};
                p[a] = s;
                p[b] = at(i);
                p[c] = at(j);
                mesh.vertices.push_back(p);
            }
        const float tile_x = static_cast<float>(side % 3) / 3.0f, tile_y = static_cast<float>(side / 3) / 2.0f;
        const auto corner = [&](int i, int j) {
            float u = static_cast<float>(i) / static_cast<float>(cells),
                  v = static_cast<float>(j) / static_cast<float>(cells);
            if (uv_turned) {
                const float t = u;
                u = 1.0f - v;
                v = t;
            }
            return host::Corner{
                first + j * (cells + 1) + i, tile_x + (0.03f + 0.27f * u), tile_y + (0.04f + 0.42f * v), {}};
        };
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                host::Face face{{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)}, 0, {}};
                if (s < 0)
                    std::reverse(face.corners.begin(), face.corners.end());
                mesh.faces.push_back(face);
            }
    }
    if (shuffle_seed) {
        std::mt19937 engine(shuffle_seed);
        std::vector<int> number(mesh.vertices.size());
        for (std::size_t v = 0; v < number.size(); ++v)
            number[v] = static_cast<int>(v);
        for (std::size_t i = number.size(); i > 1; --i)
            std::swap(number[i - 1], number[engine() % i]);
        std::vector<Position> vertices(mesh.vertices.size());
        for (std::size_t v = 0; v < number.size(); ++v)
            vertices[static_cast<std::size_t>(number[v])] = mesh.vertices[v];
        mesh.vertices = vertices;
        for (host::Face &face : mesh.faces)
            for (host::Corner &corner : face.corners)
                corner.vertex = number[static_cast<std::size_t>(corner.vertex)];
        mesh = faces_shuffled(mesh, shuffle_seed);
    }
    for (host::Face &face : mesh.faces)
        face.normal = first_corners_normal(mesh, face);
    return mesh;
}

// The 24 turns by quarter turns (axis permutations and signs of determinant
// +1), the identity first: source[i] = sign[i] * destination[axis[i]].
struct AxisTurn {
    std::array<int, 3> axis;
    std::array<int, 3> sign;
};
inline std::vector<AxisTurn> axis_turns(bool mirrors = false) {
    std::vector<AxisTurn> turns;
    std::array<int, 3> axis{0, 1, 2};
    do {
        const int inversions = (axis[0] > axis[1]) + (axis[0] > axis[2]) + (axis[1] > axis[2]);
        for (int signs = 0; signs < 8; ++signs) {
            AxisTurn turn{axis, {signs & 1 ? -1 : 1, signs & 2 ? -1 : 1, signs & 4 ? -1 : 1}};
            const int determinant = (inversions % 2 ? -1 : 1) * turn.sign[0] * turn.sign[1] * turn.sign[2];
            if ((determinant < 0) == mirrors)
                turns.push_back(turn);
        }
    } while (std::next_permutation(axis.begin(), axis.end()));
    return turns;
}

inline host::Mesh turned(const host::Mesh &mesh, const AxisTurn &turn) {
    return with_positions(mesh, [&turn](const Position &p) {
        return Position{turn.sign[0] * p[turn.axis[0]], turn.sign[1] * p[turn.axis[1]], turn.sign[2] * p[turn.axis[2]]};
    });
}

// "x,z,-y": a turn as --pose writes it.
inline std::string turn_text(const AxisTurn &turn) {
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += std::string(i ? "," : "") + (turn.sign[i] < 0 ? "-" : "") + "xyz"[turn.axis[i]];
    return text;
}

} // namespace mesh_variants
