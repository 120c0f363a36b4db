// The rules by which a bake reads textures and sizes its output, shared by
// the plug-in and the host side: closest-surface painting, normal-map frames,
// source filtering and the report must read a source where the plug-in reads
// it and size their images as the plug-in sizes its own, or their pixels land
// beside the plug-in's.
#ifndef OVELLINE_TEXTURE_RULES_H
#define OVELLINE_TEXTURE_RULES_H

#include "plugin/geometry_rules.h"

// One texture coordinate through its object's texture transform:
// t * repeat + offset, the product and the sum worked out in double and the
// result stored as a float (an infinity beyond float's range). The same for
// x (tx, repeat in x, offset in x) and y.
static inline float repeat_and_offset(float t, float repeat, float offset) {
    return narrow_to_float(static_cast<double>(t) * repeat + offset);
}

// Where a texture coordinate t falls in a texture size texels across, in
// texels and moved by half a texel: t * size + 0.5 in double. Its truncation
// is the texel read: texel i from t = (i - 0.5) / size up to just below
// (i + 0.5) / size, so texel centres stand at t = i / size, half a texel
// before where a renderer puts them ((i + 0.5) / size).
static inline double texel_position(float t, double size) { return static_cast<double>(t) * size + 0.5; }

// The column (or row) of a texture size texels across (size > 0) read at
// position v (as texel_position gives it): trunc(v), then its remainder
// divided by size with the sign of trunc(v); a negative remainder gives 0. So
// positions wrap past the end (repeat), while those below 0 that do not
// truncate to 0 all read texel 0. A v that does not fit an int (or is not a
// number) reads texel 0 too. Always in 0 .. size - 1.
static inline int texel_index_at(double v, int size) {
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return 0;
    const int index = static_cast<int>(v) % size;
    return index < 0 ? 0 : index;
}

// The size of a bake's output image, in pixels and bytes per pixel.
struct OutputSize {
    int width;
    int height;
    int bytes_per_pixel;
};

// The output of a destination without a texture: 512 x 512, 3 bytes per pixel.
static const int untextured_output_width = 512;
static const int untextured_output_height = 512;
static const int untextured_output_bytes_per_pixel = 3;

// The output's size before alpha is decided: the destination texture's width,
// height and bytes per pixel when it has one (has_texture nonzero; the
// caller checks them), else 512 x 512 x 3 whatever the others say.
static inline OutputSize output_size(int has_texture, int texture_width, int texture_height,
                                     int texture_bytes_per_pixel) {
    OutputSize size = {untextured_output_width, untextured_output_height, untextured_output_bytes_per_pixel};
    if (has_texture) {
        size.width = texture_width;
        size.height = texture_height;
        size.bytes_per_pixel = texture_bytes_per_pixel;
    }
    return size;
}

// The output's bytes per pixel: 4 when output_size gave 3 and the first
// source's texture has alpha (first_source_has_alpha nonzero: 4 or more bytes
// per pixel), else output_size's. Only the first source decides; later ones
// blend into whatever it chose.
static inline int output_bytes_per_pixel(int bytes_per_pixel, int first_source_has_alpha) {
    return bytes_per_pixel == 3 && first_source_has_alpha ? 4 : bytes_per_pixel;
}

#endif
