/*
 * Rewrites a baked normal map in place so that its normals suit the destination's layout.
 * correct_normal_map pairs faces through face_partners, asks frame_change for one 2 x 2 map per
 * fan triangle, and stamps that map's index on the pixels for_each_pixel finds. A breadth-first
 * pass then carries the indices out to uncovered pixels, and a last pass turns the texels. The
 * owner array links these stages: stamping must be complete before spreading, and spreading before
 * any texel is rewritten.
 */
#include "finishing/normal_map_frames.h"

#include "finishing/face_partners.h"
#include "plugin/texture_rules.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>

namespace finishing {
namespace {

using Vector = std::array<double, 3>;

Vector minus(const Vector &a, const Vector &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vector plus_scaled(const Vector &a, const Vector &b, double s) {
    return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]};
}
double dot(const Vector &a, const Vector &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector cross(const Vector &a, const Vector &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Scales v to unit length. A zero, infinite or NaN length returns false and leaves v as it was, so
// callers test the result before using v.
bool normalise(Vector &v) {
    const double length = std::sqrt(dot(v, v));
    if (!(length > 0) || !std::isfinite(length))
        return false;
    for (double &c : v)
        c /= length;
    return true;
}

// The orthonormal tangent and bitangent of a triangle in one layout.
bool frame(const std::array<Vector, 3> &p, const std::array<std::array<double, 2>, 3> &uv, const Vector &normal,
           Vector &tangent, Vector &bitangent) {
    // With U = dP/du and V = dP/dv, the edges satisfy e1 = du1 U + dv1 V and e2 = du2 U + dv2 V;
    // the lines below solve this pair for U and V by Cramer's rule.
    const Vector e1 = minus(p[1], p[0]), e2 = minus(p[2], p[0]);
    const double du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
    const double du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
    const double det = du1 * dv2 - du2 * dv1;
    // Zero means the three texture points lie on one line or coincide: u and v then have no
    // direction on the triangle, and the divisions by det would fail.
    if (det == 0 || !std::isfinite(det))
        return false;
    // dP/du and dP/dv of the triangle's affine map from texture to space.
    Vector along_u = plus_scaled(Vector{e1[0] * dv2 / det, e1[1] * dv2 / det, e1[2] * dv2 / det}, e2, -dv1 / det);
    const Vector along_v = plus_scaled(Vector{e2[0] * du1 / det, e2[1] * du1 / det, e2[2] * du1 / det}, e1, -du2 / det);
    // Removes what rounding left along the normal, so that the cross product below is already of
    // unit length.
    along_u = plus_scaled(along_u, normal, -dot(along_u, normal));
    if (!normalise(along_u))
        return false;
    tangent = along_u;
    bitangent = cross(normal, tangent);
    // normal x tangent has one fixed handedness; a mirrored layout needs the other, which shows as
    // a bitangent pointing against increasing v.
    if (dot(bitangent, along_v) < 0)
        for (double &c : bitangent)
            c = -c;
    return true;
}

// Pixels whose centres lie in the triangle (a, b, c), given in pixel units.
template <typename Visit>
void for_each_pixel(const std::array<std::array<double, 2>, 3> &t, int width, int height, Visit visit) {
    // Twice the signed area. Its sign is kept, because dividing by it below makes the weights
    // positive inside for either winding.
    const double area = (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1]);
    if (area == 0 || !std::isfinite(area))
        return;
    const double low_x = std::min({t[0][0], t[1][0], t[2][0]}), high_x = std::max({t[0][0], t[1][0], t[2][0]});
    const double low_y = std::min({t[0][1], t[1][1], t[2][1]}), high_y = std::max({t[0][1], t[1][1], t[2][1]});
    // Clamped before the conversion: a layout far outside the image is no reason for overflow.
    const auto index = [](double v, int size) {
        return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(size)));
    };
    // A triangle beyond the image gives an empty range: with width 512 and x from 600 to 700, x0
    // is 512 and x1 is 511.
    const int x0 = std::max(0, index(std::floor(low_x), width)),
              x1 = std::min(width - 1, index(std::ceil(high_x), width));
    const int y0 = std::max(0, index(std::floor(low_y), height)),
              y1 = std::min(height - 1, index(std::ceil(high_y), height));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            double w[3];
            for (int k = 0; k < 3; ++k) {
                const auto &a = t[(k + 1) % 3], &b = t[(k + 2) % 3];
                // The barycentric weight of corner k: the area spanned by the opposite edge and
                // the pixel centre, over the whole area.
                w[k] = ((b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])) / area;
            }
            // Zero counts as inside, so a centre exactly on an edge shared by two triangles is
            // visited for both, and visit must settle which one keeps it.
            if (w[0] >= 0 && w[1] >= 0 && w[2] >= 0)
                visit(x, y);
        }
}

} // namespace

// Example: if layout b is a turned a quarter anticlockwise, (u, v) becoming (-v, u), then tb = -ba
// and bb = ta, so m = {0, -1, 1, 0} and a normal leaning along (1, 0) becomes (0, 1).
bool frame_change(const std::array<std::array<double, 3>, 3> &p, const std::array<std::array<double, 2>, 3> &a,
                  const std::array<std::array<double, 2>, 3> &b, std::array<double, 4> &m) {
    Vector normal = cross(minus(p[1], p[0]), minus(p[2], p[0]));
    if (!normalise(normal))
        return false;
    Vector ta, ba, tb, bb;
    // Both frames share one normal, so z passes through unchanged and a 2 x 2 map is enough.
    if (!frame(p, a, normal, ta, ba) || !frame(p, b, normal, tb, bb))
        return false;
    // A normal x ta + y ba + z n, read in the frame of b.
    m = {dot(ta, tb), dot(ba, tb), dot(ta, bb), dot(ba, bb)};
    return true;
}

std::size_t correct_normal_map(host::Image &image, const host::Mesh &destination,
                               const std::vector<FrameSource> &sources, const NormalMapEncoding &encoding,
                               bool whole_image) {
    // An image that cannot be corrected is left untouched, and every face is reported as unpaired.
    if ((image.depth != 3 && image.depth != 4) || image.width <= 0 || image.height <= 0)
        return destination.faces.size();
    // Each destination face's partner in the last source that has one.
    std::vector<std::pair<const FrameSource *, const host::Face *>> partner_of(destination.faces.size(),
                                                                               {nullptr, nullptr});
    // Later sources overwrite earlier ones. The pairs point into sources, so the loop must take
    // each source by reference; a copy would leave them dangling.
    for (const FrameSource &source : sources) {
        const std::vector<long> partners = face_partners(destination, source.mesh);
        for (std::size_t f = 0; f < partners.size(); ++f)
            if (partners[f] >= 0)
                partner_of[f] = {&source, &source.mesh.faces[static_cast<std::size_t>(partners[f])]};
    }

    const int width = image.width, height = image.height;
    std::vector<std::array<double, 4>> maps;
    // Per pixel: the map of the triangle holding its centre, kept_as_baked,
    // or none yet.
    constexpr int none = -1, kept_as_baked = -2;
    std::vector<int> owner(static_cast<std::size_t>(width) * height, none);
    std::size_t unpaired = 0;
    for (std::size_t f = 0; f < destination.faces.size(); ++f) {
        const host::Face &face = destination.faces[f];
        // Equal corner counts let one index address the corners of both faces below.
        const bool paired = partner_of[f].first && face.corners.size() == partner_of[f].second->corners.size();
        unpaired += !paired;
        bool valid = true;
        for (const host::Corner &corner : face.corners)
            valid =
                valid && corner.vertex >= 0 && static_cast<std::size_t>(corner.vertex) < destination.vertices.size();
        if (!valid)
            continue;
        // The polygon as a fan, as the host triangulates a flat one.
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            // A face of five corners gives (0, 1, 2), (0, 2, 3) and (0, 3, 4); one with fewer than
            // three gives none.
            const std::size_t index[3] = {0, k, k + 1};
            std::array<std::array<double, 3>, 3> p;
            std::array<std::array<double, 2>, 3> from, to, pixels;
            for (int c = 0; c < 3; ++c) {
                const host::Corner &d = face.corners[index[c]];
                const auto &v = destination.vertices[static_cast<std::size_t>(d.vertex)];
                p[c] = {v[0], v[1], v[2]};
                to[c] = {d.tx, d.ty};
                pixels[c] = {to[c][0] * width, to[c][1] * height};
                if (paired) {
                    const host::Corner &s = partner_of[f].second->corners[index[c]];
                    // The source's repeat and offset are applied first, so the frame is that of
                    // the transformed layout, not of the mesh's raw coordinates.
                    const host::TextureTransform &t = partner_of[f].first->transform;
                    from[c] = {repeat_and_offset(s.tx, t.repeat_x, t.offset_x),
                               repeat_and_offset(s.ty, t.repeat_y, t.offset_y)};
                }
            }
            std::array<double, 4> m;
            int id = kept_as_baked;
            if (paired && frame_change(p, from, to, m)) {
                maps.push_back(m);
                id = static_cast<int>(maps.size() - 1);
            }
            for_each_pixel(pixels, width, height, [&](int x, int y) {
                int &pixel = owner[static_cast<std::size_t>(y) * width + x];
                // Where triangles overlap, the last one with a map wins; a kept triangle only
                // claims pixels nobody holds, and never displaces a map.
                if (id >= 0 || pixel == none)
                    pixel = id;
            });
        }
    }

    // Pixels outside every triangle take the map of a nearest one, by rings.
    std::deque<std::size_t> ring;
    // Steps from the nearest mapped pixel, -1 while unreached. It also marks pixels as visited, so
    // each enters the queue at most once.
    std::vector<int> distance(owner.size(), -1);
    for (std::size_t i = 0; i < owner.size(); ++i) {
        if (owner[i] != none)
            distance[i] = 0; // settled; kept pixels pass nothing on
        if (owner[i] >= 0)
            ring.push_back(i);
    }
    const int reach = whole_image ? std::numeric_limits<int>::max() : 1;
    while (!ring.empty()) {
        const std::size_t i = ring.front();
        ring.pop_front();
        // With a reach of 1, stamped pixels at distance 0 pass their map to their neighbours,
        // which stop here.
        if (distance[i] >= reach)
            continue;
        const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        for (const auto &[dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                continue;
            const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
            if (distance[n] >= 0)
                continue;
            // Set on queueing, not on removal, so that no second neighbour can claim the pixel;
            // among equally near maps the first in the queue wins.
            distance[n] = distance[i] + 1;
            owner[n] = owner[i];
            ring.push_back(n);
        }
    }

    // An encode scale of 0 would divide by zero below, so it is treated as 1.
    const double decode = encoding.decode_scale, encode = encoding.encode_scale != 0 ? encoding.encode_scale : 1.0;
    for (std::size_t i = 0; i < owner.size(); ++i) {
        if (owner[i] < 0)
            continue;
        const std::array<double, 4> &m = maps[static_cast<std::size_t>(owner[i])];
        unsigned char *pixel = &image.pixels[i * static_cast<std::size_t>(image.depth)];
        // The normal the map's scale gives (as a shader reads it), turned;
        // then the unit texel whose reading at the destination's scale is it.
        const double x = pixel[0] / 255.0 * 2 - 1, y = pixel[1] / 255.0 * 2 - 1, z = pixel[2] / 255.0 * 2 - 1;
        // The scale applies to x and y only. With an unchanged frame and scale 2, (0.6, 0, 0.8)
        // becomes (1.2, 0, 0.8), about (0.83, 0, 0.55) once normalised.
        Vector turned{(m[0] * x + m[1] * y) * decode, (m[2] * x + m[3] * y) * decode, z};
        if (!normalise(turned))
            continue;
        // A reader multiplies x and y by the encode scale again and normalises, which restores the
        // direction; equal scales therefore cancel.
        turned[0] /= encode;
        turned[1] /= encode;
        if (!normalise(turned))
            continue;
        // Maps -1 to 0, 0 to 128 (127.5 rounded up) and 1 to 255. A fourth byte is never written.
        for (int c = 0; c < 3; ++c)
            pixel[c] = static_cast<unsigned char>(std::lround(std::clamp((turned[c] + 1) / 2 * 255, 0.0, 255.0)));
    }
    return unpaired;
}

} // namespace finishing
