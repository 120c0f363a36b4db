// The render buffer's reduction and the Targa writer.
#ifndef OVELLINE_IMAGE_H
#define OVELLINE_IMAGE_H

// Box-filters source (source_width x source_height, source_bpp bytes per
// pixel) into destination. Both bytes-per-pixel values must be 3 or 4, else
// nothing happens. Reports "Resampling..." and a progress step per row.
void downsample_image(const unsigned char *source, unsigned char *destination, int source_width, int source_height,
                      int source_bpp, int destination_width, int destination_height, int destination_bpp);

// True when downsample_image reduces these sizes by whole blocks (whole-number
// scales of sizes up to 2^24 and blocks of under 2^24 samples), the path
// reduce_block_rows takes.
bool reduces_by_blocks(int source_width, int source_height, int destination_width, int destination_height);

// The block path of downsample_image alone, without its messages and
// progress: the same bytes for the same rows, so a band of the render buffer
// reduces into its own output rows. Sizes as reduces_by_blocks accepts; both
// bytes-per-pixel values 3 or 4. Safe on any thread.
void reduce_block_rows(const unsigned char *source, int source_width, int source_height, int source_bpp,
                       unsigned char *destination, int destination_width, int destination_height, int destination_bpp);

// Writes an uncompressed type 2 Targa file, row 0 as the bottom row.
// 0 when written; -1 for bytes_per_pixel other than 3 or 4 (nothing opened);
// -2 when the file cannot be opened or fully written, after a message.
int write_tga(const char *file_name, const unsigned char *pixels, int width, int height, int bytes_per_pixel);

#endif
