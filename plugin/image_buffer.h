// A pixel block and its shape, shared by every stage of the bake.
#ifndef OVELLINE_IMAGE_BUFFER_H
#define OVELLINE_IMAGE_BUFFER_H

// Rows of width * bytes_per_pixel bytes, no gap between rows, row 0 first
// (row 0 is texture coordinate ty = 0). Bytes of a pixel: red, green, blue,
// then alpha when there are 4. The record never owns its pixels.
struct ImageBuffer {
    unsigned char *pixels;
    int width;
    int height;
    int bytes_per_pixel;
};

#endif
