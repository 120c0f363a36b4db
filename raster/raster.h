// Drawing bake surfaces into the render target.
#ifndef OVELLINE_RASTER_H
#define OVELLINE_RASTER_H

#include "plugin/host_interface.h"
#include "plugin/image_buffer.h"

// Draws every bake surface, triangulated by the host: a margin pass with
// edge_margin (when it is greater than 0), then an exact pass. Reports
// progress per surface, releases bake_surfaces and returns 0.
int render_bake_surfaces(HostList *bake_surfaces, const ImageBuffer *source, ImageBuffer *target,
                         float edge_margin, bool blend);

// Draws one triangle (three corners side by side, read only): orders the
// corners by row, cuts at the middle corner and fills both halves.
void draw_triangle(const SurfaceVertex *corners, const ImageBuffer *source, ImageBuffer *target,
                   float edge_margin, bool blend);

// Scan-converts one half with a horizontal edge (flat bottom: b, c share a
// row below a; flat top: a, b share a row above c) and moves texels from
// source into target. Anything else draws nothing.
void fill_triangle_half(SurfaceVertex a, SurfaceVertex b, SurfaceVertex c,
                        const ImageBuffer *source, ImageBuffer *target, float edge_margin,
                        bool blend);

#endif
