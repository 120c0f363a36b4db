/*
 * Enlarges a source texture with bilinear filtering before it is handed over.
 * filter_source_bilinear drives the rest: it measures the magnification from the two layouts,
 * picks a power-of-two factor within the memory limits, upsamples, and then adds a border of
 * repeated edge texels where the layout stays inside the texture. The transform is rewritten
 * together with the border, so image and transform must be used as a pair afterwards.
 */
#include "cli/source_upsampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cli {
namespace {

// Per new column (or row): the two source columns it mixes and the second one's weight in 256ths.
struct Tap {
    int first, second;
    unsigned weight;
};

// Computes the mix for one axis once, so that the pixel loop only looks it up. With size 4 and
// factor 2, j = 3 stands at 3.5 / 2 - 0.5 = 1.25 and mixes texels 1 and 2 with weight 64; j = 0
// would stand at -0.25 and is clamped to texel 0 alone.
std::vector<Tap> taps(int size, int factor) {
    std::vector<Tap> result(static_cast<std::size_t>(size) * factor);
    for (std::size_t j = 0; j < result.size(); ++j) {
        // Within half a texel of an edge the edge texel stands alone: an
        // atlas's charts that reach the edge are not continued on the other side.
        const double position = std::clamp((j + 0.5) / factor - 0.5, 0.0, size - 1.0);
        const double floor_position = std::floor(position);
        const int first = static_cast<int>(floor_position);
        result[j].first = first;
        // At the last texel both indices are the same, which keeps the read inside the row.
        result[j].second = std::min(first + 1, size - 1);
        result[j].weight = static_cast<unsigned>(std::lround((position - floor_position) * 256));
    }
    return result;
}

} // namespace

host::Image upsampled_bilinear(const host::Image &image, int factor, bool lifted) {
    if (factor <= 1 || image.width <= 0 || image.height <= 0)
        return image;
    const int depth = image.depth;
    host::Image out{image.width * factor, image.height * factor, depth, {}};
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * depth);
    const std::vector<Tap> columns = taps(image.width, factor), rows = taps(image.height, factor);
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * depth;
    // A 4 x 4 ordered dither: thresholds (b + 1/2) / 16 in 65536ths, with a
    // mean of exactly one half over every 4 x 4 block.
    static constexpr unsigned bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // With 2 or 4 bytes a texel the last one is alpha, so only the 1 or 3 before it count as
    // colours and can be lifted.
    const int colours = depth == 2 ? 1 : std::min(depth, 3);
    unsigned char *target = out.pixels.data();
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const Tap &row = rows[y];
        const unsigned char *low = &image.pixels[row.first * row_bytes];
        const unsigned char *high = &image.pixels[row.second * row_bytes];
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const Tap &column = columns[x];
            const std::size_t a = static_cast<std::size_t>(column.first) * depth;
            const std::size_t b = static_cast<std::size_t>(column.second) * depth;
            // In 65536ths of a level, a half plus the threshold: from 34816 to 96256. A flat 100
            // thus becomes 100 at thresholds 0 to 7 and 101 at 8 to 15, a mean of 100.5 that
            // rounds down to 100 again.
            const unsigned lift = (1u << 15) + ((2 * bayer[y & 3][x & 3] + 1) << 11);
            for (int channel = 0; channel < depth; ++channel) {
                // Each axis has weights adding up to 256, so the sum over both is the value times
                // 65536, at most 255 x 65536, which fits 32 bits. The shift by 16 takes the scale
                // out again. The lift can push 255 to 256, hence the cap below.
                const unsigned near_row = low[a + channel] * (256 - column.weight) + low[b + channel] * column.weight;
                const unsigned far_row = high[a + channel] * (256 - column.weight) + high[b + channel] * column.weight;
                const unsigned sum = near_row * (256 - row.weight) + far_row * row.weight;
                const unsigned value = lifted && channel < colours ? (sum + lift) >> 16 : (sum + (1u << 15)) >> 16;
                *target++ = static_cast<unsigned char>(std::min(value, 255u));
            }
        }
    }
    return out;
}

double layout_area(const host::Mesh &mesh) {
    double area = 0;
    for (const host::Face &face : mesh.faces)
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            const host::Corner &a = face.corners[0], &b = face.corners[k], &c = face.corners[k + 1];
            // Twice the signed area of one fan triangle. The absolute value makes winding
            // irrelevant, and the finite test keeps a NaN or infinite coordinate from spoiling the
            // whole sum.
            const double doubled = (static_cast<double>(b.tx) - a.tx) * (static_cast<double>(c.ty) - a.ty) -
                                   (static_cast<double>(c.tx) - a.tx) * (static_cast<double>(b.ty) - a.ty);
            if (std::isfinite(doubled))
                area += std::fabs(doubled) / 2;
        }
    return area;
}

double magnification(const host::Mesh &source, const host::Image &source_image, const host::Mesh &destination,
                     int output_width, int output_height) {
    // With layouts of equal area, a 256 x 256 source and a 1024 x 1024 output give sqrt(16) = 4.
    const double texels = layout_area(source) * source_image.width * source_image.height;
    const double pixels = layout_area(destination) * output_width * output_height;
    return texels > 0 && pixels > 0 ? std::sqrt(pixels / texels) : 1.0;
}

int bilinear_factor(const host::Image &image, double magnification, std::size_t small_texels,
                    std::size_t largest_texels) {
    int factor = 2;
    // A magnification of 3 asks for 12 and so gets 16, the next power of two.
    while (factor < 64 && factor < 4 * magnification)
        factor *= 2;
    const double texels = static_cast<double>(image.width) * image.height;
    // This limit never takes the factor below 4. With the default limits a 1024 x 1024 image drops
    // from 16 to 4, where its 16M texels are let through.
    while (factor > 4 && texels * factor * factor > static_cast<double>(small_texels))
        factor /= 2;
    // The hard limit, which applies at any factor: with the default of 64M texels, a 4096 x 4096
    // image ends at 2.
    while (factor > 1 && texels * factor * factor > static_cast<double>(largest_texels))
        factor /= 2;
    return factor;
}

int bilinear_factor(const host::Image &image, double magnification) {
    return bilinear_factor(image, magnification, std::size_t{4} << 20, std::size_t{64} << 20);
}

host::Image bilinear_source(const host::Image &source, double magnification) {
    // The limits can hold the factor below twice the magnification, and the lift is then left out.
    const int factor = bilinear_factor(source, magnification);
    // The lift averages out where a pixel's samples spread over 2 x 2 new
    // texels or more: every 2 x 2 block of the dither holds two thresholds
    // of each half.
    return upsampled_bilinear(source, factor, factor >= 2 * magnification);
}

bool add_clamped_border(host::Image &image, host::TextureTransform &transform, const host::Mesh &layout, int border) {
    if (border <= 0 || image.width <= 0 || image.height <= 0 || layout.faces.empty())
        return false;
    for (const host::Face &face : layout.faces)
        for (const host::Corner &corner : face.corners) {
            const double u = static_cast<double>(corner.tx) * transform.repeat_x + transform.offset_x;
            const double v = static_cast<double>(corner.ty) * transform.repeat_y + transform.offset_y;
            // Negated so that a NaN coordinate fails as well. One corner outside is enough to
            // refuse, and nothing has been changed by then.
            if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
                return false;
        }
    const int depth = image.depth;
    const long width = image.width + 2L * border, height = image.height + 2L * border;
    if (width > 65535 * 64 || height > 65535 * 64)
        return false;
    host::Image out{static_cast<int>(width), static_cast<int>(height), depth, {}};
    out.pixels.resize(static_cast<std::size_t>(width) * height * depth);
    for (long y = 0; y < height; ++y) {
        // Clamping sends every border texel to the nearest edge texel, and the corners of the
        // border to the corner texels.
        const long source_y = std::clamp(y - border, 0L, static_cast<long>(image.height) - 1);
        for (long x = 0; x < width; ++x) {
            const long source_x = std::clamp(x - border, 0L, static_cast<long>(image.width) - 1);
            std::copy_n(&image.pixels[(static_cast<std::size_t>(source_y) * image.width + source_x) * depth], depth,
                        &out.pixels[(static_cast<std::size_t>(y) * width + x) * depth]);
        }
    }
    // u in the old image is (u * old + border) / new in the bordered one.
    const double scale_x = static_cast<double>(image.width) / width,
                 scale_y = static_cast<double>(image.height) / height;
    transform.repeat_x = static_cast<float>(transform.repeat_x * scale_x);
    transform.repeat_y = static_cast<float>(transform.repeat_y * scale_y);
    // For a width of 100 and a border of 10, repeat 1 and offset 0 become 100 / 120 and 10 / 120,
    // so u = 0 falls on texel 10 and u = 1 on 110, the edges of the old image.
    transform.offset_x = static_cast<float>(transform.offset_x * scale_x + static_cast<double>(border) / width);
    transform.offset_y = static_cast<float>(transform.offset_y * scale_y + static_cast<double>(border) / height);
    image = std::move(out);
    return true;
}

void filter_source_bilinear(host::Image &image, host::TextureTransform &transform, const host::Mesh &layout,
                            const host::Mesh &destination, int output_width, int output_height) {
    // Scale and factor must be taken before the image is replaced, since both depend on its
    // original size. bilinear_source arrives at the same factor from the same two inputs.
    const double scale = magnification(layout, image, destination, output_width, output_height);
    const int factor = bilinear_factor(image, scale);
    image = bilinear_source(image, scale);
    // The plug-in's margin (half a pixel) and its rounding to whole render
    // samples reach less far than two output pixels past a chart.
    const double border = std::min(256.0, std::ceil(2 * factor / std::max(scale, 1e-3)) + 2);
    // The border is counted in new texels, factor / scale to an output pixel: factor 16 at scale 3
    // gives ceil(10.67) + 2 = 13. The result is ignored because a tiled layout simply goes without
    // a border.
    add_clamped_border(image, transform, layout, static_cast<int>(border));
}

} // namespace cli
