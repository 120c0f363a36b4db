// The render buffer's reduction and the Targa writer.
#ifndef OVELLINE_IMAGE_H
#define OVELLINE_IMAGE_H

// Box-filters source (source_width x source_height, source_bpp bytes per
// pixel) into destination. Both bytes-per-pixel values must be 3 or 4, else
// nothing happens. Reports "Resampling..." and a progress step per row.
void downsample_image(const unsigned char *source, unsigned char *destination, int source_width,
                      int source_height, int source_bpp, int destination_width,
                      int destination_height, int destination_bpp);

// Writes an uncompressed type 2 Targa file, row 0 as the bottom row.
// 0 when written; -1 for bytes_per_pixel other than 3 or 4 (nothing opened);
// -2 when the file cannot be opened or fully written, after a message.
int write_tga(const char *file_name, const unsigned char *pixels, int width, int height,
              int bytes_per_pixel);

#endif
