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
static void store_means(unsigned char *out, const uint64_t *sums, uint64_t count, int channels) {
    for (int c = 0; c < channels; ++c)
        out[c] = (unsigned char)(sums[c] / count);
}

// Column sums of a strip of the render buffer are kept in 16 bits on the
// stack: block_y rows of bytes fit while block_y * 255 < 2^16.
enum { strip_entries = 4096, largest_strip_rows = 257 };

// Division by the block's sample count as a multiply and shift: with
// m = floor(2^40 / count) + 1 the quotient of any sum up to 255 * count is
// exact while count < 2^16 (the error term stays below 255 * count^2 / 2^40).
struct BlockDivisor {
    uint64_t multiplier;
    uint32_t count;
    bool by_multiply;
};

static BlockDivisor block_divisor(uint32_t count) {
    BlockDivisor d;
    d.count = count;
    d.by_multiply = count < 65536;
    d.multiplier = d.by_multiply ? ((uint64_t)1 << 40) / count + 1 : 0;
    return d;
}

static inline unsigned char block_mean(uint32_t sum, const BlockDivisor *d) {
    if (d->by_multiply)
        return (unsigned char)(((uint64_t)sum * d->multiplier) >> 40);
    return (unsigned char)(sum / d->count);
}

// One destination row for whole-number scales: each pixel is the mean of its
// block_x by block_y block, whose top-left sample is at block_row. The block
// sums fit 32 bits (the caller checks), which keeps the inner loops narrow.
static void reduce_row_by_blocks(const unsigned char *block_row, size_t source_row_bytes, int source_bpp,
                                 unsigned char *out, int destination_width, int destination_bpp, int channels,
                                 int block_x, int block_y, const BlockDivisor *divisor) {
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
        out[0] = block_mean(s0, divisor);
        out[1] = block_mean(s1, divisor);
        out[2] = block_mean(s2, divisor);
        if (channels == 4)
            out[3] = block_mean(s3, divisor);
        out += destination_bpp;
    }
}

// sums[i] = the strip's byte i summed over its rows rows, four rows per pass
// so that the sums go through memory a quarter as often.
static void add_strip_rows(uint16_t *sums, const unsigned char *strip, size_t strip_bytes, size_t row_bytes, int rows) {
    int r = 0;
    if (rows >= 4) {
        const unsigned char *a = strip, *b = a + row_bytes, *c = b + row_bytes, *d = c + row_bytes;
        for (size_t i = 0; i < strip_bytes; ++i)
            sums[i] = (uint16_t)(a[i] + b[i] + c[i] + d[i]);
        r = 4;
    } else {
        for (size_t i = 0; i < strip_bytes; ++i)
            sums[i] = strip[i];
        r = 1;
    }
    for (; r + 4 <= rows; r += 4) {
        const unsigned char *a = strip + (size_t)r * row_bytes;
        const unsigned char *b = a + row_bytes, *c = b + row_bytes, *d = c + row_bytes;
        for (size_t i = 0; i < strip_bytes; ++i)
            sums[i] = (uint16_t)(sums[i] + a[i] + b[i] + c[i] + d[i]);
    }
    for (; r < rows; ++r) {
        const unsigned char *in = strip + (size_t)r * row_bytes;
        for (size_t i = 0; i < strip_bytes; ++i)
            sums[i] = (uint16_t)(sums[i] + in[i]);
    }
}

// Adds the block_x column sums of every block in a strip of 16-bit column
// sums, for block_x a power of two: each step adds to every entry the one
// half the current span further on, so after log2(block_x) steps the entry
// at a block's first column holds its whole sum for each channel. Every step
// is a plain shifted add that the compiler vectorises; the strided sums of
// the direct way are not. Needs block_x * block_y * 255 < 2^16.
static void add_block_columns(uint16_t *sums, size_t entries, int bpp, int block_x) {
    for (size_t span = (size_t)bpp; span < (size_t)block_x * (size_t)bpp; span *= 2) {
        for (size_t i = 0; i + span < entries; ++i)
            sums[i] = (uint16_t)(sums[i] + sums[i + span]);
    }
}

// out gets the mean of each block whose channel sums start every block_bytes
// entries of sums. Blocks of a power-of-two sample count divide by a shift.
static void store_block_means(const uint16_t *sums, int blocks, size_t block_bytes, unsigned char *out,
                              int destination_bpp, int channels, const BlockDivisor *divisor) {
    uint32_t count = divisor->count;
    if ((count & (count - 1)) == 0) {
        int shift = 0;
        while ((1u << shift) < count)
            ++shift;
        for (int j = 0; j < blocks; ++j, sums += block_bytes, out += destination_bpp)
            for (int c = 0; c < channels; ++c)
                out[c] = (unsigned char)(sums[c] >> shift);
        return;
    }
    for (int j = 0; j < blocks; ++j, sums += block_bytes, out += destination_bpp)
        for (int c = 0; c < channels; ++c)
            out[c] = block_mean(sums[c], divisor);
}

// The same row by strips: the block_y rows are first added column by column
// (a plain byte-wise pass that the compiler vectorises, reading each row in
// order), then each block's columns are added from those sums. The sums are
// the same integers as above, so the bytes are too. Needs block_y <=
// largest_strip_rows and block_x * source_bpp <= strip_entries.
static void reduce_row_by_strips(const unsigned char *block_row, size_t source_row_bytes, int source_bpp,
                                 unsigned char *out, int destination_width, int destination_bpp, int channels,
                                 int block_x, int block_y, const BlockDivisor *divisor) {
    uint16_t sums[strip_entries];
    const size_t block_bytes = (size_t)block_x * (size_t)source_bpp;
    const int blocks_per_strip = (int)(strip_entries / block_bytes);
    const bool by_halving =
        (block_x & (block_x - 1)) == 0 && (uint32_t)block_x * (uint32_t)block_y * 255u <= UINT16_MAX;
    for (int first = 0; first < destination_width; first += blocks_per_strip) {
        int blocks = destination_width - first;
        if (blocks > blocks_per_strip)
            blocks = blocks_per_strip;
        const size_t strip_bytes = (size_t)blocks * block_bytes;
        const unsigned char *strip = block_row + (size_t)first * block_bytes;
        add_strip_rows(sums, strip, strip_bytes, source_row_bytes, block_y);
        if (by_halving) {
            add_block_columns(sums, strip_bytes, source_bpp, block_x);
            store_block_means(sums, blocks, block_bytes, out, destination_bpp, channels, divisor);
            out += (size_t)blocks * (size_t)destination_bpp;
            continue;
        }
        const uint16_t *in = sums;
        for (int j = 0; j < blocks; ++j) {
            uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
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
            out[0] = block_mean(s0, divisor);
            out[1] = block_mean(s1, divisor);
            out[2] = block_mean(s2, divisor);
            if (channels == 4)
                out[3] = block_mean(s3, divisor);
            out += destination_bpp;
        }
    }
}

// Next sample position of a window, false past its end. The first sample
// of a window is always taken by the caller. A step that no longer changes
// the float (beyond 2^24) ends the window rather than looping forever.
static bool next_sample(float *position, float end) {
    float next = *position + 1.0f;
    if (!(next > *position) || !(next < end))
        return false;
    *position = next;
    return true;
}

// Truncated sample index, kept inside the source: the carried window starts
// of a non-whole scale can round up to the source's edge.
static int sample_index(float position, int size) {
    int index = (int)position;
    return index < size ? index : size - 1;
}

// One destination row by the window rule: for pixel j the columns from x, x
// carried by adding scale_x per pixel, and the rows from y to y_end.
static void reduce_row_by_windows(const unsigned char *source, size_t source_row_bytes, int source_width,
                                  int source_height, int source_bpp, unsigned char *out, int destination_width,
                                  int destination_bpp, int channels, float scale_x, float y, float y_end) {
    float x = 0.0f;
    for (int j = 0; j < destination_width; ++j) {
        float x_end = x + scale_x;
        if (x_end > (float)source_width)
            x_end = (float)source_width;
        uint64_t sums[4] = {0, 0, 0, 0};
        uint64_t count = 0;
        float r = y;
        do {
            const unsigned char *row = source + (size_t)sample_index(r, source_height) * source_row_bytes;
            float c = x;
            do {
                const unsigned char *in = row + (size_t)sample_index(c, source_width) * (size_t)source_bpp;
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

bool reduces_by_blocks(int source_width, int source_height, int destination_width, int destination_height) {
    if (source_width <= 0 || source_height <= 0 || destination_width <= 0 || destination_height <= 0)
        return false;
    // Blocks too large for 32-bit sums (never the bake's) go by the window
    // rule with 64-bit sums.
    return source_width % destination_width == 0 && source_height % destination_height == 0 &&
           source_width <= exact_float_limit && source_height <= exact_float_limit &&
           (uint64_t)(source_width / destination_width) * (uint64_t)(source_height / destination_height) <=
               UINT32_MAX / 255;
}

void reduce_block_rows(const unsigned char *source, int source_width, int source_height, int source_bpp,
                       unsigned char *destination, int destination_width, int destination_height, int destination_bpp) {
    const int block_x = source_width / destination_width;
    const int block_y = source_height / destination_height;
    const int channels = source_bpp < destination_bpp ? source_bpp : destination_bpp;
    const size_t source_row_bytes = (size_t)source_width * (size_t)source_bpp;
    const size_t destination_row_bytes = (size_t)destination_width * (size_t)destination_bpp;
    const BlockDivisor divisor = block_divisor((uint32_t)block_x * (uint32_t)block_y);
    const bool by_strips = block_y <= largest_strip_rows && (size_t)block_x * (size_t)source_bpp <= strip_entries;
    for (int i = 0; i < destination_height; ++i) {
        const unsigned char *block_row = source + (size_t)i * (size_t)block_y * source_row_bytes;
        unsigned char *out = destination + (size_t)i * destination_row_bytes;
        if (by_strips)
            reduce_row_by_strips(block_row, source_row_bytes, source_bpp, out, destination_width, destination_bpp,
                                 channels, block_x, block_y, &divisor);
        else
            reduce_row_by_blocks(block_row, source_row_bytes, source_bpp, out, destination_width, destination_bpp,
                                 channels, block_x, block_y, &divisor);
    }
}

void downsample_image(const unsigned char *source, unsigned char *destination, int source_width, int source_height,
                      int source_bpp, int destination_width, int destination_height, int destination_bpp) {
    if ((source_bpp != 3 && source_bpp != 4) || (destination_bpp != 3 && destination_bpp != 4))
        return;
    // Nothing to read from or nothing to write to: leave everything as it is.
    if (source_width <= 0 || source_height <= 0 || destination_width <= 0 || destination_height <= 0)
        return;

    display_message("Resampling...");
    set_progress_bar_tick(destination_height, 0);

    float scale_x = (float)(unsigned)source_width / (float)(unsigned)destination_width;
    float scale_y = (float)(unsigned)source_height / (float)(unsigned)destination_height;
    int channels = source_bpp < destination_bpp ? source_bpp : destination_bpp;
    size_t source_row_bytes = (size_t)source_width * (size_t)source_bpp;
    size_t destination_row_bytes = (size_t)destination_width * (size_t)destination_bpp;

    // Whole-number scales take the block path.
    bool whole = reduces_by_blocks(source_width, source_height, destination_width, destination_height);
    if (whole) {
        for (int i = 0; i < destination_height; ++i) {
            reduce_block_rows(source + (size_t)i * (size_t)(source_height / destination_height) * source_row_bytes,
                              source_width, source_height / destination_height, source_bpp,
                              destination + (size_t)i * destination_row_bytes, destination_width, 1, destination_bpp);
            set_progress_bar_tick(destination_height, i + 1);
        }
    } else {
        float y = 0.0f;
        for (int i = 0; i < destination_height; ++i) {
            float y_end = y + scale_y;
            if (y_end > (float)source_height)
                y_end = (float)source_height;
            reduce_row_by_windows(source, source_row_bytes, source_width, source_height, source_bpp,
                                  destination + (size_t)i * destination_row_bytes, destination_width, destination_bpp,
                                  channels, scale_x, y, y_end);
            set_progress_bar_tick(destination_height, i + 1);
            y += scale_y;
        }
    }
    set_progress_bar(0);
}
