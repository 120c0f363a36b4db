#include "raster/raster.h"
// placeholder
int render_bake_surfaces(HostList *, const ImageBuffer *, ImageBuffer *, float, bool) { return 0; }
