#include "preparing/render_sample_centring.h"

#include "host/concurrent_tasks.h"
#include "plugin/geometry_rules.h"
#include "plugin/render_scale.h"

#include <array>
#include <cmath>
#include <utility>

namespace preparing {
namespace {

// The float nearest floor(t x render_size) / render_size whose product with
// render_size, as the plug-in forms it, is that whole sample.
float on_whole_sample(float t, int render_size) {
    const double sample = std::floor(static_cast<double>(t) * render_size);
    if (!std::isfinite(sample))
        return t;
    float snapped = static_cast<float>(sample / render_size);
    const auto placed = [&](float f) { return narrow_to_float(static_cast<double>(render_size) * f); };
    for (int step = 0; step < 8 && placed(snapped) < sample; ++step)
        snapped = std::nextafter(snapped, HUGE_VALF);
    for (int step = 0; step < 8 && placed(snapped) > sample; ++step)
        snapped = std::nextafter(snapped, -HUGE_VALF);
    return snapped;
}

// One pair's source corners moved to follow its destination corners'
// rounding (see following_centred_destination); d and t are room for the
// corners.
void centre_pair(const FacePartners &pair, const host::Mesh &destination, host::Mesh &source, double render_width,
                 double render_height, std::vector<std::array<double, 2>> &d, std::vector<std::array<double, 2>> &t) {
    if (pair.destination_face >= destination.faces.size() || pair.source_face >= source.faces.size())
        return;
    const std::vector<host::Corner> &to = destination.faces[pair.destination_face].corners;
    std::vector<host::Corner> &from = source.faces[pair.source_face].corners;
    const std::size_t count = pair.destination_corners.size();
    if (count < 3 || pair.source_corners.size() != count || count != from.size())
        return;
    // In output samples: the destination's corners (d), the source's
    // (s), and the affine fit s = J (d - mean d) + mean s.
    d.resize(count);
    t.resize(count);
    double mean_d[2] = {0, 0}, mean_s[2] = {0, 0};
    bool usable = true;
    for (std::size_t k = 0; k < count && usable; ++k) {
        if (pair.destination_corners[k] >= to.size() || pair.source_corners[k] >= from.size()) {
            usable = false;
            break;
        }
        const host::Corner &a = to[pair.destination_corners[k]], &b = from[pair.source_corners[k]];
        d[k] = {a.tx * render_width, a.ty * render_height};
        t[k] = {static_cast<double>(b.tx), static_cast<double>(b.ty)};
        for (int i = 0; i < 2; ++i) {
            mean_d[i] += d[k][i] / count;
            mean_s[i] += t[k][i] / count;
        }
        usable = std::isfinite(d[k][0]) && std::isfinite(d[k][1]) && std::isfinite(t[k][0]) && std::isfinite(t[k][1]);
    }
    if (!usable)
        return;
    // Normal equations of the fit: J = (S D^T) (D D^T)^-1 on centred corners.
    double dd[2][2] = {}, sd[2][2] = {};
    for (std::size_t k = 0; k < count; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                dd[i][j] += (d[k][i] - mean_d[i]) * (d[k][j] - mean_d[j]);
                sd[i][j] += (t[k][i] - mean_s[i]) * (d[k][j] - mean_d[j]);
            }
    const double determinant = dd[0][0] * dd[1][1] - dd[0][1] * dd[1][0];
    if (!(std::fabs(determinant) > 1e-9 * (dd[0][0] * dd[1][1] + dd[0][1] * dd[1][0] + 1e-300)))
        return;
    const double inverse[2][2] = {{dd[1][1] / determinant, -dd[0][1] / determinant},
                                  {-dd[1][0] / determinant, dd[0][0] / determinant}};
    double jacobian[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            jacobian[i][j] = sd[i][0] * inverse[0][j] + sd[i][1] * inverse[1][j];
    for (std::size_t k = 0; k < count; ++k) {
        // The whole sample the corner is rounded to, and its centre's offset from the corner.
        const double move[2] = {std::floor(d[k][0]) + 0.5 - d[k][0], std::floor(d[k][1]) + 0.5 - d[k][1]};
        host::Corner &corner = from[pair.source_corners[k]];
        corner.tx = static_cast<float>(t[k][0] + jacobian[0][0] * move[0] + jacobian[0][1] * move[1]);
        corner.ty = static_cast<float>(t[k][1] + jacobian[1][0] * move[0] + jacobian[1][1] * move[1]);
    }
}

} // namespace

host::Mesh centred_on_render_samples(host::Mesh mesh, int output_width, int output_height, unsigned threads) {
    if (output_width <= 0 || output_height <= 0)
        return mesh;
    const int scale = supersample_factor(output_width);
    // As the plug-in sizes its render buffer; a size past int leaves the mesh as it is.
    if (static_cast<long long>(scale) * output_width > 0x7fffffff ||
        static_cast<long long>(scale) * output_height > 0x7fffffff)
        return mesh;
    const int render_width = scale * output_width, render_height = scale * output_height;
    host::run_in_ranges(mesh.faces.size(), threads, 1 << 12, [&](std::size_t first, std::size_t last) {
        for (std::size_t f = first; f < last; ++f)
            for (host::Corner &corner : mesh.faces[f].corners) {
                corner.tx = on_whole_sample(corner.tx, render_width);
                corner.ty = on_whole_sample(corner.ty, render_height);
            }
    });
    return mesh;
}

host::Mesh following_centred_destination(host::Mesh source, const host::Mesh &destination,
                                         const std::vector<FacePartners> &partners, int output_width, int output_height,
                                         unsigned threads) {
    if (output_width <= 0 || output_height <= 0)
        return source;
    const int scale = supersample_factor(output_width);
    if (static_cast<long long>(scale) * output_width > 0x7fffffff ||
        static_cast<long long>(scale) * output_height > 0x7fffffff)
        return source;
    const double render_width = static_cast<double>(scale) * output_width,
                 render_height = static_cast<double>(scale) * output_height;
    // Each pair rewrites its own source face, from that face's own corners,
    // so pairs share out over the cores; a source face that two pairs name
    // takes the later pair's fit of the earlier one's result, so then they
    // go in order on one thread.
    std::vector<unsigned char> named(source.faces.size(), 0);
    bool shared = false;
    for (const FacePartners &pair : partners)
        if (pair.source_face < named.size())
            shared = shared || std::exchange(named[pair.source_face], 1) != 0;
    host::run_in_ranges(partners.size(), shared ? 1 : threads, 1 << 12, [&](std::size_t first, std::size_t last) {
        std::vector<std::array<double, 2>> d, t; // kept from face to face: no allocation each
        for (std::size_t p = first; p < last; ++p)
            centre_pair(partners[p], destination, source, render_width, render_height, d, t);
    });
    return source;
}

} // namespace preparing
