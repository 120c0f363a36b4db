/*
 * Blends the four texels around a point in double precision, and carries a coordinate through a
 * source's repeat and offset. The sampler applies no transform of its own, so a caller transforms
 * first and samples second.
 */
#include "nearest/texture_sampling.h"

#include "plugin/texture_rules.h"

#include <cmath>

namespace nearest {

std::array<double, 4> sample_bilinear(const host::Image &image, double tx, double ty) {
    std::array<double, 4> colour{255, 255, 255, 255};
    if (image.width <= 0 || image.height <= 0 || image.depth <= 0)
        return colour;
    const double x = tx * image.width, y = ty * image.height;
    const double x0 = std::floor(x), y0 = std::floor(y);
    // A coordinate that is not finite gets fraction 0; infinity minus its own floor would
    // otherwise put a NaN into every weight.
    const double fx = std::isfinite(x) ? x - x0 : 0, fy = std::isfinite(y) ? y - y0 : 0;
    // Whole numbers, which texel_index_at reads as the texels they name.
    const long columns[2] = {texel_index_at(x0, image.width), texel_index_at(x0 + 1, image.width)};
    const long rows[2] = {texel_index_at(y0, image.height), texel_index_at(y0 + 1, image.height)};
    // With width 4 and tx 0.3, x is 1.2: column 1 weighs 0.8 and column 2 weighs 0.2.
    const double column_weight[2] = {1 - fx, fx}, row_weight[2] = {1 - fy, fy};
    const int channels = image.depth < 4 ? image.depth : 4;
    // Channels beyond the image's depth keep their 255.
    for (int j = 0; j < channels; ++j)
        colour[j] = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const double weight = row_weight[r] * column_weight[c];
            const unsigned char *texel =
                &image.pixels[(static_cast<std::size_t>(rows[r]) * image.width + columns[c]) * image.depth];
            for (int j = 0; j < channels; ++j)
                colour[j] += weight * texel[j];
        }
    return colour;
}

std::array<double, 2> apply_transform(const host::TextureTransform &transform, double tx, double ty) {
    return {tx * transform.repeat_x + transform.offset_x, ty * transform.repeat_y + transform.offset_y};
}

} // namespace nearest
