#include "raster/raster.h"
// placeholder
void draw_triangle(const SurfaceVertex *, const ImageBuffer *, ImageBuffer *, float, bool) {}
