// The render buffer's scale, shared by the plug-in and the host side: the
// host centres the destination's samples on the buffer the plug-in will
// render, so both must choose the scale exactly alike.
#ifndef OVELLINE_RENDER_SCALE_H
#define OVELLINE_RENDER_SCALE_H

// Render buffer scale for an output width: 8192 / width clamped to 4..8.
// A width of 0 or less gives 8 (callers refuse such widths; never divide by zero).
static inline int supersample_factor(int width) {
    if (width <= 0)
        return 8;
    int factor = 8192 / width;
    if (factor > 8)
        factor = 8;
    if (factor < 4)
        factor = 4;
    return factor;
}

#endif
