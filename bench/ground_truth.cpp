/*
 * Computes what a perfect bake would show, scores a baked image against it, and times outside
 * commands. Everything rests on paint, a smooth function of 3D position: source_texture writes it
 * through one mesh's layout, and ideal_bake averages it through the layout of the mesh baked onto,
 * so the two agree wherever the bake finds the right surface point. Both cut faces into triangles
 * with uv_triangles and go from a pixel to the surface through weights and position_at. score then
 * compares the pixels that ideal_bake marked as touched.
 */
#include "bench/ground_truth.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench {

// About four periods over the models' width.
Colour paint(const Vec3 &p) {
    // Values run from 17.5 to 237.5, so no channel is cut off at 0 or 255 when stored as a byte.
    // The added 1.0 and 2.0 shift the waves so that the channels differ at the origin too.
    const double pi = 3.14159265358979323846;
    Colour c;
    c[0] = 127.5 + 110.0 * std::sin(2 * pi * (1.7 * p[0] + 0.9 * p[1] + 0.5 * p[2]));
    c[1] = 127.5 + 110.0 * std::sin(2 * pi * (-0.8 * p[0] + 2.1 * p[1] + 0.6 * p[2]) + 1.0);
    c[2] = 127.5 + 110.0 * std::sin(2 * pi * (0.4 * p[0] - 0.7 * p[1] + 2.3 * p[2]) + 2.0);
    return c;
}

namespace {

// One triangle of a face fan, in texture space (pixels of an image of the
// given size) with the 3D corners it maps to.
struct UvTriangle {
    std::array<double, 2> uv[3];
    Vec3 position[3];
};

std::vector<UvTriangle> uv_triangles(const host::Mesh &mesh, int width, int height) {
    std::vector<UvTriangle> triangles;
    // A fan from corner 0: a pentagon gives (0, 1, 2), (0, 2, 3) and (0, 3, 4), and a face with
    // fewer than three corners gives nothing.
    for (const host::Face &face : mesh.faces)
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            UvTriangle t;
            const host::Corner *corners[3] = {&face.corners[0], &face.corners[k], &face.corners[k + 1]};
            for (int i = 0; i < 3; ++i) {
                t.uv[i] = {corners[i]->tx * static_cast<double>(width), corners[i]->ty * static_cast<double>(height)};
                const auto &v = mesh.vertices[corners[i]->vertex];
                t.position[i] = {v[0], v[1], v[2]};
            }
            triangles.push_back(t);
        }
    return triangles;
}

// Barycentric weights of (x, y); false for a degenerate triangle.
bool weights(const UvTriangle &t, double x, double y, double (&w)[3]) {
    const double x0 = t.uv[0][0], y0 = t.uv[0][1], x1 = t.uv[1][0], y1 = t.uv[1][1], x2 = t.uv[2][0], y2 = t.uv[2][1];
    // Twice the signed area. Its sign cancels in the divisions, so the weights are non-negative
    // inside for either winding.
    const double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0)
        return false;
    w[1] = ((x - x0) * (y2 - y0) - (x2 - x0) * (y - y0)) / area;
    w[2] = ((x1 - x0) * (y - y0) - (x - x0) * (y1 - y0)) / area;
    w[0] = 1 - w[1] - w[2];
    return true;
}

// Weights below zero are allowed and carry the point on along the triangle's plane, which
// source_texture relies on past the island edges.
Vec3 position_at(const UvTriangle &t, const double (&w)[3]) {
    Vec3 p{};
    for (int i = 0; i < 3; ++i)
        for (int a = 0; a < 3; ++a)
            p[a] += w[i] * t.position[i][a];
    return p;
}

} // namespace

// The source texture: the paint at each texel centre of the source layout;
// texels outside every triangle take the paint extrapolated from a triangle
// within two texels, so that rounding at island edges fetches sensible paint.
host::Image source_texture(const host::Mesh &mesh, int size) {
    host::Image image{size, size, 3, std::vector<unsigned char>(static_cast<std::size_t>(size) * size * 3, 0)};
    std::vector<int> state(static_cast<std::size_t>(size) * size, 0); // 0 unset, 1 extrapolated, 2 inside
    const std::vector<UvTriangle> triangles = uv_triangles(mesh, size, size);
    for (const UvTriangle &t : triangles) {
        double lo[2], hi[2];
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min({t.uv[0][a], t.uv[1][a], t.uv[2][a]}) - 2;
            hi[a] = std::max({t.uv[0][a], t.uv[1][a], t.uv[2][a]}) + 2;
        }
        for (int y = std::max(0, static_cast<int>(lo[1])); y <= std::min(size - 1, static_cast<int>(hi[1])); ++y)
            for (int x = std::max(0, static_cast<int>(lo[0])); x <= std::min(size - 1, static_cast<int>(hi[0])); ++x) {
                double w[3];
                if (!weights(t, x + 0.5, y + 0.5, w))
                    continue;
                const bool inside = w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
                const std::size_t i = static_cast<std::size_t>(y) * size + x;
                // A texel inside a triangle is final. An extrapolated one gives way to a later
                // triangle that contains it, but not to another extrapolation.
                if (state[i] == 2 || (!inside && state[i] == 1))
                    continue;
                const Colour c = paint(position_at(t, w));
                for (int k = 0; k < 3; ++k)
                    image.pixels[i * 3 + k] = static_cast<unsigned char>(std::clamp(std::lround(c[k]), 0L, 255L));
                state[i] = inside ? 2 : 1;
            }
    }
    return image;
}

// The ideal destination: per pixel the mean paint over the 8 x 8 sub-sample
// centres that the islands cover, and whether an island touches the pixel at
// all (a pixel touched without a covered sub-sample takes the paint at the
// triangle's point nearest its centre).
namespace {

// The loop tests the three edge normals; the square's own axes are covered by ideal_bake, which
// asks just about pixels in the triangle's bounding box. Outside that box the answer can be true
// for squares that do not meet the triangle.
bool square_meets_triangle(const UvTriangle &t, double x0, double y0) {
    // Separating axes: the square's two and the triangle's three edge normals.
    const double square[4][2] = {{x0, y0}, {x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0, y0 + 1}};
    for (int e = 0; e < 3; ++e) {
        const auto &a = t.uv[e], &b = t.uv[(e + 1) % 3], &c = t.uv[(e + 2) % 3];
        const double nx = b[1] - a[1], ny = a[0] - b[0];
        const double side = nx * (c[0] - a[0]) + ny * (c[1] - a[1]);
        bool all_outside = true;
        // A corner on the edge's line does not count as outside, so a square that just touches is
        // met. For the edge (0, 0) to (4, 0) with c = (0, 4), side is -16: the square at (1, -2)
        // gives negative products at its four corners and is rejected, while the one at (1, -1)
        // gives 0 at two of them and is kept.
        for (const auto &corner : square)
            if ((nx * (corner[0] - a[0]) + ny * (corner[1] - a[1])) * side >= 0)
                all_outside = false;
        if (all_outside && side != 0)
            return false;
    }
    return true;
}

std::array<double, 2> nearest_point(const UvTriangle &t, double x, double y) {
    double w[3];
    if (weights(t, x, y, w) && w[0] >= 0 && w[1] >= 0 && w[2] >= 0)
        return {x, y};
    std::array<double, 2> best = t.uv[0];
    double best_distance = 1e300;
    for (int e = 0; e < 3; ++e) {
        const auto &a = t.uv[e], &b = t.uv[(e + 1) % 3];
        const double dx = b[0] - a[0], dy = b[1] - a[1], length = dx * dx + dy * dy;
        // The foot of the point on the edge, held between its ends: for the edge (0, 0) to (4, 0)
        // and the point (6, 1), 24 / 16 = 1.5 becomes 1, which is (4, 0). An edge of no length
        // yields its start.
        const double s = length > 0 ? std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / length, 0.0, 1.0) : 0.0;
        const double px = a[0] + s * dx, py = a[1] + s * dy;
        const double distance = (px - x) * (px - x) + (py - y) * (py - y);
        if (distance < best_distance) {
            best_distance = distance;
            best = {px, py};
        }
    }
    return best;
}

} // namespace

Ideal ideal_bake(const host::Mesh &mesh, int size) {
    const int sub = 8;
    const std::size_t pixels = static_cast<std::size_t>(size) * size;
    std::vector<Colour> sums(pixels, Colour{0, 0, 0});
    std::vector<int> counts(pixels, 0);
    Ideal ideal{std::vector<Colour>(pixels, Colour{0, 0, 0}), std::vector<char>(pixels, 0), {}};
    // These point into triangles, which must therefore stay unchanged until the last loop is done.
    std::vector<const UvTriangle *> first_toucher(pixels, nullptr);
    const std::vector<UvTriangle> triangles = uv_triangles(mesh, size, size);
    for (const UvTriangle &t : triangles) {
        int lo[2], hi[2];
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::max(0, static_cast<int>(std::floor(std::min({t.uv[0][a], t.uv[1][a], t.uv[2][a]}))));
            hi[a] = std::min(size - 1, static_cast<int>(std::floor(std::max({t.uv[0][a], t.uv[1][a], t.uv[2][a]}))));
        }
        for (int y = lo[1]; y <= hi[1]; ++y)
            for (int x = lo[0]; x <= hi[0]; ++x) {
                if (!square_meets_triangle(t, x, y))
                    continue;
                const std::size_t i = static_cast<std::size_t>(y) * size + x;
                ideal.touched[i] = 1;
                if (!first_toucher[i])
                    first_toucher[i] = &t;
                // The sub-samples sit at the centres of their cells, from 0.0625 to 0.9375 across
                // the pixel.
                for (int sy = 0; sy < sub; ++sy)
                    for (int sx = 0; sx < sub; ++sx) {
                        double w[3];
                        if (!weights(t, x + (sx + 0.5) / sub, y + (sy + 0.5) / sub, w) || w[0] < 0 || w[1] < 0 ||
                            w[2] < 0)
                            continue;
                        const Colour c = paint(position_at(t, w));
                        for (int k = 0; k < 3; ++k)
                            sums[i][k] += c[k];
                        ++counts[i];
                    }
            }
    }
    ideal.covered = counts;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (!ideal.touched[i])
            continue;
        if (counts[i] > 0) {
            for (int k = 0; k < 3; ++k)
                ideal.colour[i][k] = sums[i][k] / counts[i];
            continue;
        }
        const UvTriangle &t = *first_toucher[i];
        const auto point = nearest_point(t, static_cast<double>(i % size) + 0.5, static_cast<double>(i / size) + 0.5);
        // weights leaves w as it is for a degenerate triangle, so the zeros give position_at
        // defined input.
        double w[3] = {0.0, 0.0, 0.0};
        weights(t, point[0], point[1], w);
        ideal.colour[i] = paint(position_at(t, w));
    }
    return ideal;
}

Score score(const host::Image &baked, const Ideal &ideal) {
    return score(baked, ideal, [](std::size_t) { return true; });
}

Score score(const host::Image &baked, const Ideal &ideal, const std::function<bool(std::size_t)> &include) {
    double squared = 0, interior_squared = 0;
    long touched = 0, gross = 0, very_gross = 0, interior = 0;
    for (std::size_t i = 0; i < ideal.touched.size(); ++i) {
        if (!ideal.touched[i] || !include(i))
            continue;
        ++touched;
        // An ideal without counts has no interior pixels; otherwise 64 covered sub-samples mark a
        // pixel as wholly covered.
        const bool inside = !ideal.covered.empty() && ideal.covered[i] >= 64;
        double worst = 0;
        for (int k = 0; k < 3; ++k) {
            // The stride is the image's own depth, so a fourth channel would be stepped over. The
            // index i must mean the same pixel in both, which needs images of equal size.
            const double error = baked.pixels[i * baked.depth + k] - ideal.colour[i][k];
            squared += error * error;
            if (inside)
                interior_squared += error * error;
            // The worst channel decides, so a pixel counts once: an error of 70 adds it to both
            // shares, an error of 40 to the first alone.
            worst = std::max(worst, std::fabs(error));
        }
        interior += inside;
        gross += worst > 32;
        very_gross += worst > 64;
    }
    const auto psnr = [](double sum, long count) {
        // The mean runs over three channels a pixel. An error of 5 throughout gives 10 *
        // log10(65025 / 25) = 34.15 dB; the floor of 1e-12 turns a perfect match, or a count of
        // zero, into about 168 dB rather than infinity.
        return 10 * std::log10(255.0 * 255.0 / std::max(sum / (3.0 * std::max(count, 1L)), 1e-12));
    };
    const double share = 100.0 / static_cast<double>(std::max(touched, 1L));
    return {psnr(squared, touched), gross * share, touched, very_gross * share, psnr(interior_squared, interior)};
}

double run_command(const std::vector<std::string> &arguments) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit leaves without flushing the stdio buffers copied from
        // the parent or running its exit handlers, and the code 127 makes the parent report the
        // failure.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Ending by a signal counts as a failure, just as a non-zero exit code does.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", arguments[0].c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
