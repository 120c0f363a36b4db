// Finding the texel a sample reads and moving it into a target pixel.
#ifndef OVELLINE_TEXEL_FETCH_H
#define OVELLINE_TEXEL_FETCH_H

#include "plugin/texture_rules.h"
#include "raster/blend_weights.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__GNUC__)
#define RASTER_INLINE inline __attribute__((always_inline))
#define RASTER_COLD __attribute__((noinline, cold))
#else
#define RASTER_INLINE inline
#define RASTER_COLD
#endif

// The source image as the span fills read it, with the sizes in the forms
// the index rule needs worked out once per half.
struct TexelSource {
    const unsigned char *pixels;
    size_t width;
    int width_int, height_int;
    double width_d, height_d;
    double width_wrap_end, height_wrap_end;
    int source_bytes, target_bytes; // read by the general span fills only
};

// texel_index_at for a position (v = t * size + 0.5) outside the image. Out
// of line and cold so that the span loops hold only the common cases; static,
// so that the compiler sees which registers it uses and the loops keep theirs.
static RASTER_COLD size_t wrapped_texel_index(double v, int size) { return (size_t)texel_index_at(v, size); }

// texel_index_at(v, size), with the cases the span loops meet most answered
// inline before the general rule. size_d is size as a double; wrap_end is
// twice that, capped at 2^31 so that trunc(v) below it fits an int.
static RASTER_INLINE size_t texel_index(double v, int size, double size_d, double wrap_end) {
    // trunc(v) lies in 0 .. size - 1 exactly when -1 < v < size.
    if (v > -1.0 && v < size_d)
        return (size_t)(int)v;
    // Just past either end, as margin samples often are: there the clamp
    // gives 0 and the repeat one subtraction.
    if (v <= -1.0)
        return 0;
    if (v >= size_d && v < wrap_end)
        return (size_t)((int)v - size);
    return wrapped_texel_index(v, size);
}

// Moves one texel into one target pixel; the byte counts are constants in the
// specialised span fills, so this folds to a few moves.
static RASTER_INLINE void transfer_texel(const unsigned char *texel, unsigned char *pixel, int source_bytes,
                                         int target_bytes, bool blend) {
    if (!blend) {
        const int common = source_bytes < target_bytes ? source_bytes : target_bytes;
        memcpy(pixel, texel, (size_t)common);
        for (int j = common; j < target_bytes; ++j)
            pixel[j] = 255;
        return;
    }
    int n = target_bytes < 3 ? target_bytes : 3;
    if (source_bytes >= 4) {
        // Opaque and clear texels are the common ones; the sum below gives
        // exactly the texel's and the pixel's own bytes for them.
        if (texel[3] == 255) {
            memcpy(pixel, texel, (size_t)n);
            return;
        }
        if (texel[3] == 0)
            return;
        const uint64_t alpha = blend_weights.alpha[texel[3]];
        const uint64_t keep = blend_weights.keep[texel[3]];
        for (int j = 0; j < n; ++j)
            pixel[j] = (unsigned char)((texel[j] * alpha + pixel[j] * keep) >> 31);
    } else {
        // alpha 1 and keep 0: the texel's bytes replace the colour exactly.
        const int common = source_bytes < n ? source_bytes : n;
        memcpy(pixel, texel, (size_t)common);
        for (int j = common; j < n; ++j)
            pixel[j] = 255;
    }
}

#endif
