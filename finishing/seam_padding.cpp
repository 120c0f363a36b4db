#include "finishing/seam_padding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace finishing {
namespace {

using Vec2 = std::array<double, 2>;
using Vec3 = std::array<double, 3>;

struct Triangle {
    Vec3 position[3];
    Vec2 uv[3]; // in pixels
};

Vec3 minus(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double cross2(const Vec2 &a, const Vec2 &b) { return a[0] * b[1] - a[1] * b[0]; }
Vec2 minus2(const Vec2 &a, const Vec2 &b) { return {a[0] - b[0], a[1] - b[1]}; }

std::uint32_t bits_of(float value) {
    if (value == 0.0f)
        value = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// An edge by the positions of its ends, in a fixed order.
struct EdgeKey {
    std::array<std::uint32_t, 6> ends;
    bool operator==(const EdgeKey &other) const { return ends == other.ends; }
};

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey &key) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t v : key.ends)
            h = (h ^ v) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

EdgeKey edge_key(const std::array<float, 3> &p, const std::array<float, 3> &q) {
    std::array<std::uint32_t, 3> a{bits_of(p[0]), bits_of(p[1]), bits_of(p[2])};
    std::array<std::uint32_t, 3> b{bits_of(q[0]), bits_of(q[1]), bits_of(q[2])};
    if (b < a)
        std::swap(a, b);
    return {{a[0], a[1], a[2], b[0], b[1], b[2]}};
}

struct HalfEdge {
    int triangle;
    int edge; // from corner edge to corner (edge + 1) % 3
};

// Where the neighbour's far corner lands when the neighbour is turned about
// the shared edge into the triangle's plane and mapped by the triangle's own
// texture layout; false when either triangle is degenerate.
bool unfolded_corner(const Triangle &t, int edge, const Vec3 &far_corner, Vec2 &out) {
    const Vec3 &a = t.position[edge], &b = t.position[(edge + 1) % 3], &c = t.position[(edge + 2) % 3];
    const Vec3 along = minus(b, a);
    const double length = std::sqrt(dot(along, along));
    if (!(length > 0))
        return false;
    const Vec3 x_axis{along[0] / length, along[1] / length, along[2] / length};
    // The triangle's own corner c and the far corner, in the edge's frame:
    // distance along the edge and height off it (the far corner on the other side).
    const Vec3 to_c = minus(c, a), to_far = minus(far_corner, a);
    const double c_along = dot(to_c, x_axis), far_along = dot(to_far, x_axis);
    const double c_height = std::sqrt(std::max(0.0, dot(to_c, to_c) - c_along * c_along));
    const double far_height = std::sqrt(std::max(0.0, dot(to_far, to_far) - far_along * far_along));
    if (!(c_height > 0) || !(far_height > 0))
        return false;
    // The layout as an affine map of the frame: a at 0, b at (length, 0), c
    // at (c_along, c_height).
    const Vec2 &ua = t.uv[edge], &ub = t.uv[(edge + 1) % 3], &uc = t.uv[(edge + 2) % 3];
    const Vec2 du = minus2(ub, ua);
    const Vec2 per_x{du[0] / length, du[1] / length};
    const Vec2 per_y{(uc[0] - ua[0] - per_x[0] * c_along) / c_height, (uc[1] - ua[1] - per_x[1] * c_along) / c_height};
    out = {ua[0] + per_x[0] * far_along - per_y[0] * far_height, ua[1] + per_x[1] * far_along - per_y[1] * far_height};
    return std::isfinite(out[0]) && std::isfinite(out[1]);
}

// Barycentric weights of p in (a, b, c); false when degenerate.
bool weights_in(const Vec2 &a, const Vec2 &b, const Vec2 &c, const Vec2 &p, std::array<double, 3> &w) {
    const double area = cross2(minus2(b, a), minus2(c, a));
    if (!(std::fabs(area) > 0))
        return false;
    w[1] = cross2(minus2(p, a), minus2(c, a)) / area;
    w[2] = cross2(minus2(b, a), minus2(p, a)) / area;
    w[0] = 1 - w[1] - w[2];
    return true;
}

// The bilinear mean of the known pixels around (x, y), pixel centres at
// half-integers; false when none of the four is known.
bool sample_known(const host::Image &image, const std::vector<unsigned char> &known, const IslandPixels &islands,
                  int island, double x, double y, unsigned char *out) {
    const double fx = x - 0.5, fy = y - 0.5;
    // Far outside the image (or not a number) nothing is known.
    if (!(fx > -2.0 && fy > -2.0 && fx < image.width + 1.0 && fy < image.height + 1.0))
        return false;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    double sums[4] = {0, 0, 0, 0}, total = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int px = x0 + dx, py = y0 + dy;
            if (px < 0 || py < 0 || px >= image.width || py >= image.height)
                continue;
            const std::size_t i = static_cast<std::size_t>(py) * image.width + px;
            const double weight = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty);
            if (!known[i] || islands.owner[i] != island || !(weight > 0))
                continue;
            total += weight;
            for (int channel = 0; channel < image.depth; ++channel)
                sums[channel] += weight * image.pixels[i * image.depth + channel];
        }
    if (!(total > 0))
        return false;
    for (int channel = 0; channel < image.depth; ++channel)
        out[channel] = static_cast<unsigned char>(std::clamp(std::lround(sums[channel] / total), 0L, 255L));
    return true;
}

} // namespace

void fill_across_seams(host::Image &image, std::vector<unsigned char> &known, const host::Mesh &mesh,
                       const IslandPixels &islands, int reach) {
    if (reach <= 0 || image.width <= 0 || image.height <= 0 || islands.width != image.width ||
        islands.height != image.height)
        return;
    const std::vector<int> face_island = face_islands(mesh);
    const int width = image.width, height = image.height, depth = image.depth;
    std::vector<Triangle> triangles;
    std::vector<int> triangle_island;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const host::Face &face = mesh.faces[f];
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            const host::Corner *fan[3] = {&face.corners[0], &face.corners[k], &face.corners[k + 1]};
            Triangle t;
            bool valid = true;
            for (int c = 0; c < 3; ++c) {
                if (fan[c]->vertex < 0 || static_cast<std::size_t>(fan[c]->vertex) >= mesh.vertices.size()) {
                    valid = false;
                    break;
                }
                const auto &p = mesh.vertices[fan[c]->vertex];
                t.position[c] = {p[0], p[1], p[2]};
                t.uv[c] = {static_cast<double>(fan[c]->tx) * width, static_cast<double>(fan[c]->ty) * height};
            }
            if (valid) {
                triangles.push_back(t);
                triangle_island.push_back(face_island[f]);
            }
        }
    }

    // Each edge's two sides; edges with one side, or more than two, have no
    // single face across them.
    std::unordered_map<EdgeKey, std::array<HalfEdge, 2>, EdgeKeyHash> sides;
    std::unordered_map<EdgeKey, int, EdgeKeyHash> side_count;
    sides.reserve(triangles.size() * 3);
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int e = 0; e < 3; ++e) {
            const Triangle &tri = triangles[t];
            const auto &p = tri.position[e], &q = tri.position[(e + 1) % 3];
            const EdgeKey key =
                edge_key({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])},
                         {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])});
            int &count = side_count[key];
            if (count < 2)
                sides[key][count] = {static_cast<int>(t), e};
            ++count;
        }

    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<float> best_distance(count, std::numeric_limits<float>::infinity());
    std::vector<unsigned char> filled(count * depth, 0), has_fill(count, 0);
    unsigned char colour[4];
    // Every island edge claims the gutter pixels beside it on its outer side,
    // the nearest edge winning; only a seam's claim fills, from the face
    // across it. An edge of the surface's own boundary, or a seam whose face
    // across shows nothing known there, leaves its pixels to the ring fill
    // rather than to a seam further off.
    for (const auto &[key, pair] : sides) {
        const int count_of_sides = side_count[key];
        if (count_of_sides > 2)
            continue;
        for (int s = 0; s < count_of_sides; ++s) {
            const Triangle &t = triangles[pair[s].triangle];
            const int e = pair[s].edge;
            const Vec2 &ua = t.uv[e], &ub = t.uv[(e + 1) % 3], &uc = t.uv[(e + 2) % 3];
            const Triangle *g = count_of_sides == 2 ? &triangles[pair[1 - s].triangle] : nullptr;
            int g_a = -1, g_b = -1, g_far = -1;
            Vec2 far{};
            if (g) {
                // g's ends of the shared edge, found by position whichever way g runs it.
                for (int c = 0; c < 3; ++c) {
                    if (g->position[c] == t.position[e])
                        g_a = c;
                    if (g->position[c] == t.position[(e + 1) % 3])
                        g_b = c;
                }
                if (g_a < 0 || g_b < 0 || g_a == g_b)
                    continue;
                g_far = 3 - g_a - g_b;
                // Not a seam: the two faces continue each other in the layout.
                if (g->uv[g_a] == ua && g->uv[g_b] == ub)
                    continue;
                if (!unfolded_corner(t, e, g->position[g_far], far))
                    g = nullptr; // claims, but cannot fill
            }
            const Vec2 edge_vector = minus2(ub, ua);
            const double edge_length_squared = edge_vector[0] * edge_vector[0] + edge_vector[1] * edge_vector[1];
            const double inner_side = cross2(edge_vector, minus2(uc, ua));
            if (!(edge_length_squared > 0) || inner_side == 0)
                continue;
            const auto clamp_index = [](double v, int size) {
                return static_cast<int>(std::clamp(std::floor(v), 0.0, static_cast<double>(size - 1)));
            };
            const int x_begin = clamp_index(std::min(ua[0], ub[0]) - reach - 1, width);
            const int x_end = clamp_index(std::max(ua[0], ub[0]) + reach + 1, width);
            const int y_begin = clamp_index(std::min(ua[1], ub[1]) - reach - 1, height);
            const int y_end = clamp_index(std::max(ua[1], ub[1]) + reach + 1, height);
            for (int y = y_begin; y <= y_end; ++y)
                for (int x = x_begin; x <= x_end; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * width + x;
                    if (known[i])
                        continue;
                    const Vec2 p{x + 0.5, y + 0.5};
                    const Vec2 from_a = minus2(p, ua);
                    const double side = cross2(edge_vector, from_a);
                    if (!(side * inner_side < 0))
                        continue;
                    const double along =
                        (from_a[0] * edge_vector[0] + from_a[1] * edge_vector[1]) / edge_length_squared;
                    if (along < 0 || along > 1)
                        continue;
                    const float distance = static_cast<float>(std::fabs(side) / std::sqrt(edge_length_squared));
                    if (distance > reach || !(distance < best_distance[i]))
                        continue;
                    best_distance[i] = distance;
                    has_fill[i] = 0;
                    // Beyond the unfolded corner the neighbour's layout is carried on as it runs.
                    std::array<double, 3> w;
                    if (!g || !weights_in(ua, ub, far, p, w))
                        continue;
                    const Vec2 q{w[0] * g->uv[g_a][0] + w[1] * g->uv[g_b][0] + w[2] * g->uv[g_far][0],
                                 w[0] * g->uv[g_a][1] + w[1] * g->uv[g_b][1] + w[2] * g->uv[g_far][1]};
                    if (!sample_known(image, known, islands, triangle_island[pair[1 - s].triangle], q[0], q[1], colour))
                        continue;
                    has_fill[i] = 1;
                    std::copy_n(colour, depth, &filled[i * depth]);
                }
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        if (has_fill[i]) {
            std::copy_n(&filled[i * depth], depth, &image.pixels[i * depth]);
            known[i] = 1;
        }
}

} // namespace finishing
