// The set-up of one triangle half: its edges, its rows, and the rows above
// the target window stepped through.
//
// Every working value is a float; each one is worked out in double precision
// and stored as a float, and the running values advance by adding float
// steps (a single float addition rounds exactly like the double sum stored as
// a float). Comparisons and roundings are made on the double value, never on
// a sum first rounded to float. Rows and spans are clipped to the window, but
// the values that reach the first visible row or sample are stepped there one
// by one, so the pixels and texels are those of the unclipped scan.
#include "raster/raster.h"
#include "raster/span_fill.h"

#include <math.h>

// Unit steps stay exact in single precision only well below 2^24.
static const int largest_target_side = 1 << 23;

static void set_up_edge(Edge *edge, float x, double x_end, float tx, float tx_end, float ty, float ty_end, float r) {
    edge->x = x;
    edge->tx = tx;
    edge->ty = ty;
    edge->dx = (float)((x_end - (double)x) * (double)r);
    edge->dtx = (float)(((double)tx_end - (double)tx) * (double)r);
    edge->dty = (float)(((double)ty_end - (double)ty) * (double)r);
}

static void advance_edge_by(Edge *edge, double rows) {
    edge->x = (float)((double)edge->x + rows * (double)edge->dx);
    edge->tx = (float)((double)edge->tx + rows * (double)edge->dtx);
    edge->ty = (float)((double)edge->ty + rows * (double)edge->dty);
}

TargetRows whole_target_rows(const ImageBuffer *target) {
    TargetRows rows = {target->pixels, target->width, target->height, target->bytes_per_pixel, 0, target->height};
    return rows;
}

void fill_triangle_half(SurfaceVertex a, SurfaceVertex b, SurfaceVertex c, const ImageBuffer *source,
                        ImageBuffer *target, float edge_margin, bool blend) {
    if (!target)
        return;
    const TargetRows rows = whole_target_rows(target);
    fill_triangle_half_in_rows(a, b, c, source, &rows, edge_margin, blend);
}

void fill_triangle_half_in_rows(SurfaceVertex a, SurfaceVertex b, SurfaceVertex c, const ImageBuffer *source,
                                const TargetRows *target, float edge_margin, bool blend) {
    if (!source || !target || !a.vertex || !b.vertex || !c.vertex)
        return;
    if (!source->pixels || source->width <= 0 || source->height <= 0 || source->bytes_per_pixel <= 0)
        return;
    if (!target->pixels || target->width <= 0 || target->height <= 0 || target->bytes_per_pixel <= 0 ||
        target->width > largest_target_side || target->height > largest_target_side)
        return;
    if (target->first_row < 0 || target->end_row > target->height || target->first_row >= target->end_row)
        return;

    float xa = a.vertex->x, ya = a.vertex->y;
    float xb = b.vertex->x, yb = b.vertex->y;
    float xc = c.vertex->x, yc = c.vertex->y;
    if (!isfinite(xa) || !isfinite(ya) || !isfinite(xb) || !isfinite(yb) || !isfinite(xc) || !isfinite(yc) ||
        !isfinite(edge_margin))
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
        set_up_edge(&left, (float)(floor((double)xa) - m), floor((double)xb), a.tx, b.tx, a.ty, b.ty, r);
        set_up_edge(&right, (float)(ceil((double)xa) + m), ceil((double)xc), a.tx, c.tx, a.ty, c.ty, r);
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
        set_up_edge(&left, (float)floor((double)xa), floor((double)xc) - m, a.tx, c.tx, a.ty, c.ty, r);
        set_up_edge(&right, (float)ceil((double)xb), ceil((double)xc) + m, b.tx, c.tx, b.ty, c.ty, r);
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

    // Rows of the target above the window: the whole target's scan draws
    // them and so steps its edges by one float addition per row; so must we.
    // (Row 0 starts at y + 0.5 > -1, row r > 0 at y + 0.5 >= r.)
    const double first_row = target->first_row;
    while (first_row > 0.0 && (double)y + 0.5 < first_row) {
        advance_edge(&left);
        advance_edge(&right);
        y += 1.0f;
        if (!((double)y <= last_y))
            return;
    }

    const size_t row_bytes = (size_t)target->width * (size_t)target->bytes_per_pixel;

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
    rows.end_row = target->end_row;
    rows.first_row = target->first_row;
    rows.pixels = target->pixels;
    rows.row_bytes = row_bytes;
    rows.window_bytes = row_bytes * (size_t)(target->end_row - target->first_row);
    // The greatest x whose column trunc(x + 0.5) is still inside the target.
    rows.last_column_x = nextafterf((float)((double)target->width - 0.5), 0.0f);
    choose_rows_fill(source->bytes_per_pixel, target->bytes_per_pixel, blend,
                     source->width == 1 && source->height == 1)(&rows, &texels);
}
