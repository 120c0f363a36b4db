// The rare texel indices: far outside the source, or not numbers at all.
#include "raster/texel_fetch.h"

// Kept out of line and cold, so the span loops hold only the common cases.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
size_t wrapped_texel_index(double v, int size)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return 0;
    int u = (int)v % size;
    return u < 0 ? 0 : (size_t)u;
}
