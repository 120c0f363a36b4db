#include "image/image.h"

#include "plugin/host_interface.h"

#include <stddef.h>
#include <stdint.h>

// Up to this size every window position of a whole-number scale is an exact
// float, so the block path gives the window rule's bytes.
enum { exact_float_limit = 1 << 24 };

// Stores sum / count (rounded down) for the channels both images have; a
// destination channel the source lacks (alpha from a 3-byte source) keeps
// its value. 64-bit sums cannot wrap, however large the window.
static void store_means(unsigned char *out, const uint64_t *sums, uint64_t count, int channels)
{
    for (int c = 0; c < channels; ++c)
        out[c] = (unsigned char)(sums[c] / count);
}

// One destination row for whole-number scales: each pixel is the mean of its
// block_x by block_y block, whose top-left sample is at block_row. The block
// sums fit 32 bits (the caller checks), which keeps the inner loops narrow.
static void reduce_row_by_blocks(const unsigned char *block_row, size_t source_row_bytes,
                                 int source_bpp, unsigned char *out, int destination_width,
                                 int destination_bpp, int channels, int block_x, int block_y)
{
    uint32_t count = (uint32_t)block_x * (uint32_t)block_y;
    size_t block_bytes = (size_t)block_x * (size_t)source_bpp;
    for (int j = 0; j < destination_width; ++j) {
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        const unsigned char *block = block_row + (size_t)j * block_bytes;
        for (int r = 0; r < block_y; ++r) {
            const unsigned char *in = block + (size_t)r * source_row_bytes;
            if (source_bpp == 3) {
                for (int c = 0; c < block_x; ++c, in += 3) {
                    s0 += in[0];
                    s1 += in[1];
                    s2 += in[2];
                }
            } else {
                for (int c = 0; c < block_x; ++c, in += 4) {
                    s0 += in[0];
                    s1 += in[1];
                    s2 += in[2];
                    s3 += in[3];
                }
            }
        }
        out[0] = (unsigned char)(s0 / count);
        out[1] = (unsigned char)(s1 / count);
        out[2] = (unsigned char)(s2 / count);
        if (channels == 4)
            out[3] = (unsigned char)(s3 / count);
        out += destination_bpp;
    }
}

// Next sample position of a window, false past its end. The first sample
// of a window is always taken by the caller. A step that no longer changes
// the float (beyond 2^24) ends the window rather than looping forever.
static bool next_sample(float *position, float end)
{
    float next = *position + 1.0f;
    if (!(next > *position) || !(next < end))
        return false;
    *position = next;
    return true;
}

// Truncated sample index, kept inside the source: the carried window starts
// of a non-whole scale can round up to the source's edge.
static int sample_index(float position, int size)
{
    int index = (int)position;
    return index < size ? index : size - 1;
}

// One destination row by the window rule: for pixel j the columns from x, x
// carried by adding scale_x per pixel, and the rows from y to y_end.
static void reduce_row_by_windows(const unsigned char *source, size_t source_row_bytes,
                                  int source_width, int source_height, int source_bpp,
                                  unsigned char *out, int destination_width, int destination_bpp,
                                  int channels, float scale_x, float y, float y_end)
{
    float x = 0.0f;
    for (int j = 0; j < destination_width; ++j) {
        float x_end = x + scale_x;
        if (x_end > (float)source_width)
            x_end = (float)source_width;
        uint64_t sums[4] = {0, 0, 0, 0};
        uint64_t count = 0;
        float r = y;
        do {
            const unsigned char *row =
                source + (size_t)sample_index(r, source_height) * source_row_bytes;
            float c = x;
            do {
                const unsigned char *in =
                    row + (size_t)sample_index(c, source_width) * (size_t)source_bpp;
                for (int b = 0; b < source_bpp; ++b)
                    sums[b] += in[b];
                ++count;
            } while (next_sample(&c, x_end));
        } while (next_sample(&r, y_end));
        store_means(out, sums, count, channels);
        out += destination_bpp;
        x += scale_x;
    }
}

void downsample_image(const unsigned char *source, unsigned char *destination, int source_width,
                      int source_height, int source_bpp, int destination_width,
                      int destination_height, int destination_bpp)
{
    if ((source_bpp != 3 && source_bpp != 4) || (destination_bpp != 3 && destination_bpp != 4))
        return;
    // Nothing to read from or nothing to write to: leave everything as it is.
    if (source_width <= 0 || source_height <= 0 || destination_width <= 0 ||
        destination_height <= 0)
        return;

    display_message("Resampling...");
    set_progress_bar_tick(destination_height, 0);

    float scale_x = (float)(unsigned)source_width / (float)(unsigned)destination_width;
    float scale_y = (float)(unsigned)source_height / (float)(unsigned)destination_height;
    int channels = source_bpp < destination_bpp ? source_bpp : destination_bpp;
    size_t source_row_bytes = (size_t)source_width * (size_t)source_bpp;
    size_t destination_row_bytes = (size_t)destination_width * (size_t)destination_bpp;

    // Whole-number scales take the block path; blocks too large for 32-bit
    // sums (never the bake's) go by the window rule with 64-bit sums.
    bool whole = source_width % destination_width == 0 &&
                 source_height % destination_height == 0 &&
                 source_width <= exact_float_limit && source_height <= exact_float_limit &&
                 (uint64_t)(source_width / destination_width) *
                         (uint64_t)(source_height / destination_height) <=
                     UINT32_MAX / 255;
    if (whole) {
        int block_x = source_width / destination_width;
        int block_y = source_height / destination_height;
        for (int i = 0; i < destination_height; ++i) {
            const unsigned char *block_row =
                source + (size_t)i * (size_t)block_y * source_row_bytes;
            reduce_row_by_blocks(block_row, source_row_bytes, source_bpp,
                                 destination + (size_t)i * destination_row_bytes,
                                 destination_width, destination_bpp, channels, block_x, block_y);
            set_progress_bar_tick(destination_height, i + 1);
        }
    } else {
        float y = 0.0f;
        for (int i = 0; i < destination_height; ++i) {
            float y_end = y + scale_y;
            if (y_end > (float)source_height)
                y_end = (float)source_height;
            reduce_row_by_windows(source, source_row_bytes, source_width, source_height,
                                  source_bpp, destination + (size_t)i * destination_row_bytes,
                                  destination_width, destination_bpp, channels, scale_x, y,
                                  y_end);
            set_progress_bar_tick(destination_height, i + 1);
            y += scale_y;
        }
    }
    set_progress_bar(0);
}
