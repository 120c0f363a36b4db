// The rows of one triangle half, filled span by span.
#ifndef OVELLINE_SPAN_FILL_H
#define OVELLINE_SPAN_FILL_H

#include "raster/texel_fetch.h"

// One edge of a half: its position and texture coordinates on the current
// row and their steps per row.
struct Edge {
    float x, tx, ty;
    float dx, dtx, dty;
};

// The rows of one half still to draw, from the first one inside the window.
struct Rows {
    Edge left, right;
    float y;
    double last_y;
    double end_row;        // the window's end: rows from here on are not drawn
    int first_row;         // the window's first row, held at pixels
    unsigned char *pixels; // row first_row of the target
    size_t row_bytes, window_bytes;
    float last_column_x; // the greatest x whose column is still inside
};

// Draws rows->y and the rows below it down to last_y or the window's end.
typedef void (*RowsFill)(Rows *rows, const TexelSource *source);

// The fill specialised for these byte counts and blend mode (the general
// one reads the counts from the TexelSource), and for a source of one texel
// (1 x 1, which every coordinate reads). Chosen once per half.
RowsFill choose_rows_fill(int source_bytes, int target_bytes, bool blend, bool one_texel);

static RASTER_INLINE void advance_edge(Edge *edge) {
    edge->x += edge->dx;
    edge->tx += edge->dtx;
    edge->ty += edge->dty;
}

// Where a position first reaches index 0 or more: trunc(p + 0.5) >= 0.
static RASTER_INLINE bool before_first_index(float p) { return !((double)p + 0.5 > -1.0); }

// Rows or samples outside the target beyond this many are not stepped over
// one by one: the values there are worked out from the count instead (no real
// layout comes near; it bounds the work for absurd coordinates).
static const double skip_limit = 65536.0;

#endif
