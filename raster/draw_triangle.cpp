// Triangle set-up: order the corners by row and cut at the middle corner; and
// the rows a triangle can reach, for binning it by band.
#include "raster/raster.h"

#include <math.h>

static void swap_corners(SurfaceVertex *p, SurfaceVertex *q) {
    SurfaceVertex t = *p;
    *p = *q;
    *q = t;
}

void draw_triangle(const SurfaceVertex *corners, const ImageBuffer *source, ImageBuffer *target, float edge_margin,
                   bool blend) {
    if (!target)
        return;
    const TargetRows rows = whole_target_rows(target);
    draw_triangle_in_rows(corners, source, &rows, edge_margin, blend);
}

void draw_triangle_in_rows(const SurfaceVertex *corners, const ImageBuffer *source, const TargetRows *target,
                           float edge_margin, bool blend) {
    if (!corners || !corners[0].vertex || !corners[1].vertex || !corners[2].vertex)
        return;
    // A corner at no real place makes the whole triangle meaningless, not
    // just the half that holds it.
    for (int i = 0; i < 3; ++i)
        if (!isfinite(corners[i].vertex->x) || !isfinite(corners[i].vertex->y))
            return;
    SurfaceVertex c0 = corners[0], c1 = corners[1], c2 = corners[2];

    // The first exchange only settles which of two corners on one row comes
    // first; the other three sort by row.
    if (c0.vertex->y == c2.vertex->y)
        swap_corners(&c1, &c2);
    if (c2.vertex->y < c0.vertex->y)
        swap_corners(&c0, &c2);
    if (c2.vertex->y < c1.vertex->y)
        swap_corners(&c1, &c2);
    if (c1.vertex->y < c0.vertex->y)
        swap_corners(&c0, &c1);

    const float y0 = c0.vertex->y, y1 = c1.vertex->y, y2 = c2.vertex->y;
    if (y0 == y1 || y1 == y2) {
        fill_triangle_half_in_rows(c0, c1, c2, source, target, edge_margin, blend);
        return;
    }

    // The new corner on the long edge c0-c2, on the row of c1. Its vertex
    // lives here until both halves are drawn.
    const float a = (float)fabs((double)y0 - (double)y1);
    const float r = (float)(1.0 / ((double)y0 - (double)y2));
    HostVertex n_vertex;
    n_vertex.x = (float)(((double)c0.vertex->x - (double)c2.vertex->x) * (double)r * (double)a + (double)c0.vertex->x);
    n_vertex.y = y1;
    n_vertex.z = 0.0f;
    SurfaceVertex n;
    n.vertex = &n_vertex;
    n.tx = (float)(((double)c0.tx - (double)c2.tx) * (double)r * (double)a + (double)c0.tx);
    n.ty = (float)(((double)c0.ty - (double)c2.ty) * (double)r * (double)a + (double)c0.ty);
    n.normal[0] = n.normal[1] = n.normal[2] = 0.0f;

    fill_triangle_half_in_rows(c0, c1, n, source, target, edge_margin, blend);
    fill_triangle_half_in_rows(n, c1, c2, source, target, edge_margin, blend);
}

// The halves' rows run from floor(y) - m of their top corner to about
// ceil(y) + 2m of their bottom one (a flat top adds the margin once more);
// a negative margin can turn the span of a half over, which the spread
// bounds. The two rows and the relative part on each side cover the float
// roundings of those values.
bool triangle_row_range(const SurfaceVertex *corners, float edge_margin, int height, int *first_row, int *end_row) {
    if (!corners || height <= 0 || !isfinite(edge_margin))
        return false;
    double lowest = 0.0, highest = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (!corners[i].vertex || !isfinite(corners[i].vertex->x) || !isfinite(corners[i].vertex->y))
            return false;
        const double y = corners[i].vertex->y;
        if (i == 0 || y < lowest)
            lowest = y;
        if (i == 0 || y > highest)
            highest = y;
    }
    const double m = fabs((double)edge_margin);
    const double spread = highest - lowest;
    double low = floor(lowest) - m - 2.0;
    double high = ceil(highest) + 2.0 * m + 2.0 + (edge_margin < 0.0f ? spread + 2.0 * m : 0.0);
    low -= fabs(low) * 0x1p-20;
    high += fabs(high) * 0x1p-20;
    if (!(high >= 0.0) || !(low < (double)height))
        return false;
    *first_row = low <= 0.0 ? 0 : (int)low;
    *end_row = high >= (double)height - 1.0 ? height : (int)high + 1;
    return true;
}
