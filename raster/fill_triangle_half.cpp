// Scan conversion of one triangle half and the texel transfer into the target.
//
// Every working value is a float; each one is worked out in double precision
// and stored as a float, and the running values advance by adding float
// steps (a single float addition rounds exactly like the double sum stored as
// a float). Comparisons and roundings are made on the double value, never on
// a sum first rounded to float. Rows and spans are clipped to the target, but
// the values that reach the first visible row or sample are stepped there one
// by one, so the pixels and texels are those of the unclipped scan.
#include "raster/raster.h"

#include <math.h>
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

// Rows or samples outside the target beyond this many are not stepped over
// one by one: the values there are worked out from the count instead (no real
// layout comes near; it bounds the work for absurd coordinates).
static const double skip_limit = 65536.0;

// Unit steps stay exact in single precision only well below 2^24.
static const int largest_target_side = 1 << 23;

// 1/255 in single precision.
static constexpr float alpha_scale = 0.003921569f;

// The blend weights of every alpha byte, worked out once as the blend rule
// does per texel: alpha = a * alpha_scale and keep = 1 - alpha, each in
// double and stored as a float. Both are floats in [0, 1] whose lowest bit
// is worth at least 2^-31, so they are held exactly as multiples of 2^-31.
// Then texel * alpha + pixel * keep, a sum below 2^9 of multiples of 2^-31,
// needs 40 bits and is exact in double: truncating it is the same as
// truncating the integer sum shifted down by 31, which is what the blend
// does. Evaluated by the compiler, whose float arithmetic rounds as the
// processor's SSE does.
struct BlendWeights {
    uint32_t alpha[256]; // alpha * 2^31
    uint32_t keep[256];  // keep * 2^31
};

static constexpr double weight_unit = 2147483648.0; // 2^31

static constexpr float blend_alpha(int a) { return (float)((double)a * (double)alpha_scale); }
static constexpr float blend_keep(int a) { return (float)(1.0 - (double)blend_alpha(a)); }

static constexpr bool weights_are_whole()
{
    for (int a = 0; a < 256; ++a) {
        double alpha = (double)blend_alpha(a) * weight_unit;
        double keep = (double)blend_keep(a) * weight_unit;
        if (alpha != (double)(uint32_t)alpha || keep != (double)(uint32_t)keep)
            return false;
    }
    return true;
}
static_assert(weights_are_whole(), "blend weights must be whole multiples of 2^-31");

static constexpr BlendWeights make_blend_weights()
{
    BlendWeights weights = {};
    for (int a = 0; a < 256; ++a) {
        weights.alpha[a] = (uint32_t)((double)blend_alpha(a) * weight_unit);
        weights.keep[a] = (uint32_t)((double)blend_keep(a) * weight_unit);
    }
    return weights;
}

static constexpr BlendWeights blend_weights = make_blend_weights();

struct Edge {
    float x, tx, ty;
    float dx, dtx, dty;
};

struct TexelSource {
    const unsigned char *pixels;
    size_t width;
    int width_int, height_int;
    double width_d, height_d;
    double width_wrap_end, height_wrap_end;
    int source_bytes, target_bytes; // read by the general span fills only
};

// One span, clipped: the first sample lies inside the target, and every
// sample up to `last_x` (inclusive) does too.
struct Span {
    unsigned char *row; // first byte of the target row
    float x, last_x;
    float tx, ty, dtx, dty;
};

// The rows of one half still to draw, from the first visible one.
struct Rows {
    Edge left, right;
    float y;
    double last_y, target_height;
    unsigned char *pixels;
    size_t row_bytes, buffer_bytes;
    float last_column_x; // the greatest x whose column is still inside
};

typedef void (*RowsFill)(Rows *rows, const TexelSource *source);

// Reads the index of a coordinate already multiplied out (v = t * size + 0.5)
// when it lies outside the image: repeat past the end, clamp below 0, and row
// or column 0 when it does not fit an int (or is not a number).
static RASTER_COLD size_t wrapped_texel_index(double v, int size)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return 0;
    int u = (int)v % size;
    return u < 0 ? 0 : (size_t)u;
}

// size_d is size as a double; wrap_end is twice that, capped at 2^31 so that
// trunc(v) below it fits an int.
static RASTER_INLINE size_t texel_index(double v, int size, double size_d, double wrap_end)
{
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
// specialised span fills below, so this folds to a few moves.
static RASTER_INLINE void transfer_texel(const unsigned char *texel, unsigned char *pixel,
                                         int source_bytes, int target_bytes, bool blend)
{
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

static RASTER_INLINE void fill_span_with(const Span *span, const TexelSource *source,
                                         int source_bytes, int target_bytes, bool blend)
{
    unsigned char *row = span->row;
    const unsigned char *pixels = source->pixels;
    const size_t source_width = source->width;
    const int width_int = source->width_int, height_int = source->height_int;
    const double width_d = source->width_d, height_d = source->height_d;
    const double width_wrap_end = source->width_wrap_end;
    const double height_wrap_end = source->height_wrap_end;
    const float last_x = span->last_x, dtx = span->dtx, dty = span->dty;
    float x = span->x, tx = span->tx, ty = span->ty;
    do {
        size_t column = (size_t)(int)((double)x + 0.5);
        size_t u = texel_index((double)tx * width_d + 0.5, width_int, width_d, width_wrap_end);
        size_t v = texel_index((double)ty * height_d + 0.5, height_int, height_d,
                               height_wrap_end);
        transfer_texel(pixels + (v * source_width + u) * (size_t)source_bytes,
                       row + column * (size_t)target_bytes, source_bytes, target_bytes, blend);
        tx += dtx;
        ty += dty;
        x += 1.0f;
    } while (x <= last_x);
}

static void set_up_edge(Edge *edge, float x, double x_end, float tx, float tx_end, float ty,
                        float ty_end, float r)
{
    edge->x = x;
    edge->tx = tx;
    edge->ty = ty;
    edge->dx = (float)((x_end - (double)x) * (double)r);
    edge->dtx = (float)(((double)tx_end - (double)tx) * (double)r);
    edge->dty = (float)(((double)ty_end - (double)ty) * (double)r);
}

static RASTER_INLINE void advance_edge(Edge *edge)
{
    edge->x += edge->dx;
    edge->tx += edge->dtx;
    edge->ty += edge->dty;
}

static void advance_edge_by(Edge *edge, double rows)
{
    edge->x = (float)((double)edge->x + rows * (double)edge->dx);
    edge->tx = (float)((double)edge->tx + rows * (double)edge->dtx);
    edge->ty = (float)((double)edge->ty + rows * (double)edge->dty);
}

// Where a position first reaches index 0 or more: trunc(p + 0.5) >= 0.
static RASTER_INLINE bool before_first_index(float p)
{
    return !((double)p + 0.5 > -1.0);
}

// Sets up the visible part of one row's span; false when no sample of it
// falls inside the target.
static RASTER_INLINE bool clip_span(const Edge *left, const Edge *right, float last_column_x, Span *span)
{
    const float left_x = left->x, right_x = right->x;
    if (!isfinite(left_x))
        return false;
    float s = (float)(1.0 / ((double)right_x - (double)left_x));
    float dtx = (float)(((double)right->tx - (double)left->tx) * (double)s);
    float dty = (float)(((double)right->ty - (double)left->ty) * (double)s);
    float x = left_x, tx = left->tx, ty = left->ty;
    if (before_first_index(x)) {
        if (before_first_index(right_x))
            return false;
        if ((double)x < -skip_limit) {
            double samples = floor(-1.5 - (double)x) - 2.0;
            x = (float)((double)left_x + samples);
            tx = (float)((double)left->tx + samples * (double)dtx);
            ty = (float)((double)left->ty + samples * (double)dty);
            if (!(x <= right_x))
                return false;
        }
        double skipped = 0.0;
        while (before_first_index(x)) {
            tx += dtx;
            ty += dty;
            x += 1.0f;
            if (!(x <= right_x) || ++skipped > skip_limit + 8.0)
                return false;
        }
    }
    if (!(x <= last_column_x))
        return false;
    span->x = x;
    span->tx = tx;
    span->ty = ty;
    span->dtx = dtx;
    span->dty = dty;
    // A NaN right end leaves only the first sample, as the loop test would.
    span->last_x = right_x >= last_column_x ? last_column_x : right_x;
    return true;
}

// Draws the rows down to the last one or the target's bottom edge.
static RASTER_INLINE void fill_rows_with(Rows *rows, const TexelSource *source, int source_bytes,
                                         int target_bytes, bool blend)
{
    Edge left = rows->left, right = rows->right;
    float y = rows->y;
    const double last_y = rows->last_y, target_height = rows->target_height;
    unsigned char *const pixels = rows->pixels;
    const size_t row_bytes = rows->row_bytes;
    const float last_column_x = rows->last_column_x;
    for (;;) {
        if (!((double)y + 0.5 < target_height))
            return;
        Span span;
        if (clip_span(&left, &right, last_column_x, &span)) {
            size_t row = (size_t)(int)((double)y + 0.5);
            span.row = pixels + row * row_bytes;
#if defined(__GNUC__)
            // The next row's span starts near the pixel below this one's
            // start; asking for that line now saves part of its miss when
            // the target is larger than the cache.
            const size_t next = (row + 1) * row_bytes + (size_t)(int)((double)span.x + 0.5) *
                                                            (size_t)target_bytes;
            if (next < rows->buffer_bytes)
                __builtin_prefetch(pixels + next, 1);
#endif
            fill_span_with(&span, source, source_bytes, target_bytes, blend);
        }
        advance_edge(&left);
        advance_edge(&right);
        y += 1.0f;
        if (!((double)y <= last_y))
            return;
    }
}

static void copy_rows_3_3(Rows *rows, const TexelSource *source)
{
    fill_rows_with(rows, source, 3, 3, false);
}

static void copy_rows_4_4(Rows *rows, const TexelSource *source)
{
    fill_rows_with(rows, source, 4, 4, false);
}

static void copy_rows_3_4(Rows *rows, const TexelSource *source)
{
    fill_rows_with(rows, source, 3, 4, false);
}

static void copy_rows_4_3(Rows *rows, const TexelSource *source)
{
    fill_rows_with(rows, source, 4, 3, false);
}

static void blend_rows_3_4(Rows *rows, const TexelSource *source)
{
    fill_rows_with(rows, source, 3, 4, true);
}

static void blend_rows_4_3(Rows *rows, const TexelSource *source)
{
    fill_rows_with(rows, source, 4, 3, true);
}

static void blend_rows_4_4(Rows *rows, const TexelSource *source)
{
    fill_rows_with(rows, source, 4, 4, true);
}

// Any other pair of byte counts.
static void copy_rows_general(Rows *rows, const TexelSource *source)
{
    fill_rows_with(rows, source, source->source_bytes, source->target_bytes, false);
}

static void blend_rows_general(Rows *rows, const TexelSource *source)
{
    fill_rows_with(rows, source, source->source_bytes, source->target_bytes, true);
}

static RowsFill choose_rows_fill(int source_bytes, int target_bytes, bool blend)
{
    if (!blend) {
        if (source_bytes == 3 && target_bytes == 3)
            return copy_rows_3_3;
        if (source_bytes == 4 && target_bytes == 4)
            return copy_rows_4_4;
        if (source_bytes == 3 && target_bytes == 4)
            return copy_rows_3_4;
        if (source_bytes == 4 && target_bytes == 3)
            return copy_rows_4_3;
    } else if (source_bytes == 4) {
        if (target_bytes == 3)
            return blend_rows_4_3;
        if (target_bytes == 4)
            return blend_rows_4_4;
    } else if (source_bytes == 3) {
        // Without alpha, blending replaces the colour bytes.
        if (target_bytes == 3)
            return copy_rows_3_3;
        if (target_bytes == 4)
            return blend_rows_3_4;
    }
    return blend ? blend_rows_general : copy_rows_general;
}

void fill_triangle_half(SurfaceVertex a, SurfaceVertex b, SurfaceVertex c,
                        const ImageBuffer *source, ImageBuffer *target, float edge_margin,
                        bool blend)
{
    if (!source || !target || !a.vertex || !b.vertex || !c.vertex)
        return;
    if (!source->pixels || source->width <= 0 || source->height <= 0 ||
        source->bytes_per_pixel <= 0)
        return;
    if (!target->pixels || target->width <= 0 || target->height <= 0 ||
        target->bytes_per_pixel <= 0 || target->width > largest_target_side ||
        target->height > largest_target_side)
        return;

    float xa = a.vertex->x, ya = a.vertex->y;
    float xb = b.vertex->x, yb = b.vertex->y;
    float xc = c.vertex->x, yc = c.vertex->y;
    if (!isfinite(xa) || !isfinite(ya) || !isfinite(xb) || !isfinite(yb) || !isfinite(xc) ||
        !isfinite(yc) || !isfinite(edge_margin))
        return;

    const bool flat_bottom = yb == yc && ya != yb;
    const bool flat_top = ya == yb && yc != ya;
    if (!flat_bottom && !flat_top)
        return;

    const double m = edge_margin;
    float top, h;
    Edge left, right;
    if (flat_bottom) {
        top = (float)(floor((double)ya) - m);
        float bottom = (float)(ceil((double)yb) + m);
        h = (float)fabs((double)bottom - (double)top);
        if (xc < xb) {
            SurfaceVertex t = b;
            b = c;
            c = t;
            float swap_x = xb;
            xb = xc;
            xc = swap_x;
        }
        float r = (float)(1.0 / (double)h);
        set_up_edge(&left, (float)(floor((double)xa) - m), floor((double)xb), a.tx, b.tx, a.ty,
                    b.ty, r);
        set_up_edge(&right, (float)(ceil((double)xa) + m), ceil((double)xc), a.tx, c.tx, a.ty,
                    c.ty, r);
    } else {
        top = (float)(floor((double)ya) - m);
        float bottom = (float)(ceil((double)yc) + m);
        h = (float)(fabs((double)bottom - (double)top) + m);
        if (xb < xa) {
            SurfaceVertex t = a;
            a = b;
            b = t;
            float swap_x = xa;
            xa = xb;
            xb = swap_x;
        }
        float r = (float)(1.0 / (double)h);
        set_up_edge(&left, (float)floor((double)xa), floor((double)xc) - m, a.tx, c.tx, a.ty,
                    c.ty, r);
        set_up_edge(&right, (float)ceil((double)xb), ceil((double)xc) + m, b.tx, c.tx, b.ty,
                    c.ty, r);
    }
    const double last_y = (double)top + (double)h;
    if (!isfinite(top) || !isfinite(last_y))
        return;

    // Rows above the target: step the edges down to the first visible row.
    float y = top;
    if (before_first_index(y)) {
        if (!((double)last_y + 0.5 > -1.0))
            return;
        if ((double)y < -skip_limit) {
            double rows = floor(-1.5 - (double)y) - 2.0;
            y = (float)((double)top + rows);
            advance_edge_by(&left, rows);
            advance_edge_by(&right, rows);
            if (!((double)y <= last_y))
                return;
        }
        double skipped = 0.0;
        while (before_first_index(y)) {
            advance_edge(&left);
            advance_edge(&right);
            y += 1.0f;
            if (!((double)y <= last_y) || ++skipped > skip_limit + 8.0)
                return;
        }
    }

    const double target_height = target->height;
    const size_t row_bytes = (size_t)target->width * (size_t)target->bytes_per_pixel;
    // The greatest x whose column trunc(x + 0.5) is still inside the target.
    const float last_column_x = nextafterf((float)((double)target->width - 0.5), 0.0f);

    TexelSource texels;
    texels.pixels = source->pixels;
    texels.width = (size_t)source->width;
    texels.width_int = source->width;
    texels.height_int = source->height;
    texels.width_d = source->width;
    texels.height_d = source->height;
    texels.width_wrap_end = fmin(2.0 * texels.width_d, 2147483648.0);
    texels.height_wrap_end = fmin(2.0 * texels.height_d, 2147483648.0);
    texels.source_bytes = source->bytes_per_pixel;
    texels.target_bytes = target->bytes_per_pixel;
    Rows rows;
    rows.left = left;
    rows.right = right;
    rows.y = y;
    rows.last_y = last_y;
    rows.target_height = target_height;
    rows.pixels = target->pixels;
    rows.row_bytes = row_bytes;
    rows.buffer_bytes = row_bytes * (size_t)target->height;
    rows.last_column_x = last_column_x;
    choose_rows_fill(source->bytes_per_pixel, target->bytes_per_pixel, blend)(&rows, &texels);
}
