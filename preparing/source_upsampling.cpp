#include "preparing/source_upsampling.h"

#include "host/concurrent_tasks.h"
#include "plugin/render_scale.h"
#include "plugin/texture_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace preparing {
namespace {

// Per new column (or row): the two source columns it mixes and the second one's weight in 256ths.
struct Tap {
    int first, second;
    unsigned weight;
};

std::vector<Tap> taps(int size, int factor) {
    std::vector<Tap> result(static_cast<std::size_t>(size) * factor);
    for (std::size_t j = 0; j < result.size(); ++j) {
        // Within half a texel of an edge the edge texel stands alone: an
        // atlas's charts that reach the edge are not continued on the other side.
        const double position = std::clamp((j + 0.5) / factor - 0.5, 0.0, size - 1.0);
        const double floor_position = std::floor(position);
        const int first = static_cast<int>(floor_position);
        result[j].first = first;
        result[j].second = std::min(first + 1, size - 1);
        result[j].weight = static_cast<unsigned>(std::lround((position - floor_position) * 256));
    }
    return result;
}

// A 4 x 4 ordered dither: thresholds (b + 1/2) / 16 in 65536ths, with a
// mean of exactly one half over every 4 x 4 block.
constexpr unsigned dither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace

host::Image upsampled_bilinear(const host::Image &image, int factor, bool lifted) {
    if (factor <= 1 || image.width <= 0 || image.height <= 0)
        return image;
    const std::vector<std::uint8_t> everywhere(static_cast<std::size_t>(image.width) * image.height, 1);
    return upsampled_where(image, factor, everywhere, lifted, false);
}

double layout_area(const host::Mesh &mesh) {
    double area = 0;
    for (const host::Face &face : mesh.faces)
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            const host::Corner &a = face.corners[0], &b = face.corners[k], &c = face.corners[k + 1];
            const double doubled = (static_cast<double>(b.tx) - a.tx) * (static_cast<double>(c.ty) - a.ty) -
                                   (static_cast<double>(c.tx) - a.tx) * (static_cast<double>(b.ty) - a.ty);
            if (std::isfinite(doubled))
                area += std::fabs(doubled) / 2;
        }
    return area;
}

double magnification(const host::Mesh &source, const host::Image &source_image, const host::Mesh &destination,
                     int output_width, int output_height) {
    const double texels = layout_area(source) * source_image.width * source_image.height;
    const double pixels = layout_area(destination) * output_width * output_height;
    return texels > 0 && pixels > 0 ? std::sqrt(pixels / texels) : 1.0;
}

int bilinear_factor(const host::Image &image, double magnification, std::size_t small_texels,
                    std::size_t largest_texels) {
    int factor = 2;
    while (factor < 64 && factor < 4 * magnification)
        factor *= 2;
    const double texels = static_cast<double>(image.width) * image.height;
    while (factor > 4 && texels * factor * factor > static_cast<double>(small_texels))
        factor /= 2;
    while (factor > 1 && texels * factor * factor > static_cast<double>(largest_texels))
        factor /= 2;
    return factor;
}

int bilinear_factor(const host::Image &image, double magnification) {
    return bilinear_factor(image, magnification, std::size_t{4} << 20, std::size_t{64} << 20);
}

namespace {

// Whether an image of width x height texels may get a clamped border: when
// every corner of the layout, through transform, lies within the texture,
// and the bordered sides stay within reach of the plug-in's arithmetic.
bool border_fits(int width, int height, const host::TextureTransform &transform, const host::Mesh &layout, int border) {
    if (border <= 0 || width <= 0 || height <= 0 || layout.faces.empty())
        return false;
    for (const host::Face &face : layout.faces)
        for (const host::Corner &corner : face.corners) {
            const float u = repeat_and_offset(corner.tx, transform.repeat_x, transform.offset_x);
            const float v = repeat_and_offset(corner.ty, transform.repeat_y, transform.offset_y);
            if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
                return false;
        }
    return width + 2L * border <= 65535 * 64 && height + 2L * border <= 65535 * 64;
}

// u in an image of width texels is (u * width + border) / (width + 2 border)
// once it has the border.
void shift_into_border(host::TextureTransform &transform, int width, int height, int border) {
    const long bordered_width = width + 2L * border, bordered_height = height + 2L * border;
    const double scale_x = static_cast<double>(width) / bordered_width,
                 scale_y = static_cast<double>(height) / bordered_height;
    transform.repeat_x = static_cast<float>(transform.repeat_x * scale_x);
    transform.repeat_y = static_cast<float>(transform.repeat_y * scale_y);
    transform.offset_x =
        static_cast<float>(transform.offset_x * scale_x + static_cast<double>(border) / bordered_width);
    transform.offset_y =
        static_cast<float>(transform.offset_y * scale_y + static_cast<double>(border) / bordered_height);
}

// Copies of a row's first and last pixels into the border on either side
// of it; row points at the bordered row's first byte.
void fill_row_border(unsigned char *row, long inner_width, int depth, int border) {
    const unsigned char *first = row + static_cast<long>(border) * depth;
    const unsigned char *last = row + (border + inner_width - 1) * depth;
    for (long x = 0; x < border; ++x) {
        std::copy_n(first, depth, row + x * depth);
        std::copy_n(last, depth, row + (border + inner_width + x) * depth);
    }
}

} // namespace

bool add_clamped_border(host::Image &image, host::TextureTransform &transform, const host::Mesh &layout, int border,
                        unsigned threads) {
    if (!border_fits(image.width, image.height, transform, layout, border))
        return false;
    const int depth = image.depth;
    const long width = image.width + 2L * border, height = image.height + 2L * border;
    host::Image out{static_cast<int>(width), static_cast<int>(height), depth, {}};
    out.pixels.resize(static_cast<std::size_t>(width) * height * depth);
    host::run_in_ranges(static_cast<std::size_t>(height), threads, 16, [&](std::size_t first, std::size_t last) {
        for (long y = static_cast<long>(first); y < static_cast<long>(last); ++y) {
            const long source_y = std::clamp(y - border, 0L, static_cast<long>(image.height) - 1);
            const unsigned char *from = &image.pixels[static_cast<std::size_t>(source_y) * image.width * depth];
            unsigned char *to = &out.pixels[static_cast<std::size_t>(y) * width * depth];
            std::copy_n(from, static_cast<std::size_t>(image.width) * depth, to + static_cast<long>(border) * depth);
            fill_row_border(to, image.width, depth, border);
        }
    });
    shift_into_border(transform, image.width, image.height, border);
    image = std::move(out);
    return true;
}

namespace {

// Whether a part whose layouts cover these areas (texels, output pixels;
// both doubled) is filtered: unless one texel lies on one pixel (within a
// thousandth a side), or a pixel spans 2 x 2 texels or more.
bool filtered_at(double source_area, double destination_area) {
    return source_area > 0 && destination_area > source_area * 0.25 &&
           (destination_area > source_area * (1.001 * 1.001) || destination_area < source_area * (0.999 * 0.999));
}

// Twice the signed area of the triangle a, b, c.
double cross(const std::array<double, 2> &a, const std::array<double, 2> &b, const std::array<double, 2> &c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

double segment_distance(const std::array<double, 2> &p, const std::array<double, 2> &a,
                        const std::array<double, 2> &b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

bool within(const std::array<double, 2> &p, const std::array<double, 2> &a, const std::array<double, 2> &b,
            const std::array<double, 2> &c, double reach) {
    const double ab = cross(a, b, p), bc = cross(b, c, p), ca = cross(c, a, p);
    if ((ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0))
        return true;
    return std::min({segment_distance(p, a, b), segment_distance(p, b, c), segment_distance(p, c, a)}) <= reach;
}

// Twice the area of a polygon, fans from its first corner.
double doubled_area(const std::vector<std::array<double, 2>> &polygon) {
    double area = 0;
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
        const double doubled = cross(polygon[0], polygon[k], polygon[k + 1]);
        if (std::isfinite(doubled))
            area += std::fabs(doubled);
    }
    return area;
}

} // namespace

host::Image upsampled_where(const host::Image &image, int factor, const std::vector<std::uint8_t> &filtered,
                            bool lifted, bool copies_lifted, unsigned threads, int border) {
    if (factor <= 1 || image.width <= 0 || image.height <= 0)
        return image;
    border = std::max(border, 0);
    const int depth = image.depth;
    const std::vector<Tap> columns = taps(image.width, factor), rows = taps(image.height, factor);
    const long inner_width = static_cast<long>(columns.size()), inner_height = static_cast<long>(rows.size());
    host::Image out{
        static_cast<int>(inner_width + 2L * border), static_cast<int>(inner_height + 2L * border), depth, {}};
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * depth);
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * depth;
    const int colours = depth == 2 ? 1 : std::min(depth, 3);
    // Rows of the new image are independent: bands of them on every core.
    // A border row repeats the nearest row inside, made again in its place.
    host::run_in_ranges(
        static_cast<std::size_t>(out.height), threads, 8, [&](std::size_t first_row, std::size_t last_row) {
            for (std::size_t bordered_y = first_row; bordered_y < last_row; ++bordered_y) {
                unsigned char *row_start = out.pixels.data() + bordered_y * static_cast<std::size_t>(out.width) * depth;
                unsigned char *target = row_start + static_cast<std::size_t>(border) * depth;
                const std::size_t y =
                    static_cast<std::size_t>(std::clamp(static_cast<long>(bordered_y) - border, 0L, inner_height - 1));
                const Tap &row = rows[y];
                const std::size_t source_y = y / factor;
                const unsigned char *own = &image.pixels[source_y * row_bytes];
                const std::uint8_t *flags = &filtered[source_y * image.width];
                const unsigned char *low = &image.pixels[row.first * row_bytes];
                const unsigned char *high = &image.pixels[row.second * row_bytes];
                for (std::size_t x = 0; x < columns.size(); ++x, target += depth) {
                    const std::size_t source_x = x / factor;
                    const bool upper = dither[y & 3][x & 3] >= 8;
                    if (!flags[source_x]) {
                        // A copy of level v; lifted, floor(v + 1/2 + d): v, or v + 1 where d passes one half.
                        std::copy_n(own + source_x * depth, depth, target);
                        if (copies_lifted && upper)
                            for (int channel = 0; channel < colours; ++channel)
                                target[channel] = static_cast<unsigned char>(std::min(target[channel] + 1, 255));
                        continue;
                    }
                    const Tap &column = columns[x];
                    const std::size_t a = static_cast<std::size_t>(column.first) * depth;
                    const std::size_t b = static_cast<std::size_t>(column.second) * depth;
                    const unsigned lift = (1u << 15) + ((2 * dither[y & 3][x & 3] + 1) << 11);
                    for (int channel = 0; channel < depth; ++channel) {
                        const unsigned near_row =
                            low[a + channel] * (256 - column.weight) + low[b + channel] * column.weight;
                        const unsigned far_row =
                            high[a + channel] * (256 - column.weight) + high[b + channel] * column.weight;
                        const unsigned sum = near_row * (256 - row.weight) + far_row * row.weight;
                        const unsigned value =
                            lifted && channel < colours ? (sum + lift) >> 16 : (sum + (1u << 15)) >> 16;
                        target[channel] = static_cast<unsigned char>(std::min(value, 255u));
                    }
                }
                if (border > 0)
                    fill_row_border(row_start, inner_width, depth, border);
            }
        });
    return out;
}

FilteredParts filtered_parts(const host::Mesh &layout, const host::Image &image,
                             const host::TextureTransform &transform, const host::Mesh &destination, int output_width,
                             int output_height, const matching::MeshMatch *match, unsigned threads) {
    FilteredParts parts;
    const double width = image.width, height = image.height;
    const auto in_texels = [&](const host::Corner &corner) {
        return std::array<double, 2>{repeat_and_offset(corner.tx, transform.repeat_x, transform.offset_x) * width,
                                     repeat_and_offset(corner.ty, transform.repeat_y, transform.offset_y) * height};
    };
    const auto in_pixels = [&](const host::Corner &corner) {
        return std::array<double, 2>{static_cast<double>(corner.tx) * output_width,
                                     static_cast<double>(corner.ty) * output_height};
    };
    double pixels = 0, texels = 0;
    const auto take = [&](std::vector<std::array<double, 2>> polygon, double destination_area) {
        const double source_area = doubled_area(polygon);
        if (filtered_at(source_area, destination_area)) {
            pixels += destination_area;
            texels += source_area;
            parts.polygons.push_back(std::move(polygon));
        }
    };
    if (match && !match->faces.parts.empty()) {
        const matching::FaceMatches &faces = match->faces;
        // Each part's polygons on every core; then taken in order, so the
        // sums (and the magnification) are those of one pass.
        struct Measured {
            bool valid = false;
            std::vector<std::array<double, 2>> source;
            double destination_area = 0;
        };
        std::vector<Measured> measured(faces.parts.size());
        host::run_in_ranges(faces.parts.size(), threads, 1 << 12, [&](std::size_t first, std::size_t last) {
            std::vector<std::array<double, 2>> target;
            for (std::size_t p = first; p < last; ++p) {
                const matching::MatchedPart &part = faces.parts[p];
                if (part.destination_face >= destination.faces.size() || part.source_face >= layout.faces.size())
                    continue;
                const std::vector<host::Corner> &to = destination.faces[part.destination_face].corners;
                const std::vector<host::Corner> &from = layout.faces[part.source_face].corners;
                target.clear();
                for (std::uint32_t k = part.first; k < part.first + part.corners; ++k)
                    if (k < faces.destination_corners.size() && k < faces.source_corners.size() &&
                        faces.destination_corners[k] < to.size() && faces.source_corners[k] < from.size()) {
                        target.push_back(in_pixels(to[faces.destination_corners[k]]));
                        measured[p].source.push_back(in_texels(from[faces.source_corners[k]]));
                    }
                measured[p].destination_area = doubled_area(target);
                measured[p].valid = true;
            }
        });
        for (Measured &part : measured)
            if (part.valid)
                take(std::move(part.source), part.destination_area);
    } else {
        // The layouts as wholes: every source face, if the whole destination
        // is magnified.
        double destination_area = 0, source_area = 0;
        std::vector<std::vector<std::array<double, 2>>> polygons;
        for (const host::Face &face : destination.faces) {
            std::vector<std::array<double, 2>> polygon;
            for (const host::Corner &corner : face.corners)
                polygon.push_back(in_pixels(corner));
            destination_area += doubled_area(polygon);
        }
        for (const host::Face &face : layout.faces) {
            std::vector<std::array<double, 2>> polygon;
            for (const host::Corner &corner : face.corners)
                polygon.push_back(in_texels(corner));
            source_area += doubled_area(polygon);
            polygons.push_back(std::move(polygon));
        }
        if (filtered_at(source_area, destination_area)) {
            pixels = destination_area;
            texels = source_area;
            parts.polygons = std::move(polygons);
        }
    }
    if (texels > 0)
        parts.magnification = std::sqrt(pixels / texels);
    return parts;
}

namespace {

// The box of the points within distance of the triangle a, b, c.
struct Box {
    double low_x, high_x, low_y, high_y;
    bool finite;
};

Box box_within(const std::array<double, 2> &a, const std::array<double, 2> &b, const std::array<double, 2> &c,
               double distance) {
    Box box{std::min({a[0], b[0], c[0]}) - distance, std::max({a[0], b[0], c[0]}) + distance,
            std::min({a[1], b[1], c[1]}) - distance, std::max({a[1], b[1], c[1]}) + distance, false};
    box.finite =
        std::isfinite(box.low_x) && std::isfinite(box.high_x) && std::isfinite(box.low_y) && std::isfinite(box.high_y);
    return box;
}

} // namespace

std::vector<std::uint8_t> texels_near(const FilteredParts &parts, int width, int height, double reach,
                                      unsigned threads) {
    std::vector<std::uint8_t> marked(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0);
    if (width <= 0 || height <= 0)
        return marked;
    // A texel is marked when its centre lies within reach plus half its
    // diagonal of the polygon.
    const double distance = reach + 0.7072;
    const auto wrapped = [](long index, int size) {
        const long rest = index % size;
        return static_cast<std::size_t>(rest < 0 ? rest + size : rest);
    };
    // A triangle over many copies of the texture: every texel.
    for (const std::vector<std::array<double, 2>> &polygon : parts.polygons)
        for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
            const Box box = box_within(polygon[0], polygon[k], polygon[k + 1], distance);
            if (box.finite && (box.high_x - box.low_x > 4.0 * width || box.high_y - box.low_y > 4.0 * height)) {
                std::fill(marked.begin(), marked.end(), 1);
                return marked;
            }
        }
    // Marks only ever turn on, so bands of the image's rows (each marking
    // the texels that wrap onto its rows) give the marks of one pass.
    host::run_in_ranges(static_cast<std::size_t>(height), threads, 16, [&](std::size_t first, std::size_t last) {
        for (const std::vector<std::array<double, 2>> &polygon : parts.polygons)
            for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
                const std::array<double, 2> &a = polygon[0], &b = polygon[k], &c = polygon[k + 1];
                const Box box = box_within(a, b, c, distance);
                if (!box.finite)
                    continue;
                for (long y = static_cast<long>(std::floor(box.low_y)); y <= static_cast<long>(std::floor(box.high_y));
                     ++y) {
                    const std::size_t row = wrapped(y, height);
                    if (row < first || row >= last)
                        continue;
                    for (long x = static_cast<long>(std::floor(box.low_x));
                         x <= static_cast<long>(std::floor(box.high_x)); ++x) {
                        std::uint8_t &flag = marked[row * width + wrapped(x, width)];
                        if (!flag && within({x + 0.5, y + 0.5}, a, b, c, distance))
                            flag = 1;
                    }
                }
            }
    });
    return marked;
}

void filter_source_bilinear(host::Image &image, host::TextureTransform &transform, const host::Mesh &layout,
                            const host::Mesh &destination, int output_width, int output_height,
                            const matching::MeshMatch *match, unsigned threads) {
    const FilteredParts parts =
        filtered_parts(layout, image, transform, destination, output_width, output_height, match, threads);
    const bool any = !parts.polygons.empty();
    // Output pixels a texel spans: the filtered parts', else the layouts' as wholes.
    const double scale =
        any ? parts.magnification : magnification(layout, image, destination, output_width, output_height);
    // With nothing filtered, twice the size is enough for the copies' lift.
    const int factor =
        any ? bilinear_factor(image, scale) : bilinear_factor(image, 0.5, std::size_t{64} << 20, std::size_t{64} << 20);
    // The plug-in's margin (half a pixel) and its rounding to whole render
    // samples reach less far than two output pixels past a chart. A layout
    // laid one texel a pixel goes without: the border's scaled repeat and
    // offset, which floats hold only nearly, move the samples that such a
    // layout puts on texels' edges onto the texel before (a model baked onto
    // itself lost sharp edges across whole charts).
    const bool one_texel_a_pixel = !any && std::fabs(scale - 1.0) < 1e-3;
    const int border =
        one_texel_a_pixel
            ? 0
            : static_cast<int>(std::min(256.0, std::ceil(2 * std::max(factor, 1) / std::max(scale, 1e-3)) + 2));
    if (factor > 1) {
        // Samples of a filtered part reach half an output pixel past it, and
        // its texels' filtered values mix the texel on either side.
        const std::vector<std::uint8_t> filtered =
            any ? texels_near(parts, image.width, image.height, 1.0, threads)
                : std::vector<std::uint8_t>(static_cast<std::size_t>(image.width) * image.height, 0);
        // The border is laid as the image is made, not by a second copy.
        const int width = image.width * factor, height = image.height * factor;
        const bool bordered = border_fits(width, height, transform, layout, border);
        // Copies are lifted only while a pixel's samples, at most a copy
        // apart, reach every copy under it: a sparser set could fall on
        // lifted copies alone.
        image = upsampled_where(image, factor, filtered, factor >= 2 * scale,
                                factor <= supersample_factor(output_width), threads, bordered ? border : 0);
        if (bordered)
            shift_into_border(transform, width, height, border);
        return;
    }
    add_clamped_border(image, transform, layout, border, threads);
}

} // namespace preparing
