// Span clipping and the row loop, one template specialised per byte layout.
//
// Every running value advances by adding float steps, exactly as the
// unclipped scan does, so the samples that land in the target are the ones
// it would give.
#include "raster/span_fill.h"

#include <math.h>

// One span, clipped: the first sample lies inside the target, and every
// sample up to `last_x` (inclusive) does too.
struct Span {
    unsigned char *row; // first byte of the target row
    float x, last_x;
    float tx, ty, dtx, dty;
};

// Sets up the visible part of one row's span; false when no sample of it
// falls inside the target.
static RASTER_INLINE bool clip_span(const Edge *left, const Edge *right, float last_column_x, Span *span) {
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

// one_texel: the source is a single texel, which every coordinate reads.
static RASTER_INLINE void fill_span(const Span *span, const TexelSource *source, int source_bytes, int target_bytes,
                                    bool blend, bool one_texel) {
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
        size_t u = 0, v = 0;
        if (!one_texel) {
            u = texel_index(texel_position(tx, width_d), width_int, width_d, width_wrap_end);
            v = texel_index(texel_position(ty, height_d), height_int, height_d, height_wrap_end);
        }
        transfer_texel(pixels + (v * source_width + u) * (size_t)source_bytes, row + column * (size_t)target_bytes,
                       source_bytes, target_bytes, blend);
        tx += dtx;
        ty += dty;
        x += 1.0f;
    } while (x <= last_x);
}

// Draws the rows down to the last one or the window's end. SourceBytes and
// TargetBytes are 0 for the general fill, which reads them from source.
template <int SourceBytes, int TargetBytes, bool Blend, bool OneTexel>
static void fill_rows(Rows *rows, const TexelSource *source) {
    const int source_bytes = SourceBytes ? SourceBytes : source->source_bytes;
    const int target_bytes = TargetBytes ? TargetBytes : source->target_bytes;
    Edge left = rows->left, right = rows->right;
    float y = rows->y;
    const double last_y = rows->last_y, end_row = rows->end_row;
    const size_t first_row = (size_t)rows->first_row;
    unsigned char *const pixels = rows->pixels;
    const size_t row_bytes = rows->row_bytes;
    const float last_column_x = rows->last_column_x;
    for (;;) {
        if (!((double)y + 0.5 < end_row))
            return;
        Span span;
        if (clip_span(&left, &right, last_column_x, &span)) {
            size_t row = (size_t)(int)((double)y + 0.5) - first_row;
            span.row = pixels + row * row_bytes;
#if defined(__GNUC__)
            // The next row's span starts near the pixel below this one's
            // start; asking for that line now saves part of its miss when
            // the target is larger than the cache.
            const size_t next = (row + 1) * row_bytes + (size_t)(int)((double)span.x + 0.5) * (size_t)target_bytes;
            if (next < rows->window_bytes)
                __builtin_prefetch(pixels + next, 1);
#endif
            fill_span(&span, source, source_bytes, target_bytes, Blend, OneTexel);
        }
        advance_edge(&left);
        advance_edge(&right);
        y += 1.0f;
        if (!((double)y <= last_y))
            return;
    }
}

// Indexed by [blend][source bytes 3, 4 or other][target bytes 3, 4 or other].
// Without alpha in the source, blending replaces the colour bytes, which the
// template's blend path does on its own. OneTexel: the fills for a source of
// a single texel (a flat colour, or the black of a coverage bake), with no
// texel position to work out per sample.
template <bool OneTexel>
static const RowsFill rows_fills[2][3][3] = {
    {{fill_rows<3, 3, false, OneTexel>, fill_rows<3, 4, false, OneTexel>, fill_rows<0, 0, false, OneTexel>},
     {fill_rows<4, 3, false, OneTexel>, fill_rows<4, 4, false, OneTexel>, fill_rows<0, 0, false, OneTexel>},
     {fill_rows<0, 0, false, OneTexel>, fill_rows<0, 0, false, OneTexel>, fill_rows<0, 0, false, OneTexel>}},
    {{fill_rows<3, 3, false, OneTexel>, fill_rows<3, 4, true, OneTexel>, fill_rows<0, 0, true, OneTexel>},
     {fill_rows<4, 3, true, OneTexel>, fill_rows<4, 4, true, OneTexel>, fill_rows<0, 0, true, OneTexel>},
     {fill_rows<0, 0, true, OneTexel>, fill_rows<0, 0, true, OneTexel>, fill_rows<0, 0, true, OneTexel>}},
};

static int byte_layout(int bytes) { return bytes == 3 ? 0 : bytes == 4 ? 1 : 2; }

RowsFill choose_rows_fill(int source_bytes, int target_bytes, bool blend, bool one_texel) {
    const int b = blend ? 1 : 0, s = byte_layout(source_bytes), t = byte_layout(target_bytes);
    return one_texel ? rows_fills<true>[b][s][t] : rows_fills<false>[b][s][t];
}
