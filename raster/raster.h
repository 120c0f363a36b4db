// Drawing bake surfaces into the render target.
#ifndef OVELLINE_RASTER_H
#define OVELLINE_RASTER_H

#include "plugin/host_interface.h"
#include "plugin/image_buffer.h"

// A window of rows [first_row, end_row) of a width x height target: pixels
// holds those rows only, row first_row first. Drawing into a window writes
// exactly the bytes the whole target would get in those rows, because the
// scan steps through the rows above it as it does on the whole target.
struct TargetRows {
    unsigned char *pixels;
    int width;
    int height;
    int bytes_per_pixel;
    int first_row;
    int end_row;
};

// The whole of target as a window.
TargetRows whole_target_rows(const ImageBuffer *target);

// Draws every bake surface, triangulated by the host: a margin pass with
// edge_margin (when it is greater than 0), then an exact pass. Reports
// progress per surface, releases bake_surfaces and returns 0.
int render_bake_surfaces(HostList *bake_surfaces, const ImageBuffer *source, ImageBuffer *target, float edge_margin,
                         bool blend);

// Draws one triangle (three corners side by side, read only): orders the
// corners by row, cuts at the middle corner and fills both halves.
void draw_triangle(const SurfaceVertex *corners, const ImageBuffer *source, ImageBuffer *target, float edge_margin,
                   bool blend);
void draw_triangle_in_rows(const SurfaceVertex *corners, const ImageBuffer *source, const TargetRows *target,
                           float edge_margin, bool blend);

// Scan-converts one half with a horizontal edge (flat bottom: b, c share a
// row below a; flat top: a, b share a row above c) and moves texels from
// source into target. Anything else draws nothing.
void fill_triangle_half(SurfaceVertex a, SurfaceVertex b, SurfaceVertex c, const ImageBuffer *source,
                        ImageBuffer *target, float edge_margin, bool blend);
void fill_triangle_half_in_rows(SurfaceVertex a, SurfaceVertex b, SurfaceVertex c, const ImageBuffer *source,
                                const TargetRows *target, float edge_margin, bool blend);

// The rows a triangle drawn with edge_margin can write lie in [*first_row,
// *end_row) (a slightly wider range, never a narrower one). False when it
// writes no row of a target of the given height.
bool triangle_row_range(const SurfaceVertex *corners, float edge_margin, int height, int *first_row, int *end_row);

#endif
