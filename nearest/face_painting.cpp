/*
 * Colours destination faces in the output image by looking up, for many samples per pixel, the
 * closest point of the source surface and the texture there. paint_faces checks its input, builds
 * the triangles and the search index, and sorts the triangles into bands of rows. Threads then
 * claim bands from a shared counter; paint_band adds samples up in a buffer of the thread's own,
 * and compose_band mixes those sums into the image. No two bands share a pixel row, so the image
 * needs no lock, while the per-face flags are atomic because a face can cross bands. Counts and
 * shares are joined after the threads end.
 */
#include "nearest/face_painting.h"

#include "host/concurrent_tasks.h"
#include "nearest/sample_grid.h"
#include "nearest/source_triangles.h"
#include "nearest/surface_index.h"
#include "nearest/texture_sampling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace nearest {
namespace {

// Rows of output pixels per unit of work: small enough to keep every core
// busy, large enough that a triangle is seldom cut into many pieces.
constexpr int band_rows = 8;

// What the samples of one pixel brought: channel sums (times alpha when
// blending), the share of the pixel they cover in sample units, and counts.
struct PixelSums {
    // Four channels whatever the output's depth; compose_band decides how many of them are
    // written.
    std::array<double, 4> channels{};
    // The sum of the samples' alphas, so it equals painted unless blending meets a source with
    // alpha.
    double cover = 0;
    // Counts transparent samples too, so a pixel can be listed with a share of 0.
    int painted = 0;
};

// What the threads of one painting share. The references must outlive it, and the triangles, index
// and settings are only read. A band's entry in band_shares and its rows of output are written
// only by the thread that claimed the band.
struct Work {
    const std::vector<DestinationTriangle> &triangles;
    std::vector<std::vector<std::uint32_t>> band_triangles;
    const SurfaceIndex &index;
    const std::vector<TextureCorners> &texture_corners;
    const SourceSurface &source;
    const PaintSettings &settings;
    double max_distance;
    host::Image &output;
    std::unique_ptr<std::atomic<unsigned char>[]> face_painted;
    std::vector<std::vector<PaintedShare>> band_shares;
    std::atomic<std::size_t> next_band{0};
};

// The closest point within the limit. The previous sample's closest point,
// a neighbour on the surface, bounds how far this one can be: searching only
// that far finds the same point (ties too) with far fewer candidates.
std::optional<SurfaceHit> closest_from(const Work &work, const Point &p, std::optional<Point> &last_found) {
    if (last_found) {
        const Point &q = *last_found;
        const double bound =
            std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
        // The closest point may be q itself, exactly at the bound, so the radius is widened a
        // little against rounding. The constant part keeps it above zero when p and q coincide.
        const double radius = bound * (1 + 1e-6) + 1e-12;
        if (radius < work.max_distance) {
            const std::optional<SurfaceHit> hit = work.index.closest(p, radius);
            if (hit) {
                last_found = work.index.point_of(*hit);
                return hit;
            }
        }
    }
    // Also reached when the narrowed search finds nothing, so the shortcut alone never causes a
    // miss. After a miss last_found keeps its old value, which is still a surface point and still
    // gives a valid bound.
    const std::optional<SurfaceHit> hit = work.index.closest(p, work.max_distance);
    if (hit)
        last_found = work.index.point_of(*hit);
    return hit;
}

// The colour of one hit: the source texture at the texture coordinates of the
// closest point.
std::array<double, 4> colour_at(const Work &work, const SurfaceHit &hit) {
    // The hit's triangle number indexes texture_corners directly, so the index and that list must
    // keep the same triangle order.
    const TextureCorners &uv = work.texture_corners[hit.triangle];
    double tx = 0, ty = 0;
    for (int k = 0; k < 3; ++k) {
        tx += hit.weights[k] * uv[k][0];
        ty += hit.weights[k] * uv[k][1];
    }
    const std::array<double, 2> at = apply_transform(work.source.transform, tx, ty);
    return sample_bilinear(work.source.texture, at[0], at[1]);
}

// Rounds halves away from zero, then clamps, so 254.5 gives 255 and 255.4 stays 255. The limits
// are long because clamp needs one type and lround returns long.
unsigned char to_byte(double value) { return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L)); }

// Writes the pixels of one band that got painted samples and lists their shares.
void compose_band(Work &work, int first_row, int rows, std::vector<PixelSums> &sums, PaintCounts &counts) {
    host::Image &out = work.output;
    // The samples that one pixel holds, 16 for 4 per side.
    const double n = static_cast<double>(work.settings.samples_per_side) * work.settings.samples_per_side;
    const int colour_bytes = std::min(out.depth, 3);
    std::vector<PaintedShare> &shares = work.band_shares[first_row / band_rows];
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < out.width; ++x) {
            PixelSums &s = sums[static_cast<std::size_t>(r) * out.width + x];
            if (s.painted == 0)
                continue;
            // Faces that overlap in the layout can bring more samples than
            // the pixel has: they then share it.
            if (s.painted > n) {
                // The growth of neighbouring faces overlaps as well. With n = 16 and 20 opaque
                // samples the scale is 0.8, which brings cover back to 16 and the share to 1.
                const double scale = n / s.painted;
                for (double &c : s.channels)
                    c *= scale;
                s.cover *= scale;
            }
            const double share = std::min(s.cover / n, 1.0);
            const std::size_t pixel = static_cast<std::size_t>(first_row + r) * out.width + x;
            unsigned char *bytes = &out.pixels[pixel * out.depth];
            // Without blending the fourth byte, if there is one, is replaced like a colour; with
            // blending it is left alone.
            const int written = work.settings.blend ? colour_bytes : out.depth;
            // The channel sums already carry their alpha, so they are divided by n and not
            // multiplied by share again. Four opaque samples of value 200 out of 16, over a byte
            // of 100, give 100 x 0.75 + 800 / 16 = 125.
            for (int j = 0; j < written; ++j)
                bytes[j] = to_byte(bytes[j] * (1 - share) + s.channels[j] / n);
            shares.push_back({static_cast<std::uint32_t>(pixel), static_cast<float>(share)});
            ++counts.pixels;
        }
}

void paint_band(Work &work, int band, std::vector<PixelSums> &sums, PaintCounts &counts) {
    const int width = work.output.width;
    const int first_row = band * band_rows;
    const int rows = std::min(band_rows, work.output.height - first_row);
    // The buffer still holds the thread's previous band and must be cleared before anything is
    // added.
    std::fill(sums.begin(), sums.end(), PixelSums{});
    const PaintSettings &settings = work.settings;
    const bool source_alpha = work.source.texture.depth >= 4;
    for (std::uint32_t t : work.band_triangles[band]) {
        const DestinationTriangle &triangle = work.triangles[t];
        bool painted_any = false;
        // Starts afresh with each triangle, since the next one may lie far away on the surface,
        // where the old point would bound little.
        std::optional<Point> last_found;
        for_each_sample(triangle, settings.samples_per_side, width, first_row, first_row + rows, settings.grow,
                        [&](int x, int y, const std::array<double, 3> &w, bool inside) {
                            counts.samples += inside;
                            Point p{};
                            for (int k = 0; k < 3; ++k)
                                for (int a = 0; a < 3; ++a)
                                    p[a] += w[k] * triangle.position[k][a];
                            const std::optional<SurfaceHit> hit = closest_from(work, p, last_found);
                            std::array<double, 4> colour;
                            double alpha = 1;
                            if (hit) {
                                colour = colour_at(work, *hit);
                                if (settings.blend && source_alpha)
                                    alpha = colour[3] / 255.0;
                            } else {
                                // A sample in the growth that finds no surface is dropped here,
                                // before the miss count and the miss colour, so that colour never
                                // spreads past a face's edge.
                                if (!inside)
                                    return;
                                ++counts.samples_missed;
                                if (!settings.miss_colour)
                                    return;
                                const auto &m = *settings.miss_colour;
                                colour = {double(m[0]), double(m[1]), double(m[2]), 255.0};
                            }
                            PixelSums &s = sums[static_cast<std::size_t>(y - first_row) * width + x];
                            // When blending, colours are weighted by alpha here, so a transparent
                            // sample adds no colour and, through cover, leaves its part of the
                            // pixel as it was.
                            for (int j = 0; j < 4; ++j)
                                s.channels[j] += settings.blend ? colour[j] * alpha : colour[j];
                            s.cover += alpha;
                            ++s.painted;
                            painted_any = true;
                        });
        // Relaxed order is enough: threads only ever store 1, and the flags are read after the
        // threads have ended.
        if (painted_any)
            work.face_painted[triangle.face].store(1, std::memory_order_relaxed);
    }
    compose_band(work, first_row, rows, sums, counts);
}

void check_settings(const host::Mesh &destination, const std::vector<Point> &positions, const host::Image &output,
                    const PaintSettings &settings) {
    if (settings.samples_per_side < 1 || settings.samples_per_side > 64)
        throw std::invalid_argument("samples per side must be from 1 to 64, not " +
                                    std::to_string(settings.samples_per_side));
    // Written as a negated comparison so that NaN is refused too, as for grow below.
    if (settings.max_distance && !(*settings.max_distance >= 0))
        throw std::invalid_argument("the distance limit must be 0 or more");
    if (!(settings.grow >= 0 && settings.grow <= 16))
        throw std::invalid_argument("the growth of the faces must be from 0 to 16 pixels");
    if (positions.size() != destination.vertices.size())
        throw std::invalid_argument("one carried position is needed per destination vertex");
    // Negative sizes count as 0, since converting them to size_t would give a huge number.
    const std::size_t expected =
        static_cast<std::size_t>(std::max(output.width, 0)) * std::max(output.height, 0) * std::max(output.depth, 0);
    if (output.depth < 1 || output.depth > 4 || output.pixels.size() != expected)
        throw std::invalid_argument("the output image's pixels do not match its size");
}

} // namespace

double default_max_distance(const host::Mesh &mesh) {
    std::array<double, 3> low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
    for (const auto &v : mesh.vertices) {
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            continue; // such a corner has no place to measure from
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], static_cast<double>(v[a]));
            high[a] = std::max(high[a], static_cast<double>(v[a]));
        }
    }
    // The bounds are still at their infinite start values only if no vertex was finite. A box of 3
    // x 4 x 0 has a diagonal of 5 and gives 0.25.
    if (low[0] > high[0])
        return 0;
    return 0.05 * std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                            (high[2] - low[2]) * (high[2] - low[2]));
}

PaintResult paint_faces(const host::Mesh &destination, const std::vector<Point> &positions,
                        const std::vector<std::uint8_t> &faces, const SourceSurface &source, host::Image &output,
                        const PaintSettings &settings) {
    check_settings(destination, positions, output, settings);
    PaintResult result;
    // Set before the early return, so the limit is reported even when nothing is painted.
    result.max_distance = settings.max_distance ? *settings.max_distance : default_max_distance(source.mesh);
    const std::vector<DestinationTriangle> triangles =
        destination_triangles(destination, positions, faces, output.width, output.height);
    if (triangles.empty() || output.width == 0 || output.height == 0)
        return result;

    SourceTriangles surface = source_triangles(source.mesh);
    // Only the vertices and triangles are moved out; surface must live on because Work refers to
    // its texture_corners.
    const SurfaceIndex index(std::move(surface.vertices), std::move(surface.triangles));
    // Rounded up: 20 rows make 3 bands, the last with 4 rows.
    const int bands = (output.height + band_rows - 1) / band_rows;
    Work work{triangles,
              std::vector<std::vector<std::uint32_t>>(bands),
              index,
              surface.texture_corners,
              source,
              settings,
              result.max_distance,
              output,
              std::make_unique<std::atomic<unsigned char>[]>(destination.faces.size()),
              std::vector<std::vector<PaintedShare>>(bands)};
    for (std::size_t f = 0; f < destination.faces.size(); ++f)
        work.face_painted[f].store(0, std::memory_order_relaxed);
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
        const auto &p = triangles[t].pixel;
        const double low = std::min({p[0][1], p[1][1], p[2][1]}), high = std::max({p[0][1], p[1][1], p[2][1]});
        // One row more than the growth, as slack for rounding. A band listed needlessly costs
        // little, because for_each_sample cuts the triangle to the band's rows.
        const double reach = settings.grow + 1;
        if (!std::isfinite(low) || !std::isfinite(high))
            continue; // paints no pixel, and NaN has no band
        // Clamped before the conversion, as a far-off corner would not fit an int. With grow 0.5,
        // a triangle from row 9.2 to 14 reaches from 7.7 to 15.5, so it enters bands 0 and 1.
        const int first = static_cast<int>(std::clamp(std::floor(low - reach), 0.0, output.height - 1.0)) / band_rows;
        const int last = static_cast<int>(std::clamp(std::floor(high + reach), 0.0, output.height - 1.0)) / band_rows;
        // Triangles join each band in ascending order, so a pixel's samples are added in the same
        // order whatever the number of threads.
        for (int band = first; band <= last; ++band)
            work.band_triangles[band].push_back(t);
    }

    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 1.
    unsigned threads = settings.threads ? settings.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(bands));
    std::vector<PaintCounts> thread_counts(threads);
    auto worker = [&work, &thread_counts, bands, width = output.width](unsigned id) {
        std::vector<PixelSums> sums(static_cast<std::size_t>(band_rows) * width);
        // Counted here, not in the shared vector, whose neighbouring entries
        // share cache lines with the other threads' counts.
        PaintCounts counts;
        // fetch_add gives each band to one thread. The counter runs past bands, as each thread
        // stops on its first number beyond the end.
        for (std::size_t band; (band = work.next_band.fetch_add(1)) < static_cast<std::size_t>(bands);)
            paint_band(work, static_cast<int>(band), sums, counts);
        thread_counts[id] = counts;
    };
    // A worker that cannot allocate its sums ends the painting with the
    // exception once every thread has stopped, never the program.
    host::run_concurrently(threads, [&worker](std::size_t id) { worker(static_cast<unsigned>(id)); });

    for (const PaintCounts &c : thread_counts) {
        result.counts.pixels += c.pixels;
        result.counts.samples += c.samples;
        result.counts.samples_missed += c.samples_missed;
    }
    // Each flag is 0 or 1, so a face counts once however many of its triangles or bands were
    // painted.
    for (std::size_t f = 0; f < destination.faces.size(); ++f)
        result.counts.faces += work.face_painted[f].load(std::memory_order_relaxed);
    // Joining bands from the top, each listed row by row, gives pixel order whichever thread
    // finished first.
    for (std::vector<PaintedShare> &band : work.band_shares)
        result.shares.insert(result.shares.end(), band.begin(), band.end());
    return result;
}

std::size_t count_samples(const host::Mesh &mesh, const std::vector<std::uint8_t> &faces, int width, int height,
                          int samples_per_side) {
    // Zero positions suffice, because for_each_sample works from the pixel corners alone. With a
    // margin of 0 it visits only samples inside, so the visitor can ignore that flag; where faces
    // overlap, a sample counts once for each.
    std::vector<Point> positions(mesh.vertices.size());
    const std::vector<DestinationTriangle> triangles = destination_triangles(mesh, positions, faces, width, height);
    std::size_t samples = 0;
    for (const DestinationTriangle &t : triangles)
        for_each_sample(t, samples_per_side, width, 0, height, 0.0,
                        [&samples](int, int, const std::array<double, 3> &, bool) { ++samples; });
    return samples;
}

} // namespace nearest
