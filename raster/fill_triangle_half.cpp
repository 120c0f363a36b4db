#include "raster/raster.h"
// placeholder
void fill_triangle_half(SurfaceVertex, SurfaceVertex, SurfaceVertex, const ImageBuffer *, ImageBuffer *, float, bool) {}
